/*
 * Receives the definition's keys through the FormBuilder overrides and turns them into windows: a
 * hidden tab control made first, one child dialog per page placed just above it in z-order, and
 * each control's windows on a page or on the main window. Every control shares host_, which
 * carries the DPI, the fonts, the measuring DC, the layout flags and the plan entry of the control
 * being made. Controls register their windows into byWindow_, and PageProc and the main window's
 * procedure route WM_COMMAND, WM_NOTIFY and WM_CTLCOLORSTATIC back through that map. SetPlan must
 * come before CreateControl for controls to be made in place. With DeferLayout(true), controls
 * only record their bounds until DeferLayout(false) lays them all out once.
 */
#include "win32_form_builder.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>

#include "control_settings.h"
#include "utf16.h"

namespace {

// The builder arrives as WM_INITDIALOG's lParam, which AddPage passes to
// CreateDialogIndirectParamW, and is kept in GWLP_USERDATA. Messages before that find no builder
// and get default handling.
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(page, GWLP_USERDATA, lParam);
        return TRUE;
    }
    auto* builder = reinterpret_cast<Win32FormBuilder*>(GetWindowLongPtrW(page, GWLP_USERDATA));
    if (!builder) return FALSE;
    try {
        switch (message) {
            case WM_COMMAND:
                // TRUE only when a registered control owns the sender; otherwise the dialog's
                // default handling runs.
                return builder->Command(reinterpret_cast<HWND>(lParam), HIWORD(wParam)) ? TRUE
                                                                                        : FALSE;
            case WM_NOTIFY: {
                LRESULT result = 0;
                // A dialog procedure's return value only says the message was handled, so the
                // notification's own result must go into DWLP_MSGRESULT.
                if (!builder->Notify(*reinterpret_cast<const NMHDR*>(lParam), result)) return FALSE;
                SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
                return TRUE;
            }
            // A null brush from ColourStatic converts to FALSE, which leaves the colours to the
            // dialog.
            case WM_CTLCOLORSTATIC:
                // Labels draw over the page; everything else on the themed page as the dialog
                // does.
                return reinterpret_cast<INT_PTR>(builder->ColourStatic(
                    reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)));
            default:
                return FALSE;
        }
    } catch (const std::exception& error) {
        // Nothing may cross the system's dialog procedures.
        builder->ShowError(error.what());
        // TRUE marks the failed message as handled, so the dialog applies no default processing to
        // it.
        return TRUE;
    }
}

using DpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// Gives null when user32 is not loaded or lacks the export, and every caller checks for that
// before calling.
template <typename Function>
Function User32Function(const char* name) {
    // Windows 10's DPI calls, looked up so the program still starts where they are missing.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
               : nullptr;
}

}  // namespace

int WindowDpi(HWND window) {
    // The lookup is static, so it happens once, on the first call.
    static const auto dpiForWindow = User32Function<DpiForWindowFunction>("GetDpiForWindow");
    if (dpiForWindow && window) {
        const UINT dpi = dpiForWindow(window);
        // A result of 0 falls through to the screen's LOGPIXELSY, and that falls back to 96 when
        // it is not positive.
        if (dpi > 0) return static_cast<int>(dpi);
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The DPI must be known before MakeFonts scales the fonts, and the fonts before the tab control
// takes one. FitWindow then sizes the window to the default client size.
Win32FormBuilder::Win32FormBuilder(HWND window, Hooks hooks)
    : window_(window), hooks_(std::move(hooks)) {
    host_.window = window_;
    host_.dpi = WindowDpi(window_);
    host_.measure = CreateCompatibleDC(nullptr);
    // With no controlEvent hook, a raised event is dropped.
    host_.raise = [this](int tag) {
        if (hooks_.controlEvent) hooks_.controlEvent(tag);
    };
    // A window registered again maps to the later control.
    host_.registerWindow = [this](HWND child, Win32Control* control) {
        byWindow_[child] = control;
    };
    // The first call finds no old fonts, so it neither rescales controls nor deletes anything.
    MakeFonts();
    // The page control: first among the window's children, hidden until the first page.
    tabs_ = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0,
                            0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100)),
                            GetModuleHandleW(nullptr), nullptr);
    SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(host_.font), FALSE);
    FitWindow();
}

