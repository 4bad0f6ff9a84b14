// config_dialog.cpp - the settings dialog (see config_dialog.h): the controls show a Settings
// record, every change goes straight to the live preview, and Save writes the record and the
// registry. Cancel, Escape and the close box leave both as they were.
#include "config_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>

#include "log/log.h"
#include "preview.h"
#include "render/renderer.h"
#include "resources/resource.h"
#include "settings_store.h"
#include "slider.h"

namespace {

ConfigDialogState& StateOf(HWND dialog)
{
    return *reinterpret_cast<ConfigDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Indexed by Settings::encoding.
constexpr const wchar_t* kEncodingNames[GF_ENCODING_COUNT] = {
    L"Matrix", L"Binary", L"Hexadecimal", L"Decimal", L"DNA", L"Unicode katakana",
};

// The switches in field order, with their check boxes IDC_FOG .. IDC_HDR.
constexpr int32_t Settings::*kSwitches[] = {
    &Settings::fog,       &Settings::waves,   &Settings::panning, &Settings::textured,
    &Settings::wireframe, &Settings::showFPS, &Settings::bloom,   &Settings::hdr,
};
static_assert(IDC_HDR - IDC_FOG + 1 == sizeof kSwitches / sizeof kSwitches[0],
              "one check box per switch");

void SetSlider(HWND dialog, int id, double value)
{
    SendDlgItemMessageW(dialog, id, TBM_SETRANGE, TRUE,
                        MAKELPARAM(kSliderMinPosition, kSliderMaxPosition));
    SendDlgItemMessageW(dialog, id, TBM_SETPOS, TRUE, SliderPositionFromValue(value));
}

void SettingsToControls(HWND dialog, const Settings& settings)
{
    SetSlider(dialog, IDC_DENSITY, settings.density);
    SetSlider(dialog, IDC_SPEED, settings.speed);
    SetSlider(dialog, IDC_BLOOM_INTENSITY, settings.bloomIntensity);

    const bool knownEncoding = static_cast<uint32_t>(settings.encoding) < GF_ENCODING_COUNT;
    SendDlgItemMessageW(dialog, IDC_ENCODING, CB_SETCURSEL, knownEncoding ? settings.encoding : 0, 0);

    for (int i = 0; i <= IDC_HDR - IDC_FOG; ++i)
        CheckDlgButton(dialog, IDC_FOG + i, settings.*kSwitches[i] ? BST_CHECKED : BST_UNCHECKED);

    EnableWindow(GetDlgItem(dialog, IDC_BLOOM_INTENSITY), settings.bloom ? TRUE : FALSE);
}

void ControlsToSettings(HWND dialog, Settings& settings)
{
    auto sliderValue = [dialog](int id) {
        return SliderValueFromPosition(
            static_cast<int32_t>(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0)));
    };
    // A disabled "Glow intensity" still counts: turning bloom off must not lose its strength.
    settings.density = sliderValue(IDC_DENSITY);
    settings.speed = sliderValue(IDC_SPEED);
    settings.bloomIntensity = sliderValue(IDC_BLOOM_INTENSITY);

    const LRESULT selected = SendDlgItemMessageW(dialog, IDC_ENCODING, CB_GETCURSEL, 0, 0);
    if (selected != CB_ERR)
        settings.encoding = static_cast<int32_t>(selected);

    for (int i = 0; i <= IDC_HDR - IDC_FOG; ++i)
        settings.*kSwitches[i] = IsDlgButtonChecked(dialog, IDC_FOG + i) == BST_CHECKED ? 1 : 0;
}

void UpdatePreview(HWND dialog)
{
    if (!g_previewRenderer)
        return;
    Settings shown = *StateOf(dialog).settings;
    ControlsToSettings(dialog, shown);
    g_previewRenderer->ApplySettings(shown);
}

void InitDialog(HWND dialog, ConfigDialogState& state)
{
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
    for (const wchar_t* name : kEncodingNames)
        SendDlgItemMessageW(dialog, IDC_ENCODING, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));

