// dialog_layout_test.cpp - the settings dialog as resources/settings_dialog.rc lays it out and the
// dialog fills it: the rules every layout keeps (dialog_layout_rules.h), each field of the settings
// table shown by one control of the kind its row says, the lists' entries from the table, and the
// project link. The dialog runs without its preview: the placeholder stands for the preview's area.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "config_dialog_fixture.h"
#include "dialog_layout_rules.h"
#include "resources/resource.h"
#include "settings/settings_fields.h"

namespace {

constexpr wchar_t kProjectPage[] = L"https://github.com/orrindale/glimmerfall";

class SettingsDialogLayout : public ConfigDialogFixture {
protected:
    void SetUp() override
    {
        ConfigDialogFixture::SetUp();
        WithoutPreview();
    }
};

// The page in front, as the tabs have it.
int ShownPageIndex(HWND dialog)
{
    return static_cast<int>(SendToControl(dialog, IDC_PAGES, TCM_GETCURSEL));
}

// The dialog's layout as the user gets it with each page in front in turn, turned to by the arrow
// key on the tabs; read inside the running dialog.
struct ShownPage {
    std::string title;
    DialogLayout layout;
    HWND page = nullptr;
};
std::vector<ShownPage> ShownLayouts()
{
    std::vector<ShownPage> shown;
    Settings settings;
    RunDialog(settings, Close::CancelButton, [&shown](HWND dialog) {
        for (int i = 0; i < kDialogPageCount; ++i) {
            if (i > 0)
                KeyOn(dialog, IDC_PAGES, VK_RIGHT);
            EXPECT_EQ(ShownPageIndex(dialog), i);
            HWND page = StateOfDialog(dialog).pages[i];
            wchar_t title[64] = {};
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = title;
            item.cchTextMax = 64;
            SendToControl(dialog, IDC_PAGES, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            shown.push_back({Printable(title), LayoutOf(dialog, page), page});
        }
    });
    return shown;
}

// Every control of the dialog and its pages, read inside the running dialog.
DialogLayout AllControls()
{
    DialogLayout layout;
    Settings settings;
    RunDialog(settings, Close::CancelButton, [&layout](HWND dialog) { layout = EveryControlOf(dialog); });
    return layout;
}

TEST_F(SettingsDialogLayout, IsAFixedSizeModalDialog)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        const DWORD style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
        const DWORD wanted = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        EXPECT_EQ(style & wanted, wanted) << std::hex << "dialog style " << style;
        EXPECT_EQ(GetWindowLongW(dialog, GWL_EXSTYLE) & ~(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE |
                                                          WS_EX_CONTROLPARENT),
                  0);
        RECT client;
        GetClientRect(dialog, &client);
        RECT units = {0, 0, 472, 254};
        MapDialogRect(dialog, &units);
        EXPECT_TRUE(SameRect(client, units)) << "client area";
    });
}

// The rules hold for what is shown at once: the dialog's own controls with each page in front.
TEST_F(SettingsDialogLayout, KeepsTheRulesOfEveryLayoutOnEveryPage)
{
    const std::vector<ShownPage> pages = ShownLayouts();
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(kDialogPageCount));
    for (const ShownPage& shown : pages) {
        SCOPED_TRACE("page " + shown.title);
        const DialogLayout& layout = shown.layout;
        ASSERT_FALSE(layout.controls.empty());
        EXPECT_TRUE(NoFaults(ControlsOutsideTheClientArea(layout)));
        EXPECT_TRUE(NoFaults(OverlappingControls(layout)));
        EXPECT_TRUE(NoFaults(TabOrderAgainstReadingOrder(layout)));
        EXPECT_TRUE(NoFaults(UnlabelledControls(layout)));
        EXPECT_TRUE(NoFaults(KeyboardFaults(layout)));
        EXPECT_TRUE(NoFaults(MnemonicFaults(layout)));
        EXPECT_TRUE(NoFaults(ListsThatHideEntries(layout)));
        // Labels are -1: nothing looks them up, but the glyph count, which the dialog writes, and
        // the line about policies, which it shows or hides.
        for (std::size_t i = 0; i < layout.controls.size(); ++i) {
            const int id = layout.controls[i].id;
            if (layout.controls[i].role == ControlRole::Label && id != IDC_GLYPH_COUNT && id != IDC_POLICY_NOTE) {
                EXPECT_EQ(layout.controls[i].id, -1) << NameOf(layout, i);
            }
        }
    }
}

