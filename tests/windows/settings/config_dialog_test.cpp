// config_dialog_test.cpp - the settings dialog (windows/settings/config_dialog.cpp) driven like a
// user, as config_dialog_fixture.h runs it: its owner, the record shown in the controls and read
// back, Save, Cancel and Reset to Defaults, the enable rules, every change reaching the live
// preview, a Save the registry refuses, the custom glyphs and their count with the renderer's fonts,
// the settings a policy sets, the saver box and the custom colour. What each control
// is comes from the settings table (settings_fields.h); the layout has dialog_layout_test.cpp, the
// preview itself live_preview_test.cpp.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "config_dialog_fixture.h"
#include "desktop_values.h"
#include "log_file.h"
#include "private_local_machine.h"
#include "resources/resource.h"
#include "settings/saver_choice.h"
#include "settings/settings_fields.h"
#include "settings/settings_store.h"
#include "settings/slider.h"
#include "settings_match.h"

namespace {

using ConfigDialog = ConfigDialogFixture;

TEST_F(ConfigDialog, IsOwnedByTheHostWindowAndDisablesIt)
{
    WithoutPreview();
    HWND host = CreateWindowExW(0, L"Static", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                                320, 240, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(host, nullptr);
    Settings settings;
    RunDialog(
        settings, Close::CancelButton,
        [host](HWND dialog) {
            EXPECT_EQ(GetWindow(dialog, GW_OWNER), host);
            EXPECT_FALSE(IsWindowEnabled(host)) << "a modal dialog disables its owner";
        },
        host);
    EXPECT_TRUE(IsWindowEnabled(host));
    DestroyWindow(host);
}

// ---- from the record to the controls and back -------------------------------------------------

// The entry a list shows, or "<none>".
std::wstring SelectedLabel(HWND dialog, int id)
{
    const LRESULT index = SendToControl(dialog, id, CB_GETCURSEL);
    if (index == CB_ERR)
        return L"<none>";
    wchar_t name[64] = {};
    SendToControl(dialog, id, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name));
    return name;
}

// What a text box shows of a record's text: up to its zero, at most the units the box holds.
std::wstring ShownText(const SettingsField& field, const SettingsText& text)
{
    std::size_t length = 0;
    while (length < static_cast<std::size_t>(field.maxUnits) && text[length] != 0)
        ++length;
    return std::wstring(reinterpret_cast<const wchar_t*>(text), length);
}

// Every field of `record` as its control shows it: a slider's position on 0..1000, a list's entry
// (the first for a value no entry stands for), a check box's mark, a text box's text, and the
// colour the "Custom…" button stands for.
void ExpectControlsShow(HWND dialog, const Settings& record)
{
    for (const SettingsField& field : kSettingsFields) {
        SCOPED_TRACE(testing::Message() << "field " << field.name);
        switch (field.control) {
        case FieldControl::Slider:
            EXPECT_EQ(Position(dialog, field.controlId), SliderPositionFromValue(record.*field.real));
            EXPECT_EQ(SendToControl(dialog, field.controlId, TBM_GETRANGEMIN, 0, 0), 0);
            EXPECT_EQ(SendToControl(dialog, field.controlId, TBM_GETRANGEMAX, 0, 0), 1000);
            break;
        case FieldControl::ComboBox: {
            const int32_t value = record.*field.integer;
            if (field.range == FieldRange::Count) {
                // A count's entries carry their values; the one shown is the record's, clamped.
                const LRESULT selected = SendToControl(dialog, field.controlId, CB_GETCURSEL);
                EXPECT_EQ(SendToControl(dialog, field.controlId, CB_GETITEMDATA, static_cast<WPARAM>(selected)),
                          std::clamp(value, 0, field.maximum));
                break;
            }
            const bool known = value >= 0 && value < field.choiceCount;
            EXPECT_EQ(SendToControl(dialog, field.controlId, CB_GETCURSEL, 0, 0), known ? value : 0);
            break;
        }
        case FieldControl::CheckBox:
            EXPECT_EQ(Checked(dialog, field.controlId), record.*field.integer != 0);
            break;
        case FieldControl::Edit: {
            wchar_t shown[2 * GF_CUSTOM_GLYPHS_UNITS] = {};
            GetWindowTextW(Control(dialog, field.controlId), shown, static_cast<int>(std::size(shown)));
            EXPECT_EQ(std::wstring(shown), ShownText(field, record.*field.text));
            break;
        }
        case FieldControl::ColourButton:
            EXPECT_EQ(StateOfDialog(dialog).customColour, record.*field.integer);
            break;
        case FieldControl::None:
            break;
        }
    }
}

TEST_F(ConfigDialog, ShowsTheRecordInTheControls)
{
    WithoutPreview();
    struct Case {
        const char* what;
        Settings settings;
        int density, speed, glow, size;
        const wchar_t* encoding;
        int frameRate; // the entry selected
    };
    Settings defaults;
    Settings stored = StoredSettings();
    Settings unknownHigh = stored, unknownLow = stored, dna = stored, glowOff = stored, custom = stored;
    unknownHigh.encoding = GF_ENCODING_COUNT;
    unknownHigh.frameRate = 3;
    unknownLow.encoding = -1;
    unknownLow.frameRate = -1;
    dna.encoding = 4;
    dna.frameRate = GF_FRAME_RATE_DISPLAY;
    dna.glyphSize = 0.0;
    glowOff.bloom = 0;
    glowOff.glyphSize = 1.0;
    custom.encoding = GF_ENCODING_CUSTOM;
    const Case cases[] = {
        {"defaults", defaults, 420, 80, 530, 500, L"Matrix", 0},
        {"stored", stored, 420, 421, 750, 875, L"Unicode katakana", 2},
        {"encoding 4", dna, 420, 421, 750, 0, L"DNA", 1},
        {"encoding 6", custom, 420, 421, 750, 875, L"Custom", 2},
        {"encoding 7, frame rate 3", unknownHigh, 420, 421, 750, 875, L"Matrix", 0},
        {"encoding -1, frame rate -1", unknownLow, 420, 421, 750, 875, L"Matrix", 0},
        {"bloom off", glowOff, 420, 421, 750, 1000, L"Unicode katakana", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings = c.settings;
        RunDialog(settings, Close::CancelButton, [&c](HWND dialog) {
            EXPECT_EQ(Position(dialog, IDC_DENSITY), c.density);
            EXPECT_EQ(Position(dialog, IDC_SPEED), c.speed);
            EXPECT_EQ(Position(dialog, IDC_BLOOM_INTENSITY), c.glow);
            EXPECT_EQ(Position(dialog, IDC_GLYPH_SIZE), c.size);
            EXPECT_EQ(SelectedLabel(dialog, IDC_ENCODING), c.encoding);
            EXPECT_EQ(SendToControl(dialog, IDC_FRAME_RATE, CB_GETCURSEL), c.frameRate);
            ExpectControlsShow(dialog, c.settings);
            EXPECT_EQ(IsWindowEnabled(Control(dialog, IDC_BLOOM_INTENSITY)) != FALSE,
                      c.settings.bloom != 0);
        });
    }
}

TEST_F(ConfigDialog, SaveWithoutChangesStoresWhatWasShown)
{
    WithoutPreview();
    Settings settings = StoredSettings();
    settings.encoding = GF_ENCODING_COUNT; // shown, and so saved, as "Matrix"
    settings.frameRate = 3; // likewise as "About 60 frames a second"
    Settings expected = StoredSettings();
    expected.speed = 0.421;
    expected.encoding = 0;
    expected.frameRate = GF_FRAME_RATE_UP_TO_60;
    expected.waves = 1;

    for (Close close : {Close::SaveButton, Close::EnterKey}) {
        SCOPED_TRACE(CloseName(close));
        Settings edited = settings;
        const long logStart = LogSize();
        EXPECT_TRUE(RunDialog(edited, close));
        EXPECT_SETTINGS(edited, expected);
        EXPECT_SETTINGS(LoadSettings(), expected);
        EXPECT_NE(LogSince(logStart).find(ClosingLine(1, 1)), std::string::npos);
    }
}

TEST_F(ConfigDialog, CancelEscapeAndTheCloseBoxChangeNothing)
{
    WithoutPreview();
    for (Close close : {Close::CancelButton, Close::EscapeKey, Close::CloseBox}) {
        SCOPED_TRACE(CloseName(close));
        Settings settings = StoredSettings();
        const long logStart = LogSize();
        EXPECT_FALSE(RunDialog(settings, close, [](HWND dialog) {
            Click(dialog, IDC_FOG);
            KeyOn(dialog, IDC_DENSITY, VK_END);
            Click(dialog, IDC_RESET);
        }));
        EXPECT_SETTINGS(settings, StoredSettings());
        EXPECT_FALSE(StoreExists()) << "nothing may reach the registry";
        EXPECT_NE(LogSince(logStart).find(ClosingLine(2, 0)), std::string::npos);
    }
}

TEST_F(ConfigDialog, BloomGlowSwitchesTheGlowSliderButKeepsItsValue)
{
    WithoutPreview();
    Settings settings = StoredSettings(); // bloom on, glow 0.75
    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [](HWND dialog) {
        HWND glow = Control(dialog, IDC_BLOOM_INTENSITY);
        ASSERT_TRUE(IsWindowEnabled(glow));
        Click(dialog, IDC_BLOOM);
        EXPECT_FALSE(IsWindowEnabled(glow)) << "disabled at once";
        Click(dialog, IDC_BLOOM);
        EXPECT_TRUE(IsWindowEnabled(glow));
        KeyOn(dialog, IDC_BLOOM_INTENSITY, VK_LEFT);
        Click(dialog, IDC_BLOOM);
        EXPECT_FALSE(IsWindowEnabled(glow));
        EXPECT_EQ(Position(dialog, IDC_BLOOM_INTENSITY), 750 - kSliderLineSize);
    }));
    EXPECT_EQ(settings.bloom, 0);
    EXPECT_EQ(settings.bloomIntensity, 0.74);
}