Win32FormBuilder::~Win32FormBuilder() {
    // The controls are destroyed while the fonts and measuring DC they may use still exist.
    controls_.clear();
    if (host_.font) DeleteObject(host_.font);
    if (host_.listFont) DeleteObject(host_.listFont);
    if (host_.measure) DeleteDC(host_.measure);
}

void Win32FormBuilder::DeferLayout(bool on) {
    host_.deferLayout = on;
    if (on) return;
    // For a window not yet shown, MoveFlags adds SWP_NOREDRAW | SWP_NOCOPYBITS during this one
    // pass. The flag is reset afterwards so that later moves repaint.
    host_.firstLayout = !IsWindowVisible(window_);
    for (auto& control : controls_) control->FinishLayout();
    host_.firstLayout = false;
}

void Win32FormBuilder::MakeFonts() {
    // "MS Sans Serif" stands for the desktop's dialog font; characters 13 pixels high.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW logFont = metrics.lfMessageFont;
    // A negative height asks for the character height. At 144 DPI, Scale(13) = MulDiv(13, 144, 96)
    // = 20, so lfHeight is -20.
    logFont.lfHeight = -host_.Scale(13);
    logFont.lfWidth = 0;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfItalic = FALSE;
    // The old handles are held until the controls have switched, and are deleted only then.
    HFONT oldFont = host_.font, oldList = host_.listFont;
    host_.font = CreateFontIndirectW(&logFont);
    LOGFONTW fixed = logFont;
    lstrcpynW(fixed.lfFaceName, L"Courier New", LF_FACESIZE);
    fixed.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    host_.listFont = CreateFontIndirectW(&fixed);
    // The controls take the new fonts before the old ones go.
    if (oldFont || oldList) {
        if (tabs_) SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(host_.font), TRUE);
        for (auto& control : controls_) control->Rescale();
        if (oldFont) DeleteObject(oldFont);
        if (oldList) DeleteObject(oldList);
    }
}