// Every control is shown, but the preview's placeholder: the preview's own window lies over it, or
// (as here, without a preview) its area stays empty; and the line about policies, with no policy
// here. Of the pages only the one in front is shown, and it lies inside the tabs.
TEST_F(SettingsDialogLayout, ShowsEveryControlButThePreviewPlaceholderAndOnePageAtATime)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        for (int turn = 0; turn < kDialogPageCount; ++turn) {
            SCOPED_TRACE(testing::Message() << "page " << turn);
            if (turn > 0)
                KeyOn(dialog, IDC_PAGES, VK_RIGHT);
            const ConfigDialogState& state = StateOfDialog(dialog);
            for (int i = 0; i < kDialogPageCount; ++i) {
                ASSERT_NE(state.pages[i], nullptr);
                EXPECT_EQ(IsWindowVisible(state.pages[i]) != FALSE, i == turn) << "page " << i;
                EXPECT_TRUE(Inside(ChildRect(dialog, state.pages[i]), ChildRect(dialog, Control(dialog, IDC_PAGES))));
            }
            const DialogLayout layout = LayoutOf(dialog, state.pages[turn]);
            int placeholders = 0;
            for (std::size_t i = 0; i < layout.controls.size(); ++i) {
                const LaidOutControl& control = layout.controls[i];
                placeholders += control.id == IDC_PREVIEW;
                EXPECT_EQ((control.style & WS_VISIBLE) != 0, control.id != IDC_PREVIEW && control.id != IDC_POLICY_NOTE)
                    << NameOf(layout, i);
            }
            EXPECT_EQ(placeholders, 1);
        }
    });
}

// The class and type a control of each kind has.
struct ControlKind {
    const wchar_t* className;
    LONG typeMask;
    LONG type;
};
ControlKind KindShowing(const SettingsField& field)
{
    switch (field.control) {
    case FieldControl::Slider: return {TRACKBAR_CLASSW, TBS_VERT, TBS_HORZ};
    case FieldControl::CheckBox: return {L"Button", BS_TYPEMASK, BS_AUTOCHECKBOX};
    case FieldControl::ComboBox: return {L"ComboBox", CBS_DROPDOWNLIST, CBS_DROPDOWNLIST};
    // The message may take three lines; the glyphs are one.
    case FieldControl::Edit: return {L"Edit", ES_MULTILINE, field.controlId == IDC_MESSAGE ? ES_MULTILINE : 0};
    case FieldControl::ColourButton: return {L"Button", BS_TYPEMASK, BS_PUSHBUTTON};
    case FieldControl::None: break;
    }
    return {L"", 0, 0};
}

// Each row's control once, of the kind the row says; and each control that holds a value (a
// slider, list, text box or check box) shows a row.
TEST_F(SettingsDialogLayout, ShowsEveryFieldByOneControlOfItsKind)
{
    const DialogLayout layout = AllControls();
    for (const SettingsField& field : kSettingsFields) {
        if (field.control == FieldControl::None)
            continue;
        SCOPED_TRACE(testing::Message() << "field " << field.name);
        const ControlKind kind = KindShowing(field);
        int shown = 0;
        for (std::size_t i = 0; i < layout.controls.size(); ++i) {
            const LaidOutControl& control = layout.controls[i];
            if (control.id != field.controlId)
                continue;
            ++shown;
            EXPECT_TRUE(SameClass(control.className, kind.className)) << NameOf(layout, i);
            EXPECT_EQ(control.style & kind.typeMask, kind.type) << NameOf(layout, i) << std::hex << " style " << control.style;
        }
        EXPECT_EQ(shown, 1);
    }
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
        const LaidOutControl& control = layout.controls[i];
        const bool checkBox = SameClass(control.className, L"Button") &&
                              (control.style & BS_TYPEMASK) == BS_AUTOCHECKBOX;
        if (control.role != ControlRole::Input && !checkBox)
            continue;
        bool hasRow = control.id == IDC_USE_AS_SAVER; // the user's screen saver, kept by Windows
        for (const SettingsField& field : kSettingsFields)
            hasRow = hasRow || (field.control != FieldControl::None && field.controlId == control.id);
        EXPECT_TRUE(hasRow) << NameOf(layout, i) << " shows no field of the settings table";
    }
}