// Which controls the dialog enables: "Custom…", the glow slider and the glyph box as given, every
// control whose row has no enable rule always.
void ExpectEnabled(HWND dialog, bool customColour, bool glow, bool glyphBox, const char* when)
{
    SCOPED_TRACE(when);
    for (const SettingsField& field : kSettingsFields) {
        if (field.control != FieldControl::None && field.enabledWhen.when == EnableRule::When::Always) {
            EXPECT_TRUE(Enabled(dialog, field.controlId)) << field.name;
        }
    }
    EXPECT_EQ(Enabled(dialog, IDC_CUSTOM_COLOUR), customColour) << "the Custom button";
    EXPECT_EQ(Enabled(dialog, IDC_BLOOM_INTENSITY), glow) << "the glow slider";
    EXPECT_EQ(Enabled(dialog, IDC_CUSTOM_GLYPHS), glyphBox) << "the glyph box";
}

// "Custom…" only with the Custom palette, the glow slider only with the glow on: from the record
// shown first, after the user changes both, and after Reset to Defaults (Green, glow on).
TEST_F(ConfigDialog, EnableRulesFollowThePaletteAndTheGlowSwitch)
{
    WithoutPreview();
    struct Case {
        int32_t palette;
        int32_t bloom;
    };
    const Case cases[] = {
        {GF_PALETTE_GREEN, 0}, {GF_PALETTE_GREEN, 1}, {GF_PALETTE_CUSTOM, 0}, {GF_PALETTE_CUSTOM, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "palette " << c.palette << ", bloom " << c.bloom);
        Settings settings = StoredSettings();
        settings.palette = c.palette;
        settings.bloom = c.bloom;
        const bool custom = c.palette == GF_PALETTE_CUSTOM;
        RunDialog(settings, Close::CancelButton, [&c, custom](HWND dialog) {
            ExpectEnabled(dialog, custom, c.bloom != 0, false, "shown first");
            KeyOn(dialog, IDC_PALETTE, custom ? VK_HOME : VK_END);
            Click(dialog, IDC_BLOOM);
            ExpectEnabled(dialog, !custom, c.bloom == 0, false, "after the user's changes");
            Click(dialog, IDC_RESET);
            ExpectEnabled(dialog, false, true, false, "after Reset to Defaults");
        });
    }
}

