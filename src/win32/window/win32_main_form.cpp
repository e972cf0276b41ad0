#include "win32_main_form.h"

#include <commctrl.h>

#include <exception>
#include <vector>

#include "control_plan.h"
#include "email_dialog_win32.h"
#include "form_events.h"
#include "report_outputs_win32.h"
#include "script_error.h"

namespace {

constexpr wchar_t kWindowClass[] = L"OrderFormWindow";
constexpr UINT kExitEventMessage = WM_APP + 1;  // an edit or memo was left: its tag
constexpr UINT kEndMessage = WM_APP + 2;        // the "exit" command's end

// The user's decimal separator, unless the definition sets one.
char RegionalSeparator() {
    wchar_t point[8] = L"";
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, point, 8) > 0 && point[0] == L',')
        return ',';
    return '.';
}

std::uint32_t TickCount() {
    return static_cast<std::uint32_t>(GetTickCount());
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<Win32MainForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    return form->Procedure(window, message, wParam, lParam);
}

void RegisterWindowClass() {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls,
                                      ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&controls);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

bool IsOurs(HWND window, HWND root) {
    return window && (window == root || IsChild(root, window));
}

}  // namespace

Win32MainForm::Win32MainForm(Services services)
    : services_(std::move(services)), interpreter_(model_, commands_, *this) {
    if (!services_.tickCount) services_.tickCount = TickCount;
    // FormCreate: empty variables, a pool from the system's random source, an empty report.
    interpreter_.ClearVariables();
    interpreter_.SetDecimalSeparator(RegionalSeparator());
    report_.Clear();

    RegisterWindowClass();
    // A fixed single border with the system menu and the close box only.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    window_ =
        CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"Form1", style, CW_USEDEFAULT,
                        CW_USEDEFAULT, 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    builder_ = std::make_unique<Win32FormBuilder>(
        window_, Win32FormBuilder::Hooks{
                     [this](int tag) { ControlEvent(tag); },
                     [this](const std::string& caption) {
                         appTitle_ = caption;
                         if (outputContext_) outputContext_->applicationTitle = caption;
                     },
                     [this](const std::string& message) { ShowApplicationError(message); }});
    builder_->SetWindowHidden(services_.hidden);
    context_ = std::make_unique<FormContext>(
        FormContext{model_, *this, report_, services_.programFolder, appTitle_});
    dialogs_ = services_.dialogs;
    if (!dialogs_) {
        ownDialogs_ = std::make_unique<Win32DialogService>(window_);
        dialogs_ = ownDialogs_.get();
    }
    outputContext_ = std::make_unique<Win32OutputContext>(
        Win32OutputContext{report_, *dialogs_, appTitle_, window_});
    RegisterWin32Commands(*this);
}

EmailDialogWin32& Win32MainForm::EmailDialog() {
    // Made hidden when it is first needed, not at start: the window shows sooner, and a customer
    // who never sends by e-mail never pays for it. It belongs to the main window.
    if (!emailDialog_) {
        emailDialog_ = std::make_unique<EmailDialogWin32>(
            EmailDialogWin32::Hooks{
                dialogs_, [this](const std::string& message) { ShowApplicationError(message); }},
            window_);
        emailDialog_->presenter = services_.emailPresenter;
    }
    return *emailDialog_;
}

Win32MainForm::~Win32MainForm() {
    // FormDestroy: the window and its controls go first, while everything their notifications
    // reach still exists; focus moving away from a dying control must not start a script.
    destroying_ = true;
    emailDialog_.reset();
    if (window_) DestroyWindow(window_);
}

bool Win32MainForm::FormShow(const std::string& programPath) {
    const ProgramFormReading reading = ReadProgramForm(programPath);
    if (reading.endTitle) {
        services_.boxes->Show(nullptr, BoxIcon::Error, reading.endTitle, reading.message, false);
        return false;
    }
    if (!reading.text) {
        ShowApplicationError(reading.message);
        return true;
    }
    LoadDefinition(*reading.text);
    return true;
}