// Every list has its row's entries, in the order of the values they stand for.
TEST_F(SettingsDialogLayout, ListsHoldTheirRowsLabels)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        for (const SettingsField& field : kSettingsFields) {
            if (field.control != FieldControl::ComboBox)
                continue;
            SCOPED_TRACE(testing::Message() << "list " << field.name);
            if (field.range == FieldRange::Count) {
                // The values the row offers, each entry named by the row and carrying its value.
                ASSERT_EQ(SendToControl(dialog, field.controlId, CB_GETCOUNT), static_cast<LRESULT>(field.offeredCount));
                for (int32_t entry = 0; entry < field.offeredCount; ++entry) {
                    wchar_t name[64] = {};
                    SendToControl(dialog, field.controlId, CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(name));
                    EXPECT_EQ(std::wstring(name), field.countLabel(field.offered[entry]));
                    EXPECT_EQ(SendToControl(dialog, field.controlId, CB_GETITEMDATA, entry), field.offered[entry]);
                }
                continue;
            }
            ASSERT_EQ(SendToControl(dialog, field.controlId, CB_GETCOUNT, 0, 0),
                      static_cast<LRESULT>(field.choiceCount));
            for (int32_t value = 0; value < field.choiceCount; ++value) {
                wchar_t name[64] = {};
                SendToControl(dialog, field.controlId, CB_GETLBTEXT, value, reinterpret_cast<LPARAM>(name));
                EXPECT_EQ(std::wstring(name), field.labels[value]);
            }
        }
    });
}

TEST_F(SettingsDialogLayout, LinkCarriesTheProjectPage)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        LITEM link = {};
        link.mask = LIF_ITEMINDEX | LIF_URL;
        link.iLink = 0;
        ASSERT_TRUE(SendToControl(dialog, IDC_PROJECT_LINK, LM_GETITEM, 0, reinterpret_cast<LPARAM>(&link)));
        EXPECT_STREQ(link.szUrl, kProjectPage);
    });
}

// ---- the system's DPI ---------------------------------------------------------------------------

// The system's DPI as this process got it when it started.
int SystemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// A 1366x768 laptop screen at 125 % (120 DPI), less its taskbar (48 pixels at 100 %), holds the
// whole dialog, frame and caption included; at another DPI the same screen in proportion.
TEST_F(SettingsDialogLayout, FitsALaptopScreenAt125Percent)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        RECT window;
        GetWindowRect(dialog, &window);
        const int dpi = SystemDpi();
        const int taskbar = MulDiv(48, 120, 96);
        EXPECT_LE(window.right - window.left, MulDiv(1366, dpi, 120)) << "at " << dpi << " DPI";
        EXPECT_LE(window.bottom - window.top, MulDiv(768 - taskbar, dpi, 120)) << "at " << dpi << " DPI";
    });
}

// The layout tests again at 120, 144 and 192 DPI: this program run anew with the system's DPI set
// in the user's LogPixels value, which Wine reads when a process starts (Windows only at the next
// sign-in, so there the runs repeat the DPI the system has). The value is put back afterwards.
class LogPixelsValue {
public:
    LogPixelsValue()
    {
        DWORD size = sizeof old_;
        hadOne_ = RegGetValueW(HKEY_CURRENT_USER, kDesktop, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &old_, &size) ==
                  ERROR_SUCCESS;
    }
    ~LogPixelsValue()
    {
        if (hadOne_)
            Set(old_);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktop, L"LogPixels");
    }
    static bool Set(DWORD dpi)
    {
        return RegSetKeyValueW(HKEY_CURRENT_USER, kDesktop, L"LogPixels", REG_DWORD, &dpi, sizeof dpi) == ERROR_SUCCESS;
    }

private:
    static constexpr wchar_t kDesktop[] = L"Control Panel\\Desktop";
    DWORD old_ = 0;
    bool hadOne_ = false;
};

