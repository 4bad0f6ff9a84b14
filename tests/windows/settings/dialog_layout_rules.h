// dialog_layout_rules.h - rules every dialog's layout keeps, checked on the controls as the dialog
// manager placed them (pixels, in tab order) rather than on copied coordinates:
//
//   * every control lies inside the client area;
//   * no two controls overlap, labels and hidden placeholders included (a drop-down list counts
//     with its closed field: its opened list lies over the controls below, as it should), but for
//     a container (group box, tab control) around the controls inside it;
//   * the tab order is the reading order: column by column, each top to bottom, then the buttons
//     row below them all (the rows and columns are found from the gaps between the controls);
//   * every input control (slider, list, text box) is labelled: the static text right before it in
//     tab order, above it or to its left (a screen reader names a control by that text); a slider
//     has its two end labels on its row right after it, the low one on its left and right-aligned
//     against it, the high one on its right and left-aligned; a button, check box or link carries
//     its own text;
//   * the keyboard reaches every input control and button, and no label or picture (the tabs of a
//     tab control are reached too: the arrow keys turn its pages); labels start a group (so that a
//     mnemonic skips to the control after them);
//   * every label that names a control, every check box and every push button but Save and Cancel
//     (Enter and Escape are theirs) has a mnemonic, and no two controls shown at once share one;
//   * every drop-down list opens tall enough to show all its entries.
//
// Each rule returns what breaks it, one line per fault, empty when the layout keeps it. A dialog's
// layout is read with LayoutOf: what is shown at once is the dialog's own controls with the page
// in front of a tab control (a child dialog) laid in where that page lies in the tab order.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <functional>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

// What a control is to the rules.
enum class ControlRole {
    Label,     // a static text
    Input,     // shows a value without a text of its own: slider, list, text box, spin
    Button,    // push button, check box, radio button, link: carries its own text
    Container, // group box or tab control: holds other controls inside
    Picture,   // any other static (a black rectangle, an icon) or window
};

struct LaidOutControl {
    HWND window = nullptr;
    int id = 0;
    std::wstring className;
    LONG style = 0;
    std::wstring text;
    RECT rect = {};      // in the dialog's client coordinates; a drop-down list's closed field
    ControlRole role = ControlRole::Picture;
    int entries = 0;     // a drop-down list's entries
    int openedHeight = 0; // a drop-down list's height opened (its field and its list), in pixels
    int entryHeight = 0; // a drop-down list's entry height in pixels
};

struct DialogLayout {
    RECT client = {};
    std::vector<LaidOutControl> controls; // in tab order
};

inline bool SameClass(const std::wstring& a, const wchar_t* b)
{
    return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

inline ControlRole RoleOf(const std::wstring& className, LONG style)
{
    if (SameClass(className, L"Static")) {
        const LONG type = style & SS_TYPEMASK;
        const bool text = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
                          type == SS_LEFTNOWORDWRAP;
        return text ? ControlRole::Label : ControlRole::Picture;
    }
    if (SameClass(className, L"Button"))
        return (style & BS_TYPEMASK) == BS_GROUPBOX ? ControlRole::Container : ControlRole::Button;
    if (SameClass(className, WC_LINK))
        return ControlRole::Button;
    if (SameClass(className, WC_TABCONTROLW))
        return ControlRole::Container;
    for (const wchar_t* input : {TRACKBAR_CLASSW, L"ComboBox", L"Edit", L"ListBox", UPDOWN_CLASSW})
        if (SameClass(className, input))
            return ControlRole::Input;
    return ControlRole::Picture;
}

// A page behind a tab control: a child window of the dialog class.
inline bool IsPage(HWND window)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return SameClass(name, L"#32770");
}

