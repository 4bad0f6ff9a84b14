// config_dialog_test.cpp - the settings dialog in this process, driven like a user: buttons are
// clicked, keys go to the focused control, the close box sends its system command. A script runs
// inside the dialog's own modal loop (from a thread timer) once the dialog is up, looks at the
// controls and the live preview, then closes the dialog one of the user's ways.
//
// HKEY_CURRENT_USER of this process is redirected to a private key (RegOverridePredefKey), so Save
// writes where the test can read it and no other program's settings are touched. Tests about the
// controls and the record run without the preview (its renderer is made to fail to start), which
// the dialog must handle anyway and which spares a renderer start per dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "settings/config_dialog.h"
#include "settings/live_preview.h"
#include "log_file.h"
#include "settings_match.h"
#include "private_current_user.h"
#include "render/renderer.h"
#include "render/render_test_seams.h"
#include "resources/resource.h"
#include "settings/settings_fields.h"
#include "settings/settings_store.h"

namespace {

constexpr wchar_t kDialogTitle[] = L"Glimmerfall - Settings";
constexpr wchar_t kProjectPage[] = L"https://github.com/orrindale/glimmerfall";

// ---- running the dialog --------------------------------------------------------------------

enum class Close { SaveButton, EnterKey, CancelButton, EscapeKey, CloseBox };

const char* CloseName(Close close)
{
    switch (close) {
    case Close::SaveButton: return "Save button";
    case Close::EnterKey: return "Enter";
    case Close::CancelButton: return "Cancel button";
    case Close::EscapeKey: return "Escape";
    case Close::CloseBox: return "close box";
    }
    return "?";
}

std::function<void(HWND)> g_script;
Close g_close = Close::CancelButton;
bool g_scriptRan = false;

BOOL CALLBACK FindSettingsDialog(HWND window, LPARAM result)
{
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    if (std::wstring(title) != kDialogTitle)
        return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

// Keys reach the dialog manager like typed keys: posted to the focused control.
void PostKey(HWND dialog, UINT key)
{
    HWND target = GetFocus();
    if (!target || (target != dialog && !IsChild(dialog, target)))
        target = GetDlgItem(dialog, IDC_DENSITY);
    PostMessageW(target, WM_KEYDOWN, key, 0);
}

void CloseDialog(HWND dialog, Close close)
{
    switch (close) {
    case Close::SaveButton:
        SendDlgItemMessageW(dialog, IDOK, BM_CLICK, 0, 0);
        break;
    case Close::CancelButton:
        SendDlgItemMessageW(dialog, IDCANCEL, BM_CLICK, 0, 0);
        break;
    case Close::EnterKey:
        PostKey(dialog, VK_RETURN);
        break;
    case Close::EscapeKey:
        PostKey(dialog, VK_ESCAPE);
        break;
    case Close::CloseBox:
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

// The dialog's live preview lives in the state the dialog keeps in DWLP_USER.
const LivePreview& LivePreviewOf(HWND dialog)
{
    return reinterpret_cast<const ConfigDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER))->livePreview;
}
Renderer* PreviewRenderer(HWND dialog)
{
    return LivePreviewOf(dialog).renderer.get();
}
HWND PreviewWindow(HWND dialog)
{
    return LivePreviewOf(dialog).window;
}

void CALLBACK RunScriptOnceUp(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindSettingsDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || !IsWindowVisible(dialog))
        return; // not up yet
    KillTimer(nullptr, timer);
    g_scriptRan = true;
    if (g_script)
        g_script(dialog);
    CloseDialog(dialog, g_close);
    // A clicked button acts at once (keys and the close box are posted and act later). A dialog
    // that stays up after one would wait for a user forever: fail the test and end it instead.
    const bool clicked = g_close == Close::SaveButton || g_close == Close::CancelButton;
    if (clicked && IsWindowVisible(dialog)) {
        ADD_FAILURE() << "the " << CloseName(g_close) << " left the dialog open";
        EndDialog(dialog, IDCANCEL);
    } else if (clicked) {
        // Still there until the modal loop ends, but its preview is already gone.
        EXPECT_EQ(PreviewRenderer(dialog), nullptr) << "after the " << CloseName(g_close);
        EXPECT_EQ(PreviewWindow(dialog), nullptr) << "after the " << CloseName(g_close);
    }
}

// Shows the dialog over `settings` (owned by `owner`), runs `script` inside it, then closes it.
// Returns what RunConfigDialog returns: whether the user saved.
bool RunDialog(Settings& settings, Close close, std::function<void(HWND)> script = {},
               HWND owner = nullptr)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // the renderer's atlas uses WIC
    g_script = std::move(script);
    g_close = close;
    g_scriptRan = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, RunScriptOnceUp);
    const bool saved = RunConfigDialog(GetModuleHandleW(nullptr), owner, &settings);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_scriptRan) << "the dialog never came up";
    g_script = nullptr;
    return saved;
}