TEST(SettingsDialogLayoutAtOtherDpis, KeepsEveryRule)
{
    if (SystemDpi() != 96)
        GTEST_SKIP() << "this is a run at " << SystemDpi() << " DPI already";
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const LogPixelsValue restore;
    for (const DWORD dpi : {120u, 144u, 192u}) {
        SCOPED_TRACE(testing::Message() << dpi << " DPI");
        ASSERT_TRUE(LogPixelsValue::Set(dpi));
        std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=SettingsDialogLayout.*";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        // Under load Wine now and then fails to start a process at all: it never ran, so trying
        // again is safe.
        bool started = false;
        DWORD error = 0;
        for (int attempt = 0; attempt < 5 && !started; ++attempt) {
            started = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                     &process) != FALSE;
            error = started ? 0 : GetLastError();
            if (!started)
                Sleep(500);
        }
        ASSERT_TRUE(started) << "CreateProcessW failed, error " << error;
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 240000), WAIT_OBJECT_0);
        DWORD exitCode = 1;
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_EQ(exitCode, 0u) << "the layout tests failed at this DPI (their output is above)";
    }
}

// ---- the keyboard path --------------------------------------------------------------------------

// A key as the dialog's loop hands it on: to the focused control through the dialog manager, with
// the modifiers held as the thread's keyboard state says. A mnemonic arrives as Alt and its letter.
enum Modifier { kNone = 0, kShift = 1, kCtrl = 2 };
void Press(HWND dialog, UINT key, int modifiers = kNone)
{
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = (modifiers & kShift) ? 0x80 : 0;
    keys[VK_CONTROL] = (modifiers & kCtrl) ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG msg = {};
    msg.hwnd = GetFocus();
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    if (!IsDialogMessageW(dialog, &msg))
        DispatchMessageW(&msg);
    keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}
void PressAlt(HWND dialog, wchar_t letter)
{
    MSG msg = {};
    msg.hwnd = GetFocus();
    msg.message = WM_SYSCHAR;
    msg.wParam = letter;
    msg.lParam = 1 << 29; // Alt held
    if (!IsDialogMessageW(dialog, &msg))
        DispatchMessageW(&msg);
}

// Everything enabled: the Custom glyphs and colour, the glow on.
Settings EverythingEnabled()
{
    Settings settings;
    settings.encoding = GF_ENCODING_CUSTOM;
    settings.palette = GF_PALETTE_CUSTOM;
    settings.bloom = 1;
    return settings;
}

// The controls Tab stops at with the shown page in front, in order: the layout's tab stops that
// are visible and enabled.
std::vector<HWND> TabStops(const DialogLayout& layout)
{
    std::vector<HWND> stops;
    for (const LaidOutControl& control : layout.controls)
        if ((control.style & WS_TABSTOP) && IsWindowVisible(control.window) && IsWindowEnabled(control.window))
            stops.push_back(control.window);
    return stops;
}

std::string Names(const DialogLayout& layout, const std::vector<HWND>& windows)
{
    std::string names;
    for (HWND window : windows) {
        std::string name = "?";
        for (std::size_t i = 0; i < layout.controls.size(); ++i)
            if (layout.controls[i].window == window)
                name = NameOf(layout, i);
        names += "\n    " + name;
    }
    return names;
}

