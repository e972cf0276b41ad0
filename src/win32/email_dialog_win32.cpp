#include "email_dialog_win32.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include <commctrl.h>

#include "utf16.h"

namespace {

constexpr wchar_t kCaption[] = L"E-Mail Order Form";
constexpr COLORREF kMaroon = RGB(0x80, 0, 0);
constexpr COLORREF kPurple = RGB(0x80, 0, 0x80);

// An in-memory extended dialog template: the header, then each control, every one on a
// four-byte boundary. Positions are in dialog units, which the system turns into pixels from
// the dialog font and the monitor's DPI.
class DialogTemplate {
  public:
    DialogTemplate(const wchar_t* title, short cx, short cy) {
        const DWORD style = DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION |
                            WS_SYSMENU;
        Word(1);  // version
        Word(0xFFFF);  // extended template
        DWord(0);  // help id
        DWord(0);  // extended style
        DWord(style);
        countAt_ = words_.size();
        Word(0);  // number of controls, counted as they are added
        Word(0);
        Word(0);
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        Word(0);  // no menu
        Word(0);  // the standard dialog class
        Text(title);
        Word(8);  // points
        Word(FW_NORMAL);
        Word(0);  // italic, character set: the default
        Text(L"MS Shell Dlg");
    }

    // `type`: 0x80 button, 0x81 edit, 0x82 static.
    void Control(WORD type, int id, DWORD style, short x, short y, short cx, short cy,
                 const wchar_t* text = L"", DWORD exStyle = 0) {
        if (words_.size() % 2) Word(0);
        DWord(0);  // help id
        DWord(exStyle);
        DWord(style | WS_CHILD | WS_VISIBLE);
        Word(static_cast<WORD>(x));
        Word(static_cast<WORD>(y));
        Word(static_cast<WORD>(cx));
        Word(static_cast<WORD>(cy));
        DWord(static_cast<DWORD>(id));
        Word(0xFFFF);
        Word(type);
        Text(text);
        Word(0);  // no creation data
        ++words_[countAt_];
    }

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  private:
    void Word(WORD w) { words_.push_back(w); }
    void DWord(DWORD d) {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Text(const wchar_t* text) {
        for (; *text; ++text) Word(static_cast<WORD>(*text));
        Word(0);
    }

    std::vector<WORD> words_;
    std::size_t countAt_ = 0;
};

constexpr WORD kButton = 0x80;
constexpr WORD kEdit = 0x81;
constexpr WORD kStatic = 0x82;

bool ReadOnly(int box) {
    // The seller's name and address and the subject come from the form, not the customer.
    return box == EmailDialogWin32::EMToName || box == EmailDialogWin32::EMToEMail ||
           box == EmailDialogWin32::EMSubject;
}

DialogTemplate MakeTemplate() {
    using D = EmailDialogWin32;
    DialogTemplate t(kCaption, 262, 104);
    const DWORD edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    // Created in tab order: the two buttons, then the boxes from the sender's name on.
    t.Control(kButton, D::kSendId, BS_DEFPUSHBUTTON | WS_TABSTOP, 164, 55, 62, 14, L"Send it");
    t.Control(kButton, D::kCancelId, BS_PUSHBUTTON | WS_TABSTOP, 164, 73, 62, 14, L"Cancel");
    const struct {
        int box;
        short x, y;
    } boxes[] = {{D::EMFromName, 40, 18},  {D::EMFromEMail, 150, 18}, {D::EMToName, 40, 34},
                 {D::EMToEMail, 150, 34},  {D::EMSubject, 40, 56},    {D::EMServer, 40, 74}};
    for (const auto& b : boxes)
        t.Control(kEdit, D::kFirstBoxId + b.box, edit | (ReadOnly(b.box) ? ES_READONLY : 0), b.x,
                  b.y, 106, 12, L"", WS_EX_CLIENTEDGE);
    t.Control(kStatic, -1, SS_LEFT, 40, 7, 100, 9, L"Name");
    t.Control(kStatic, -1, SS_LEFT, 150, 7, 100, 9, L"E-mail");
    t.Control(kStatic, -1, SS_LEFT, 6, 20, 33, 9, L"From:");
    t.Control(kStatic, -1, SS_LEFT, 6, 36, 33, 9, L"To:");
    t.Control(kStatic, -1, SS_LEFT, 6, 58, 33, 9, L"Subject:");
    t.Control(kStatic, -1, SS_LEFT, 6, 76, 33, 9, L"Server:");
    // The status bar along the bottom edge.
    t.Control(kStatic, D::kStatusId, SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_SUNKEN, 0, 92, 262,
              12);
    return t;
}

}  // namespace

EmailDialogWin32::EmailDialogWin32(Hooks hooks, HWND owner)
    : hooks_(std::move(hooks)), owner_(owner) {
    SMTP1 = std::make_unique<TXSMTP>();
    SMTP1->SetCharSet(csUSASCII);
    SMTP1->SetDefaultPort(25);
    SMTP1->onInformation = [this](const std::string& text) {
        if (hooks_.dialogs)
            hooks_.dialogs->MessageBox(BoxIcon::Information, "Information", text, false);
    };
    // The customer waiting on the network sees which step the send is at.
    SMTP1->OnStatusChange = [this](TXSMTP& smtp) {
        SetStatus(SmtpStatusText(smtp.Status(), smtp.Secured()));
    };
}

EmailDialogWin32::~EmailDialogWin32() {
    if (window_ && !modal_) ::DestroyWindow(window_);
}

void EmailDialogWin32::SetText(Box box, const std::string& text) {
    texts_[box] = text;
    if (window_) ::SetDlgItemTextW(window_, kFirstBoxId + box, Widen(text).c_str());
}

std::string EmailDialogWin32::Text(Box box) const {
    if (!window_) return texts_[box];
    HWND edit = ::GetDlgItem(window_, kFirstBoxId + box);
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

std::string EmailDialogWin32::StatusBarText() const {
    if (!window_) return {};
    wchar_t text[256] = {};
    ::GetDlgItemTextW(window_, kStatusId, text, 256);
    return Narrow(text);
}

void EmailDialogWin32::SetStatus(const std::string& text) {
    if (!window_) return;
    HWND panel = ::GetDlgItem(window_, kStatusId);
    ::SetWindowTextW(panel, Widen(text).c_str());
    ::UpdateWindow(panel);
}

void EmailDialogWin32::ShowModal() {
    // The common controls of version 6 (the program's manifest asks for them) must be loaded
    // before a dialog makes its buttons and boxes.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    const DialogTemplate dialogTemplate = MakeTemplate();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const auto self = reinterpret_cast<LPARAM>(this);
    if (presenter) {
        modal_ = false;
        // Made, not shown: the template's dialog has no visible style of its own.
        HWND window = ::CreateDialogIndirectParamW(instance, dialogTemplate.Get(), owner_,
                                                   &DialogProcedure, self);
        if (!window) return;
        presenter(*this);
        if (window_) Close();
        return;
    }
    modal_ = true;
    ::DialogBoxIndirectParamW(instance, dialogTemplate.Get(), owner_, &DialogProcedure, self);
    window_ = nullptr;
}

void EmailDialogWin32::Opened(HWND window) {
    window_ = window;
    for (int box = 0; box < kBoxCount; ++box) {
        HWND edit = ::GetDlgItem(window, kFirstBoxId + box);
        ::SetWindowTextW(edit, Widen(texts_[box]).c_str());
        // Long texts show from their beginning.
        ::SendMessageW(edit, EM_SETSEL, 0, 0);
    }
    // The status bar in bold of the dialog's own font.
    LOGFONTW font{};
    if (::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)),
                     sizeof font, &font)) {
        font.lfWeight = FW_BOLD;
        boldFont_ = ::CreateFontIndirectW(&font);
        ::SendDlgItemMessageW(window, kStatusId, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_),
                              FALSE);
    }
    ::SetDlgItemTextW(window, kStatusId, L"");
    FitBoxesToText();
    ::SetFocus(::GetDlgItem(window, kSendId));
}