// ---- the live preview --------------------------------------------------------------------------

// The value of a number field, whatever its kind.
double NumberOf(const SettingsField& field, const Settings& settings)
{
    return field.kind == FieldKind::Double ? settings.*field.real : settings.*field.integer;
}

// The user makes the rule of `field` true through the control it depends on: ticks the switch or
// picks the entry, key by key.
void EnableByHand(HWND dialog, const SettingsField& field)
{
    const EnableRule& rule = field.enabledWhen;
    for (const SettingsField& other : kSettingsFields) {
        if (other.integer == nullptr || other.integer != rule.field)
            continue;
        if (rule.when == EnableRule::When::On && !Checked(dialog, other.controlId))
            Click(dialog, other.controlId);
        if (rule.when == EnableRule::When::Equals) {
            KeyOn(dialog, other.controlId, VK_HOME);
            for (int32_t entry = 0; entry < rule.value; ++entry)
                KeyOn(dialog, other.controlId, VK_DOWN);
        }
    }
}

// The user changes the control of `field`, and the value it shows then: a slider one step (back
// from its end), a list one entry (up from its last), a check box or the "Custom…" button clicked
// (the picker stand-in answers kPickedColour).
double ChangeByHand(HWND dialog, const SettingsField& field)
{
    const int id = field.controlId;
    switch (field.control) {
    case FieldControl::Slider:
        KeyOn(dialog, id, Position(dialog, id) < kSliderMaxPosition ? VK_RIGHT : VK_LEFT);
        return SliderValueFromPosition(Position(dialog, id));
    case FieldControl::ComboBox: {
        const LRESULT last = SendToControl(dialog, id, CB_GETCOUNT) - 1;
        KeyOn(dialog, id, SendToControl(dialog, id, CB_GETCURSEL) < last ? VK_DOWN : VK_UP);
        const LRESULT selected = SendToControl(dialog, id, CB_GETCURSEL);
        if (field.range == FieldRange::Count)
            return static_cast<double>(SendToControl(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(selected)));
        return static_cast<double>(selected);
    }
    case FieldControl::CheckBox:
        Click(dialog, id);
        return Checked(dialog, id) ? 1 : 0;
    case FieldControl::ColourButton:
        Click(dialog, id);
        return kPickedColour;
    case FieldControl::Edit:
    case FieldControl::None:
        break;
    }
    return 0;
}

// What the user sets reaches the preview's renderer with the very notification: every control of
// the table in turn, a disabled one once the user has enabled it, from the defaults on. (Typed
// glyphs wait for a pause in the typing: TypedGlyphsReachThePreviewOnceTheTypingPauses.)
TEST_F(ConfigDialog, EveryChangeReachesThePreviewAtOnce)
{
    Settings settings; // the defaults
    g_dialogSeams.pickColour = PickFixedColour;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        auto previewed = [dialog] { return PreviewRenderer(dialog)->CurrentSettings(); };
        for (const SettingsField& field : kSettingsFields) {
            if (field.control == FieldControl::None || field.control == FieldControl::Edit)
                continue;
            SCOPED_TRACE(testing::Message() << "field " << field.name);
            if (!Enabled(dialog, field.controlId))
                EnableByHand(dialog, field);
            ASSERT_TRUE(Enabled(dialog, field.controlId));
            const double before = NumberOf(field, previewed());
            const double shown = ChangeByHand(dialog, field);
            EXPECT_NE(shown, before) << "the user's change changed nothing";
            EXPECT_EQ(NumberOf(field, previewed()), shown) << "preview has " << Describe(previewed());
        }
        Click(dialog, IDC_RESET);
        EXPECT_SETTINGS(previewed(), Settings{}) << "after Reset to Defaults";
    });
    EXPECT_SETTINGS(settings, Settings{}) << "the preview works on a copy";
}

// Dropping the list down (or closing it) without a new selection is not a change; the preview
// only hears of the check box changed behind the dialog's back once a real change comes.
TEST_F(ConfigDialog, OpeningTheGlyphListAloneLeavesThePreviewAlone)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        SendToControl(dialog, IDC_WIREFRAME, BM_SETCHECK, BST_CHECKED); // no notification
        HWND combo = Control(dialog, IDC_ENCODING);
        SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
        SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
        EXPECT_EQ(PreviewRenderer(dialog)->CurrentSettings().wireframe, 0);
        KeyOn(dialog, IDC_ENCODING, VK_DOWN);
        EXPECT_EQ(PreviewRenderer(dialog)->CurrentSettings().wireframe, 1);
    });
}

// A dark-after time the list does not offer (7 minutes, set by hand) is shown by its own entry and
// saved unchanged; once the user picks another, that one is saved.
TEST_F(ConfigDialog, DarkAfterTimeTheListLacksIsShownAndKept)
{
    WithoutPreview();
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "another picked" : "left as it is");
        Settings settings;
        settings.blankAfterMinutes = 7;
        EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [change](HWND dialog) {
            EXPECT_EQ(SelectedLabel(dialog, IDC_BLANK_AFTER), L"7 minutes");
            if (change)
                KeyOn(dialog, IDC_BLANK_AFTER, VK_DOWN);
        }));
        EXPECT_EQ(settings.blankAfterMinutes, change ? 10 : 7);
        EXPECT_EQ(LoadSettings().blankAfterMinutes, change ? 10 : 7);
    }
}

// ---- a Save the registry refuses ---------------------------------------------------------------

std::wstring g_messageBoxText;

// The dialog has no owner here; the message box is the window of this thread that the dialog owns.
BOOL CALLBACK FindMessageBox(HWND window, LPARAM result)
{
    if (!IsWindowVisible(window) || !GetWindow(window, GW_OWNER))
        return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

// Reads the message box the dialog shows over itself and presses its OK, as the user would. Runs
// from a timer set before the dialog opens, so it ticks inside every modal loop of the thread.
void CALLBACK AnswerMessageBox(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindMessageBox, reinterpret_cast<LPARAM>(&box));
    if (!box)
        return;
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024); // a message box's text control
    g_messageBoxText = text;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// "Software\Orrindale" volatile: the settings key cannot be created below it (the registry answers