// ---- the user's actions and what the controls show -------------------------------------------

void Click(HWND dialog, int id)
{
    SendDlgItemMessageW(dialog, id, BM_CLICK, 0, 0);
}

// A key pressed on a control that has the focus: trackbars step, the list moves its selection.
void KeyOn(HWND dialog, int id, UINT key)
{
    HWND control = GetDlgItem(dialog, id);
    SendMessageW(control, WM_KEYDOWN, key, 0);
    SendMessageW(control, WM_KEYUP, key, 0);
}

int Position(HWND dialog, int id)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0));
}

std::wstring SelectedEncodingName(HWND dialog)
{
    const LRESULT index = SendDlgItemMessageW(dialog, IDC_ENCODING, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return L"<none>";
    wchar_t name[64] = {};
    SendDlgItemMessageW(dialog, IDC_ENCODING, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name));
    return name;
}

bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

// ---- the log ---------------------------------------------------------------------------------

// The closing line, without its line end (the file is written in text mode).
std::string ClosingLine(int result, int saved)
{
    return "config: dialog closed (result=" + std::to_string(result) +
           ", saved=" + std::to_string(saved) + ")";
}

// ---- the fixture -----------------------------------------------------------------------------

bool FailToStart(Renderer&, HWND, const Settings&)
{
    return false;
}

// A colour picker standing in for the system's: the user picks kPickedColour, or cancels.
constexpr int32_t kPickedColour = 0x00C8281E;
int g_pickerCalls = 0;
int32_t g_pickerShown = -1;
bool PickFixedColour(HWND, int32_t& rgb)
{
    ++g_pickerCalls;
    g_pickerShown = rgb;
    rgb = kPickedColour;
    return true;
}
bool CancelPicker(HWND, int32_t& rgb)
{
    ++g_pickerCalls;
    g_pickerShown = rgb;
    return false;
}

// Stored values a user might have, none of them the defaults.
Settings StoredSettings()
{
    Settings s;
    s.density = 0.42;
    s.speed = 0.4205; // halfway between two thousandths
    s.bloomIntensity = 0.75;
    s.encoding = 5;
    s.fog = 0;
    s.waves = 7; // any non-zero switch is on
    s.panning = 1;
    s.textured = 0;
    s.wireframe = 1;
    s.showFPS = 0;
    s.bloom = 1;
    s.hdr = 0;
    s.palette = 2; // Blue
    s.customColor = 0x00336699;
    s.glyphSize = 0.875;
    s.frameRate = GF_FRAME_RATE_30;
    s.powerSaverOnBattery = 0;
    return s;
}

class ConfigDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(currentUser_.Begin(L"config_dialog"));
        g_dialogSeams = kRealDialogSeams;
        g_pickerCalls = 0;
        g_pickerShown = -1;
    }

    void TearDown() override
    {
        g_dialogSeams = kRealDialogSeams;
        currentUser_.End();
    }

    static void WithoutPreview() { g_dialogSeams.startLivePreview = FailToStart; }

    static bool StoreExists()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Orrindale\\Glimmerfall", 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    PrivateCurrentUser currentUser_;
};

// ---- layout ----------------------------------------------------------------------------------

struct ControlSpec {
    int id;
    const wchar_t* className;
    LONG kind; // the class's own style bits (the low byte): alignment, button or list type
    const wchar_t* text; // null: not checked (the link's text is markup)
    RECT units;          // x, y, width, height in dialog units
    bool tabStop;
    bool group;
};