// Tab goes through the dialog's controls and those of the page in front in the layout's order (the
// reading order, by the rules above), Shift+Tab back the same way; Ctrl+Tab, Ctrl+Page Down and
// their reverses turn the pages from wherever the focus is, and the focus stays out of hidden pages.
TEST_F(SettingsDialogLayout, TabGoesThroughTheShownControlsAndCtrlTabTurnsThePages)
{
    Settings settings = EverythingEnabled();
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        const ConfigDialogState& state = StateOfDialog(dialog);
        for (int page = 0; page < kDialogPageCount; ++page) {
            SCOPED_TRACE(testing::Message() << "page " << page);
            const DialogLayout layout = LayoutOf(dialog, state.pages[page]);
            const std::vector<HWND> stops = TabStops(layout);
            ASSERT_GT(stops.size(), 8u);
            SetFocus(stops.front());
            std::vector<HWND> forward{GetFocus()}, backward{GetFocus()};
            for (std::size_t n = 0; n < stops.size(); ++n) {
                Press(dialog, VK_TAB);
                forward.push_back(GetFocus());
            }
            SetFocus(stops.front());
            for (std::size_t n = 0; n < stops.size(); ++n) {
                Press(dialog, VK_TAB, kShift);
                backward.push_back(GetFocus());
            }
            std::vector<HWND> expected = stops;
            expected.push_back(stops.front()); // round to the first again
            EXPECT_EQ(forward, expected) << "Tab went" << Names(layout, forward) << "\n  instead of"
                                         << Names(layout, expected);
            std::reverse(expected.begin() + 1, expected.end() - 1);
            EXPECT_EQ(backward, expected) << "Shift+Tab went" << Names(layout, backward);

            // From a control of the page, from the tabs and from the sliders the next page comes.
            const HWND from[] = {stops[stops.size() / 2], Control(dialog, IDC_PAGES), Control(dialog, IDC_DENSITY)};
            const struct {
                UINT key;
                int modifiers;
                int step;
            } turns[] = {{VK_TAB, kCtrl, 1}, {VK_TAB, kCtrl | kShift, -1}, {VK_NEXT, kCtrl, 1}, {VK_PRIOR, kCtrl, -1}};
            for (HWND start : from) {
                for (const auto& turn : turns) {
                    SetFocus(start);
                    Press(dialog, turn.key, turn.modifiers);
                    const int turned = (page + turn.step + kDialogPageCount) % kDialogPageCount;
                    EXPECT_EQ(ShownPageIndex(dialog), turned) << "key " << turn.key << " modifiers " << turn.modifiers;
                    EXPECT_TRUE(IsWindowVisible(state.pages[turned]));
                    EXPECT_TRUE(IsWindowVisible(GetFocus())) << "the focus went to a hidden control";
                    if (turn.key == VK_TAB)
                        Press(dialog, VK_TAB, turn.modifiers ^ kShift);
                    else
                        Press(dialog, turn.key == VK_NEXT ? VK_PRIOR : VK_NEXT, kCtrl);
                    EXPECT_EQ(ShownPageIndex(dialog), page) << "back again";
                }
            }
            KeyOn(dialog, IDC_PAGES, VK_RIGHT);
        }
    });
}

// Alt and a label's letter goes to the control the label names, Alt and a check box's letter ticks
// it; the letters of a hidden page do nothing there.
TEST_F(SettingsDialogLayout, MnemonicsReachTheirControlsOnTheShownPageOnly)
{
    Settings settings = EverythingEnabled();
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        const ConfigDialogState& state = StateOfDialog(dialog);
        for (int page = 0; page < kDialogPageCount; ++page) {
            SCOPED_TRACE(testing::Message() << "page " << page);
            const DialogLayout layout = LayoutOf(dialog, state.pages[page]);
            std::wstring shownKeys;
            for (std::size_t i = 0; i < layout.controls.size(); ++i) {
                const LaidOutControl& control = layout.controls[i];
                const wchar_t key = MnemonicOf(control.text);
                if (key == 0)
                    continue;
                shownKeys += key;
                if (control.role == ControlRole::Label) {
                    ASSERT_LT(i + 1, layout.controls.size());
                    SetFocus(Control(dialog, IDC_PAGES));
                    PressAlt(dialog, key);
                    EXPECT_EQ(GetFocus(), layout.controls[i + 1].window) << NameOf(layout, i);
                } else if ((control.style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
                    const LRESULT before = SendMessageW(control.window, BM_GETCHECK, 0, 0);
                    PressAlt(dialog, key);
                    EXPECT_NE(SendMessageW(control.window, BM_GETCHECK, 0, 0), before) << NameOf(layout, i);
                    PressAlt(dialog, key); // back as it was
                }
            }
            // The other pages' letters that this one does not have: the focus stays where it is.
            const DialogLayout all = EveryControlOf(dialog);
            for (std::size_t i = 0; i < all.controls.size(); ++i) {
                const wchar_t key = MnemonicOf(all.controls[i].text);
                if (key == 0 || shownKeys.find(key) != std::wstring::npos)
                    continue;
                SetFocus(Control(dialog, IDC_PAGES));
                PressAlt(dialog, key);
                EXPECT_EQ(GetFocus(), Control(dialog, IDC_PAGES)) << "hidden " << NameOf(all, i);
            }
            KeyOn(dialog, IDC_PAGES, VK_RIGHT);
        }
    });
}