void Win32MainForm::LoadDefinition(const std::string& text) {
    // Each control is made where the whole definition puts it, or moves once when it has been
    // read.
    builder_->SetPlan(PlanControls(text));
    builder_->DeferLayout(true);
    const auto failure = ReadFormDefinition(text, model_, *builder_, interpreter_);
    builder_->DeferLayout(false);
    builder_->SetPlan({});
    if (failure) {
        ShowApplicationError(*failure);
        return;
    }
    RunEvent(model_.startEvent);
}

void Win32MainForm::Show() {
    if (services_.hidden) {
        builder_->NoteVisible();
        return;
    }
    builder_->CentreOnScreen();
    ShowWindow(window_, SW_SHOW);
    UpdateWindow(window_);
    builder_->NoteVisible();
    // The focus starts where the tab order does.
    if (!IsOurs(GetFocus(), window_) || GetFocus() == window_) {
        SetFocus(window_);
        MoveFocus(false);
    }
}

void Win32MainForm::MixEntropy() {
    pool_.MixEntropy(static_cast<std::uint8_t>(services_.tickCount() & 0xFF));
}

void Win32MainForm::ControlEvent(int tag) {
    if (destroying_) return;
    MixEntropy();
    if (!model_.ready) return;
    if (const std::string* script = ControlEventScript(model_, tag)) RunEvent(*script);
}

void Win32MainForm::PageControl1Change() {
    RunEvent(model_.pageEvent);
}

void Win32MainForm::SelectPage(int page) {
    if (page < 0 || page >= builder_->PageCount() || page == builder_->CurrentPage()) return;
    builder_->ShowPage(page);
    PageControl1Change();
}

bool Win32MainForm::RunEvent(const std::string& name) {
    // Never let the error cross the window procedures (form_events.h).
    return RunEventScript(interpreter_, name, [this](const ScriptError& error) {
        errorLocation_ = error.where;
        ShowApplicationError(error.what());
        errorLocation_.reset();
    });
}

bool Win32MainForm::Close() {
    if (Ended()) return true;
    // FormCloseQuery: the exit script runs; an error in it keeps the window open.
    if (!exitRequested_ && !RunEvent(model_.exitEvent)) return false;
    End();
    return true;
}

void Win32MainForm::End() {
    destroying_ = true;
    // A hidden window's controls stay readable until the form goes (the runner's --dump).
    if (services_.hidden)
        ended_ = true;
    else
        DestroyWindow(window_);
}

void Win32MainForm::ShowApplicationError(const std::string& message) {
    if (exitRequested_) return;
    services_.boxes->Show(window_, BoxIcon::Error, appTitle_, ErrorBoxText(message), false);
}

bool Win32MainForm::ShowBox(BoxKind kind, const std::string& text) {
    // A pending exit closes every later box at once with Cancel.
    if (exitRequested_) return false;
    return services_.boxes->Show(window_, BoxIconFor(kind), BoxTitle(kind), text,
                                 kind == BoxKind::Confirm);
}

void Win32MainForm::RequestExit() {
    if (exitRequested_) return;
    exitRequested_ = true;
    // Takes effect once control is back in the message loop, without a close request.
    if (window_) PostMessageW(window_, kEndMessage, 0, 0);
}

ControlPeer* Win32MainForm::Peer(const tctrl& entry) {
    return builder_->Control(entry.control);
}

bool Win32MainForm::MoveFocus(bool backwards) {
    // The tab order: the page tabs, the shown page's controls, then the window's own controls,
    // each in the order the definition made them.
    std::vector<HWND> order;
    auto add = [&order](HWND container, HWND skipA, HWND skipB) {
        for (HWND child = GetWindow(container, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (child == skipA || child == skipB) continue;
            if ((GetWindowLongPtrW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0) continue;
            order.push_back(child);
        }
    };
    HWND tabs = builder_->Tabs();
    const int page = builder_->CurrentPage();
    if (IsWindowVisible(tabs)) order.push_back(tabs);
    if (page >= 0) add(builder_->Page(page), nullptr, nullptr);
    add(window_, tabs, nullptr);
    const auto stops = [](HWND w) {
        return (GetWindowLongPtrW(w, GWL_STYLE) & WS_TABSTOP) != 0 && IsWindowVisible(w) &&
               IsWindowEnabled(w);
    };
    if (order.empty()) return false;
    HWND focus = GetFocus();
    int at = -1;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] == focus || IsChild(order[i], focus)) at = static_cast<int>(i);
    const int n = static_cast<int>(order.size());
    for (int step = 1; step <= n; ++step) {
        const int i = at < 0 ? (backwards ? n - step : step - 1)
                             : ((at + (backwards ? -step : step)) % n + n) % n;
        HWND next = order[static_cast<std::size_t>(i)];
        if (!stops(next)) continue;
        SetFocus(next);
        if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
            SendMessageW(next, EM_SETSEL, 0, -1);
        return true;
    }
    return false;
}