// The child windows of `parent` in tab order (creation order), hidden ones included, into `layout`
// in the client coordinates of `dialog`; a page is replaced by its own controls when `takePage`
// says so, else left out.
inline void AddControlsOf(HWND dialog, HWND parent, const std::function<bool(HWND)>& takePage, DialogLayout& layout)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsPage(child)) {
            if (takePage && takePage(child))
                AddControlsOf(dialog, child, {}, layout);
            continue;
        }
        LaidOutControl control;
        control.window = child;
        control.id = GetDlgCtrlID(child);
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        control.className = name;
        control.style = GetWindowLongW(child, GWL_STYLE);
        wchar_t text[256] = {};
        GetWindowTextW(child, text, 256);
        control.text = text;
        GetWindowRect(child, &control.rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&control.rect), 2);
        control.role = RoleOf(control.className, control.style);
        if (SameClass(control.className, L"ComboBox")) {
            control.entries = static_cast<int>(SendMessageW(child, CB_GETCOUNT, 0, 0));
            control.entryHeight = static_cast<int>(SendMessageW(child, CB_GETITEMHEIGHT, 0, 0));
            RECT opened = {};
            SendMessageW(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&opened));
            control.openedHeight = opened.bottom - opened.top;
        }
        layout.controls.push_back(control);
    }
}

// The dialog's controls as they are shown with `shownPage` in front (none: without any page).
inline DialogLayout LayoutOf(HWND dialog, HWND shownPage = nullptr)
{
    DialogLayout layout;
    GetClientRect(dialog, &layout.client);
    AddControlsOf(dialog, dialog, [shownPage](HWND page) { return page == shownPage; }, layout);
    return layout;
}

// Every control of the dialog and of all its pages (for what each control shows, not for the rules).
inline DialogLayout EveryControlOf(HWND dialog)
{
    DialogLayout layout;
    GetClientRect(dialog, &layout.client);
    AddControlsOf(dialog, dialog, [](HWND) { return true; }, layout);
    return layout;
}

// A text for a message: ASCII as it is, anything else as '?'.
inline std::string Printable(const std::wstring& text)
{
    std::string printable;
    for (wchar_t c : text)
        printable += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return printable;
}

// "#3 'Glyph density' (Static)": how a fault names a control.
inline std::string NameOf(const DialogLayout& layout, std::size_t index)
{
    const LaidOutControl& control = layout.controls[index];
    std::string name = "#" + std::to_string(index) + " ";
    if (!control.text.empty() && control.text.size() < 48)
        name += "'" + Printable(control.text) + "' ";
    else
        name += "id " + std::to_string(control.id) + " ";
    return name + "(" + Printable(control.className) + ")";
}

inline bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
inline bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}
inline bool RowsOverlap(const RECT& a, const RECT& b)
{
    return a.top < b.bottom && b.top < a.bottom;
}
inline bool ColumnsOverlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right;
}

// ---- inside, and apart -----------------------------------------------------------------------

inline std::vector<std::string> ControlsOutsideTheClientArea(const DialogLayout& layout)
{
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < layout.controls.size(); ++i)
        if (!Inside(layout.controls[i].rect, layout.client))
            faults.push_back(NameOf(layout, i) + " reaches outside the client area");
    return faults;
}

inline std::vector<std::string> OverlappingControls(const DialogLayout& layout)
{
    std::vector<std::string> faults;
    const auto& controls = layout.controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (!Overlap(controls[i].rect, controls[j].rect))
                continue;
            const bool iHoldsJ = controls[i].role == ControlRole::Container && Inside(controls[j].rect, controls[i].rect);
            const bool jHoldsI = controls[j].role == ControlRole::Container && Inside(controls[i].rect, controls[j].rect);
            if (!iHoldsJ && !jHoldsI)
                faults.push_back(NameOf(layout, i) + " overlaps " + NameOf(layout, j));
        }
    }
    return faults;
}

// ---- the reading order -----------------------------------------------------------------------

// A piece of the layout that the reading order moves whole: an input with the labels right before
// it (and a slider's high end label), a container with what lies inside it, or one control alone.
struct LayoutBlock {
    RECT rect = {};
    std::vector<std::size_t> members; // indices into the layout, in tab order
    std::vector<LayoutBlock> inside;  // a container's contents
};