// The template in resource order, which is also the tab order.
const ControlSpec kControls[] = {
    {IDC_PREVIEW, L"Static", SS_BLACKRECT, L"", {10, 7, 280, 118}, false, false},
    {-1, L"Static", SS_LEFT, L"Glyph density", {10, 132, 120, 9}, false, true},
    {-1, L"Static", SS_LEFT, L"Sparse", {10, 145, 26, 9}, false, true},
    {IDC_DENSITY, TRACKBAR_CLASSW, TBS_HORZ, L"", {38, 142, 208, 18}, true, false},
    {-1, L"Static", SS_RIGHT, L"Dense", {250, 145, 40, 9}, false, true},
    {-1, L"Static", SS_LEFT, L"Glyph speed", {10, 164, 120, 9}, false, true},
    {-1, L"Static", SS_LEFT, L"Slow", {10, 177, 26, 9}, false, true},
    {IDC_SPEED, TRACKBAR_CLASSW, TBS_HORZ, L"", {38, 174, 208, 18}, true, false},
    {-1, L"Static", SS_RIGHT, L"Fast", {250, 177, 40, 9}, false, true},
    {-1, L"Static", SS_LEFT, L"Glyph size", {10, 196, 120, 9}, false, true},
    {-1, L"Static", SS_LEFT, L"Small", {10, 209, 26, 9}, false, true},
    {IDC_GLYPH_SIZE, TRACKBAR_CLASSW, TBS_HORZ, L"", {38, 206, 208, 18}, true, false},
    {-1, L"Static", SS_RIGHT, L"Large", {250, 209, 40, 9}, false, true},
    {-1, L"Static", SS_LEFT, L"Glow intensity", {10, 228, 120, 9}, false, true},
    {-1, L"Static", SS_LEFT, L"Subtle", {10, 241, 26, 9}, false, true},
    {IDC_BLOOM_INTENSITY, TRACKBAR_CLASSW, TBS_HORZ, L"", {38, 238, 208, 18}, true, false},
    {-1, L"Static", SS_RIGHT, L"Intense", {250, 241, 40, 9}, false, true},
    {-1, L"Static", SS_LEFT, L"Matrix encoding", {305, 7, 80, 9}, false, true},
    {IDC_ENCODING, L"ComboBox", CBS_DROPDOWNLIST, nullptr, {305, 18, 80, 90}, true, false},
    {-1, L"Static", SS_LEFT, L"Glyphs", {390, 7, 50, 9}, false, true},
    {IDC_CUSTOM_GLYPHS, L"Edit", ES_LEFT | ES_AUTOHSCROLL, L"", {390, 18, 50, 12}, true, false},
    {-1, L"Static", SS_LEFT, L"Colour", {305, 37, 80, 9}, false, true},
    {IDC_PALETTE, L"ComboBox", CBS_DROPDOWNLIST, nullptr, {305, 48, 80, 90}, true, false},
    {IDC_CUSTOM_COLOUR, L"Button", BS_PUSHBUTTON, L"Custom\u2026", {390, 47, 50, 14}, true, false},
    {IDC_FOG, L"Button", BS_AUTOCHECKBOX, L"Fog", {305, 69, 135, 10}, true, false},
    {IDC_WAVES, L"Button", BS_AUTOCHECKBOX, L"Waves", {305, 82, 135, 10}, true, false},
    {IDC_PANNING, L"Button", BS_AUTOCHECKBOX, L"Panning", {305, 95, 135, 10}, true, false},
    {IDC_TEXTURED, L"Button", BS_AUTOCHECKBOX, L"Textured", {305, 108, 135, 10}, true, false},
    {IDC_WIREFRAME, L"Button", BS_AUTOCHECKBOX, L"Wireframe", {305, 121, 135, 10}, true, false},
    {IDC_SHOWFPS, L"Button", BS_AUTOCHECKBOX, L"Show frame rate", {305, 134, 135, 10}, true, false},
    {IDC_BLOOM, L"Button", BS_AUTOCHECKBOX, L"Bloom glow", {305, 147, 135, 10}, true, false},
    {IDC_HDR, L"Button", BS_AUTOCHECKBOX, L"HDR highlights", {305, 160, 135, 10}, true, false},
    {-1, L"Static", SS_LEFT, L"Frame rate", {305, 178, 135, 9}, false, true},
    {IDC_FRAME_RATE, L"ComboBox", CBS_DROPDOWNLIST, nullptr, {305, 189, 135, 60}, true, false},
    {IDC_POWER_SAVER, L"Button", BS_AUTOCHECKBOX, L"At most 30 frames a second on battery",
     {305, 206, 135, 18}, true, false},
    {-1, L"Static", SS_LEFT, L"Monitors", {305, 228, 135, 9}, false, true},
    {IDC_MONITORS, L"ComboBox", CBS_DROPDOWNLIST, nullptr, {305, 239, 135, 60}, true, false},
    {IDC_RESET, L"Button", BS_PUSHBUTTON, L"Reset to Defaults", {10, 265, 90, 14}, true, false},
    {IDC_PROJECT_LINK, WC_LINK, 0, nullptr, {110, 267, 100, 10}, true, false},
    {IDCANCEL, L"Button", BS_PUSHBUTTON, L"Cancel", {346, 265, 44, 14}, true, false},
    {IDOK, L"Button", BS_DEFPUSHBUTTON, L"Save", {396, 265, 44, 14}, true, false},
};

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

