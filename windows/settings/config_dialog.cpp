// config_dialog.cpp - the settings dialog (see config_dialog.h): the controls show a Settings
// record, every change goes straight to the live preview (typed text once the typing pauses), and
// Save writes the registry and then the record; a Save the registry refuses is told to the user and
// keeps the dialog open. Cancel, Escape and the close box leave both as they were.
//
// The pages are child dialogs laid into the tabs' display area, right after the tab control in the
// tab order; the hidden ones are skipped by the keyboard and their mnemonics do nothing. A page
// hands every notification of its controls to the settings dialog, so one procedure hears them all.
#include "config_dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <vector>

#include "core/gfcore.h"
#include "count_choices.h"
#include "glyph_count_text.h"
#include "log/log.h"
#include "render/glyph_fonts.h"
#include "render/glyph_list.h"
#include "resources/resource.h"
#include "settings_fields.h"
#include "settings_store.h"
#include "slider.h"
#include "text_box_limit.h"

namespace {

// The renderer's count of the glyphs no font draws (its glyph font and the system's fallback, as
// the atlas is built), asked with the cleaned code points as UTF-16.
int32_t CountWithTheRenderersFonts(const int32_t* codePoints, int32_t count)
{
    uint16_t typed[GF_CUSTOM_GLYPHS_UNITS] = {};
    int32_t units = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t encoded[2];
        const int32_t need = Utf16OfCodepoint(codePoints[i], encoded);
        if (units + need >= GF_CUSTOM_GLYPHS_UNITS)
            break;
        for (int32_t k = 0; k < need; ++k)
            typed[units++] = encoded[k];
    }
    return CountCustomGlyphs(typed).noFont;
}

} // namespace

constexpr DialogSeams kRealDialogSeams = {PickColourWithSystemDialog, StartLivePreviewRenderer,
                                          AnnounceSaverToSystem, CountWithTheRenderersFonts};
DialogSeams g_dialogSeams = kRealDialogSeams;

