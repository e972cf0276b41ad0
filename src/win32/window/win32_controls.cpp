#include "win32_controls.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "control_rules.h"
#include "utf16.h"

namespace {

constexpr UINT_PTR kSubclassId = 1;

// Every control window is made with WS_GROUP except the second and later radio buttons of a
// group: the dialog manager's arrow keys then move inside a radio group only.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_GROUP;

std::wstring ItemText(HWND list, UINT lengthMessage, UINT textMessage, int index) {
    const LRESULT length = SendMessageW(list, lengthMessage, static_cast<WPARAM>(index), 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(list, textMessage, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

void SetText(HWND window, const std::string& text) {
    SetWindowTextW(window, Widen(text).c_str());
}

// Edits and spin edits tell when the keyboard focus leaves them; memos give Tab back to the
// dialog manager, so Tab moves on as from every other control.
LRESULT CALLBACK FocusSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR data) {
    auto* control = reinterpret_cast<Win32Control*>(data);
    switch (message) {
        case WM_KILLFOCUS: {
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            control->FocusLeft(reinterpret_cast<HWND>(wParam));
            return result;
        }
        case WM_GETDLGCODE: {
            LRESULT code = DefSubclassProc(window, message, wParam, lParam);
            const auto* msg = reinterpret_cast<const MSG*>(lParam);
            if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB)
                code &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
            return code;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, FocusSubclass, kSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

COLORREF ColourOf(int value) {
    const auto bits = static_cast<unsigned>(value);
    if ((bits >> 24) == 0x80) return GetSysColor(static_cast<int>(bits & 0xFF));
    return static_cast<COLORREF>(bits & 0xFFFFFF);
}

// ---- label

class Label : public Win32Control {
  public:
    Label(Win32ControlHost& host, int tag, HWND parent)
        : Win32Control(host, ControlKind::Label, tag, parent) {
        Create(L"STATIC", kChild | SS_LEFT);
    }
    ~Label() override {
        if (font_) DeleteObject(font_);
    }
    std::string Caption() const override { return caption_; }
    void SetCaption(const std::string& text) override {
        caption_ = text;
        ::SetText(hwnd_, text);
        Fit();
    }
    void SetFontName(const std::string& name) override {
        face_ = name;
        MakeFont();
    }
    void SetFontHeight(int height) override {
        height_ = height;
        MakeFont();
    }
    void SetBold() override {
        bold_ = true;
        MakeFont();
    }
    void SetColour(int value) override {
        colour_ = ColourOf(value);
        hasColour_ = true;
        Repaint(bounds_);
    }
    void SetAlign(LabelAlign align) override {
        align_ = align;
        LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK);
        style |= align == LabelAlign::Right    ? SS_RIGHT
                 : align == LabelAlign::Center ? SS_CENTER
                                               : SS_LEFT;
        SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
        Repaint(bounds_);
    }
    HBRUSH Colour(HDC dc) override {
        // Drawn over the page's own background (the themed tab page, or the window's face).
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, hasColour_ ? colour_ : GetSysColor(COLOR_WINDOWTEXT));
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    void Rescale() override {
        if (font_) MakeFont();
        Win32Control::Rescale();
    }
    void SetBounds(const ControlBounds& bounds) override {
        const ControlBounds before = bounds_;
        Win32Control::SetBounds(bounds);
        Repaint(before);
    }

  private:
    void MakeFont() {
        LOGFONTW logFont{};
        GetObjectW(host_.font, sizeof logFont, &logFont);
        const std::wstring face = Widen(face_);
        if (!face.empty() && lstrcmpiW(face.c_str(), L"MS Sans Serif") != 0)
            lstrcpynW(logFont.lfFaceName, face.c_str(), LF_FACESIZE);
        // A positive height is the whole character cell's, a negative one the characters'.
        if (height_ != 0) logFont.lfHeight = host_.Scale(height_);
        if (bold_) logFont.lfWeight = FW_BOLD;
        HFONT made = CreateFontIndirectW(&logFont);
        SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(made), FALSE);
        if (font_) DeleteObject(font_);
        font_ = made;
        Fit();
    }
    // Fits the label to its caption on one line, in the form's pixels.
    void Fit() {
        const std::wstring shown = Widen(WithoutAccelerator(caption_));
        HDC dc = host_.measure;
        HGDIOBJ old = SelectObject(dc, font_ ? font_ : host_.font);
        SIZE size{};
        GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        const int width = (size.cx * 96 + host_.dpi - 1) / host_.dpi;
        const int height = (metrics.tmHeight * 96 + host_.dpi - 1) / host_.dpi;
        SetBounds(FitLabel(bounds_, width, height, align_));
    }
    // A transparent label leaves the old text behind unless its parent paints there again.
    void Repaint(const ControlBounds& before) {
        if (host_.deferLayout) return;  // nothing is on screen yet
        RECT area{host_.Scale(before.left), host_.Scale(before.top),
                  host_.Scale(before.left + before.width), host_.Scale(before.top + before.height)};
        RedrawWindow(parent_, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        InvalidateRect(hwnd_, nullptr, TRUE);
    }

    std::string caption_;
    std::string face_;
    int height_ = 0;
    bool bold_ = false;
    HFONT font_ = nullptr;
    COLORREF colour_ = 0;
    bool hasColour_ = false;
    LabelAlign align_ = LabelAlign::Left;
};

// ---- edit and memo

class Edit : public Win32Control {
  public:
    Edit(Win32ControlHost& host, ControlKind kind, int tag, HWND parent)
        : Win32Control(host, kind, tag, parent) {
        const DWORD style = kind == ControlKind::Memo
                                ? ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL
                                : ES_AUTOHSCROLL;
        Create(WC_EDITW, kChild | WS_TABSTOP | style, WS_EX_CLIENTEDGE);
        SetWindowSubclass(hwnd_, FocusSubclass, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    }
    std::string Text() const override {
        if (kind_ == ControlKind::Edit) return WindowText(hwnd_);
        // The lines as the memo shows them: a wrapped line counts as several; the empty line
        // after a final line break does not count.
        const int count = static_cast<int>(SendMessageW(hwnd_, EM_GETLINECOUNT, 0, 0));
        std::vector<std::wstring> lines;
        for (int i = 0; i < count; ++i) {
            const LRESULT start = SendMessageW(hwnd_, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
            const LRESULT length =
                SendMessageW(hwnd_, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
            std::wstring line(static_cast<std::size_t>(std::max<LRESULT>(length, 1)), L'\0');
            *reinterpret_cast<WORD*>(line.data()) = static_cast<WORD>(line.size());
            const LRESULT got = SendMessageW(hwnd_, EM_GETLINE, static_cast<WPARAM>(i),
                                             reinterpret_cast<LPARAM>(line.data()));
            line.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, length)));
            lines.push_back(std::move(line));
        }
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        std::wstring joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) joined += L"\r\n";
            joined += lines[i];
        }
        return Narrow(joined);
    }
    void SetText(const std::string& text) override { ::SetText(hwnd_, text); }
    void AppendLine(const std::string& line) override {
        const std::string text = WindowText(hwnd_);
        ::SetText(hwnd_, text.empty() ? line : text + "\r\n" + line);
    }
    void SetReadOnly(bool on) override {
        SendMessageW(hwnd_, EM_SETREADONLY, on ? TRUE : FALSE, 0);
    }
    void SetScrollBars(bool horizontal, bool vertical) override {
        LONG_PTR style =
            GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_HSCROLL | WS_VSCROLL);
        if (horizontal) style |= WS_HSCROLL;
        if (vertical) style |= WS_VSCROLL;
        SetWindowLongPtrW(hwnd_, GWL_STYLE, style);
        SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    void FocusLeft(HWND to) override {
        // Left for another control of the window: the exit event, once the focus has moved.
        if (LeavesForAnotherControl(to))
            PostMessageW(host_.window, WM_APP + 1, static_cast<WPARAM>(tag_), 0);
    }
};

// ---- button and check box

class Button : public Win32Control {
  public:
    Button(Win32ControlHost& host, ControlKind kind, int tag, HWND parent)
        : Win32Control(host, kind, tag, parent) {
        Create(WC_BUTTONW, kChild | WS_TABSTOP |
                               (kind == ControlKind::CheckBox ? BS_AUTOCHECKBOX : BS_PUSHBUTTON));
    }
    std::string Caption() const override { return WindowText(hwnd_); }
    void SetCaption(const std::string& text) override { ::SetText(hwnd_, text); }
    bool Checked() const override { return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void SetChecked(bool on) override {
        if (Checked() == on) return;
        SendMessageW(hwnd_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        // A program's change of the check state is a click as the customer's is.
        host_.raise(tag_);
    }
    void Command(HWND, int code) override {
        if (code == BN_CLICKED) host_.raise(tag_);
    }
};

// ---- list box and combo box

class List : public Win32Control {
  public:
    List(Win32ControlHost& host, ControlKind kind, int tag, HWND parent)
        : Win32Control(host, kind, tag, parent), combo_(kind == ControlKind::ComboBox) {
        if (combo_) {
            Create(WC_COMBOBOXW, kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST);
        } else {
            Create(
                WC_LISTBOXW,
                kChild | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                WS_EX_CLIENTEDGE);
            SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(host_.listFont), FALSE);
        }
    }
    int Count() const override {
        return static_cast<int>(SendMessageW(hwnd_, combo_ ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    }
    std::string Item(int index) const override {
        return Narrow(combo_ ? ItemText(hwnd_, CB_GETLBTEXTLEN, CB_GETLBTEXT, index)
                             : ItemText(hwnd_, LB_GETTEXTLEN, LB_GETTEXT, index));
    }
    int ItemIndex() const override {
        const LRESULT at = SendMessageW(hwnd_, combo_ ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
        return at < 0 ? -1 : static_cast<int>(at);
    }
    void SetItemIndex(int index) override {
        SendMessageW(hwnd_, combo_ ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    void AddItem(const std::string& item) override {
        const std::wstring text = Widen(item);
        SendMessageW(hwnd_, combo_ ? CB_ADDSTRING : LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(text.c_str()));
        Widest(text);
    }
    void RemoveItem(int index) override {
        SendMessageW(hwnd_, combo_ ? CB_DELETESTRING : LB_DELETESTRING, static_cast<WPARAM>(index),
                     0);
    }
    void ReplaceItems(const std::vector<std::string>& items) override {
        SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
        SendMessageW(hwnd_, combo_ ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
        widest_ = 0;
        for (const auto& item : items) AddItem(item);
        SetItemIndex(-1);
        if (!combo_) SendMessageW(hwnd_, LB_SETTOPINDEX, 0, 0);
        SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(hwnd_, nullptr, TRUE);
    }
    void LeaveTabOrder() override {
        SetWindowLongPtrW(hwnd_, GWL_STYLE,
                          GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_TABSTOP));
    }
    void Command(HWND, int code) override {
        // The customer's choice; a program's selection raises nothing.
        if ((combo_ && code == CBN_SELCHANGE) || (!combo_ && code == LBN_SELCHANGE))
            host_.raise(tag_);
    }
    void Rescale() override {
        if (!combo_)
            SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(host_.listFont), FALSE);
        Win32Control::Rescale();
        if (!combo_) {
            widest_ = 0;
            for (int i = 0; i < Count(); ++i) Widest(Widen(Item(i)));
        }
    }

  protected:
    RECT WindowRect(const ControlBounds& bounds) const override {
        // A combo box's window height is that of its dropped-down list.
        RECT area = Win32Control::WindowRect(bounds);
        if (combo_) area.bottom = area.top + host_.Scale(bounds.height + 200);
        return area;
    }

  private:
    // A list box scrolls sideways to its widest item.
    void Widest(const std::wstring& text) {
        if (combo_) return;
        HGDIOBJ old = SelectObject(host_.measure, host_.listFont);
        SIZE size{};
        GetTextExtentPoint32W(host_.measure, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(host_.measure, old);
        if (size.cx + 4 > widest_) {
            widest_ = size.cx + 4;
            SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest_), 0);
        }
    }
    bool combo_;
    int widest_ = 0;
};

// ---- radio group: a group box with radio buttons laid out in columns, siblings of the box so
// the dialog manager moves among them with the arrow keys.

class RadioGroup : public Win32Control {
  public:
    RadioGroup(Win32ControlHost& host, int tag, HWND parent)
        : Win32Control(host, ControlKind::RadioGroup, tag, parent) {
        Create(WC_BUTTONW, kChild | BS_GROUPBOX);
        if (const PlannedControl* plan = Plan()) plan_ = *plan;
    }
    std::string Caption() const override { return WindowText(hwnd_); }
    void SetCaption(const std::string& text) override { ::SetText(hwnd_, text); }
    int Count() const override { return static_cast<int>(buttons_.size()); }
    std::string Item(int index) const override {
        return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)]
                                             : std::string();
    }
    int ItemIndex() const override { return index_; }
    void SetItemIndex(int index) override {
        ShowChecks(index);
        if (index == index_) return;
        const int before = index_;
        index_ = index;
        UpdateTabStop();
        if (RadioGroupRaises(before, index)) host_.raise(tag_);
    }
    void AddItem(const std::string& item) override {
        items_.push_back(item);
        const DWORD group = buttons_.empty() ? WS_GROUP : 0;
        // Made where the group's planned layout puts it, else with no size until laid out.
        const int index = static_cast<int>(buttons_.size());
        const RECT area = plan_ && host_.deferLayout && index < plan_->items
                              ? ButtonRect(index, plan_->items, plan_->columns, plan_->bounds)
                              : RECT{};
        HWND button = CreateWindowExW(0, WC_BUTTONW, Widen(item).c_str(),
                                      WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | group,
                                      area.left, area.top, area.right - area.left,
                                      area.bottom - area.top, parent_, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        buttonRects_.push_back(area);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(host_.font), FALSE);
        // Right after the group's box (or its last choice) in the tab order.
        HWND previous = buttons_.empty() ? hwnd_ : buttons_.back();
        if (GetWindow(button, GW_HWNDPREV) != previous)
            SetWindowPos(button, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        buttons_.push_back(button);
        host_.registerWindow(button, this);
        UpdateTabStop();
        Arrange();
    }
    void SetColumns(int columns) override {
        columns_ = columns < 1 ? 1 : columns;
        Arrange();
    }
    void FinishLayout() override {
        ShowChecks(index_);
        UpdateTabStop();
        Layout();
    }
    void Command(HWND from, int code) override {
        if (code != BN_CLICKED) return;
        const auto at = std::find(buttons_.begin(), buttons_.end(), from);
        // A radio button that gets the focus unchecked says "clicked" too; only a real check
        // selects it.
        if (at == buttons_.end() || SendMessageW(from, BM_GETCHECK, 0, 0) != BST_CHECKED) return;
        SetItemIndex(static_cast<int>(at - buttons_.begin()));
    }
    void Rescale() override {
        for (HWND button : buttons_)
            SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(host_.font), FALSE);
        Win32Control::Rescale();
    }

  protected:
    void Layout() override {
        Win32Control::Layout();
        Arrange();
    }

  private:
    // Only the chosen button checked. Checked at once, not when the definition has been read: the
    // reader selects the first choice when it is still alone in the group, where the system's
    // walk over the group to uncheck the others costs nothing.
    void ShowChecks(int index) {
        for (int i = 0; i < Count(); ++i) {
            HWND button = buttons_[static_cast<std::size_t>(i)];
            const bool checked = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
            if (checked != (i == index))
                SendMessageW(button, BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    // Tab reaches the group once: at its selected choice, or at the first when none is.
    void UpdateTabStop() {
        if (host_.deferLayout) return;
        const int entry = index_ >= 0 ? index_ : 0;
        for (int i = 0; i < Count(); ++i) {
            HWND button = buttons_[static_cast<std::size_t>(i)];
            const LONG_PTR before = GetWindowLongPtrW(button, GWL_STYLE);
            LONG_PTR style = before & ~static_cast<LONG_PTR>(WS_TABSTOP);
            if (i == entry) style |= WS_TABSTOP;
            if (style != before) SetWindowLongPtrW(button, GWL_STYLE, style);
        }
    }
    // Button `index` of `count` in `columns` columns filled from top to bottom, laid out in the
    // group's own pixels, in the monitor's.
    RECT ButtonRect(int index, int count, int columns, const ControlBounds& group) const {
        TEXTMETRICW metrics{};
        HGDIOBJ old = SelectObject(host_.measure, host_.font);
        GetTextMetricsW(host_.measure, &metrics);
        SelectObject(host_.measure, old);
        const int text = host_.Unscale(metrics.tmHeight);
        const int rows = (count + columns - 1) / columns;
        const int top = text + 2, left = 8;
        const int columnWidth = (group.width - 2 * left) / columns;
        const int rowHeight = (group.height - top - 4) / rows;
        const int buttonHeight = std::max(text + 4, 1);
        const int column = index / rows, row = index % rows;
        const int x = host_.Scale(group.left + left + column * columnWidth);
        const int y = host_.Scale(group.top + top + row * rowHeight + (rowHeight - buttonHeight) / 2);
        return {x, y, x + host_.Scale(std::max(columnWidth, 1)), y + host_.Scale(buttonHeight)};
    }
    void Arrange() {
        const int count = Count();
        if (count == 0 || host_.deferLayout) return;
        for (int i = 0; i < count; ++i) {
            const RECT area = ButtonRect(i, count, columns_, bounds_);
            RECT& placed = buttonRects_[static_cast<std::size_t>(i)];
            if (EqualRect(&area, &placed)) continue;
            SetWindowPos(buttons_[static_cast<std::size_t>(i)], nullptr, area.left, area.top,
                         area.right - area.left, area.bottom - area.top, host_.MoveFlags());
            placed = area;
        }
    }

    std::optional<PlannedControl> plan_;
    std::vector<std::string> items_;
    std::vector<HWND> buttons_;
    std::vector<RECT> buttonRects_;  // where each button stands
    int index_ = -1;
    int columns_ = 1;
};

// ---- spin edit: an edit with an up-down beside it. The edit takes any text (a "-" too); the
// arrows step the value the text reads as, within the limits while they differ.

class SpinEdit : public Win32Control {
  public:
    SpinEdit(Win32ControlHost& host, int tag, HWND parent)
        : Win32Control(host, ControlKind::SpinEdit, tag, parent) {
        Create(WC_EDITW, kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, L"0");
        SetWindowSubclass(hwnd_, FocusSubclass, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
        // Beside the edit where it was made (see Create).
        const PlannedControl* plan = Plan();
        const RECT area = plan ? ArrowsRect(plan->bounds) : RECT{};
        arrows_ = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS,
                                  area.left, area.top, area.right - area.left,
                                  area.bottom - area.top, parent_, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        // The arrows never move their own position: each step is taken from the text.
        SendMessageW(arrows_, UDM_SETRANGE32, static_cast<WPARAM>(-1000), 1000);
        SendMessageW(arrows_, UDM_SETPOS32, 0, 0);
        SendMessageW(arrows_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(hwnd_), 0);
        // Right after the edit in the tab order; and the up-down control may narrow itself as
        // it is made (Wine's does): then it takes the planned place now.
        RECT made;
        GetWindowRect(arrows_, &made);
        const bool reshaped = plan && (made.right - made.left != area.right - area.left ||
                                       made.bottom - made.top != area.bottom - area.top);
        SetWindowPos(arrows_, hwnd_, area.left, area.top, area.right - area.left,
                     area.bottom - area.top,
                     SWP_NOACTIVATE | (reshaped ? 0 : SWP_NOMOVE | SWP_NOSIZE));
        host_.registerWindow(arrows_, this);
        Place();
    }
    std::optional<int> Value() const override { return ParseShown(WindowText(hwnd_)); }
    void SetValue(int value) override {
        programWrite_ = true;
        const bool changed = Show(value);
        programWrite_ = false;
        NoteVisible();
        // A program's value raises the change once the spin edit has been on screen.
        if (changed && everShown_) host_.raise(tag_);
    }
    int MinValue() const override { return min_; }
    int MaxValue() const override { return max_; }
    void SetMinValue(int value) override { min_ = value; }
    void SetMaxValue(int value) override { max_ = value; }
    void NoteVisible() override {
        if (OnScreen()) everShown_ = true;
    }
    void Command(HWND from, int code) override {
        if (from == hwnd_ && code == EN_CHANGE && !programWrite_) host_.raise(tag_);
    }
    bool Notify(const NMHDR& header, LRESULT& result) override {
        if (header.hwndFrom != arrows_ || header.code != UDN_DELTAPOS) return false;
        const auto& step = reinterpret_cast<const NMUPDOWN&>(header);
        const long long next = static_cast<long long>(Value().value_or(min_)) + step.iDelta;
        Show(
            SpinLimit(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX)), min_, max_));
        SendMessageW(hwnd_, EM_SETSEL, 0, -1);
        result = TRUE;  // the arrows keep their own position
        return true;
    }
    void FocusLeft(HWND to) override {
        // Leaving for another control brings a value outside the limits back into them.
        if (!LeavesForAnotherControl(to)) return;
        const int value = Value().value_or(min_);
        if (SpinLimit(value, min_, max_) != value) Show(SpinLimit(value, min_, max_));
    }

  protected:
    // The edit takes the width less the arrows'.
    RECT WindowRect(const ControlBounds& bounds) const override {
        RECT area = Win32Control::WindowRect(bounds);
        area.right = std::max(area.right - ArrowsWidth(bounds), area.left);
        return area;
    }
    void Layout() override {
        if (AtBounds()) return;
        const RECT edit = WindowRect(bounds_), arrows = ArrowsRect(bounds_);
        SetWindowPos(hwnd_, nullptr, edit.left, edit.top, edit.right - edit.left,
                     edit.bottom - edit.top, host_.MoveFlags());
        if (arrows_)
            SetWindowPos(arrows_, nullptr, arrows.left, arrows.top, arrows.right - arrows.left,
                         arrows.bottom - arrows.top, host_.MoveFlags());
        NotePlaced(bounds_);
    }

  private:
    int ArrowsWidth(const ControlBounds& bounds) const {
        return std::min(host_.Scale(17), host_.Scale(bounds.width));
    }
    RECT ArrowsRect(const ControlBounds& bounds) const {
        const RECT whole = Win32Control::WindowRect(bounds);
        return {whole.right - ArrowsWidth(bounds), whole.top, whole.right, whole.bottom};
    }
    static std::optional<int> ParseShown(const std::string& text) {
        // Decimal digits with an optional sign, blanks around allowed, as the customer types.
        std::size_t at = text.find_first_not_of(" \t");
        std::size_t end = text.find_last_not_of(" \t");
        if (at == std::string::npos) return std::nullopt;
        const std::string_view core(text.data() + at, end - at + 1);
        std::size_t i = 0;
        bool negative = false;
        if (core[0] == '-' || core[0] == '+') {
            negative = core[0] == '-';
            i = 1;
        }
        if (i >= core.size()) return std::nullopt;
        long long value = 0;
        for (; i < core.size(); ++i) {
            if (core[i] < '0' || core[i] > '9') return std::nullopt;
            value = value * 10 + (core[i] - '0');
            if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
        }
        if (negative) value = -value;
        if (value < INT_MIN || value > INT_MAX) return std::nullopt;
        return static_cast<int>(value);
    }
    // Shows the value; true when the text changed.
    bool Show(int value) {
        const std::string text = std::to_string(value);
        if (WindowText(hwnd_) == text) return false;
        ::SetText(hwnd_, text);
        return true;
    }

    HWND arrows_ = nullptr;
    int min_ = 0;
    int max_ = 0;
    bool everShown_ = false;
    bool programWrite_ = false;
};

}  // namespace

std::string WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

void Win32Control::SetBounds(const ControlBounds& bounds) {
    bounds_ = bounds;
    Place();
}

void Win32Control::Place() {
    if (!host_.deferLayout) Layout();
}

void Win32Control::Layout() {
    if (AtBounds()) return;
    const RECT area = WindowRect(bounds_);
    SetWindowPos(hwnd_, nullptr, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, host_.MoveFlags());
    NotePlaced(bounds_);
}

RECT Win32Control::WindowRect(const ControlBounds& bounds) const {
    const int left = host_.Scale(bounds.left), top = host_.Scale(bounds.top);
    return {left, top, left + host_.Scale(bounds.width), top + host_.Scale(bounds.height)};
}

bool Win32Control::AtBounds() const {
    return placedDpi_ == host_.dpi && placedBounds_ == bounds_;
}

void Win32Control::NotePlaced(const ControlBounds& bounds) {
    placedBounds_ = bounds;
    placedDpi_ = host_.dpi;
}

const PlannedControl* Win32Control::Plan() const {
    return host_.planned && host_.planned->kind == kind_ ? host_.planned : nullptr;
}

void Win32Control::Rescale() {
    if (kind_ != ControlKind::ListBox)
        SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(host_.font), FALSE);
    Place();
}

bool Win32Control::OnScreen() const {
    if (!host_.windowHidden) return IsWindowVisible(hwnd_) != FALSE;
    for (HWND w = hwnd_; w && w != host_.window; w = GetParent(w))
        if ((GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE) == 0) return false;
    return true;
}

bool Win32Control::LeavesForAnotherControl(HWND to) const {
    // A message box, a dialog, another program or the window closing take the focus only for a
    // while: the control has not been left.
    return to && to != hwnd_ && GetAncestor(to, GA_ROOT) == host_.window &&
           IsWindowVisible(host_.window);
}

HWND Win32Control::Create(const wchar_t* cls, DWORD style, DWORD exStyle, const wchar_t* text) {
    bounds_ = DefaultBounds(kind_);
    // Made at its planned place, it never moves if the definition leaves it there (moving a
    // window costs far more than making it, above all under Wine).
    const PlannedControl* plan = Plan();
    const RECT area = plan ? WindowRect(plan->bounds) : RECT{};
    hwnd_ = CreateWindowExW(exStyle, cls, text, style, area.left, area.top, area.right - area.left,
                            area.bottom - area.top, parent_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(1000 + tag_)),
                            GetModuleHandleW(nullptr), nullptr);
    if (plan) NotePlaced(plan->bounds);
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(host_.font), FALSE);
    host_.registerWindow(hwnd_, this);
    Place();
    return hwnd_;
}

std::unique_ptr<Win32Control> MakeWin32Control(Win32ControlHost& host, ControlKind kind, int tag,
                                               HWND parent) {
    switch (kind) {
        case ControlKind::Label:
            return std::make_unique<Label>(host, tag, parent);
        case ControlKind::Edit:
        case ControlKind::Memo:
            return std::make_unique<Edit>(host, kind, tag, parent);
        case ControlKind::Button:
        case ControlKind::CheckBox:
            return std::make_unique<Button>(host, kind, tag, parent);
        case ControlKind::ListBox:
        case ControlKind::ComboBox:
            return std::make_unique<List>(host, kind, tag, parent);
        case ControlKind::RadioGroup:
            return std::make_unique<RadioGroup>(host, tag, parent);
        case ControlKind::SpinEdit:
            return std::make_unique<SpinEdit>(host, tag, parent);
    }
    return nullptr;
}
