// config_dialog_fixture.h - the settings dialog in this process, driven like a user, for the tests
// of the dialog, its layout and its live preview: buttons are clicked, keys go to the focused
// control, the close box sends its system command. A script runs inside the dialog's own modal
// loop (from a thread timer) once the dialog is up, looks at the controls and the live preview,
// then closes the dialog one of the user's ways.
//
// HKEY_CURRENT_USER of the test process is redirected to a private key (RegOverridePredefKey), so
// Save writes where the test can read it and no other program's settings are touched. Tests about
// the controls and the record run without the preview (WithoutPreview: its renderer is made to fail
// to start), which the dialog must handle anyway and which spares a renderer start per dialog.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include <functional>
#include <string>

#include "log/log_format.h"
#include "log/log_lines.h"
#include "private_current_user.h"
#include "render/glyph_fonts.h"
#include "render/renderer.h"
#include "settings/config_dialog.h"
#include "settings/live_preview.h"
#include "settings/settings_fields.h"

inline constexpr wchar_t kDialogTitle[] = L"Glimmerfall - Settings";

// ---- running the dialog --------------------------------------------------------------------

enum class Close { SaveButton, EnterKey, CancelButton, EscapeKey, CloseBox };

inline const char* CloseName(Close close)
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

// What the running dialog is to do; one dialog at a time.
struct DialogRun {
    std::function<void(HWND)> script;
    Close close = Close::CancelButton;
    bool scriptRan = false;
};
inline DialogRun g_dialogRun;

inline BOOL CALLBACK FindSettingsDialog(HWND window, LPARAM result)
{
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    if (std::wstring(title) != kDialogTitle)
        return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

// Keys reach the dialog manager like typed keys: posted to the focused control.
inline void PostKey(HWND dialog, UINT key)
{
    HWND target = GetFocus();
    if (!target || (target != dialog && !IsChild(dialog, target)))
        target = GetDlgItem(dialog, IDC_DENSITY);
    PostMessageW(target, WM_KEYDOWN, key, 0);
}

inline void CloseDialog(HWND dialog, Close close)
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

// The state the dialog keeps in DWLP_USER, and the live preview in it.
inline const ConfigDialogState& StateOfDialog(HWND dialog)
{
    return *reinterpret_cast<const ConfigDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}
inline const LivePreview& LivePreviewOf(HWND dialog)
{
    return StateOfDialog(dialog).livePreview;
}
inline Renderer* PreviewRenderer(HWND dialog)
{
    return LivePreviewOf(dialog).renderer.get();
}
inline HWND PreviewWindow(HWND dialog)
{
    return LivePreviewOf(dialog).window;
}

inline void CALLBACK RunScriptOnceUp(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindSettingsDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog || !IsWindowVisible(dialog))
        return; // not up yet
    KillTimer(nullptr, timer);
    g_dialogRun.scriptRan = true;
    if (g_dialogRun.script)
        g_dialogRun.script(dialog);
    const Close close = g_dialogRun.close;
    CloseDialog(dialog, close);
    // A clicked button acts at once (keys and the close box are posted and act later). A dialog
    // that stays up after one would wait for a user forever: fail the test and end it instead.
    const bool clicked = close == Close::SaveButton || close == Close::CancelButton;
    if (clicked && IsWindowVisible(dialog)) {
        ADD_FAILURE() << "the " << CloseName(close) << " left the dialog open";
        EndDialog(dialog, IDCANCEL);
    } else if (clicked) {
        // Still there until the modal loop ends, but its preview is already gone.
        EXPECT_EQ(PreviewRenderer(dialog), nullptr) << "after the " << CloseName(close);
        EXPECT_EQ(PreviewWindow(dialog), nullptr) << "after the " << CloseName(close);
    }
}

// Shows the dialog over `settings` (owned by `owner`, loaded from `sources`), runs `script` inside
// it, then closes it. Returns what RunConfigDialog returns: whether the user saved.
inline bool RunDialog(Settings& settings, Close close, std::function<void(HWND)> script = {},
                      HWND owner = nullptr, const SettingsSources& sources = SettingsSources{})
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // the renderer's atlas uses WIC
    g_dialogRun.script = std::move(script);
    g_dialogRun.close = close;
    g_dialogRun.scriptRan = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, RunScriptOnceUp);
    const bool saved = RunConfigDialog(GetModuleHandleW(nullptr), owner, &settings, nullptr, sources);
    KillTimer(nullptr, timer);
    EXPECT_TRUE(g_dialogRun.scriptRan) << "the dialog never came up";
    g_dialogRun.script = nullptr;
    return saved;
}