// Pixels of a template rectangle: the dialog manager converts position and size separately.
RECT PixelRect(HWND dialog, const RECT& units)
{
    RECT pixels = units;
    MapDialogRect(dialog, &pixels);
    pixels.right += pixels.left;
    pixels.bottom += pixels.top;
    return pixels;
}

RECT ChildRect(HWND dialog, HWND child)
{
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Where the template put a control. The height of a drop-down list's template includes the
// opened list, whose final height the platform works out; only the closed field's top is kept.
RECT PlacedRect(HWND dialog, HWND control, const RECT& expected)
{
    RECT placed = ChildRect(dialog, control);
    if (CompareStringOrdinal(ClassOf(control).c_str(), -1, L"ComboBox", -1, TRUE) == CSTR_EQUAL)
        placed.bottom = expected.bottom;
    return placed;
}

::testing::AssertionResult SameRect(const RECT& actual, const RECT& expected)
{
    if (EqualRect(&actual, &expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.left << "," << actual.top << ")-(" << actual.right << ","
           << actual.bottom << ") instead of (" << expected.left << "," << expected.top << ")-("
           << expected.right << "," << expected.bottom << ")";
}

TEST_F(ConfigDialog, BuildsEveryControlOfTheLayoutInTabOrder)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr) << "no host window: no owner";
        const DWORD style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
        const DWORD wanted = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        EXPECT_EQ(style & wanted, wanted) << std::hex << "dialog style " << style;
        EXPECT_EQ(GetWindowLongW(dialog, GWL_EXSTYLE) & ~(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE |
                                                          WS_EX_CONTROLPARENT),
                  0);
        RECT client;
        GetClientRect(dialog, &client);
        EXPECT_TRUE(SameRect(client, PixelRect(dialog, {0, 0, 450, 286}))) << "client area";

        // Children in creation order; the preview's own window comes last.
        HWND child = GetWindow(dialog, GW_CHILD);
        for (const ControlSpec& spec : kControls) {
            ASSERT_NE(child, nullptr) << "missing control " << spec.id;
            SCOPED_TRACE(testing::Message() << "control " << spec.id << " '"
                                            << (spec.text ? spec.text : L"") << "'");
            EXPECT_EQ(GetDlgCtrlID(child), spec.id);
            EXPECT_EQ(CompareStringOrdinal(ClassOf(child).c_str(), -1, spec.className, -1, TRUE),
                      CSTR_EQUAL)
                << "class " << ClassOf(child);
            if (spec.text) {
                EXPECT_EQ(TextOf(child), spec.text);
            }
            const RECT expected = PixelRect(dialog, spec.units);
            EXPECT_TRUE(SameRect(PlacedRect(dialog, child, expected), expected));
            const LONG childStyle = GetWindowLongW(child, GWL_STYLE);
            EXPECT_EQ(childStyle & 0xFF, spec.kind) << std::hex << "style " << childStyle;
            EXPECT_EQ((childStyle & WS_TABSTOP) != 0, spec.tabStop);
            EXPECT_EQ((childStyle & WS_GROUP) != 0, spec.group);
            // The placeholder is hidden once the preview lies over it.
            EXPECT_EQ((childStyle & WS_VISIBLE) != 0, spec.id != IDC_PREVIEW);
            child = GetWindow(child, GW_HWNDNEXT);
        }
        EXPECT_EQ(child, PreviewWindow(dialog));


        // Every list's entries, in the order of the values they stand for.
        const struct {
            int id;
            std::vector<std::wstring> entries;
        } lists[] = {
            {IDC_ENCODING,
             {L"Matrix", L"Binary", L"Hexadecimal", L"Decimal", L"DNA", L"Unicode katakana", L"Custom"}},
            {IDC_PALETTE, {L"Green", L"Amber", L"Blue", L"Red", L"White", L"Custom"}},
            {IDC_FRAME_RATE,
             {L"Up to 60 frames a second", L"The display's refresh rate", L"30 frames a second (saves power)"}},
            {IDC_MONITORS, {L"Each monitor its own rain", L"Main monitor only", L"One rain across all monitors"}},
        };
        for (const auto& list : lists) {
            SCOPED_TRACE(testing::Message() << "list " << list.id);
            ASSERT_EQ(SendDlgItemMessageW(dialog, list.id, CB_GETCOUNT, 0, 0),
                      static_cast<LRESULT>(list.entries.size()));
            for (std::size_t i = 0; i < list.entries.size(); ++i) {
                wchar_t name[64] = {};
                SendDlgItemMessageW(dialog, list.id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
                EXPECT_EQ(std::wstring(name), list.entries[i]);
            }
        }

        LITEM link = {};
        link.mask = LIF_ITEMINDEX | LIF_URL;
        link.iLink = 0;
        ASSERT_TRUE(SendDlgItemMessageW(dialog, IDC_PROJECT_LINK, LM_GETITEM, 0,
                                        reinterpret_cast<LPARAM>(&link)));
        EXPECT_STREQ(link.szUrl, kProjectPage);
    });
}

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
            for (int id : {IDC_DENSITY, IDC_SPEED, IDC_BLOOM_INTENSITY, IDC_GLYPH_SIZE})
                EXPECT_EQ(SendDlgItemMessageW(dialog, id, TBM_GETRANGEMAX, 0, 0), 1000);
            EXPECT_EQ(SelectedEncodingName(dialog), c.encoding);
            EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_FRAME_RATE, CB_GETCURSEL, 0, 0), c.frameRate);
            const int32_t switches[] = {c.settings.fog,       c.settings.waves,
                                        c.settings.panning,   c.settings.textured,
                                        c.settings.wireframe, c.settings.showFPS,
                                        c.settings.bloom,     c.settings.hdr};
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(Checked(dialog, IDC_FOG + i), switches[i] != 0) << "check box " << i;
            EXPECT_EQ(Checked(dialog, IDC_POWER_SAVER), c.settings.powerSaverOnBattery != 0);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, IDC_BLOOM_INTENSITY)) != FALSE,
                      c.settings.bloom != 0);
        });
    }
}