// ERROR_CHILD_MUST_BE_VOLATILE, 1021). "Software" is made an ordinary key first: created along the
// way, it would be volatile too, and Save would still be refused once "Orrindale" is gone.
void BlockTheSettingsKey(bool blocked)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orrindale");
    if (!blocked)
        return;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Orrindale", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(ConfigDialog, SaveTheRegistryRefusesTellsTheUserAndKeepsTheDialogOpen)
{
    WithoutPreview();
    // After the refused Save the user either leaves with Cancel (nothing is saved) or, once the
    // registry can be written again, saves the very choices made before.
    for (Close after : {Close::CancelButton, Close::SaveButton}) {
        SCOPED_TRACE(CloseName(after));
        BlockTheSettingsKey(true);
        Settings settings = StoredSettings();
        const long logStart = LogSize();
        g_messageBoxText.clear();
        const UINT_PTR answering = SetTimer(nullptr, 0, 10, AnswerMessageBox);
        const bool saved = RunDialog(settings, after, [after](HWND dialog) {
            Click(dialog, IDC_FOG);
            Click(dialog, IDOK); // returns once the message box is answered
            EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog must stay open";
            EXPECT_TRUE(Checked(dialog, IDC_FOG)) << "the user's choice must still be shown";
            if (after == Close::SaveButton)
                BlockTheSettingsKey(false);
        });
        KillTimer(nullptr, answering);

        EXPECT_NE(g_messageBoxText.find(L"could not be saved (error 1021)"), std::wstring::npos)
            << "message box: '" << std::string(g_messageBoxText.begin(), g_messageBoxText.end()) << "'";
        const std::string log = LogSince(logStart);
        EXPECT_NE(log.find(FormatLogText(LOG_CONFIG_SAVE_FAILED, 1021UL)), std::string::npos) << log;
        Settings expected = StoredSettings();
        if (after == Close::CancelButton) {
            EXPECT_FALSE(saved);
            EXPECT_SETTINGS(settings, StoredSettings());
            EXPECT_NE(log.find(ClosingLine(2, 0)), std::string::npos) << log;
        } else {
            EXPECT_TRUE(saved);
            expected.speed = 0.421; // as the slider shows it
            expected.waves = 1;
            expected.fog = 1;
            EXPECT_SETTINGS(settings, expected);
            EXPECT_SETTINGS(LoadSettings(), expected);
            EXPECT_NE(log.find(ClosingLine(1, 1)), std::string::npos) << log;
        }
    }
}


// ---- custom glyphs -----------------------------------------------------------------------------

// Two Greek capitals and a character outside the BMP (U+1D11E, a surrogate pair).
const std::wstring kTypedGlyphs = L"\u0391\u03A9\U0001D11E";

// The custom set holding kTypedGlyphs.
Settings WithTypedGlyphs()
{
    Settings settings;
    settings.encoding = GF_ENCODING_CUSTOM;
    std::copy(kTypedGlyphs.begin(), kTypedGlyphs.end(), settings.customGlyphs);
    return settings;
}

// Typed as the keyboard delivers it: one WM_CHAR per UTF-16 unit, a surrogate pair as two.
void TypeInto(HWND dialog, const std::wstring& text)
{
    HWND box = Control(dialog, IDC_CUSTOM_GLYPHS);
    for (wchar_t unit : text)
        SendMessageW(box, WM_CHAR, unit, 0);
}

// Room for more than the box may hold, so that a box holding too much shows it.
std::wstring GlyphBoxText(HWND dialog)
{
    std::vector<wchar_t> text(2 * GF_CUSTOM_GLYPHS_UNITS, L'\0');
    GetWindowTextW(Control(dialog, IDC_CUSTOM_GLYPHS), text.data(), static_cast<int>(text.size()));
    return text.data();
}

// A record's text up to its zero, never past its array.
std::wstring GlyphsOf(const Settings& settings)
{
    std::size_t length = 0;
    while (length < GF_CUSTOM_GLYPHS_UNITS && settings.customGlyphs[length] != 0)
        ++length;
    return std::wstring(reinterpret_cast<const wchar_t*>(settings.customGlyphs), length);
}

// The stored value as the registry holds it, which must be a REG_SZ.
std::wstring StoredGlyphs()
{
    std::vector<wchar_t> text(4 * GF_CUSTOM_GLYPHS_UNITS, L'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Orrindale\\Glimmerfall", L"customGlyphs",
                                      RRF_RT_REG_SZ, nullptr, text.data(), &size);
    return read == ERROR_SUCCESS ? std::wstring(text.data()) : L"<error " + std::to_wstring(read) + L">";
}

// Runs the thread's messages, the dialog's timers among them, until `done` or the deadline.
bool RunMessagesUntil(HWND dialog, const std::function<bool()>& done, ULONGLONG timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() > deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageW(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    return true;
}

// The box means something only for Custom: shown first, and as the user moves through the list.
TEST_F(ConfigDialog, GlyphBoxIsEnabledOnlyForTheCustomSet)
{
    WithoutPreview();
    for (int32_t encoding = 0; encoding < GF_ENCODING_COUNT; ++encoding) {
        SCOPED_TRACE(testing::Message() << "glyph set " << encoding);
        Settings settings = StoredSettings();
        settings.encoding = encoding;
        RunDialog(settings, Close::CancelButton, [encoding](HWND dialog) {
            EXPECT_EQ(Enabled(dialog, IDC_CUSTOM_GLYPHS), encoding == GF_ENCODING_CUSTOM) << "shown first";
            KeyOn(dialog, IDC_ENCODING, VK_END);
            EXPECT_TRUE(Enabled(dialog, IDC_CUSTOM_GLYPHS)) << "Custom chosen";
            KeyOn(dialog, IDC_ENCODING, VK_UP);
            EXPECT_FALSE(Enabled(dialog, IDC_CUSTOM_GLYPHS)) << "Unicode katakana chosen";
        });
    }
}

// Not at every key: the preview gets the text once the typing pauses, or with the next other change.
TEST_F(ConfigDialog, TypedGlyphsReachThePreviewOnceTheTypingPauses)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        auto previewed = [dialog] { return PreviewRenderer(dialog)->CurrentSettings(); };
        KeyOn(dialog, IDC_ENCODING, VK_END);
        EXPECT_EQ(previewed().encoding, GF_ENCODING_CUSTOM) << "the set at once, its box still empty";

        TypeInto(dialog, kTypedGlyphs);
        EXPECT_EQ(GlyphsOf(previewed()), L"") << "nothing while the user may still be typing";
        EXPECT_TRUE(RunMessagesUntil(dialog, [&] { return GlyphsOf(previewed()) == kTypedGlyphs; }, 10000))
            << "the preview has " << Describe(previewed());

        TypeInto(dialog, L"x");
        Click(dialog, IDC_FOG);
        EXPECT_EQ(GlyphsOf(previewed()), kTypedGlyphs + L"x") << "taken along by the check box";
        EXPECT_EQ(previewed().fog, 0);

        Click(dialog, IDC_RESET);
        EXPECT_SETTINGS(previewed(), Settings{});
    });
}