// ---- the user's actions and what the controls show -------------------------------------------

// A control of the dialog or of any of its pages, and a message sent to it.
inline HWND Control(HWND dialog, int id)
{
    return DialogControl(dialog, id);
}
inline LRESULT SendToControl(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return SendMessageW(Control(dialog, id), message, wParam, lParam);
}

inline void Click(HWND dialog, int id)
{
    SendToControl(dialog, id, BM_CLICK);
}

// A key pressed on a control that has the focus: trackbars step, the list moves its selection.
inline void KeyOn(HWND dialog, int id, UINT key)
{
    HWND control = Control(dialog, id);
    SendMessageW(control, WM_KEYDOWN, key, 0);
    SendMessageW(control, WM_KEYUP, key, 0);
}

inline int Position(HWND dialog, int id)
{
    return static_cast<int>(SendToControl(dialog, id, TBM_GETPOS));
}

inline bool Checked(HWND dialog, int id)
{
    return SendToControl(dialog, id, BM_GETCHECK) == BST_CHECKED;
}

inline bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(Control(dialog, id)) != FALSE;
}

// The class a window was registered with, and its text.
inline std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}
inline std::wstring TextOf(HWND window)
{
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

// A window's rectangle in the dialog's client coordinates.
inline RECT ChildRect(HWND dialog, HWND child)
{
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

inline ::testing::AssertionResult SameRect(const RECT& actual, const RECT& expected)
{
    if (EqualRect(&actual, &expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.left << "," << actual.top << ")-(" << actual.right << ","
           << actual.bottom << ") instead of (" << expected.left << "," << expected.top << ")-("
           << expected.right << "," << expected.bottom << ")";
}

// ---- the log ---------------------------------------------------------------------------------

// The closing line, without its line end (the file is written in text mode).
inline std::string ClosingLine(int result, int saved)
{
    return FormatLogText(LOG_CONFIG_DIALOG_CLOSED, static_cast<long long>(result), saved);
}

// ---- the fixture -----------------------------------------------------------------------------

inline bool FailToStart(Renderer&, HWND, const Settings&)
{
    return false;
}

// A colour picker standing in for the system's: the user picks kPickedColour, or cancels.
inline constexpr int32_t kPickedColour = 0x00C8281E;
struct PickerCalls {
    int count = 0;
    int32_t shown = -1; // the colour the picker started from
};
inline PickerCalls g_picker;
inline bool PickFixedColour(HWND, int32_t& rgb)
{
    ++g_picker.count;
    g_picker.shown = rgb;
    rgb = kPickedColour;
    return true;
}
inline bool CancelPicker(HWND, int32_t& rgb)
{
    ++g_picker.count;
    g_picker.shown = rgb;
    return false;
}

// Stored values a user might have, most of them not the defaults; the tests rely on these.
inline Settings StoredSettings()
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

class ConfigDialogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FindTheFontsBeforeTheRedirection();
        ASSERT_TRUE(currentUser_.Begin(L"config_dialog"));
        g_dialogSeams = kRealDialogSeams;
        g_picker = {};
    }

    void TearDown() override
    {
        g_dialogSeams = kRealDialogSeams;
        currentUser_.End();
    }

    // Wine's DirectWrite finds the bench's fonts (through the font names mapped in HKCU) once per
    // process, when it is first asked, and keeps what it found: asked first under the private HKCU
    // it would find no font for any character, and the glyph count would say that every glyph has
    // one. So it is asked once before the first redirection.
    static void FindTheFontsBeforeTheRedirection()
    {
        static const bool asked = [] {
            const uint16_t typed[] = {u'A', 0};
            CountCustomGlyphs(typed);
            return true;
        }();
        (void)asked;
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

private:
    PrivateCurrentUser currentUser_;
};