TEST_F(ConfigDialog, SaveWithoutChangesStoresWhatWasShown)
{
    WithoutPreview();
    Settings settings = StoredSettings();
    settings.encoding = GF_ENCODING_COUNT; // shown, and so saved, as "Matrix"
    settings.frameRate = 3; // likewise as "Up to 60 frames a second"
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
        HWND glow = GetDlgItem(dialog, IDC_BLOOM_INTENSITY);
        ASSERT_TRUE(IsWindowEnabled(glow));
        Click(dialog, IDC_BLOOM);
        EXPECT_FALSE(IsWindowEnabled(glow)) << "disabled at once";
        Click(dialog, IDC_BLOOM);
        EXPECT_TRUE(IsWindowEnabled(glow));
        KeyOn(dialog, IDC_BLOOM_INTENSITY, VK_LEFT);
        Click(dialog, IDC_BLOOM);
        EXPECT_FALSE(IsWindowEnabled(glow));
        EXPECT_EQ(Position(dialog, IDC_BLOOM_INTENSITY), 749);
    }));
    EXPECT_EQ(settings.bloom, 0);
    EXPECT_EQ(settings.bloomIntensity, 0.749);
}

// Which controls the dialog enables: "Custom…", the glow slider and the glyph box as the rules
// say, every other control of a settings field always.
void ExpectEnabled(HWND dialog, bool customColour, bool glow, bool glyphBox, const char* when)
{
    SCOPED_TRACE(when);
    for (const SettingsField& field : kSettingsFields) {
        if (field.control != FieldControl::None && field.controlId != IDC_BLOOM_INTENSITY &&
            field.controlId != IDC_CUSTOM_GLYPHS) {
            EXPECT_TRUE(Enabled(dialog, field.controlId)) << "control " << field.controlId;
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

TEST_F(ConfigDialog, PreviewLiesExactlyOverThePlaceholder)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        ASSERT_NE(PreviewWindow(dialog), nullptr);
        EXPECT_TRUE(PreviewRenderer(dialog)->IsReady());
        EXPECT_EQ(GetParent(PreviewWindow(dialog)), dialog);
        EXPECT_NE(GetWindowLongW(PreviewWindow(dialog), GWL_STYLE) & WS_VISIBLE, 0);
        EXPECT_EQ(ClassOf(PreviewWindow(dialog)), L"GFConfigPreview");
        const RECT expected = PixelRect(dialog, {10, 7, 280, 118});
        EXPECT_TRUE(SameRect(ChildRect(dialog, PreviewWindow(dialog)), expected));
        EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog, IDC_PREVIEW), GWL_STYLE) & WS_VISIBLE, 0);
        EXPECT_EQ(PreviewRenderer(dialog)->Width(), static_cast<uint32_t>(expected.right - expected.left));
        EXPECT_EQ(PreviewRenderer(dialog)->Height(), static_cast<uint32_t>(expected.bottom - expected.top));
    });
}