// Save stores what was typed; the next run shows it, and Cancel there keeps it; Reset to Defaults
// empties it.
TEST_F(ConfigDialog, TypedGlyphsAreSavedShownNextTimeAndEmptiedByReset)
{
    WithoutPreview();
    Settings settings = StoredSettings();
    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [](HWND dialog) {
        KeyOn(dialog, IDC_ENCODING, VK_END);
        TypeInto(dialog, kTypedGlyphs);
    }));
    Settings expected = StoredSettings();
    expected.speed = 0.421;
    expected.waves = 1;
    expected.encoding = GF_ENCODING_CUSTOM;
    std::copy(kTypedGlyphs.begin(), kTypedGlyphs.end(), expected.customGlyphs);
    EXPECT_SETTINGS(settings, expected) << "the rest of the array stays zero";
    EXPECT_EQ(StoredGlyphs(), kTypedGlyphs);

    EXPECT_FALSE(RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        EXPECT_TRUE(Enabled(dialog, IDC_CUSTOM_GLYPHS));
        EXPECT_EQ(GlyphBoxText(dialog), kTypedGlyphs);
        TypeInto(dialog, L"\u03A3");
    }));
    EXPECT_SETTINGS(settings, expected);
    EXPECT_EQ(StoredGlyphs(), kTypedGlyphs);

    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [](HWND dialog) {
        Click(dialog, IDC_RESET);
        EXPECT_EQ(GlyphBoxText(dialog), L"");
        EXPECT_FALSE(Enabled(dialog, IDC_CUSTOM_GLYPHS));
    }));
    EXPECT_SETTINGS(settings, Settings{});
    EXPECT_EQ(StoredGlyphs(), L"");
}

// A record whose text fills the whole array without a zero shows and saves as much as the record
// can keep with its zero; the full box takes no more keys.
TEST_F(ConfigDialog, GlyphBoxHoldsNoMoreThanTheRecordKeeps)
{
    WithoutPreview();
    const std::wstring most(GF_CUSTOM_GLYPHS_UNITS - 1, L'x');
    Settings settings = StoredSettings();
    settings.encoding = GF_ENCODING_CUSTOM;
    std::fill(std::begin(settings.customGlyphs), std::end(settings.customGlyphs), uint16_t{'x'});
    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [&most](HWND dialog) {
        EXPECT_EQ(GlyphBoxText(dialog), most);
        SendToControl(dialog, IDC_CUSTOM_GLYPHS, EM_SETSEL);
        TypeInto(dialog, L"y");
        EXPECT_EQ(GlyphBoxText(dialog), most);
    }));
    EXPECT_EQ(GlyphsOf(settings), most);
    EXPECT_EQ(settings.customGlyphs[GF_CUSTOM_GLYPHS_UNITS - 1], 0);
}

// Puts `text` on the clipboard, as another program's copy would.
void CopyToClipboard(const std::wstring& text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    ASSERT_NE(memory, nullptr);
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    EXPECT_NE(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    CloseClipboard();
}

// A paste or a key that overflows the box stops where the box is full, which may be between the
// two halves of a character outside the BMP: that half goes too, and Save stores whole characters
// only (the next load would drop a lone half and say so).
TEST_F(ConfigDialog, GlyphBoxAtItsLimitNeverKeepsHalfACharacter)
{
    WithoutPreview();
    const std::wstring most(GF_CUSTOM_GLYPHS_MAX_UNITS - 1, L'A'); // one unit left
    const std::wstring emoji = L"\U0001F600";
    const struct {
        const char* what;
        std::function<void(HWND)> fill;
    } cases[] = {
        {"pasted in one go", [&](HWND dialog) {
             CopyToClipboard(most + emoji);
             SendToControl(dialog, IDC_CUSTOM_GLYPHS, WM_PASTE);
         }},
        {"pasted into a box one unit short", [&](HWND dialog) {
             SetWindowTextW(Control(dialog, IDC_CUSTOM_GLYPHS), most.c_str());
             SendToControl(dialog, IDC_CUSTOM_GLYPHS, EM_SETSEL, most.size(), most.size());
             CopyToClipboard(emoji);
             SendToControl(dialog, IDC_CUSTOM_GLYPHS, WM_PASTE);
         }},
        {"typed into a box one unit short", [&](HWND dialog) {
             SetWindowTextW(Control(dialog, IDC_CUSTOM_GLYPHS), most.c_str());
             SendToControl(dialog, IDC_CUSTOM_GLYPHS, EM_SETSEL, most.size(), most.size());
             TypeInto(dialog, emoji);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        settings.encoding = GF_ENCODING_CUSTOM;
        EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [&c, &most](HWND dialog) {
            c.fill(dialog);
            EXPECT_EQ(GlyphBoxText(dialog), most) << "the box keeps no half";
        }));
        EXPECT_EQ(GlyphsOf(settings), most);
        EXPECT_EQ(StoredGlyphs(), most);
    }
}

// Beside the box, how many of its glyphs will rain: after the record is shown and as the user types
// (every glyph with a font here; the bench has none for U+1D11E).
TEST_F(ConfigDialog, GlyphCountFollowsTheBox)
{
    WithoutPreview();
    g_dialogSeams.countGlyphsWithoutFont = CountNoneWithoutFont;
    Settings settings = WithTypedGlyphs();
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        EXPECT_EQ(TextOf(Control(dialog, IDC_GLYPH_COUNT)), L"3 glyphs");
        TypeInto(dialog, L"\u0391 \u03A3"); // a repeat and a space, which the cleaning drops, and one more
        RunMessagesUntil(dialog, [dialog] { return TextOf(Control(dialog, IDC_GLYPH_COUNT)) == L"4 glyphs"; }, 5000);
        EXPECT_EQ(TextOf(Control(dialog, IDC_GLYPH_COUNT)), L"4 glyphs");
        SetWindowTextW(Control(dialog, IDC_CUSTOM_GLYPHS), L"\U0001D11E");
        RunMessagesUntil(dialog, [dialog] { return TextOf(Control(dialog, IDC_GLYPH_COUNT)) == L"1 glyph"; }, 5000);
        EXPECT_EQ(TextOf(Control(dialog, IDC_GLYPH_COUNT)), L"1 glyph");
    });
}