inline bool IsSlider(const LaidOutControl& control)
{
    return SameClass(control.className, TRACKBAR_CLASSW);
}

// Whether `next` is an end label of the slider `slider`: a label on its row, beside it.
inline bool IsEndLabel(const LaidOutControl& slider, const LaidOutControl& next)
{
    return next.role == ControlRole::Label && RowsOverlap(next.rect, slider.rect) &&
           (next.rect.left >= slider.rect.right || next.rect.right <= slider.rect.left);
}
inline bool IsLowEndLabel(const LaidOutControl& slider, const LaidOutControl& next)
{
    return IsEndLabel(slider, next) && next.rect.right <= slider.rect.left;
}
inline bool IsHighEndLabel(const LaidOutControl& slider, const LaidOutControl& next)
{
    return IsEndLabel(slider, next) && next.rect.left >= slider.rect.right;
}

inline std::vector<LayoutBlock> BlocksOf(const DialogLayout& layout, const std::vector<std::size_t>& indices)
{
    const auto& controls = layout.controls;
    // The containers that no other container of `indices` holds, each with what it holds.
    std::vector<std::size_t> held(controls.size(), 0);
    std::vector<LayoutBlock> blocks;
    for (std::size_t c : indices) {
        if (controls[c].role != ControlRole::Container)
            continue;
        bool outermost = true;
        for (std::size_t other : indices)
            if (other != c && controls[other].role == ControlRole::Container &&
                Inside(controls[c].rect, controls[other].rect))
                outermost = false;
        if (!outermost)
            continue;
        std::vector<std::size_t> contents;
        for (std::size_t i : indices)
            if (i != c && Inside(controls[i].rect, controls[c].rect)) {
                contents.push_back(i);
                held[i] = 1;
            }
        held[c] = 1;
        blocks.push_back({controls[c].rect, {c}, BlocksOf(layout, contents)});
    }
    // The rest, in tab order: labels gather before the input they label.
    std::vector<std::size_t> pending;
    for (std::size_t n = 0; n < indices.size(); ++n) {
        const std::size_t i = indices[n];
        if (held[i])
            continue;
        const LaidOutControl& control = controls[i];
        if (control.role == ControlRole::Label) {
            pending.push_back(i);
            continue;
        }
        std::vector<std::size_t> members;
        if (control.role == ControlRole::Input)
            members.swap(pending);
        for (std::size_t label : pending)
            blocks.push_back({controls[label].rect, {label}, {}});
        pending.clear();
        members.push_back(i);
        for (int end = 0; IsSlider(control) && end < 2 && n + 1 < indices.size() && !held[indices[n + 1]] &&
                          IsEndLabel(control, controls[indices[n + 1]]);
             ++end)
            members.push_back(indices[++n]);
        LayoutBlock block{controls[members.front()].rect, members, {}};
        for (std::size_t member : members)
            UnionRect(&block.rect, &block.rect, &controls[member].rect);
        blocks.push_back(block);
    }
    for (std::size_t label : pending)
        blocks.push_back({controls[label].rect, {label}, {}});
    return blocks;
}

// Splits `blocks` where a line along `vertical` (x) or across (y) passes between them, in order.
inline std::vector<std::vector<LayoutBlock>> CutBlocks(std::vector<LayoutBlock> blocks, bool vertical)
{
    auto start = [vertical](const LayoutBlock& b) { return vertical ? b.rect.left : b.rect.top; };
    auto end = [vertical](const LayoutBlock& b) { return vertical ? b.rect.right : b.rect.bottom; };
    std::stable_sort(blocks.begin(), blocks.end(),
                     [&](const LayoutBlock& a, const LayoutBlock& b) { return start(a) < start(b); });
    std::vector<std::vector<LayoutBlock>> parts;
    LONG reach = 0;
    for (const LayoutBlock& block : blocks) {
        if (parts.empty() || start(block) >= reach)
            parts.emplace_back();
        parts.back().push_back(block);
        reach = parts.back().size() == 1 ? end(block) : std::max(reach, end(block));
    }
    return parts;
}