void EmailDialogWin32::FitBoxesToText() {
    // Each column of boxes is as wide as its longest text, within a third of the monitor: the
    // seller's address and the subject show whole. The column on the right, the buttons, the
    // status bar and the dialog move and grow with them, and the dialog is centred again.
    HWND window = window_;
    const auto item = [window](int id) { return ::GetDlgItem(window, id); };
    const auto box = [&](int b) { return item(kFirstBoxId + b); };
    const auto rectOf = [window](HWND control) {
        RECT r{};
        ::GetWindowRect(control, &r);
        ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const RECT base = rectOf(box(EMFromName));
    const int baseWidth = base.right - base.left;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const int most =
        std::max(baseWidth, static_cast<int>(monitor.rcWork.right - monitor.rcWork.left) / 3);
    HDC dc = ::GetDC(window);
    HGDIOBJ oldFont =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)));
    const auto widthFor = [&](std::initializer_list<int> column) {
        int width = baseWidth;
        for (int b : column) {
            const std::wstring text = Widen(texts_[static_cast<std::size_t>(b)]);
            SIZE size{};
            ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
            const DWORD margins = static_cast<DWORD>(::SendMessageW(box(b), EM_GETMARGINS, 0, 0));
            // The text, the box's margins and frame, and a little room for the caret.
            const RECT outer = rectOf(box(b));
            RECT inner{};
            ::GetClientRect(box(b), &inner);
            const int chrome = (outer.right - outer.left) - inner.right + LOWORD(margins) +
                               HIWORD(margins) + 4;
            width = std::max(width, static_cast<int>(size.cx) + chrome);
        }
        return std::min(width, most);
    };
    const int growLeft = widthFor({EMFromName, EMToName, EMSubject, EMServer}) - baseWidth;
    const int growRight = widthFor({EMFromEMail, EMToEMail}) - baseWidth;
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(window, dc);
    if (growLeft <= 0 && growRight <= 0) return;

    const auto place = [&](HWND control, int moveBy, int growBy) {
        const RECT r = rectOf(control);
        ::SetWindowPos(control, nullptr, r.left + moveBy, r.top, r.right - r.left + growBy,
                       r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    for (int b : {EMFromName, EMToName, EMSubject, EMServer}) place(box(b), 0, growLeft);
    for (int b : {EMFromEMail, EMToEMail}) place(box(b), growLeft, growRight);
    for (HWND control : {item(kSendId), item(kCancelId)})
        place(control, growLeft + growRight / 2, 0);
    // The "E-mail" caption sits over the right column.
    const RECT rightColumn = rectOf(box(EMFromEMail));
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::GetDlgCtrlID(child) == -1 || ::GetDlgCtrlID(child) == 0xFFFF) {
            const RECT r = rectOf(child);
            if (r.left >= base.right && r.right <= rightColumn.right) place(child, growLeft, 0);
        }
    place(item(kStatusId), 0, growLeft + growRight);
    RECT frame{};
    ::GetWindowRect(window, &frame);
    const int width = frame.right - frame.left + growLeft + growRight;
    const int height = frame.bottom - frame.top;
    const RECT& work = monitor.rcWork;
    ::SetWindowPos(window, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void EmailDialogWin32::Close() {
    if (!window_) return;
    HWND window = window_;
    // The boxes keep their texts for the next showing.
    for (int box = 0; box < kBoxCount; ++box) texts_[box] = Text(static_cast<Box>(box));
    window_ = nullptr;
    if (modal_)
        ::EndDialog(window, 0);
    else
        ::DestroyWindow(window);
}

INT_PTR CALLBACK EmailDialogWin32::DialogProcedure(HWND window, UINT message, WPARAM w,
                                                   LPARAM l) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<EmailDialogWin32*>(l);
        ::SetWindowLongPtrW(window, DWLP_USER, l);
        self->Opened(window);
        return FALSE;  // the focus is set
    }
    auto* self = reinterpret_cast<EmailDialogWin32*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (!self || self->window_ != window) {
        if (self && message == WM_DESTROY && self->boldFont_) {
            ::DeleteObject(self->boldFont_);
            self->boldFont_ = nullptr;
        }
        return FALSE;
    }
    return self->Handle(message, w, l);
}