namespace {

// The tabs' titles and the pages behind them.
struct DialogPage {
    const wchar_t* title;
    int templateId;
};
constexpr DialogPage kDialogPages[] = {
    {L"Rain", IDD_PAGE_RAIN},
    {L"Clock", IDD_PAGE_CLOCK},
    {L"Screen saver", IDD_PAGE_SAVER},
    {L"Advanced", IDD_PAGE_ADVANCED},
};
static_assert(std::size(kDialogPages) == kDialogPageCount, "one tab per page");

// Null before WM_INITDIALOG has stored it.
ConfigDialogState* FindState(HWND dialog)
{
    return reinterpret_cast<ConfigDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

ConfigDialogState& StateOf(HWND dialog)
{
    return *FindState(dialog);
}

// Typed text reaches the preview once the typing pauses: a new atlas at every key would stall it.
constexpr UINT_PTR kTypingPauseTimerId = kLivePreviewTimerId + 1;
constexpr UINT kTypingPauseMs = 300;
constexpr wchar_t kCustomGlyphsCue[] = L"Type yours";

// The saver box's text when the user cannot change it (the resource holds the ordinary one).
constexpr wchar_t kSaverBoxSetByPolicy[] =
    L"&Use Glimmerfall as my screen saver (your organisation chooses the screen saver)";
constexpr wchar_t kSaverBoxUnreadable[] =
    L"&Use Glimmerfall as my screen saver (the current choice cannot be read, so it is left alone)";

static_assert(sizeof(wchar_t) == sizeof(uint16_t), "the record's texts are the controls' UTF-16");

LRESULT SendToControl(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return SendMessageW(DialogControl(dialog, id), message, wParam, lParam);
}

bool IsChecked(HWND dialog, int id)
{
    return SendToControl(dialog, id, BM_GETCHECK) == BST_CHECKED;
}

// The field a control shows, or null for the dialog's other controls.
const SettingsField* FieldShownBy(int controlId)
{
    for (const SettingsField& field : kSettingsFields) {
        if (field.control != FieldControl::None && field.controlId == controlId)
            return &field;
    }
    return nullptr;
}

// ---- the pages ---------------------------------------------------------------------------------

// A page passes what its controls say on to the settings dialog, its parent.
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return FALSE; // the settings dialog decides where the focus goes
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_NOTIFY:
        SetWindowLongPtrW(page, DWLP_MSGRESULT, SendMessageW(GetParent(page), message, wParam, lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

int ShownPage(HWND dialog)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, IDC_PAGES, TCM_GETCURSEL, 0, 0));
}

// Brings page `index` to the front. A focus left on a page that goes goes to the first control of
// the new one (the tabs when it has none); a focus elsewhere stays.
void ShowPage(HWND dialog, int index)
{
    const ConfigDialogState& state = StateOf(dialog);
    HWND shown = state.pages[index];
    if (!shown)
        return;
    SendDlgItemMessageW(dialog, IDC_PAGES, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    HWND focus = GetFocus();
    bool focusOnAPage = false;
    for (HWND page : state.pages)
        focusOnAPage = focusOnAPage || (page && page != shown && focus && IsChild(page, focus));
    ShowWindow(shown, SW_SHOW);
    if (focusOnAPage) {
        HWND first = GetNextDlgTabItem(shown, nullptr, FALSE);
        if (!first || !IsChild(shown, first))
            first = GetDlgItem(dialog, IDC_PAGES);
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    }
    for (HWND page : state.pages)
        if (page && page != shown)
            ShowWindow(page, SW_HIDE);
}

void TurnPage(HWND dialog, int step)
{
    ShowPage(dialog, (ShownPage(dialog) + step + kDialogPageCount) % kDialogPageCount);
}

// The tabs, and the pages laid into their display area right after them in the tab order.
void CreatePages(HWND dialog, ConfigDialogState& state)
{
    HWND tabs = GetDlgItem(dialog, IDC_PAGES);
    if (!tabs)
        return;
    for (int i = 0; i < kDialogPageCount; ++i) {
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(kDialogPages[i].title);
        SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    RECT area;
    GetWindowRect(tabs, &area);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    HWND previous = tabs;
    for (int i = 0; i < kDialogPageCount; ++i) {
        HWND page = CreateDialogParamW(state.instance, MAKEINTRESOURCEW(kDialogPages[i].templateId), dialog,
                                       PageProc, 0);
        if (!page)
            continue; // its settings keep their values: nothing reads a control that is not there
        SetWindowPos(page, previous, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOACTIVATE);
        state.pages[i] = page;
        previous = page;
    }
    ShowPage(dialog, 0);
}

// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Page Down and Ctrl+Page Up turn the pages, as in every dialog
// with tabs. The dialog manager offers each message of its loop to this thread's message filter
// before it handles it. One settings dialog at a time.
HWND g_pagedDialog = nullptr;
HHOOK g_pageKeys = nullptr;

LRESULT CALLBACK PageKeysFilter(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == MSGF_DIALOGBOX && g_pagedDialog) {
        const MSG& msg = *reinterpret_cast<const MSG*>(lParam);
        const bool ours = msg.hwnd == g_pagedDialog || IsChild(g_pagedDialog, msg.hwnd);
        if (ours && msg.message == WM_KEYDOWN && GetKeyState(VK_CONTROL) < 0) {
            int step = 0;
            if (msg.wParam == VK_TAB)
                step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
            else if (msg.wParam == VK_NEXT)
                step = 1;
            else if (msg.wParam == VK_PRIOR)
                step = -1;
            if (step != 0) {
                TurnPage(g_pagedDialog, step);
                return TRUE;
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void ListenForPageKeys(HWND dialog)
{
    g_pagedDialog = dialog;
    g_pageKeys = SetWindowsHookExW(WH_MSGFILTER, PageKeysFilter, nullptr, GetCurrentThreadId());
}

void StopListeningForPageKeys()
{
    if (g_pageKeys)
        UnhookWindowsHookEx(g_pageKeys);
    g_pageKeys = nullptr;
    g_pagedDialog = nullptr;
}

// ---- from the record to the controls and back --------------------------------------------------

void SetSlider(HWND dialog, int id, double value)
{
    SendToControl(dialog, id, TBM_SETPOS, TRUE, SliderPositionFromValue(value));
}

// The box shows the text up to its zero, and never more than the box holds even when a record
// lacks the zero.
void SetEditText(HWND dialog, const SettingsField& field, const SettingsText& text)
{
    wchar_t shown[GF_SETTINGS_TEXT_UNITS] = {};
    std::memcpy(shown, text, static_cast<std::size_t>(field.maxUnits) * sizeof shown[0]);
    SetWindowTextW(DialogControl(dialog, field.controlId), shown);
    // The dialog filling its own box is no typing: nothing waits for a pause.
    KillTimer(dialog, kTypingPauseTimerId);
}

// The whole array is written, zero after the text, so that two reads of the same text compare equal.
void ReadEditText(HWND dialog, const SettingsField& field, SettingsText& text)
{
    wchar_t typed[GF_SETTINGS_TEXT_UNITS] = {};
    GetWindowTextW(DialogControl(dialog, field.controlId), typed, field.maxUnits + 1);
    std::memcpy(text, typed, sizeof text);
}

// A count's list holds the values its row offers and the one shown, each entry carrying its value.
// The list is made again only when it lacks the value.
void ShowCount(HWND dialog, const SettingsField& field, int32_t value)
{
    HWND list = DialogControl(dialog, field.controlId);
    value = std::clamp(value, 0, field.maximum);
    LRESULT index = -1;
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count && index < 0; ++i)
        if (SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value)
            index = i;
    if (index < 0) {
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
        for (const int32_t choice : CountChoicesShown(field.offered, field.offeredCount, value)) {
            const std::wstring label = field.countLabel(choice);
            const LRESULT added = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
            SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(added), choice);
            if (choice == value)
                index = added;
        }
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void SettingsToControls(HWND dialog, const Settings& settings)
{
    for (const SettingsField& field : kSettingsFields) {
        switch (field.control) {
        case FieldControl::Slider:
            SetSlider(dialog, field.controlId, settings.*field.real);
            break;
        case FieldControl::ComboBox: {
            if (field.range == FieldRange::Count) {
                ShowCount(dialog, field, settings.*field.integer);
                break;
            }
            // A value no entry shows (an unclamped record) selects the first entry.
            const int32_t value = settings.*field.integer;
            const bool known = static_cast<uint32_t>(value) < static_cast<uint32_t>(field.choiceCount);
            SendToControl(dialog, field.controlId, CB_SETCURSEL, known ? value : 0);
            break;
        }
        case FieldControl::CheckBox:
            SendToControl(dialog, field.controlId, BM_SETCHECK, settings.*field.integer ? BST_CHECKED : BST_UNCHECKED);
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
                static_cast<int32_t>(SendToControl(dialog, field.controlId, TBM_GETPOS)));
            break;
        case FieldControl::ComboBox: {
            const LRESULT selected = SendToControl(dialog, field.controlId, CB_GETCURSEL);
            if (selected == CB_ERR)
                break;
            shown.*field.integer = static_cast<int32_t>(
                field.range == FieldRange::Count
                    ? SendToControl(dialog, field.controlId, CB_GETITEMDATA, static_cast<WPARAM>(selected))
                    : selected);
            break;
        }
        case FieldControl::CheckBox:
            shown.*field.integer = IsChecked(dialog, field.controlId) ? 1 : 0;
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

// How many of the typed glyphs will rain, and how many have no font: the core's cleaning keeps
// some, and of those the seam's counter says which no font draws.
TypedGlyphCount CountTypedGlyphs(const SettingsText& typed)
{
    int32_t kept[GF_CUSTOM_GLYPHS_UNITS] = {};
    TypedGlyphCount count;
    count.kept = std::min(gf_custom_glyphs(typed, kept, GF_CUSTOM_GLYPHS_UNITS, nullptr), GF_CUSTOM_GLYPHS_UNITS);
    count.noFont = g_dialogSeams.countGlyphsWithoutFont(kept, count.kept);
    return count;
}

void ShowGlyphCount(HWND dialog, const Settings& shown)
{
    SetWindowTextW(DialogControl(dialog, IDC_GLYPH_COUNT), GlyphCountText(CountTypedGlyphs(shown.customGlyphs)).c_str());
}

// The saver box as the registry has it; its text says why when the user cannot change it.
void ShowSaverChoice(HWND dialog, const SaverChoice& choice)
{
    HWND box = DialogControl(dialog, IDC_USE_AS_SAVER);
    SendMessageW(box, BM_SETCHECK, choice.state == SaverChoice::State::ThisFile ? BST_CHECKED : BST_UNCHECKED, 0);
    if (choice.setByPolicy)
        SetWindowTextW(box, kSaverBoxSetByPolicy);
    else if (choice.state == SaverChoice::State::Unreadable)
        SetWindowTextW(box, kSaverBoxUnreadable);
}

// Whether a policy sets the field of row `row`: its control shows the policy's value, and the user
// cannot change it (Save would not store it anyway).
bool SetByPolicy(const ConfigDialogState& state, std::size_t row)
{
    return IsPolicyLayer(state.sources.fields[row].layer);
}

// Every control the dialog enables or disables, in one place: the rows with a rule by their rule,
// a row a policy sets never, whatever its rule says; the glyph count with the glyph box; the saver
// box by whether the user may change the choice.
void UpdateEnabledControls(HWND dialog, const Settings& shown)
{
    const ConfigDialogState& state = StateOf(dialog);
    for (std::size_t row = 0; row < std::size(kSettingsFields); ++row) {
        const SettingsField& field = kSettingsFields[row];
        if (field.control == FieldControl::None)
            continue;
        const bool byRule = field.enabledWhen.when == EnableRule::When::Always || IsEnabled(field.enabledWhen, shown);
        const BOOL enabled = byRule && !SetByPolicy(state, row) ? TRUE : FALSE;
        EnableWindow(DialogControl(dialog, field.controlId), enabled);
        if (field.controlId == IDC_CUSTOM_GLYPHS)
            EnableWindow(DialogControl(dialog, IDC_GLYPH_COUNT), enabled);
    }
    EnableWindow(DialogControl(dialog, IDC_USE_AS_SAVER), UserCanChangeSaver(state.saverChoice) ? TRUE : FALSE);
}

// The line saying that the organisation manages some settings, shown while a policy sets any.
void ShowPolicyNote(HWND dialog, const ConfigDialogState& state)
{
    bool any = false;
    for (std::size_t row = 0; row < std::size(kSettingsFields); ++row)
        any = any || SetByPolicy(state, row);
    ShowWindow(DialogControl(dialog, IDC_POLICY_NOTE), any ? SW_SHOWNA : SW_HIDE);
}

// What Reset to Defaults shows: the defaults, but a field a policy sets keeps the policy's value.
Settings DefaultsUnderPolicy(const ConfigDialogState& state)
{
    Settings reset;
    for (std::size_t row = 0; row < std::size(kSettingsFields); ++row) {
        const SettingsField& field = kSettingsFields[row];
        if (!SetByPolicy(state, row))
            continue;
        switch (field.kind) {
        case FieldKind::Double:
            reset.*field.real = state.settings->*field.real;
            break;
        case FieldKind::Int32:
            reset.*field.integer = state.settings->*field.integer;
            break;
        case FieldKind::Text:
            std::memcpy(reset.*field.text, state.settings->*field.text, sizeof(SettingsText));
            break;
        }
    }
    return reset;
}

// Every change the user makes: the enable rules follow it and the preview shows it at once.
void ControlsChanged(HWND dialog)
{
    KillTimer(dialog, kTypingPauseTimerId); // whatever was typed goes with this change
    const Settings shown = ShownSettings(dialog);
    UpdateEnabledControls(dialog, shown);
    ShowGlyphCount(dialog, shown);
    ShowInLivePreview(StateOf(dialog).livePreview, dialog, shown);
}

// A paste or a key that overflows a text box may leave half of a surrogate pair where it stopped:
// that half goes, so the box (and what Save stores) never splits a character.
void KeepPairsWhole(HWND dialog, const SettingsField& field)
{
    HWND box = DialogControl(dialog, field.controlId);
    wchar_t text[GF_SETTINGS_TEXT_UNITS] = {};
    const int length = GetWindowTextW(box, text, field.maxUnits + 1);
    DWORD start = 0, caret = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&caret));
    if (!HalfPairBeforeCaret(reinterpret_cast<const uint16_t*>(text), static_cast<std::size_t>(length), caret,
                             static_cast<std::size_t>(field.maxUnits)))
        return;
    SendMessageW(box, EM_SETSEL, caret - 1, caret);
    SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
}

// A box of several lines takes Enter for a new line but leaves Tab to the dialog: a box that took
// Tab as well would keep the keyboard's focus for good.
LRESULT CALLBACK LeaveTabToTheDialog(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(box, LeaveTabToTheDialog, 0);
    if (message != WM_GETDLGCODE)
        return DefSubclassProc(box, message, wParam, lParam);
    LRESULT code = DefSubclassProc(box, message, wParam, lParam) & ~static_cast<LRESULT>(DLGC_WANTTAB);
    const MSG* key = reinterpret_cast<const MSG*>(lParam);
    if (key && key->message == WM_KEYDOWN && key->wParam == VK_TAB)
        code &= ~static_cast<LRESULT>(DLGC_WANTMESSAGE);
    return code;
}

// The closed combo box is narrower than its longest entry; the opened list is made wide enough
// for every entry, measured in the control's own font.
void FitDroppedWidth(HWND dialog, int id)
{
    HWND combo = DialogControl(dialog, id);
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
    CreatePages(dialog, state);
    for (const SettingsField& field : kSettingsFields) {
        switch (field.control) {
        case FieldControl::Slider:
            // An arrow key moves a slider by a hundredth, Page Up and Page Down by a tenth.
            SendToControl(dialog, field.controlId, TBM_SETRANGE, TRUE, MAKELPARAM(kSliderMinPosition, kSliderMaxPosition));
            SendToControl(dialog, field.controlId, TBM_SETLINESIZE, 0, kSliderLineSize);
            SendToControl(dialog, field.controlId, TBM_SETPAGESIZE, 0, kSliderPageSize);
            break;
        case FieldControl::ComboBox:
            for (int32_t value = 0; field.range == FieldRange::Choice && value < field.choiceCount; ++value)
                SendToControl(dialog, field.controlId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(field.labels[value]));
            break;
        case FieldControl::Edit:
            SendToControl(dialog, field.controlId, EM_LIMITTEXT, static_cast<WPARAM>(field.maxUnits));
            if (field.controlId == IDC_CUSTOM_GLYPHS)
                SendToControl(dialog, field.controlId, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(kCustomGlyphsCue));
            if (GetWindowLongW(DialogControl(dialog, field.controlId), GWL_STYLE) & ES_MULTILINE)
                SetWindowSubclass(DialogControl(dialog, field.controlId), LeaveTabToTheDialog, 0, 0);
            break;
        case FieldControl::CheckBox:
        case FieldControl::ColourButton:
        case FieldControl::None:
            break;
        }
    }

    SettingsToControls(dialog, *state.settings);
    for (const SettingsField& field : kSettingsFields)
        if (field.control == FieldControl::ComboBox)
            FitDroppedWidth(dialog, field.controlId);
    state.runningFile = RunningFile();
    state.saverChoice = ReadSaverChoice(state.runningFile);
    ShowSaverChoice(dialog, state.saverChoice);
    ShowPolicyNote(dialog, state);
    const Settings shown = ShownSettings(dialog);
    UpdateEnabledControls(dialog, shown);
    ShowGlyphCount(dialog, shown);
    ListenForPageKeys(dialog);
    CreateLivePreview(state.livePreview, dialog, state.instance, *state.settings,
                      g_dialogSeams.startLivePreview);
}

// The system's words for `error`, without the line end it comes with.
std::wstring SystemReason(DWORD error)
{
    wchar_t reason[256] = {};
    if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                        reason, sizeof reason / sizeof reason[0], nullptr))
        reason[0] = L'\0';
    for (std::size_t n = std::wcslen(reason); n > 0 && (reason[n - 1] == L'\r' || reason[n - 1] == L'\n'); --n)
        reason[n - 1] = L'\0';
    return reason;
}

// Tells the user that Save did not reach the registry and why; the dialog stays open over it.
void ReportSaveFailure(HWND dialog, DWORD error)
{
    wchar_t text[512];
    swprintf(text, sizeof text / sizeof text[0],
             L"The settings could not be saved (error %lu). %ls\n\n"
             L"Your choices are still in the dialog: Save tries again, Cancel leaves without saving.",
             static_cast<unsigned long>(error), SystemReason(error).c_str());
    MessageBoxW(dialog, text, L"Glimmerfall - Settings", MB_OK | MB_ICONERROR);
}

void ReportSaverFailure(HWND dialog, bool making, DWORD error)
{
    wchar_t text[512];
    swprintf(text, sizeof text / sizeof text[0],
             L"%ls (error %lu). %ls\n\n"
             L"Your other settings are saved. Save tries again; Cancel leaves the screen saver as it is.",
             making ? L"Glimmerfall could not be made your screen saver"
                    : L"Glimmerfall could not stop being your screen saver",
             static_cast<unsigned long>(error), SystemReason(error).c_str());
    MessageBoxW(dialog, text, L"Glimmerfall - Settings", MB_OK | MB_ICONERROR);
}

// The saver box, written only when the user changed it (and could).
bool SaveSaverChoice(HWND dialog)
{
    ConfigDialogState& state = StateOf(dialog);
    const bool ticked = IsChecked(dialog, IDC_USE_AS_SAVER);
    const bool wasTicked = state.saverChoice.state == SaverChoice::State::ThisFile;
    if (!UserCanChangeSaver(state.saverChoice) || ticked == wasTicked)
        return true;
    const bool changed = ticked ? MakeSaver(state.runningFile, g_dialogSeams.announceSaver)
                                : RemoveSaver(state.runningFile, g_dialogSeams.announceSaver);
    if (!changed) {
        const DWORD error = GetLastError();
        Log(LOG_CONFIG_SAVER_NOT_CHANGED, static_cast<unsigned long>(error));
        ReportSaverFailure(dialog, ticked, error);
        return false;
    }
    state.saverChoice.state = ticked ? SaverChoice::State::ThisFile : SaverChoice::State::NotThisFile;
    return true;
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
    if (!SaveSaverChoice(dialog))
        return;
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
        SettingsToControls(dialog, DefaultsUnderPolicy(StateOf(dialog)));
        ControlsChanged(dialog);
        return TRUE;
    default:
        break;
    }
    // The sliders report on WM_HSCROLL instead; the saver box is read by Save alone.
    const SettingsField* field = FieldShownBy(id);
    if (!field || field->control == FieldControl::Slider)
        return FALSE;
    if (field->control == FieldControl::ColourButton) {
        PickCustomColour(dialog);
        return TRUE;
    }
    // Every key typed starts the pause again; the preview hears of the text when it ends.
    if (field->control == FieldControl::Edit) {
        if (notification != EN_CHANGE)
            return TRUE;
        KeepPairsWhole(dialog, *field);
        if (!SetTimer(dialog, kTypingPauseTimerId, kTypingPauseMs, nullptr)) {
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

// WM_NOTIFY: a tab chosen brings its page; the link opens its address in the user's browser.
INT_PTR OnNotify(HWND dialog, const NMHDR& header)
{
    if (header.idFrom == IDC_PAGES && header.code == TCN_SELCHANGE) {
        ShowPage(dialog, ShownPage(dialog));
        return TRUE;
    }
    if (header.idFrom != IDC_PROJECT_LINK || (header.code != NM_CLICK && header.code != NM_RETURN))
        return FALSE;
    const NMLINK& link = reinterpret_cast<const NMLINK&>(header);
    ShellExecuteW(dialog, L"open", link.item.szUrl, nullptr, nullptr, SW_SHOWNORMAL);
    return TRUE;
}

} // namespace

HWND DialogControl(HWND dialog, int id)
{
    if (HWND control = GetDlgItem(dialog, id))
        return control;
    const ConfigDialogState* state = FindState(dialog);
    for (int i = 0; state && i < kDialogPageCount; ++i)
        if (HWND control = state->pages[i] ? GetDlgItem(state->pages[i], id) : nullptr)
            return control;
    return nullptr;
}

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
        StopListeningForPageKeys();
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
    classes.dwICC = ICC_LINK_CLASS | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES;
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