// Columns first, left to right, each read top to bottom the same way.
inline void ReadBlocks(const std::vector<LayoutBlock>& blocks, std::vector<std::size_t>& order)
{
    if (blocks.size() == 1) {
        const LayoutBlock& block = blocks.front();
        order.insert(order.end(), block.members.begin(), block.members.end());
        ReadBlocks(block.inside, order);
        return;
    }
    if (blocks.empty())
        return;
    auto parts = CutBlocks(blocks, true);
    if (parts.size() == 1)
        parts = CutBlocks(blocks, false);
    if (parts.size() == 1) {
        // Nothing to cut between: they overlap, which OverlappingControls reports. Top to bottom.
        const std::vector<LayoutBlock> byTop = parts.front();
        parts.clear();
        for (const LayoutBlock& block : byTop)
            parts.push_back({block});
    }
    for (const auto& part : parts)
        ReadBlocks(part, order);
}

// The controls in reading order: the buttons row (what lies below the lowest gap across the whole
// dialog) comes last, after the columns above it.
inline std::vector<std::size_t> ReadingOrder(const DialogLayout& layout)
{
    std::vector<std::size_t> all(layout.controls.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    auto rows = CutBlocks(BlocksOf(layout, all), false);
    std::vector<std::size_t> order;
    if (rows.size() > 1) {
        std::vector<LayoutBlock> body;
        for (std::size_t r = 0; r + 1 < rows.size(); ++r)
            body.insert(body.end(), rows[r].begin(), rows[r].end());
        ReadBlocks(body, order);
    }
    ReadBlocks(rows.back(), order);
    return order;
}

inline std::vector<std::string> TabOrderAgainstReadingOrder(const DialogLayout& layout)
{
    std::vector<std::string> faults;
    const std::vector<std::size_t> order = ReadingOrder(layout);
    for (std::size_t place = 0; place < order.size(); ++place) {
        if (order[place] != place) {
            faults.push_back("tab order place " + std::to_string(place) + " holds " + NameOf(layout, place) +
                             ", where the reading order has " + NameOf(layout, order[place]));
            break; // the rest follows from the first
        }
    }
    return faults;
}

// ---- labels and the keyboard -----------------------------------------------------------------

inline bool Above(const RECT& label, const RECT& control)
{
    return label.bottom <= control.top && ColumnsOverlap(label, control);
}
inline bool LeftOf(const RECT& label, const RECT& control)
{
    return label.right <= control.left && RowsOverlap(label, control);
}

inline std::vector<std::string> UnlabelledControls(const DialogLayout& layout)
{
    std::vector<std::string> faults;
    const auto& controls = layout.controls;
    auto isText = [&](std::size_t i) { return controls[i].role == ControlRole::Label && !controls[i].text.empty(); };
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const LaidOutControl& control = controls[i];
        if (control.role == ControlRole::Button && control.text.empty())
            faults.push_back(NameOf(layout, i) + " has no text");
        if (control.role != ControlRole::Input)
            continue;
        if (IsSlider(control)) {
            if (i + 1 >= controls.size() || !isText(i + 1) || !IsLowEndLabel(control, controls[i + 1]) ||
                (controls[i + 1].style & SS_TYPEMASK) != SS_RIGHT)
                faults.push_back(NameOf(layout, i) + " has no right-aligned low end label on its left right after it");
            if (i + 2 >= controls.size() || !isText(i + 2) || !IsHighEndLabel(control, controls[i + 2]) ||
                (controls[i + 2].style & SS_TYPEMASK) != SS_LEFT)
                faults.push_back(NameOf(layout, i) + " has no left-aligned high end label on its right after the low one");
        }
        const std::size_t label = i - 1;
        if (i < 1 || !isText(label) ||
            !(Above(controls[label].rect, control.rect) || LeftOf(controls[label].rect, control.rect)))
            faults.push_back(NameOf(layout, i) + " has no label above it or on its left right before it");
    }
    return faults;
}