// An arrow key moves a slider by a hundredth, Page Up and Page Down by a tenth.
TEST_F(SettingsDialogLayout, SlidersStepAHundredthByArrowAndATenthByPage)
{
    Settings settings = EverythingEnabled();
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        for (const SettingsField& field : kSettingsFields) {
            if (field.control != FieldControl::Slider)
                continue;
            SCOPED_TRACE(testing::Message() << "slider " << field.name);
            KeyOn(dialog, field.controlId, VK_HOME);
            const struct {
                UINT key;
                int position;
            } steps[] = {{VK_RIGHT, 10}, {VK_NEXT, 110}, {VK_LEFT, 100}, {VK_PRIOR, 0}};
            for (const auto& step : steps) {
                KeyOn(dialog, field.controlId, step.key);
                EXPECT_EQ(Position(dialog, field.controlId), step.position) << "key " << step.key;
            }
        }
    });
}

// ---- the rules themselves, on layouts of their own ---------------------------------------------

LaidOutControl Laid(const wchar_t* className, LONG style, const wchar_t* text, RECT rect)
{
    LaidOutControl control;
    control.id = 100;
    control.className = className;
    control.style = style | WS_VISIBLE;
    control.text = text;
    control.rect = rect;
    control.role = RoleOf(control.className, control.style);
    return control;
}

// A group box holding a labelled list and a check box, a labelled text box beside it and a button
// below both: what a future dialog with groups might hold.
DialogLayout GroupedLayout()
{
    DialogLayout layout;
    layout.client = {0, 0, 220, 120};
    layout.controls = {
        Laid(L"Button", BS_GROUPBOX, L"Look", {10, 10, 110, 80}),
        Laid(L"Static", SS_LEFT | WS_GROUP, L"Colour", {20, 25, 100, 35}),
        Laid(L"ComboBox", CBS_DROPDOWNLIST | WS_TABSTOP, L"", {20, 36, 100, 50}),
        Laid(L"Button", BS_AUTOCHECKBOX | WS_TABSTOP, L"Fog", {20, 55, 100, 65}),
        Laid(L"Static", SS_LEFT | WS_GROUP, L"Name", {120, 10, 200, 20}),
        Laid(L"Edit", ES_LEFT | WS_TABSTOP, L"", {120, 22, 200, 34}),
        Laid(L"Button", BS_PUSHBUTTON | WS_TABSTOP, L"OK", {150, 90, 200, 104}),
    };
    return layout;
}

using LayoutRule = std::vector<std::string> (*)(const DialogLayout&);

// One change to a small layout and the number of faults one rule must then find in it.
struct LayoutRuleCase {
    const char* what;
    std::function<void(DialogLayout&)> change;
    LayoutRule rule;
    std::size_t faults;
};

void ExpectRuleFaults(DialogLayout (*makeLayout)(), const std::vector<LayoutRuleCase>& cases)
{
    for (const LayoutRuleCase& c : cases) {
        DialogLayout layout = makeLayout();
        c.change(layout);
        EXPECT_EQ(c.rule(layout).size(), c.faults) << c.what << ":" << NoFaults(c.rule(layout)).message();
    }
}