// The renderer's count of glyphs no font draws joins through the seam: here every glyph outside
// the BMP has none.
int32_t NoFontOutsideTheBmp(const int32_t* codePoints, int32_t count)
{
    int32_t none = 0;
    for (int32_t i = 0; i < count; ++i)
        none += codePoints[i] > 0xFFFF;
    return none;
}

TEST_F(ConfigDialog, GlyphCountSaysHowManyHaveNoFont)
{
    WithoutPreview();
    g_dialogSeams.countGlyphsWithoutFont = NoFontOutsideTheBmp;
    Settings settings = WithTypedGlyphs();
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        EXPECT_EQ(TextOf(Control(dialog, IDC_GLYPH_COUNT)), L"2 glyphs, 1 has no font");
    });
}

// The renderer's own count (the real seam, the bench's fonts): a rune and an emoji no bench font
// has are counted as having none, a character outside the BMP that the glyph font has (U+20B9F)
// rains with the BMP ones, so the surrogate pairs reach the fonts whole.
TEST_F(ConfigDialog, GlyphCountWithTheRenderersFontsSaysWhichHaveNone)
{
    WithoutPreview();
    const struct {
        const wchar_t* typed;
        const wchar_t* text;
    } cases[] = {
        {L"A\U00020B9F\u30A2", L"3 glyphs"},
        {L"A\u16A0\U00020B9F\U0001F600z", L"3 glyphs, 2 have no font"},
        {L"\U0001F600\u16A0", L"No glyphs (2 have no font): Matrix rains"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)));
        Settings settings;
        settings.encoding = GF_ENCODING_CUSTOM;
        const std::wstring typed = c.typed;
        std::copy(typed.begin(), typed.end(), settings.customGlyphs);
        RunDialog(settings, Close::CancelButton, [&c](HWND dialog) {
            EXPECT_EQ(TextOf(Control(dialog, IDC_GLYPH_COUNT)), c.text);
        });
    }
}

// ---- settings a policy sets --------------------------------------------------------------------

constexpr wchar_t kSettingsPolicyKey[] = L"Software\\Policies\\Orrindale\\Glimmerfall";
constexpr wchar_t kUserSettingsKey[] = L"Software\\Orrindale\\Glimmerfall";

void SetPolicyValue(HKEY root, const wchar_t* name, DWORD type, const void* bytes, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, kSettingsPolicyKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(bytes), size), ERROR_SUCCESS);
    RegCloseKey(key);
}
void SetPolicyDword(HKEY root, const wchar_t* name, DWORD value)
{
    SetPolicyValue(root, name, REG_DWORD, &value, sizeof value);
}