INT_PTR EmailDialogWin32::Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(w) != BN_CLICKED && l != 0) return FALSE;
            switch (LOWORD(w)) {
                case kSendId:
                    Button1Click();
                    return TRUE;
                case kCancelId:
                    Button2Click();
                    return TRUE;
                case IDCANCEL:
                    // Escape: bound to nothing, as "Cancel" is no escape button.
                    return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            // The close box does not cancel a running send; the dialog goes once the send has
            // ended.
            if (!sending_) Close();
            return TRUE;
        case WM_CTLCOLORSTATIC: {
            const HWND control = reinterpret_cast<HWND>(l);
            const int id = ::GetDlgCtrlID(control);
            const bool status = id == kStatusId;
            const bool sellers = id >= kFirstBoxId && id < kFirstBoxId + kBoxCount &&
                                 ReadOnly(id - kFirstBoxId);
            if (!status && !sellers) return FALSE;
            const auto dc = reinterpret_cast<HDC>(w);
            ::SetTextColor(dc, status ? kPurple : kMaroon);
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DESTROY:
            if (boldFont_) {
                ::DeleteObject(boldFont_);
                boldFont_ = nullptr;
            }
            window_ = nullptr;
            return FALSE;
    }
    return FALSE;
}

void EmailDialogWin32::Button1Click() {
    if (sending_ || !window_) return;
    const std::string fromName = Text(EMFromName);
    const std::string fromAddress = Text(EMFromEMail);
    if (fromName.empty() || fromAddress.empty()) {
        if (hooks_.dialogs)
            hooks_.dialogs->MessageBox(BoxIcon::Error, "Error",
                                       "Enter your name and e-mail address in the \"From\" boxes",
                                       false);
        return;
    }
    // The server is greeted with the address's domain and the reply goes to it: without a
    // name, "@" and a domain nothing can go out, and the customer can still mend it here.
    if (!IsMailAddress(fromAddress)) {
        if (hooks_.dialogs)
            hooks_.dialogs->MessageBox(BoxIcon::Error, "Error",
                                       "Enter your e-mail address in the \"From\" box as "
                                       "name@domain, for example ann@example.org",
                                       false);
        if (window_) {
            HWND box = ::GetDlgItem(window_, kFirstBoxId + EMFromEMail);
            ::SetFocus(box);
            ::SendMessageW(box, EM_SETSEL, 0, -1);
        }
        return;
    }
    HWND send = ::GetDlgItem(window_, kSendId);
    ::EnableWindow(send, FALSE);
    sending_ = true;

    const std::optional<std::string> failure = SendOrderMail(
        *SMTP1,
        {Text(EMToName), Text(EMToEMail), Text(EMServer), fromName, fromAddress, Text(EMSubject)},
        EMailBodyLines, SendTimeOut);
    sending_ = false;
    if (window_) ::EnableWindow(send, TRUE);
    Close();
    if (failure && hooks_.showError) hooks_.showError(*failure);
}

void EmailDialogWin32::Button2Click() {
    SMTP1->Cancel();
    // During a send the click arrives inside its wait: the send unwinds, then the dialog closes.
    if (!sending_) Close();
}