// What the user sets reaches the preview's renderer with the very notification.
TEST_F(ConfigDialog, EveryChangeReachesThePreviewAtOnce)
{
    struct Step {
        const char* what;
        std::function<void(HWND)> act;
        std::function<bool(const Settings&)> seen;
    };
    const Step steps[] = {
        {"density slider", [](HWND d) { KeyOn(d, IDC_DENSITY, VK_RIGHT); },
         [](const Settings& s) { return s.density == 0.421; }},
        {"speed slider", [](HWND d) { KeyOn(d, IDC_SPEED, VK_HOME); },
         [](const Settings& s) { return s.speed == 0.0; }},
        {"glow slider", [](HWND d) { KeyOn(d, IDC_BLOOM_INTENSITY, VK_END); },
         [](const Settings& s) { return s.bloomIntensity == 1.0; }},
        {"glyph size slider", [](HWND d) { KeyOn(d, IDC_GLYPH_SIZE, VK_LEFT); },
         [](const Settings& s) { return s.glyphSize == 0.499; }},
        {"glyph set", [](HWND d) { KeyOn(d, IDC_ENCODING, VK_DOWN); },
         [](const Settings& s) { return s.encoding == 1; }},
        {"Fog", [](HWND d) { Click(d, IDC_FOG); }, [](const Settings& s) { return s.fog == 0; }},
        {"Waves", [](HWND d) { Click(d, IDC_WAVES); },
         [](const Settings& s) { return s.waves == 0; }},
        {"Panning", [](HWND d) { Click(d, IDC_PANNING); },
         [](const Settings& s) { return s.panning == 1; }},
        {"Textured", [](HWND d) { Click(d, IDC_TEXTURED); },
         [](const Settings& s) { return s.textured == 0; }},
        {"Wireframe", [](HWND d) { Click(d, IDC_WIREFRAME); },
         [](const Settings& s) { return s.wireframe == 1; }},
        {"Show frame rate", [](HWND d) { Click(d, IDC_SHOWFPS); },
         [](const Settings& s) { return s.showFPS == 1; }},
        {"Bloom glow", [](HWND d) { Click(d, IDC_BLOOM); },
         [](const Settings& s) { return s.bloom == 0; }},
        {"HDR highlights", [](HWND d) { Click(d, IDC_HDR); },
         [](const Settings& s) { return s.hdr == 0; }},
        {"palette", [](HWND d) { KeyOn(d, IDC_PALETTE, VK_DOWN); },
         [](const Settings& s) { return s.palette == GF_PALETTE_AMBER; }},
        {"Custom palette", [](HWND d) { KeyOn(d, IDC_PALETTE, VK_END); },
         [](const Settings& s) { return s.palette == GF_PALETTE_CUSTOM; }},
        {"Custom colour", [](HWND d) { Click(d, IDC_CUSTOM_COLOUR); },
         [](const Settings& s) { return s.customColor == kPickedColour; }},
        {"frame rate", [](HWND d) { KeyOn(d, IDC_FRAME_RATE, VK_END); },
         [](const Settings& s) { return s.frameRate == GF_FRAME_RATE_30; }},
        {"power saver on battery", [](HWND d) { Click(d, IDC_POWER_SAVER); },
         [](const Settings& s) { return s.powerSaverOnBattery == 0; }},
        {"Reset to Defaults", [](HWND d) { Click(d, IDC_RESET); },
         [](const Settings& s) { return SameSettings(s, Settings{}); }},
    };
    Settings settings; // the defaults
    g_dialogSeams.pickColour = PickFixedColour;
    RunDialog(settings, Close::CancelButton, [&steps](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        for (const Step& step : steps) {
            step.act(dialog);
            EXPECT_TRUE(step.seen(PreviewRenderer(dialog)->CurrentSettings()))
                << step.what << ": preview has " << Describe(PreviewRenderer(dialog)->CurrentSettings());
        }
    });
    EXPECT_SETTINGS(settings, Settings{}) << "the preview works on a copy";
}