bool Win32MainForm::PreTranslate(MSG& message) {
    if (!window_ || !IsOurs(message.hwnd, window_)) return false;
    if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
        // Key preview: every key-down in the window stirs the pool before its control sees it.
        MixEntropy();
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        const bool alt = GetKeyState(VK_MENU) < 0;
        if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && !alt) {
            if (ctrl) {
                const int count = builder_->PageCount();
                if (count > 1)
                    SelectPage((builder_->CurrentPage() + (shift ? count - 1 : 1)) % count);
                return true;
            }
            if (MoveFocus(shift)) return true;
        }
        if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && !ctrl && !shift &&
            !alt) {
            // A button takes Enter while it has the focus.
            Win32Control* control = builder_->ControlOfWindow(GetFocus());
            if (control && control->Kind() == ControlKind::Button) {
                SendMessageW(control->Handle(), BM_CLICK, 0, 0);
                return true;
            }
        }
    }
    if (message.message == WM_SYSCHAR) {
        // Alt and a page's accelerator shows that page, as a tab click does.
        const int page = builder_->PageWithAccelerator(static_cast<wchar_t>(message.wParam));
        if (page >= 0) {
            SelectPage(page);
            SetFocus(builder_->Tabs());
            return true;
        }
    }
    return IsDialogMessageW(window_, &message) != FALSE;
}

LRESULT Win32MainForm::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window_ && message != WM_NCDESTROY) window_ = window;
    try {
        switch (message) {
            case WM_COMMAND:
                if (lParam && builder_)
                    builder_->Command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
                return 0;
            case WM_NOTIFY: {
                const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
                if (!builder_) break;
                if (header.hwndFrom == builder_->Tabs()) {
                    // The new page is the shown one before its script runs.
                    if (header.code == TCN_SELCHANGE) {
                        builder_->ShowPage(builder_->CurrentPage());
                        PageControl1Change();
                    }
                    return 0;
                }
                LRESULT result = 0;
                if (builder_->Notify(header, result)) return result;
                break;
            }
            case WM_CTLCOLORSTATIC:
                if (builder_) {
                    if (HBRUSH brush = builder_->ColourStatic(reinterpret_cast<HWND>(lParam),
                                                              reinterpret_cast<HDC>(wParam)))
                        return reinterpret_cast<LRESULT>(brush);
                }
                break;
            case kExitEventMessage:
                ControlEvent(static_cast<int>(wParam));
                return 0;
            case kEndMessage:
                End();
                return 0;
            case WM_CLOSE:
                Close();
                return 0;
            case WM_ACTIVATE:
                // The focus comes back to the control that had it when the window is active again.
                if (LOWORD(wParam) == WA_INACTIVE) {
                    HWND focus = GetFocus();
                    if (IsOurs(focus, window_)) SetPropW(window_, L"OrderFormFocus", focus);
                } else if (HWND focus = static_cast<HWND>(GetPropW(window_, L"OrderFormFocus"));
                           focus && IsWindow(focus) && IsChild(window_, focus)) {
                    SetFocus(focus);
                    return 0;
                }
                break;
            case WM_DPICHANGED: {
                const auto* suggested = reinterpret_cast<const RECT*>(lParam);
                builder_->Rescale(HIWORD(wParam));
                SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            case WM_DESTROY:
                RemovePropW(window_, L"OrderFormFocus");
                if (services_.quitOnClose) PostQuitMessage(0);
                return 0;
            case WM_NCDESTROY:
                SetWindowLongPtrW(window, GWLP_USERDATA, 0);
                window_ = nullptr;
                return DefWindowProcW(window, message, wParam, lParam);
            default:
                break;
        }
    } catch (const std::exception& error) {
        // Nothing may cross the system's window procedures.
        ShowApplicationError(error.what());
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
