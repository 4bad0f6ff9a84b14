// config_dialog.cpp - the settings dialog (see config_dialog.h): the controls show a Settings
// record, every change goes straight to the live preview (typed glyphs once the typing pauses), and
// Save writes the registry and then the record; a Save the registry refuses is told to the user and
// keeps the dialog open. Cancel, Escape and the close box leave both as they were.
#include "config_dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "log/log.h"
#include "resources/resource.h"
#include "settings_fields.h"
#include "settings_store.h"
#include "slider.h"

constexpr DialogSeams kRealDialogSeams = {PickColourWithSystemDialog, StartLivePreviewRenderer};
DialogSeams g_dialogSeams = kRealDialogSeams;

namespace {

// Null before WM_INITDIALOG has stored it.
ConfigDialogState* FindState(HWND dialog)
{
    return reinterpret_cast<ConfigDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

ConfigDialogState& StateOf(HWND dialog)
{
    return *FindState(dialog);
}

// Typed glyphs reach the preview once the typing pauses: a new atlas at every key would stall it.
constexpr UINT_PTR kTypingPauseTimerId = kLivePreviewTimerId + 1;
constexpr UINT kTypingPauseMs = 300;
constexpr wchar_t kCustomGlyphsCue[] = L"Type yours";

static_assert(sizeof(wchar_t) == sizeof(uint16_t), "the record's texts are the controls' UTF-16");

// The field a control shows, or null for the dialog's other controls.
const SettingsField* FieldShownBy(int controlId)
{
    for (const SettingsField& field : kSettingsFields) {
        if (field.control != FieldControl::None && field.controlId == controlId)
            return &field;
    }
    return nullptr;
}

void SetSlider(HWND dialog, int id, double value)
{
    SendDlgItemMessageW(dialog, id, TBM_SETRANGE, TRUE,
                        MAKELPARAM(kSliderMinPosition, kSliderMaxPosition));
    SendDlgItemMessageW(dialog, id, TBM_SETPOS, TRUE, SliderPositionFromValue(value));
}

// The box shows the text up to its zero, and never more than the box holds even when a record
// lacks the zero.
void SetEditText(HWND dialog, const SettingsField& field, const SettingsText& text)
{
    wchar_t shown[GF_SETTINGS_TEXT_UNITS] = {};
    std::memcpy(shown, text, static_cast<std::size_t>(field.maxUnits) * sizeof shown[0]);
    SetDlgItemTextW(dialog, field.controlId, shown);
    // The dialog filling its own box is no typing: nothing waits for a pause.
    KillTimer(dialog, kTypingPauseTimerId);
}

// The whole array is written, zero after the text, so that two reads of the same text compare equal.
void ReadEditText(HWND dialog, const SettingsField& field, SettingsText& text)
{
    wchar_t typed[GF_SETTINGS_TEXT_UNITS] = {};
    GetDlgItemTextW(dialog, field.controlId, typed, field.maxUnits + 1);
    std::memcpy(text, typed, sizeof text);
}

void SettingsToControls(HWND dialog, const Settings& settings)
{
    for (const SettingsField& field : kSettingsFields) {
        switch (field.control) {
        case FieldControl::Slider:
            SetSlider(dialog, field.controlId, settings.*field.real);
            break;
        case FieldControl::ComboBox: {
            // A value no entry shows (an unclamped record) selects the first entry.
            const int32_t value = settings.*field.integer;
            const bool known = static_cast<uint32_t>(value) < static_cast<uint32_t>(field.choiceCount);
            SendDlgItemMessageW(dialog, field.controlId, CB_SETCURSEL, known ? value : 0, 0);
            break;
        }
        case FieldControl::CheckBox:
            CheckDlgButton(dialog, field.controlId, settings.*field.integer ? BST_CHECKED : BST_UNCHECKED);
            break;
        case FieldControl::Edit:
            SetEditText(dialog, field, settings.*field.text);
            break;
        case FieldControl::ColourButton:
            StateOf(dialog).customColour = settings.*field.integer;
            break;
        case FieldControl::None:
            break;
        }
    }
}

// The record as the dialog shows it: the caller's record with every control read over it. The one
// place that reads the controls; a disabled control counts like any other.
Settings ShownSettings(HWND dialog)
{
    const ConfigDialogState& state = StateOf(dialog);
    Settings shown = *state.settings;
    for (const SettingsField& field : kSettingsFields) {
        switch (field.control) {
        case FieldControl::Slider:
            shown.*field.real = SliderValueFromPosition(
                static_cast<int32_t>(SendDlgItemMessageW(dialog, field.controlId, TBM_GETPOS, 0, 0)));
            break;
        case FieldControl::ComboBox: {
            const LRESULT selected = SendDlgItemMessageW(dialog, field.controlId, CB_GETCURSEL, 0, 0);
            if (selected != CB_ERR)
                shown.*field.integer = static_cast<int32_t>(selected);
            break;
        }
        case FieldControl::CheckBox:
            shown.*field.integer = IsDlgButtonChecked(dialog, field.controlId) == BST_CHECKED ? 1 : 0;
            break;
        case FieldControl::Edit:
            ReadEditText(dialog, field, shown.*field.text);
            break;
        case FieldControl::ColourButton:
            shown.*field.integer = state.customColour;
            break;
        case FieldControl::None:
            break;
        }
    }
    return shown;
}

// The controls whose rows have a rule; the others are never disabled.
void UpdateEnabledControls(HWND dialog, const Settings& shown)
{
    for (const SettingsField& field : kSettingsFields) {
        if (field.control != FieldControl::None && field.enabledWhen.when != EnableRule::When::Always)
            EnableWindow(GetDlgItem(dialog, field.controlId), IsEnabled(field.enabledWhen, shown) ? TRUE : FALSE);
    }
}

// Every change the user makes: the enable rules follow it and the preview shows it at once.
void ControlsChanged(HWND dialog)
{
    KillTimer(dialog, kTypingPauseTimerId); // whatever was typed goes with this change
    const Settings shown = ShownSettings(dialog);
    UpdateEnabledControls(dialog, shown);
    ShowInLivePreview(StateOf(dialog).livePreview, dialog, shown);
}

// The closed combo box is narrower than its longest entry; the opened list is made wide enough
// for every entry, measured in the control's own font.
void FitDroppedWidth(HWND dialog, int id)
{
    HWND combo = GetDlgItem(dialog, id);
    HDC dc = GetDC(combo);
    if (!dc)
        return;
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0)));
    LONG widest = 0;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[64] = {};
        if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) >= static_cast<LRESULT>(sizeof text / sizeof text[0]))
            continue;
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        SIZE size = {};
        if (GetTextExtentPoint32W(dc, text, lstrlenW(text), &size) && size.cx > widest)
            widest = size.cx;
    }
    SelectObject(dc, oldFont);
    ReleaseDC(combo, dc);
    // Room for the list's borders and its scroll bar.
    const LONG width = widest + 2 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL) + 8;
    SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

