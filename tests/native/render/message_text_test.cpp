// message_text_test.cpp - the user's message as the clock block shows it: its lines, what is
// dropped, and where it is cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/message_text.h"

namespace {

std::u16string Shown(const MessageText& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.units), static_cast<size_t>(text.length));
}

MessageText Clean(const std::u16string& typed)
{
    std::vector<uint16_t> stored(typed.begin(), typed.end());
    stored.push_back(0);
    return CleanMessage(stored.data());
}

TEST(MessageText, LinesAsTypedWithoutControlsOrEmptyLines)
{
    struct Case {
        const char* what;
        std::u16string typed;
        std::u16string shown;
        int32_t lines;
    };
    const Case cases[] = {
        {"nothing", u"", u"", 0},
        {"one line", u"Back at three", u"Back at three", 1},
        {"spaces at the ends", u"  Back \u3000at three\u00A0 ", u"Back \u3000at three", 1},
        {"only spaces and breaks", u" \t\r\n\u3000\n ", u"", 0},
        {"CR LF, CR and LF", u"one\r\ntwo\rthree", u"one\ntwo\nthree", 3},
        {"every other break", u"a\u2028b\u2029c", u"a\nb\nc", 3},
        {"NEL, vertical tab, form feed", u"a\u0085b\vc\fd", u"a\nb\nc", 3},
        {"empty lines between", u"one\n\n \n\ttwo", u"one\ntwo", 2},
        {"the fourth line and on", u"one\ntwo\nthree\nfour\nfive", u"one\ntwo\nthree", 3},
        {"a tab is a space", u"tab\there", u"tab here", 1},
        {"controls dropped", u"a\u0001b\u001Bc\u007Fd\u0080e\u009Ff", u"abcdef", 1},
        {"lone surrogates dropped", u"a\xD800" u"b\xDC00" u"c\xD83D", u"abc", 1},
        {"a surrogate pair kept", u"smile \U0001F600", u"smile \U0001F600", 1},
        {"format characters kept", u"\u05E9\u05DC\u05D5\u05DD\u200F!", u"\u05E9\u05DC\u05D5\u05DD\u200F!", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MessageText text = Clean(c.typed);
        EXPECT_EQ(Shown(text), c.shown);
        EXPECT_EQ(text.lines, c.lines);
        EXPECT_EQ(text.units[text.length], 0) << "zero-terminated";
    }
}

TEST(MessageText, EndsBeforeTheCharacterThatWouldPassItsUnits)
{
    const std::u16string x200(200, u'x'), x250(250, u'x'), x254(254, u'x');
    struct Case {
        const char* what;
        std::u16string typed;
        std::u16string shown;
        int32_t lines;
    };
    const Case cases[] = {
        {"one long line", std::u16string(300, u'x'), std::u16string(255, u'x'), 1},
        {"exactly the most", std::u16string(255, u'x'), std::u16string(255, u'x'), 1},
        {"a pair that would pass it", x254 + u"\U0001F600", x254, 1},
        {"the line feed counts", x200 + u"\n" + x200, x200 + u"\n" + std::u16string(54, u'x'), 2},
        {"no room after the line feed", x254 + u"\nmore", x254, 1},
        {"spaces before the cut", x250 + u"     yyyy", x250, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MessageText text = Clean(c.typed);
        EXPECT_EQ(Shown(text), c.shown);
        EXPECT_EQ(text.lines, c.lines);
        EXPECT_LE(text.length, GF_MESSAGE_MAX_UNITS);
    }
}

// A stored text with no zero of its own is read to the end of its array and no further (the
// sanitized build checks the reads); a null text is empty.
TEST(MessageText, ReadsNoFurtherThanTheSettingsText)
{
    const std::vector<uint16_t> full(GF_SETTINGS_TEXT_UNITS, u'x');
    const MessageText text = CleanMessage(full.data());
    EXPECT_EQ(text.length, GF_MESSAGE_MAX_UNITS);
    EXPECT_EQ(text.lines, 1);

    std::vector<uint16_t> breaks(GF_SETTINGS_TEXT_UNITS, u'\n');
    breaks.back() = u'y';
    EXPECT_EQ(Shown(CleanMessage(breaks.data())), u"y");

    const MessageText none = CleanMessage(nullptr);
    EXPECT_EQ(none.length, 0);
    EXPECT_EQ(none.lines, 0);
}

} // namespace