inline bool IsRadioButton(const LaidOutControl& control)
{
    const LONG type = control.style & BS_TYPEMASK;
    return SameClass(control.className, L"Button") && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

inline std::vector<std::string> KeyboardFaults(const DialogLayout& layout)
{
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
        const LaidOutControl& control = layout.controls[i];
        const bool focusable = control.role == ControlRole::Input || control.role == ControlRole::Button;
        const bool tabStop = (control.style & WS_TABSTOP) != 0;
        const bool group = (control.style & WS_GROUP) != 0;
        if (focusable && !tabStop && !(IsRadioButton(control) && !group))
            faults.push_back(NameOf(layout, i) + " cannot be reached with Tab");
        const bool tabs = SameClass(control.className, WC_TABCONTROLW);
        if (!focusable && !tabs && tabStop)
            faults.push_back(NameOf(layout, i) + " takes the focus but shows nothing to change");
        if (control.role == ControlRole::Label && !group)
            faults.push_back(NameOf(layout, i) + " is a label that starts no group");
        if (control.role != ControlRole::Label && group && !IsRadioButton(control))
            faults.push_back(NameOf(layout, i) + " starts a group though it is no label or first radio button");
    }
    return faults;
}

// The letter after a single '&', lower case; 0 for none.
inline wchar_t MnemonicOf(const std::wstring& text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&')
            continue;
        if (text[i + 1] != L'&')
            return static_cast<wchar_t>(std::towlower(text[i + 1]));
        ++i;
    }
    return 0;
}

// Whether the control is a check box, radio button or push button but Save and Cancel.
inline bool NeedsItsOwnMnemonic(const LaidOutControl& control)
{
    if (!SameClass(control.className, L"Button") || control.role != ControlRole::Button)
        return false;
    return control.id != IDOK && control.id != IDCANCEL;
}

inline std::vector<std::string> MnemonicFaults(const DialogLayout& layout)
{
    std::vector<std::string> faults;
    const auto& controls = layout.controls;
    std::vector<std::pair<wchar_t, std::size_t>> taken;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const LaidOutControl& control = controls[i];
        const bool namesNext = control.role == ControlRole::Label && i + 1 < controls.size() &&
                               controls[i + 1].role == ControlRole::Input;
        const bool prefixes = control.role != ControlRole::Label || (control.style & SS_NOPREFIX) == 0;
        const wchar_t key = prefixes ? MnemonicOf(control.text) : 0;
        if ((namesNext || NeedsItsOwnMnemonic(control)) && key == 0)
            faults.push_back(NameOf(layout, i) + " has no mnemonic");
        if (key == 0)
            continue;
        for (const auto& [other, index] : taken)
            if (other == key)
                faults.push_back(NameOf(layout, i) + " has the mnemonic of " + NameOf(layout, index));
        taken.push_back({key, i});
    }
    return faults;
}

inline std::vector<std::string> ListsThatHideEntries(const DialogLayout& layout)
{
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
        const LaidOutControl& control = layout.controls[i];
        if (!SameClass(control.className, L"ComboBox"))
            continue;
        const int closedHeight = control.rect.bottom - control.rect.top;
        if (control.openedHeight - closedHeight < control.entries * control.entryHeight)
            faults.push_back(NameOf(layout, i) + " opens " + std::to_string(control.openedHeight - closedHeight) +
                             " pixels tall, too short for its " + std::to_string(control.entries) + " entries of " +
                             std::to_string(control.entryHeight));
    }
    return faults;
}

// Passes when `faults` is empty, else fails with one line per fault.
inline ::testing::AssertionResult NoFaults(const std::vector<std::string>& faults)
{
    if (faults.empty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    for (const std::string& fault : faults)
        failure << "\n  " << fault;
    return failure;
}
