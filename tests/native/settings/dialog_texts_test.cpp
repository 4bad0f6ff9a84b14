// dialog_texts_test.cpp - the settings dialog's pure pieces: the words beside the Glyphs box, the
// dark-after list's values and names (a stored value it does not offer is shown, never lost), and
// the rule that keeps a text box at its limit from splitting a surrogate pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/count_choices.h"
#include "settings/glyph_count_text.h"
#include "settings/settings_fields.h"
#include "settings/text_box_limit.h"

namespace {

TEST(GlyphCountText, SaysHowManyRainAndHowManyHaveNoFont)
{
    const struct {
        int32_t kept, noFont;
        const wchar_t* text;
    } cases[] = {
        {12, 0, L"12 glyphs"},
        {1, 0, L"1 glyph"},
        {12, 3, L"9 glyphs, 3 have no font"},
        {2, 1, L"1 glyph, 1 has no font"},
        {0, 0, L"No glyphs: Matrix rains"},
        {3, 3, L"No glyphs (3 have no font): Matrix rains"},
        {4, -1, L"4 glyphs"}, // a counter's nonsense counts as none
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlyphCountText({c.kept, c.noFont}), c.text) << c.kept << " kept, " << c.noFont << " without a font";
    const int32_t points[] = {0x41, 0x16A0};
    EXPECT_EQ(CountNoneWithoutFont(points, 2), 0);
}

TEST(CountChoices, NameMinutesAndHours)
{
    const struct {
        int32_t minutes;
        const wchar_t* name;
    } cases[] = {
        {0, L"Never"}, {-3, L"Never"}, {1, L"1 minute"}, {5, L"5 minutes"}, {7, L"7 minutes"},
        {60, L"1 hour"}, {120, L"2 hours"}, {90, L"90 minutes"}, {1440, L"24 hours"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MinutesLabel(c.minutes), c.name) << c.minutes;
}

// The dark-after row's list: the offered values, and a stored one it lacks in its place.
TEST(CountChoices, ShowTheOfferedValuesAndAStoredOneInItsPlace)
{
    const SettingsField* row = nullptr;
    for (const SettingsField& field : kSettingsFields)
        if (std::wstring(field.name) == L"blankAfterMinutes")
            row = &field;
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->range, FieldRange::Count);
    const std::vector<int32_t> offered = {0, 5, 10, 15, 30, 60, 120};
    EXPECT_EQ(std::vector<int32_t>(row->offered, row->offered + row->offeredCount), offered);
    const struct {
        int32_t stored;
        std::vector<int32_t> shown;
    } cases[] = {
        {0, offered},
        {30, offered},
        {7, {0, 5, 7, 10, 15, 30, 60, 120}},
        {1, {0, 1, 5, 10, 15, 30, 60, 120}},
        {1440, {0, 5, 10, 15, 30, 60, 120, 1440}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountChoicesShown(row->offered, row->offeredCount, c.stored), c.shown) << c.stored;
}

// A box of 4 units at most: only a half whose other half the limit cut off counts, right before
// the caret; a whole pair, a box not full, or a half elsewhere does not.
TEST(TextBoxLimit, FindsTheHalfPairTheLimitCutOff)
{
    constexpr uint16_t A = 'A', H = 0xD83D, L = 0xDE00;
    const struct {
        const char* what;
        std::vector<uint16_t> text;
        std::size_t caret;
        bool half;
    } cases[] = {
        {"a first half at the end of a full box", {A, A, A, H}, 4, true},
        {"a first half before the caret, a letter after it", {A, A, H, A}, 3, true},
        {"a second half with nothing before it", {L, A, A, A}, 1, true},
        {"a second half after a letter", {A, L, A, A}, 2, true},
        {"a whole pair at the end", {A, A, H, L}, 4, false},
        {"a whole pair, the caret after its second half", {H, L, A, A}, 2, false},
        {"a first half with its second after the caret", {A, A, H, L}, 3, false},
        {"the box not full", {A, A, H}, 3, false},
        {"letters only", {A, A, A, A}, 4, false},
        {"the caret at the start", {H, A, A, A}, 0, false},
        {"the caret past the end", {A, A, A, H}, 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HalfPairBeforeCaret(c.text.data(), c.text.size(), c.caret, 4), c.half) << c.what;
    EXPECT_FALSE(HalfPairBeforeCaret(nullptr, 4, 4, 4));
}

} // namespace