bool UserValueStored(const wchar_t* name)
{
    return RegGetValueW(HKEY_CURRENT_USER, kUserSettingsKey, name, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

// The machine's policy sets the density (as a percentage) and the custom colour, the user's policy
// the fog and the custom glyphs. Their controls show the policy's values and stay disabled, even
// once the palette and the glyph set that enable the last two are Custom; the line about the
// organisation shows; Reset to Defaults leaves them; Save stores none of them. Without a policy
// that line is hidden and every control the user's.
TEST_F(ConfigDialog, SettingsAPolicySetsAreShownDisabledAndKeptByReset)
{
    WithoutPreview();
    PrivateLocalMachine machine;
    ASSERT_TRUE(machine.Begin(L"config_dialog"));

    SettingsSources sources;
    Settings settings = LoadSettings(&sources);
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        EXPECT_FALSE(IsWindowVisible(Control(dialog, IDC_POLICY_NOTE))) << "no policy";
        for (const SettingsField& field : kSettingsFields) {
            if (field.control != FieldControl::None && field.enabledWhen.when == EnableRule::When::Always) {
                EXPECT_TRUE(Enabled(dialog, field.controlId)) << field.name;
            }
        }
    }, nullptr, sources);

    SetPolicyDword(HKEY_LOCAL_MACHINE, L"density", 30);
    SetPolicyDword(HKEY_LOCAL_MACHINE, L"customColor", 0x00112233);
    SetPolicyDword(HKEY_CURRENT_USER, L"fog", 0);
    const wchar_t glyphs[] = L"\u03A9\u03A8";
    SetPolicyValue(HKEY_CURRENT_USER, L"customGlyphs", REG_SZ, glyphs, sizeof glyphs);
    settings = LoadSettings(&sources);
    EXPECT_EQ(settings.density, 0.30);
    const int policyControls[] = {IDC_DENSITY, IDC_CUSTOM_COLOUR, IDC_FOG, IDC_CUSTOM_GLYPHS};
    auto isPolicyControl = [&policyControls](int id) {
        return std::find(std::begin(policyControls), std::end(policyControls), id) != std::end(policyControls);
    };
    auto expectPolicyShown = [&](HWND dialog, const char* when) {
        SCOPED_TRACE(when);
        for (const SettingsField& field : kSettingsFields) {
            if (field.control == FieldControl::None)
                continue;
            if (isPolicyControl(field.controlId)) {
                EXPECT_FALSE(Enabled(dialog, field.controlId)) << field.name;
            } else if (field.enabledWhen.when == EnableRule::When::Always) {
                EXPECT_TRUE(Enabled(dialog, field.controlId)) << field.name;
            }
        }
        EXPECT_FALSE(Enabled(dialog, IDC_GLYPH_COUNT)) << "the glyph count goes with its box";
        EXPECT_EQ(Position(dialog, IDC_DENSITY), 300);
        EXPECT_EQ(StateOfDialog(dialog).customColour, 0x00112233);
        EXPECT_FALSE(Checked(dialog, IDC_FOG));
        EXPECT_EQ(TextOf(Control(dialog, IDC_CUSTOM_GLYPHS)), glyphs);
        EXPECT_TRUE(IsWindowVisible(Control(dialog, IDC_POLICY_NOTE)));
        EXPECT_NE(TextOf(Control(dialog, IDC_POLICY_NOTE)).find(L"organisation"), std::wstring::npos);
    };
    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [&](HWND dialog) {
        expectPolicyShown(dialog, "shown first");
        KeyOn(dialog, IDC_PALETTE, VK_END);
        KeyOn(dialog, IDC_ENCODING, VK_END);
        KeyOn(dialog, IDC_SPEED, VK_END);
        EXPECT_TRUE(Enabled(dialog, IDC_BLOOM_INTENSITY)) << "a rule still enables what no policy sets";
        expectPolicyShown(dialog, "with the palette and the glyph set Custom");
        Click(dialog, IDC_RESET);
        expectPolicyShown(dialog, "after Reset to Defaults");
        EXPECT_EQ(Position(dialog, IDC_SPEED), SliderPositionFromValue(Settings().speed));
    }, nullptr, sources));
    Settings expected;
    expected.density = 0.30;
    expected.customColor = 0x00112233;
    expected.fog = 0;
    std::copy(std::begin(glyphs), std::end(glyphs), expected.customGlyphs);
    EXPECT_SETTINGS(settings, expected);
    for (const wchar_t* name : {L"density", L"customColor", L"fog", L"customGlyphs"})
        EXPECT_FALSE(UserValueStored(name)) << "Save stored the policy's " << testing::PrintToString(std::wstring(name));
    EXPECT_TRUE(UserValueStored(L"speed")) << "but the user's own values";
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Policies");
    machine.End();
}

// ---- "Use Glimmerfall as my screen saver" ------------------------------------------------------

std::wstring DesktopText(const wchar_t* name)
{
    wchar_t text[1024] = {};
    DWORD size = sizeof text - sizeof text[0];
    if (RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return text;
}

// The box shows whether this file is the saver; Save writes the choice only when the user changed
// the box, and announces it; Cancel writes nothing.
TEST_F(ConfigDialog, SaverBoxShowsTheChoiceAndSaveWritesOnlyAChange)
{
    WithoutPreview();
    g_dialogSeams.announceSaver = RecordSaverAnnouncement;
    const std::wstring self = RunningFile();
    const struct {
        const char* what;
        bool isSaver;  // before the dialog
        bool click;    // the user clicks the box
        Close close;
        const wchar_t* saverAfter;
        const wchar_t* activeAfter;
        std::vector<bool> announced;
    } cases[] = {
        {"ticked and saved", false, true, Close::SaveButton, self.c_str(), L"1", {true}},
        {"unticked and saved", true, true, Close::SaveButton, L"<missing>", L"0", {false}},
        {"left ticked and saved", true, false, Close::SaveButton, self.c_str(), L"<missing>", {}},
        {"left unticked and saved", false, false, Close::SaveButton, L"<missing>", L"<missing>", {}},
        {"ticked and cancelled", false, true, Close::CancelButton, L"<missing>", L"<missing>", {}},
        {"ticked twice and saved", false, false, Close::SaveButton, L"<missing>", L"<missing>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Control Panel");
        if (c.isSaver)
            SetDesktopText(kDesktopKey, L"SCRNSAVE.EXE", self);
        g_saverAnnounced.clear();
        Settings settings;
        const bool twice = std::string(c.what) == "ticked twice and saved";
        RunDialog(settings, c.close, [&c, twice](HWND dialog) {
            EXPECT_TRUE(Enabled(dialog, IDC_USE_AS_SAVER));
            EXPECT_EQ(Checked(dialog, IDC_USE_AS_SAVER), c.isSaver);
            if (c.click || twice)
                Click(dialog, IDC_USE_AS_SAVER);
            if (twice)
                Click(dialog, IDC_USE_AS_SAVER);
        });
        EXPECT_EQ(DesktopText(L"SCRNSAVE.EXE"), c.saverAfter);
        EXPECT_EQ(DesktopText(L"ScreenSaveActive"), c.activeAfter);
        EXPECT_EQ(g_saverAnnounced, c.announced);
    }
}

// Where a policy chooses the saver, the box shows that choice, is disabled and says who sets it;
// Save writes nothing of it.
TEST_F(ConfigDialog, SaverBoxSetByAPolicyIsDisabledAndSaysSo)
{
    WithoutPreview();
    g_dialogSeams.announceSaver = RecordSaverAnnouncement;
    g_saverAnnounced.clear();
    const std::wstring self = RunningFile();
    for (const bool policyNamesThisFile : {true, false}) {
        SCOPED_TRACE(policyNamesThisFile ? "this file" : "another saver");
        SetDesktopText(kPolicyKey, L"SCRNSAVE.EXE", policyNamesThisFile ? self : L"C:\\other.scr");
        Settings settings;
        EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [policyNamesThisFile](HWND dialog) {
            EXPECT_FALSE(Enabled(dialog, IDC_USE_AS_SAVER));
            EXPECT_EQ(Checked(dialog, IDC_USE_AS_SAVER), policyNamesThisFile);
            EXPECT_NE(TextOf(Control(dialog, IDC_USE_AS_SAVER)).find(L"organisation"), std::wstring::npos);
            Click(dialog, IDC_USE_AS_SAVER); // a disabled box takes no click
        }));
        EXPECT_EQ(DesktopText(L"SCRNSAVE.EXE"), L"<missing>");
        EXPECT_EQ(DesktopText(L"ScreenSaveActive"), L"<missing>");
    }
    EXPECT_TRUE(g_saverAnnounced.empty());
}