void InitDialog(HWND dialog, ConfigDialogState& state)
{
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&state));
    for (const SettingsField& field : kSettingsFields) {
        if (field.control == FieldControl::ComboBox) {
            for (int32_t value = 0; value < field.choiceCount; ++value)
                SendDlgItemMessageW(dialog, field.controlId, CB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>(field.labels[value]));
            FitDroppedWidth(dialog, field.controlId);
        } else if (field.control == FieldControl::Edit) {
            SendDlgItemMessageW(dialog, field.controlId, EM_LIMITTEXT, static_cast<WPARAM>(field.maxUnits), 0);
            SendDlgItemMessageW(dialog, field.controlId, EM_SETCUEBANNER, TRUE,
                                reinterpret_cast<LPARAM>(kCustomGlyphsCue));
        }
    }

    SettingsToControls(dialog, *state.settings);
    UpdateEnabledControls(dialog, ShownSettings(dialog));
    CreateLivePreview(state.livePreview, dialog, state.instance, *state.settings,
                      g_dialogSeams.startLivePreview);
}

// Tells the user that Save did not reach the registry and why; the dialog stays open over it.
void ReportSaveFailure(HWND dialog, DWORD error)
{
    wchar_t reason[256] = {};
    if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                        reason, sizeof reason / sizeof reason[0], nullptr))
        reason[0] = L'\0';
    for (std::size_t n = std::wcslen(reason); n > 0 && (reason[n - 1] == L'\r' || reason[n - 1] == L'\n'); --n)
        reason[n - 1] = L'\0';
    wchar_t text[512];
    swprintf(text, sizeof text / sizeof text[0],
             L"The settings could not be saved (error %lu). %ls\n\n"
             L"Your choices are still in the dialog: Save tries again, Cancel leaves without saving.",
             static_cast<unsigned long>(error), reason);
    MessageBoxW(dialog, text, L"Glimmerfall - Settings", MB_OK | MB_ICONERROR);
}

// The caller's record changes only when the registry has it too; otherwise the dialog stays open.
void Save(HWND dialog)
{
    ConfigDialogState& state = StateOf(dialog);
    const Settings edited = ShownSettings(dialog);
    if (!SaveSettings(edited, *state.settings, state.sources)) {
        const DWORD error = GetLastError();
        Log(LOG_CONFIG_SAVE_FAILED, static_cast<unsigned long>(error));
        ReportSaveFailure(dialog, error);
        return;
    }
    *state.settings = edited;
    state.saved = true;
    DestroyLivePreview(state.livePreview, dialog);
    EndDialog(dialog, IDOK);
}

void PickCustomColour(HWND dialog)
{
    int32_t& shown = StateOf(dialog).customColour;
    int32_t rgb = shown;
    if (!g_dialogSeams.pickColour(dialog, rgb))
        return;
    shown = rgb & 0x00FFFFFF;
    ControlsChanged(dialog);
}