void Win32FormBuilder::FitWindow() {
    static const auto adjustForDpi =
        User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
    // client_ is in the form's pixels: 400 x 300 at 120 DPI becomes a 500 x 375 client area, which
    // is then grown by the frame at that same DPI.
    RECT outer{0, 0, host_.Scale(client_.cx), host_.Scale(client_.cy)};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
    if (adjustForDpi)
        adjustForDpi(&outer, style, FALSE, exStyle, static_cast<UINT>(host_.dpi));
    else
        AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The page control fills the client area whatever size the definition gives the window.
    SetWindowPos(tabs_, nullptr, 0, 0, host_.Scale(client_.cx), host_.Scale(client_.cy),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The pages follow the tab control's new display area.
    PlacePages();
}

RECT Win32FormBuilder::PageArea() const {
    RECT area;
    GetClientRect(tabs_, &area);
    // FALSE turns the tab control's rectangle into the display area below its tabs. The pages are
    // children of window_, so the area is mapped into window_'s client coordinates, using the
    // RECT's two corners.
    TabCtrl_AdjustRect(tabs_, FALSE, &area);
    MapWindowPoints(tabs_, window_, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

void Win32FormBuilder::PlacePages() {
    const RECT area = PageArea();
    for (HWND page : pages_)
        SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FormBuilder::SetWindowWidth(int width) {
    // The width given includes the frame, and the client width stays at least 0. Only the left is
    // recentred afterwards: with a 1920-pixel screen and an 800-pixel window, left = 560.
    client_.cx = std::max<LONG>(width - kWindowFrameWidth, 0);
    FitWindow();
    RECT outer;
    GetWindowRect(window_, &outer);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2;
    SetWindowPos(window_, nullptr, left, outer.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FormBuilder::SetWindowHeight(int height) {
    // As SetWindowWidth, but for the height, and only the top is recentred.
    client_.cy = std::max<LONG>(height - kWindowFrameHeight, 0);
    FitWindow();
    RECT outer;
    GetWindowRect(window_, &outer);
    const int top = (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2;
    SetWindowPos(window_, nullptr, outer.left, top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FormBuilder::CentreOnScreen() {
    RECT outer;
    GetWindowRect(window_, &outer);
    // A window of 2000 pixels on a 1920-pixel screen gives (1920 - 2000) / 2 = -40, which is
    // clamped to 0.
    const int left = std::max(
        static_cast<int>((GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2), 0);
    const int top = std::max(
        static_cast<int>((GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2), 0);
    SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FormBuilder::SetWindowCaption(const std::string& caption) {
    SetWindowTextW(window_, Widen(caption).c_str());
    if (hooks_.caption) hooks_.caption(caption);
}

void Win32FormBuilder::SetTabWidth(int width) {
    // tabWidth_ is kept so that Rescale can rescale it. A width of 0 or less clears
    // TCS_FIXEDWIDTH, and PlacePages follows whatever change this makes to the tab area.
    tabWidth_ = width;
    LONG_PTR style = GetWindowLongPtrW(tabs_, GWL_STYLE) & ~static_cast<LONG_PTR>(TCS_FIXEDWIDTH);
    if (width > 0) style |= TCS_FIXEDWIDTH;
    SetWindowLongPtrW(tabs_, GWL_STYLE, style);
    if (width > 0) SendMessageW(tabs_, TCM_SETITEMSIZE, 0, MAKELPARAM(host_.Scale(width), 0));
    PlacePages();
}

void Win32FormBuilder::AddPage(const std::string& caption) {
    std::wstring text = Widen(caption);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    const int index = static_cast<int>(pages_.size());
    // captions_ keeps the wide caption, with its '&' marks, for PageWithAccelerator.
    captions_.push_back(text);
    SendMessageW(tabs_, TCM_INSERTITEMW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));

    // Each page a child dialog above the page control: the dialog manager walks into it, and
    // its labels and check boxes show on the tab page's own background.
    struct alignas(4) {
        // This is an in-memory dialog template: a zeroed DLGTEMPLATE (no items) followed by three
        // zero WORDs for no menu, the default dialog class and an empty title. DLGTEMPLATE must be
        // DWORD-aligned, hence alignas(4).
        DLGTEMPLATE dialog;
        WORD menu, windowClass, title;
    } page{};
    // There is no WS_VISIBLE, so the page stays hidden until shown. DS_CONTROL lets the dialog
    // manager walk into it as part of its parent.
    page.dialog.style = WS_CHILD | DS_CONTROL;
    HWND made = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &page.dialog, window_,
                                           PageProc, reinterpret_cast<LPARAM>(this));
    // Gives the page the tab page's themed background.
    EnableThemeDialogTexture(made, ETDT_ENABLETAB);
    HWND above = GetWindow(tabs_, GW_HWNDPREV);
    pages_.push_back(made);
    // Right above the page control, below the controls on the window itself, over its area.
    const RECT area = PageArea();
    // Inserting after the window that was above the tab control places the page directly above the
    // tab control, or at the top when nothing was above it.
    SetWindowPos(made, above ? above : HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_NOACTIVATE);
    // The first page added is the one shown; adding more changes nothing and raises nothing.
    if (index == 0) {
        SendMessageW(tabs_, TCM_SETCURSEL, 0, 0);
        // The tab control, created hidden, appears together with the first page, without
        // activating.
        ShowWindow(tabs_, SW_SHOWNA);
        ShowWindow(made, SW_SHOWNA);
    }
}

void* Win32FormBuilder::CreateControl(ControlKind kind, int page, int tag) {
    // Page(page) uses at(), so a page index past the end throws.
    HWND parent = page < 0 ? window_ : Page(page);
    const auto planned = static_cast<std::size_t>(tag - 1);
    // Tags count from 1 and index the plan at tag - 1 (tag 3 reads plan_[2]). Tag 0, or a tag past
    // the plan's end, gets no plan. host_.planned is cleared right after, so only this control
    // sees it.
    host_.planned = tag >= 1 && planned < plan_.size() ? &plan_[planned] : nullptr;
    controls_.push_back(MakeWin32Control(host_, kind, tag, parent));
    host_.planned = nullptr;
    // The main window's handle is the opaque control returned. SetControl maps it back through
    // byWindow_, so a control is found only if it registered its main window.
    HWND made = controls_.back()->Handle();
    if (page < 0) {
        // Above the pages and the page control, after the window's earlier controls.
        HWND anchor = pages_.empty() ? tabs_ : pages_.front();
        HWND above = GetWindow(anchor, GW_HWNDPREV);
        // If the new window already sits directly above the anchor, the step goes one window
        // higher, so that it is never inserted after itself.
        if (above == made) above = GetWindow(made, GW_HWNDPREV);
        SetWindowPos(made, above ? above : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        windowControls_.push_back(made);
    }
    return made;
}

void Win32FormBuilder::SetControl(void* control, ControlKind kind, ControlKey key,
                                  const ControlValue& value) {
    // Handles that are not registered are ignored.
    if (Win32Control* peer = Control(control)) ApplyControlSetting(*peer, kind, key, value);
}

Win32Control* Win32FormBuilder::Control(void* control) const {
    return ControlOfWindow(static_cast<HWND>(control));
}

Win32Control* Win32FormBuilder::ControlOfWindow(HWND window) const {
    const auto found = byWindow_.find(window);
    return found == byWindow_.end() ? nullptr : found->second;
}

int Win32FormBuilder::CurrentPage() const {
    if (pages_.empty()) return -1;
    // TCM_GETCURSEL gives -1 when no tab is selected.
    return static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0));
}

void Win32FormBuilder::ShowPage(int page) {
    // An out-of-range page is ignored.
    if (page < 0 || page >= PageCount()) return;
    SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
    HWND focus = GetFocus();
    for (int i = 0; i < PageCount(); ++i) {
        if (i == page) continue;
        // Focus inside a page about to be hidden moves to the tab control first.
        if (focus && IsChild(Page(i), focus)) SetFocus(tabs_);
        ShowWindow(Page(i), SW_HIDE);
    }
    ShowWindow(Page(page), SW_SHOWNA);
    // Every control is told, not only those on the shown page.
    NoteVisible();
}

// For example, in "&&Fish &Chips" the "&&" is skipped and "&C" matches 'c' or 'C'. A trailing '&'
// marks nothing, and the first page that matches wins.
int Win32FormBuilder::PageWithAccelerator(wchar_t key) const {
    // CharLowerW given a pointer whose high word is zero lowercases that single character in place
    // of a string.
    const auto lower = [](wchar_t c) {
        return static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(CharLowerW(
            reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(static_cast<unsigned short>(c))))));
    };
    for (std::size_t page = 0; page < captions_.size(); ++page) {
        const std::wstring& caption = captions_[page];
        for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
            if (caption[i] != L'&') continue;
            if (caption[i + 1] != L'&' && lower(caption[i + 1]) == lower(key))
                return static_cast<int>(page);
            ++i;  // "&&" shows one "&"
        }
    }
    return -1;
}

void Win32FormBuilder::NoteVisible() {
    for (auto& control : controls_) control->NoteVisible();
}

void Win32FormBuilder::Rescale(int dpi) {
    // An unchanged DPI does nothing.
    if (dpi == host_.dpi) return;
    host_.dpi = dpi;
    MakeFonts();
    // The tab width is rescaled before FitWindow, so that PlacePages reads the tab area at the new
    // size.
    if (tabWidth_ > 0)
        SendMessageW(tabs_, TCM_SETITEMSIZE, 0, MAKELPARAM(host_.Scale(tabWidth_), 0));
    FitWindow();
}

bool Win32FormBuilder::Command(HWND from, int code) {
    Win32Control* control = ControlOfWindow(from);
    if (!control) return false;
    // The message counts as handled whenever a control owns the sender, whatever the control does
    // with the code.
    control->Command(from, code);
    return true;
}

bool Win32FormBuilder::Notify(const NMHDR& header, LRESULT& result) {
    Win32Control* control = ControlOfWindow(header.hwndFrom);
    // False for an unknown sender, or when the control leaves the notification unhandled.
    return control && control->Notify(header, result);
}

HBRUSH Win32FormBuilder::ColourStatic(HWND window, HDC dc) {
    Win32Control* control = ControlOfWindow(window);
    // Only labels choose colours; any other static window keeps the default.
    if (!control || control->Kind() != ControlKind::Label) return nullptr;
    return control->Colour(dc);
}