    SettingsToControls(dialog, *state.settings);
    CreatePreview(dialog, state.instance, *state.settings);
}

void Save(HWND dialog)
{
    ConfigDialogState& state = StateOf(dialog);
    ControlsToSettings(dialog, *state.settings);
    SaveSettings(*state.settings);
    state.saved = true;
    DestroyPreview(dialog);
    EndDialog(dialog, IDOK);
}

void Cancel(HWND dialog)
{
    DestroyPreview(dialog);
    EndDialog(dialog, IDCANCEL);
}

// WM_COMMAND; TRUE when the command is one of the dialog's own.
INT_PTR OnCommand(HWND dialog, int id, int notification)
{
    switch (id) {
    case IDOK:
        Save(dialog);
        return TRUE;
    case IDCANCEL:
        Cancel(dialog);
        return TRUE;
    case IDC_ENCODING:
        // Opening or closing the list changes nothing; only a new selection does.
        if (notification == CBN_SELCHANGE)
            UpdatePreview(dialog);
        return TRUE;
    case IDC_FOG:
    case IDC_WAVES:
    case IDC_PANNING:
    case IDC_TEXTURED:
    case IDC_WIREFRAME:
    case IDC_SHOWFPS:
    case IDC_HDR:
        UpdatePreview(dialog);
        return TRUE;
    case IDC_BLOOM:
        EnableWindow(GetDlgItem(dialog, IDC_BLOOM_INTENSITY),
                     IsDlgButtonChecked(dialog, IDC_BLOOM) == BST_CHECKED ? TRUE : FALSE);
        UpdatePreview(dialog);
        return TRUE;
    case IDC_RESET:
        SettingsToControls(dialog, Settings{});
        UpdatePreview(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

// WM_NOTIFY; the link opens its address in the user's browser.
INT_PTR OnNotify(HWND dialog, const NMHDR& header)
{
    if (header.idFrom != IDC_PROJECT_LINK || (header.code != NM_CLICK && header.code != NM_RETURN))
        return FALSE;
    const NMLINK& link = reinterpret_cast<const NMLINK&>(header);
    ShellExecuteW(dialog, L"open", link.item.szUrl, nullptr, nullptr, SW_SHOWNORMAL);
    return TRUE;
}

} // namespace

INT_PTR CALLBACK SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        InitDialog(dialog, *reinterpret_cast<ConfigDialogState*>(lParam));
        return TRUE; // let the dialog manager set the focus
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_HSCROLL: // every trackbar step, dragging included
        UpdatePreview(dialog);
        return TRUE;
    case WM_TIMER:
        if (wParam == kPreviewTimerId && g_previewRenderer)
            g_previewRenderer->Frame(kPreviewFrameStep); // a lost device just stops the preview
        return TRUE;
    case WM_NOTIFY:
        return OnNotify(dialog, *reinterpret_cast<const NMHDR*>(lParam));
    case WM_DESTROY:
        DestroyPreview(dialog); // nothing left after Save or Cancel
        return FALSE;
    default:
        return FALSE;
    }
}

bool RunConfigDialog(HINSTANCE instance, HWND owner, Settings* settings)
{
    INITCOMMONCONTROLSEX classes = {};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_LINK_CLASS | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES;
    InitCommonControlsEx(&classes);

    ConfigDialogState state;
    state.settings = settings;
    state.instance = instance;

    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_SETTINGS), owner,
                                           SettingsDlgProc, reinterpret_cast<LPARAM>(&state));
    if (result == -1) {
        Log("config: DialogBoxParam FAILED, GetLastError=%lu", GetLastError());
        return false;
    }
    Log("config: dialog closed (result=%lld, saved=%d)", static_cast<long long>(result),
        state.saved ? 1 : 0);
    return state.saved;
}