void Cancel(HWND dialog)
{
    DestroyLivePreview(StateOf(dialog).livePreview, dialog);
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
    case IDC_RESET:
        SettingsToControls(dialog, Settings{});
        ControlsChanged(dialog);
        return TRUE;
    default:
        break;
    }
    // The sliders report on WM_HSCROLL instead.
    const SettingsField* field = FieldShownBy(id);
    if (!field || field->control == FieldControl::Slider)
        return FALSE;
    if (field->control == FieldControl::ColourButton) {
        PickCustomColour(dialog);
        return TRUE;
    }
    // Every key typed starts the pause again; the preview hears of the text when it ends.
    if (field->control == FieldControl::Edit) {
        if (notification == EN_CHANGE && !SetTimer(dialog, kTypingPauseTimerId, kTypingPauseMs, nullptr)) {
            Log(LOG_CONFIG_TYPING_TIMER_FAILED, GetLastError());
            ControlsChanged(dialog);
        }
        return TRUE;
    }
    // Opening or closing a list changes nothing; only a new selection does. The preview shows one
    // monitor's rain whatever the monitors choice; it still gets the whole record.
    if (field->control == FieldControl::CheckBox || notification == CBN_SELCHANGE)
        ControlsChanged(dialog);
    return TRUE;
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
    if (message == WM_INITDIALOG) {
        InitDialog(dialog, *reinterpret_cast<ConfigDialogState*>(lParam));
        return TRUE; // let the dialog manager set the focus
    }
    ConfigDialogState* state = FindState(dialog);
    if (!state)
        return FALSE; // a control's notification while the dialog is still being built
    switch (message) {
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_HSCROLL: // every trackbar step, dragging included
        ControlsChanged(dialog);
        return TRUE;
    case WM_TIMER:
        if (wParam == kLivePreviewTimerId)
            StepLivePreview(state->livePreview, dialog);
        else if (wParam == kTypingPauseTimerId)
            ControlsChanged(dialog); // and the timer ends there
        return TRUE;
    case WM_NOTIFY:
        return OnNotify(dialog, *reinterpret_cast<const NMHDR*>(lParam));
    case WM_DISPLAYCHANGE:
    case WM_EXITSIZEMOVE: // once a drag ends, not at every step of it
        FollowDisplaysInLivePreview(state->livePreview);
        return FALSE;
    case WM_DESTROY:
        DestroyLivePreview(state->livePreview, dialog); // nothing left after Save or Cancel
        return FALSE;
    default:
        return FALSE;
    }
}

// ChooseColorW lives in comdlg32, which is not one of the system's known DLLs: it is loaded from
// System32 only, never from the program's folder, and only when the user asks for the picker.
bool PickColourWithSystemDialog(HWND owner, int32_t& rgb)
{
    HMODULE comdlg = LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!comdlg) {
        Log(LOG_CONFIG_COMDLG_UNAVAILABLE, GetLastError());
        return false;
    }
    using ChooseColourFunction = BOOL(WINAPI*)(LPCHOOSECOLORW);
    const auto chooseColour = reinterpret_cast<ChooseColourFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(comdlg, "ChooseColorW")));
    bool chosen = false;
    if (!chooseColour) {
        Log(LOG_CONFIG_NO_CHOOSE_COLOR);
    } else {
        // The picker's sixteen custom colours last as long as the process.
        static COLORREF customColours[16] = {};
        const uint32_t value = static_cast<uint32_t>(rgb);
        CHOOSECOLORW choice = {};
        choice.lStructSize = sizeof choice;
        choice.hwndOwner = owner;
        choice.rgbResult = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
        choice.lpCustColors = customColours;
        choice.Flags = CC_RGBINIT | CC_FULLOPEN;
        if (chooseColour(&choice)) {
            rgb = static_cast<int32_t>((GetRValue(choice.rgbResult) << 16) |
                                       (GetGValue(choice.rgbResult) << 8) | GetBValue(choice.rgbResult));
            chosen = true;
        }
    }
    FreeLibrary(comdlg);
    return chosen;
}

bool RunConfigDialog(HINSTANCE instance, HWND owner, Settings* settings, bool* shown, const SettingsSources& sources)
{
    if (shown)
        *shown = false;
    // A handle of no window (a stale or mistyped /c:<hwnd>) would make the dialog fail to appear:
    // the user still gets it, unowned, as with /c.
    if (owner && !IsWindow(owner)) {
        Log(LOG_CONFIG_OWNER_NOT_A_WINDOW,
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner)));
        owner = nullptr;
    }

    INITCOMMONCONTROLSEX classes = {};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_LINK_CLASS | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES;
    InitCommonControlsEx(&classes);

    ConfigDialogState state;
    state.settings = settings;
    state.sources = sources;
    state.instance = instance;

    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_SETTINGS), owner,
                                           SettingsDlgProc, reinterpret_cast<LPARAM>(&state));
    if (result == -1) {
        Log(LOG_CONFIG_DIALOG_FAILED, GetLastError());
        return false;
    }
    if (shown)
        *shown = true;
    Log(LOG_CONFIG_DIALOG_CLOSED, static_cast<long long>(result), state.saved ? 1 : 0);
    return state.saved;
}