// A minimised dialog's preview draws nothing on its timer; restored, it goes on at once.
TEST_F(ConfigDialog, PreviewSkipsItsFramesWhileTheDialogIsMinimised)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        auto tick = [dialog] { SendMessageW(dialog, WM_TIMER, kLivePreviewTimerId, 0); };
        tick();
        const uint64_t shown = PreviewRenderer(dialog)->FramesDrawn();
        ASSERT_GE(shown, 1u);
        ShowWindow(dialog, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(dialog));
        for (int i = 0; i < 3; ++i)
            tick();
        EXPECT_EQ(PreviewRenderer(dialog)->FramesDrawn(), shown);
        ShowWindow(dialog, SW_RESTORE);
        tick();
        EXPECT_EQ(PreviewRenderer(dialog)->FramesDrawn(), shown + 1);
    });
}

// The preview runs at the frame rate the dialog shows, from the record's on: the timer's period and
// the rain's step per tick follow the list, and the display's refresh rate previews as 60.
TEST_F(ConfigDialog, PreviewPacesItselfByTheFrameRateShown)
{
    struct Step {
        const char* what;
        std::function<void(HWND)> act;
        UINT periodMs;
        float frameStep;
    };
    const Step steps[] = {
        {"30 frames a second, as stored", [](HWND) {}, 33, 1.0f / 30.0f},
        {"up to 60", [](HWND d) { KeyOn(d, IDC_FRAME_RATE, VK_HOME); }, 16, 1.0f / 60.0f},
        {"30 again", [](HWND d) { KeyOn(d, IDC_FRAME_RATE, VK_END); }, 33, 1.0f / 30.0f},
        {"the display's refresh rate", [](HWND d) { KeyOn(d, IDC_FRAME_RATE, VK_UP); }, 16, 1.0f / 60.0f},
        {"30, then Reset to Defaults",
         [](HWND d) {
             KeyOn(d, IDC_FRAME_RATE, VK_END);
             Click(d, IDC_RESET);
         },
         16, 1.0f / 60.0f},
    };
    Settings settings = StoredSettings();
    RunDialog(settings, Close::CancelButton, [&steps](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.act(dialog);
            EXPECT_EQ(LivePreviewOf(dialog).pace.timerPeriodMs, step.periodMs);
            const float before = PreviewRenderer(dialog)->Statistics().cameraSeconds;
            SendMessageW(dialog, WM_TIMER, kLivePreviewTimerId, 0);
            EXPECT_NEAR(PreviewRenderer(dialog)->Statistics().cameraSeconds - before, step.frameStep, 1e-6);
        }
    });
}

// The preview decides between HDR and 8-bit again once the dialog has been moved or the displays
// changed, not at every step of a drag. The monitors' HDR state is the test's, as the bench has none.
TEST_F(ConfigDialog, PreviewDecidesItsOutputAgainAfterAMoveOrADisplayChange)
{
    struct Step {
        const char* what;
        int monitorsHdr;
        UINT message;
        DXGI_FORMAT format;
    };
    const Step steps[] = {
        {"HDR reported, nothing said yet", 1, WM_NULL, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"a drag ended", 1, WM_EXITSIZEMOVE, DXGI_FORMAT_R16G16B16A16_FLOAT},
        {"HDR switched off", 0, WM_DISPLAYCHANGE, DXGI_FORMAT_B8G8R8A8_UNORM},
    };
    Settings settings; // HDR highlights on
    TestRenderSeams seams;
    RunDialog(settings, Close::CancelButton, [&steps, &seams](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            seams.SetMonitorsHdr(step.monitorsHdr);
            SendMessageW(dialog, step.message, 0, 0);
            SendMessageW(dialog, WM_TIMER, kLivePreviewTimerId, 0);
            EXPECT_EQ(seams.ChainOf(PreviewWindow(dialog)).Format, step.format);
            EXPECT_TRUE(PreviewRenderer(dialog)->IsReady());
        }
    });
}

TEST_F(ConfigDialog, AnotherGlyphSetRebuildsThePreviewAtlasAtOnce)
{
    Settings settings; // Matrix
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        EXPECT_EQ(PreviewRenderer(dialog)->Atlas().encoding, 0);
        const int glyphsBefore = PreviewRenderer(dialog)->Atlas().glyphCount;
        KeyOn(dialog, IDC_ENCODING, VK_DOWN); // Binary
        EXPECT_EQ(PreviewRenderer(dialog)->Atlas().encoding, 1);
        EXPECT_NE(PreviewRenderer(dialog)->Atlas().glyphCount, glyphsBefore);
    });
}