// A group box holds what lies inside it without overlapping it, and is read as one piece; each fault
// is still found inside it.
TEST(DialogLayoutRules, HoldForAGroupBoxAndFindTheFaultsInsideIt)
{
    ExpectRuleFaults(GroupedLayout, {
        {"the group as it is: overlaps", [](DialogLayout&) {}, OverlappingControls, 0},
        {"the group as it is: tab order", [](DialogLayout&) {}, TabOrderAgainstReadingOrder, 0},
        {"the group as it is: labels", [](DialogLayout&) {}, UnlabelledControls, 0},
        {"the group as it is: keyboard", [](DialogLayout&) {}, KeyboardFaults, 0},
        {"the group as it is: inside", [](DialogLayout&) {}, ControlsOutsideTheClientArea, 0},
        {"the check box across the group's frame", [](DialogLayout& l) { l.controls[3].rect = {20, 75, 100, 85}; },
         OverlappingControls, 1},
        {"the check box over the list, in tab order still", [](DialogLayout& l) { l.controls[3].rect = {20, 45, 100, 55}; },
         TabOrderAgainstReadingOrder, 0},
        {"the text box before the group",
         [](DialogLayout& l) { std::rotate(l.controls.begin(), l.controls.begin() + 4, l.controls.begin() + 6); },
         TabOrderAgainstReadingOrder, 1},
        {"the check box before the list in the group",
         [](DialogLayout& l) { std::swap(l.controls[2], l.controls[3]); }, TabOrderAgainstReadingOrder, 1},
        {"the list without its label", [](DialogLayout& l) { l.controls.erase(l.controls.begin() + 1); },
         UnlabelledControls, 1},
        {"the button beyond the client area", [](DialogLayout& l) { l.controls[6].rect.right = 230; },
         ControlsOutsideTheClientArea, 1},
    });
}


// A named slider with its end labels after it, a check box and Save: the labels' order, the
// mnemonics and the reading order as the rules see them.
DialogLayout SliderLayout()
{
    DialogLayout layout;
    layout.client = {0, 0, 250, 70};
    layout.controls = {
        Laid(L"Static", SS_LEFT | WS_GROUP, L"Glyph &density", {10, 10, 60, 20}),
        Laid(TRACKBAR_CLASSW, WS_TABSTOP, L"", {90, 8, 200, 24}),
        Laid(L"Static", SS_RIGHT | WS_GROUP, L"Sparse", {62, 10, 88, 20}),
        Laid(L"Static", SS_LEFT | WS_GROUP, L"Dense", {202, 10, 240, 20}),
        Laid(L"Button", BS_AUTOCHECKBOX | WS_TABSTOP, L"&Fog", {10, 30, 100, 40}),
        Laid(L"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, L"Save", {180, 50, 230, 64}),
    };
    layout.controls[5].id = IDOK;
    return layout;
}

TEST(DialogLayoutRules, NameASliderByTheLabelBeforeItAndFindMnemonicFaults)
{
    ExpectRuleFaults(SliderLayout, {
        {"as it is: labels", [](DialogLayout&) {}, UnlabelledControls, 0},
        {"as it is: tab order", [](DialogLayout&) {}, TabOrderAgainstReadingOrder, 0},
        {"as it is: mnemonics", [](DialogLayout&) {}, MnemonicFaults, 0},
        {"as it is: keyboard", [](DialogLayout&) {}, KeyboardFaults, 0},
        {"the end labels before the slider, as a screen reader would name it by \"Sparse\"",
         [](DialogLayout& l) { std::rotate(l.controls.begin() + 1, l.controls.begin() + 2, l.controls.begin() + 4); },
         UnlabelledControls, 3},
        {"the end labels swapped", [](DialogLayout& l) { std::swap(l.controls[2], l.controls[3]); }, UnlabelledControls, 2},
        {"the low end label left-aligned", [](DialogLayout& l) { l.controls[2].style = SS_LEFT | WS_GROUP | WS_VISIBLE; },
         UnlabelledControls, 1},
        {"the slider's name without a mnemonic", [](DialogLayout& l) { l.controls[0].text = L"Glyph density"; },
         MnemonicFaults, 1},
        {"the slider's name that shows no prefix", [](DialogLayout& l) { l.controls[0].style |= SS_NOPREFIX; },
         MnemonicFaults, 1},
        {"the check box without a mnemonic", [](DialogLayout& l) { l.controls[4].text = L"Fog"; }, MnemonicFaults, 1},
        {"the check box with the slider's letter", [](DialogLayout& l) { l.controls[4].text = L"&Dim"; },
         MnemonicFaults, 1},
        {"a doubled ampersand is no mnemonic", [](DialogLayout& l) { l.controls[4].text = L"Fog &&d mist"; },
         MnemonicFaults, 1},
        {"Save needs none, Reset does", [](DialogLayout& l) { l.controls[5].id = 1013; }, MnemonicFaults, 1},
    });
}

} // namespace