// A saver value the dialog cannot read (a number where a path belongs) is left as it is: the box is
// disabled and says why, and Save does not write over it.
TEST_F(ConfigDialog, SaverBoxOverAnUnreadableChoiceIsDisabledAndWritesNothing)
{
    WithoutPreview();
    g_dialogSeams.announceSaver = RecordSaverAnnouncement;
    g_saverAnnounced.clear();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD number = 1;
    RegSetValueExW(key, L"SCRNSAVE.EXE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(key);
    Settings settings;
    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [](HWND dialog) {
        EXPECT_FALSE(Enabled(dialog, IDC_USE_AS_SAVER));
        EXPECT_FALSE(Checked(dialog, IDC_USE_AS_SAVER));
        EXPECT_NE(TextOf(Control(dialog, IDC_USE_AS_SAVER)).find(L"cannot be read"), std::wstring::npos);
    }));
    DWORD type = REG_NONE, stored = 0, size = sizeof stored;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE", RRF_RT_REG_DWORD, &type, &stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(stored, number);
    EXPECT_EQ(DesktopText(L"ScreenSaveActive"), L"<missing>");
    EXPECT_TRUE(g_saverAnnounced.empty());
}

// ---- colour ------------------------------------------------------------------------------------

// "Custom…" works only for Custom; the picker starts from the shown colour; Save stores both values.
TEST_F(ConfigDialog, CustomButtonOpensThePickerOnlyForCustom)
{
    WithoutPreview();
    g_dialogSeams.pickColour = PickFixedColour;
    Settings settings = StoredSettings(); // Blue, custom colour 0x336699
    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [](HWND dialog) {
        HWND custom = Control(dialog, IDC_CUSTOM_COLOUR);
        EXPECT_FALSE(IsWindowEnabled(custom)) << "Blue: no custom colour";
        KeyOn(dialog, IDC_PALETTE, VK_END);
        EXPECT_TRUE(IsWindowEnabled(custom)) << "enabled as soon as Custom is chosen";
        Click(dialog, IDC_CUSTOM_COLOUR);
        EXPECT_EQ(g_picker.count, 1);
        EXPECT_EQ(g_picker.shown, 0x00336699) << "the picker starts from the stored colour";
        KeyOn(dialog, IDC_PALETTE, VK_HOME);
        EXPECT_FALSE(IsWindowEnabled(custom));
        KeyOn(dialog, IDC_PALETTE, VK_END);
    }));
    Settings expected = StoredSettings();
    expected.speed = 0.421;
    expected.waves = 1;
    expected.palette = GF_PALETTE_CUSTOM;
    expected.customColor = kPickedColour;
    EXPECT_SETTINGS(settings, expected);
    EXPECT_SETTINGS(LoadSettings(), expected);
}

// A cancelled picker keeps the colour; Reset to Defaults brings back Green and the default colour.
TEST_F(ConfigDialog, CancelledPickerKeepsTheColourAndResetRestoresGreen)
{
    WithoutPreview();
    g_dialogSeams.pickColour = CancelPicker;
    Settings settings = StoredSettings();
    settings.palette = GF_PALETTE_CUSTOM;
    // Save tells what the dialog held after the cancelled picker.
    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [](HWND dialog) {
        Click(dialog, IDC_CUSTOM_COLOUR);
        EXPECT_EQ(g_picker.count, 1);
    }));
    EXPECT_EQ(settings.palette, GF_PALETTE_CUSTOM);
    EXPECT_EQ(settings.customColor, 0x00336699);

    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [](HWND dialog) {
        Click(dialog, IDC_RESET);
        EXPECT_FALSE(IsWindowEnabled(Control(dialog, IDC_CUSTOM_COLOUR)));
    }));
    EXPECT_EQ(settings.palette, GF_PALETTE_GREEN);
    EXPECT_EQ(settings.customColor, Settings().customColor);
    EXPECT_SETTINGS(settings, Settings{}) << "every control, the glyph size and frame rate too";
}

// The system's own colour dialog, loaded from System32: the user types a colour and presses OK.
HWND g_settingsDialog = nullptr;
bool g_colourDialogSeen = false;

BOOL CALLBACK FindColourDialog(HWND window, LPARAM result)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (window == g_settingsDialog || std::wstring(className) != L"#32770" || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

void CALLBACK AnswerColourDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND picker = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindColourDialog, reinterpret_cast<LPARAM>(&picker));
    if (!picker)
        return;
    KillTimer(nullptr, timer);
    g_colourDialogSeen = true;
    // The dialog's red, green and blue boxes (the system's colour dialog template, colordlg.h).
    SetDlgItemInt(picker, 706, 200, FALSE);
    SetDlgItemInt(picker, 707, 40, FALSE);
    SetDlgItemInt(picker, 708, 30, FALSE);
    SendDlgItemMessageW(picker, IDOK, BM_CLICK, 0, 0);
}

TEST_F(ConfigDialog, SystemColourPickerSetsTheCustomColour)
{
    WithoutPreview();
    Settings settings = StoredSettings();
    settings.palette = GF_PALETTE_CUSTOM;
    g_colourDialogSeen = false;
    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [](HWND dialog) {
        g_settingsDialog = dialog;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerColourDialog);
        Click(dialog, IDC_CUSTOM_COLOUR); // returns when the colour dialog closes
        KillTimer(nullptr, timer);
    }));
    EXPECT_TRUE(g_colourDialogSeen) << "the system's colour dialog never came up";
    EXPECT_EQ(settings.palette, GF_PALETTE_CUSTOM);
    EXPECT_EQ(settings.customColor, 0x00C8281E);
}

} // namespace