// Dropping the list down (or closing it) without a new selection is not a change; the preview
// only hears of the check box changed behind the dialog's back once a real change comes.
TEST_F(ConfigDialog, OpeningTheGlyphListAloneLeavesThePreviewAlone)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        CheckDlgButton(dialog, IDC_WIREFRAME, BST_CHECKED); // no notification
        HWND combo = GetDlgItem(dialog, IDC_ENCODING);
        SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
        SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
        EXPECT_EQ(PreviewRenderer(dialog)->CurrentSettings().wireframe, 0);
        KeyOn(dialog, IDC_ENCODING, VK_DOWN);
        EXPECT_EQ(PreviewRenderer(dialog)->CurrentSettings().wireframe, 1);
    });
}

TEST_F(ConfigDialog, WorksWithoutPreviewWhenItsRendererCannotStart)
{
    WithoutPreview();
    Settings settings = StoredSettings();
    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [](HWND dialog) {
        EXPECT_EQ(PreviewRenderer(dialog), nullptr);
        EXPECT_EQ(PreviewWindow(dialog), nullptr);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_PREVIEW))) << "the area stays empty";
        Click(dialog, IDC_BLOOM);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_BLOOM_INTENSITY)));
        KeyOn(dialog, IDC_DENSITY, VK_END);
        KeyOn(dialog, IDC_ENCODING, VK_HOME);
        Click(dialog, IDC_FOG);
        KeyOn(dialog, IDC_GLYPH_SIZE, VK_HOME);
        KeyOn(dialog, IDC_FRAME_RATE, VK_UP);
        Click(dialog, IDC_POWER_SAVER);
    }));
    Settings expected = StoredSettings();
    expected.speed = 0.421;
    expected.waves = 1;
    expected.bloom = 0;
    expected.density = 1.0;
    expected.encoding = 0;
    expected.fog = 1;
    expected.glyphSize = 0.0;
    expected.frameRate = GF_FRAME_RATE_DISPLAY;
    expected.powerSaverOnBattery = 1;
    EXPECT_SETTINGS(settings, expected);
    EXPECT_SETTINGS(LoadSettings(), expected) << "the next run reads them";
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
        EXPECT_NE(log.find("config: Save failed (saved=0, error=1021), the dialog stays open"), std::string::npos)
            << log;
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

// Typed as the keyboard delivers it: one WM_CHAR per UTF-16 unit, a surrogate pair as two.
void TypeInto(HWND dialog, const std::wstring& text)
{
    HWND box = GetDlgItem(dialog, IDC_CUSTOM_GLYPHS);
    for (wchar_t unit : text)
        SendMessageW(box, WM_CHAR, unit, 0);
}

// Room for more than the box may hold, so that a box holding too much shows it.
std::wstring GlyphBoxText(HWND dialog)
{
    std::vector<wchar_t> text(2 * GF_CUSTOM_GLYPHS_UNITS, L'\0');
    GetDlgItemTextW(dialog, IDC_CUSTOM_GLYPHS, text.data(), static_cast<int>(text.size()));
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
        SendDlgItemMessageW(dialog, IDC_CUSTOM_GLYPHS, EM_SETSEL, 0, 0);
        TypeInto(dialog, L"y");
        EXPECT_EQ(GlyphBoxText(dialog), most);
    }));
    EXPECT_EQ(GlyphsOf(settings), most);
    EXPECT_EQ(settings.customGlyphs[GF_CUSTOM_GLYPHS_UNITS - 1], 0);
}

// ---- colour ------------------------------------------------------------------------------------

// "Custom…" works only for Custom; the picker starts from the shown colour; Save stores both values.
TEST_F(ConfigDialog, CustomButtonOpensThePickerOnlyForCustom)
{
    WithoutPreview();
    g_dialogSeams.pickColour = PickFixedColour;
    Settings settings = StoredSettings(); // Blue, custom colour 0x336699
    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [](HWND dialog) {
        HWND custom = GetDlgItem(dialog, IDC_CUSTOM_COLOUR);
        EXPECT_FALSE(IsWindowEnabled(custom)) << "Blue: no custom colour";
        KeyOn(dialog, IDC_PALETTE, VK_END);
        EXPECT_TRUE(IsWindowEnabled(custom)) << "enabled as soon as Custom is chosen";
        Click(dialog, IDC_CUSTOM_COLOUR);
        EXPECT_EQ(g_pickerCalls, 1);
        EXPECT_EQ(g_pickerShown, 0x00336699) << "the picker starts from the stored colour";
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
        EXPECT_EQ(g_pickerCalls, 1);
    }));
    EXPECT_EQ(settings.palette, GF_PALETTE_CUSTOM);
    EXPECT_EQ(settings.customColor, 0x00336699);

    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [](HWND dialog) {
        Click(dialog, IDC_RESET);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_CUSTOM_COLOUR)));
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

