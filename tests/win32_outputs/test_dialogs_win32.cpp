// The dialogs on Windows with their real controls: the e-mail order dialog over the Winsock
// mail component (the sender checks, a refused connection, Cancel during a silent server,
// Escape and the close box during a send, and, with OF_TEST_SMTP_PORT set by
// test_win32_dialogs.py, a whole order sent through the modal dialog to a real SMTP server on
// 127.0.0.1), and the message boxes and save dialog of Win32DialogService.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "email_dialog_win32.h"
#include "report_outputs_win32.h"
#include "script_error.h"
#include "utf16.h"
#include "winsock_error_text.h"

namespace {

struct RecordingDialogs : DesktopDialogs {
    std::vector<std::string> boxes;
    bool MessageBox(BoxIcon, const std::string& title, const std::string& text, bool) override {
        boxes.push_back(title + ": " + text);
        return true;
    }
    std::optional<std::string> SaveFileName(const std::string&) override { return std::nullopt; }
    std::optional<PrinterChoice> ChoosePrinter() override { return std::nullopt; }
    bool OpenUrl(const std::string&) override { return false; }
};

// Member order makes `dialogs` and `errors` exist before the dialog is built with a pointer to the
// first and a lambda appending to the second. `lines` is the body the dialog reads through
// EMailBodyLines.
struct DialogUnderTest {
    RecordingDialogs dialogs;
    std::vector<std::string> errors;
    EmailDialogWin32 dialog{{&dialogs, [this](const std::string& m) { errors.push_back(m); }},
                            nullptr};
    std::vector<std::string> lines{"Order", "1 x Tea"};

    explicit DialogUnderTest(const std::string& server) {
        dialog.SetText(EmailDialogWin32::EMToName, "Shop");
        dialog.SetText(EmailDialogWin32::EMToEMail, "orders@shop.example");
        dialog.SetText(EmailDialogWin32::EMServer, server);
        dialog.SetText(EmailDialogWin32::EMFromName, "Zo\u00eb \u0141ukasz");
        dialog.SetText(EmailDialogWin32::EMFromEMail, "zoe@example.org");
        dialog.SetText(EmailDialogWin32::EMSubject, "Order");
        dialog.EMailBodyLines = &lines;
        // The 30-unit time-out is far longer than the 10 s limit checked in the Cancel test, so a
        // quick end there can only come from Cancel.
        dialog.SendTimeOut = 30;
    }
};

// A listening socket on 127.0.0.1 that takes connections and never says a word, or (closed) a
// port nobody listens on.
class SilentListener {
  public:
    SilentListener() {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof local;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), length) == 0 &&
            ::listen(socket_, 4) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            port_ = ntohs(local.sin_port);
    }
    // Balances the WSAStartup made in the constructor.
    ~SilentListener() {
        Close();
        ::WSACleanup();
    }
    // After Close the port has no listener, so a connect to Server() is refused.
    void Close() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    SOCKET socket_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
};

// Runs `action` once from the thread's message loop after `ms` milliseconds.
std::function<void()> g_pending;
// Kills its thread timer so it fires once. The action is moved out and cleared before it runs, so
// it may call Later again to poll.
void CALLBACK RunPending(HWND, UINT, UINT_PTR timer, DWORD) {
    ::KillTimer(nullptr, timer);
    auto action = std::move(g_pending);
    g_pending = nullptr;
    if (action) action();
}
// A timer with no window belongs to this thread and fires only while a message loop of this thread
// dispatches, such as the loop of a modal dialog or message box.
void Later(unsigned ms, std::function<void()> action) {
    g_pending = std::move(action);
    ::SetTimer(nullptr, 0, ms, &RunPending);
}

}  // namespace

TEST(EmailDialogWin32, StatusTexts) {
    EXPECT_EQ(SmtpStatusText(ssIdle, false), "");
    EXPECT_EQ(SmtpStatusText(ssConnecting, false), "Connecting to Server...");
    EXPECT_EQ(SmtpStatusText(ssLoggingOut, false), "Logging Out");
    EXPECT_EQ(SmtpStatusText(ssSendingAttachments, false),
              "Sending attachment(s)...");
    EXPECT_EQ(SmtpStatusText(ssSendingBody, true),
              "Sending message body... (secure connection)");
    EXPECT_EQ(SmtpStatusText(ssCanceled, true), "Canceled");
    EXPECT_EQ(SmtpStatusText(ssIdle, true), "");
}

// Non-ASCII letters are accepted. Tab, no-break space and DEL inside an address are rejected, as
// are a second "@" and empty parts.
TEST(EmailDialogWin32, IsMailAddress) {
    for (const char* good : {"ann@example.org", "a@b", "zo\u00eb@beisp\u00efel.de"})
        EXPECT_TRUE(IsMailAddress(good)) << good;
    for (const char* bad : {"", "ann", "@example.org", "ann@", "a@b@c", "ann @example.org",
                            "ann@exa\tmple.org", "ann@exa\u00a0mple.org", "ann@x\x7f"})
        EXPECT_FALSE(IsMailAddress(bad)) << bad;
}

// Each case types a sender into the shown dialog, presses "Send it", notes that the dialog is
// still open, then closes it with Cancel. Port 9 is never reached, since no command may be sent.
TEST(EmailDialogWin32, EmptyOrMalformedSenderIsRefusedAndTheDialogStaysOpen) {
    struct Case {
        const char* name;
        const char* address;
        const char* box;
    } cases[] = {
        {"", "zoe@example.org", "Error: Enter your name and e-mail address in the \"From\" boxes"},
        {"Zo\u00eb", "", "Error: Enter your name and e-mail address in the \"From\" boxes"},
        {"Zo\u00eb", "zoe at example.org",
         "Error: Enter your e-mail address in the \"From\" box as name@domain, for example "
         "ann@example.org"},
    };
    for (const Case& c : cases) {
        DialogUnderTest t("127.0.0.1:9");
        bool openAfterSend = false;
        t.dialog.presenter = [&](EmailDialogWin32& d) {
            d.SetText(EmailDialogWin32::EMFromName, c.name);
            d.SetText(EmailDialogWin32::EMFromEMail, c.address);
            d.Button1Click();
            openAfterSend = d.IsOpen();
            d.Button2Click();
        };
        t.dialog.ShowModal();
        EXPECT_TRUE(openAfterSend) << c.box;
        EXPECT_FALSE(t.dialog.IsOpen());
        // Exactly one box, with the case's text, and no send error.
        EXPECT_EQ(t.dialogs.boxes, std::vector<std::string>{c.box});
        EXPECT_TRUE(t.errors.empty());
        EXPECT_TRUE(t.dialog.SMTP1->CommandLog.empty()) << "nothing sent";
    }
    // A name of blanks counts as filled: the send goes ahead (and here finds nobody).
    SilentListener closed;
    // A closed port makes the blank-name send fail at once. It yields one send error and no box.
    closed.Close();
    DialogUnderTest t(closed.Server());
    t.dialog.presenter = [](EmailDialogWin32& d) {
        d.SetText(EmailDialogWin32::EMFromName, "  ");
        d.Button1Click();
    };
    t.dialog.ShowModal();
    EXPECT_TRUE(t.dialogs.boxes.empty());
    EXPECT_EQ(t.errors.size(), 1u);
}

TEST(EmailDialogWin32, RefusedConnectionClosesTheDialogWithWinsocksWords) {
    SilentListener closed;
    closed.Close();
    DialogUnderTest t(closed.Server());
    t.dialog.presenter = [](EmailDialogWin32& d) { d.Button1Click(); };
    t.dialog.ShowModal();
    EXPECT_FALSE(t.dialog.IsOpen());
    ASSERT_EQ(t.errors, std::vector<std::string>{WinsockErrorText(kWsaEConnectionRefused)});
    // The error box adds a full stop to the Winsock text.
    EXPECT_EQ(ErrorBoxText(t.errors[0]), "Connection refused.");
    EXPECT_TRUE(t.dialogs.boxes.empty());
    // The boxes keep their texts for the next showing.
    EXPECT_EQ(t.dialog.Text(EmailDialogWin32::EMFromName), "Zo\u00eb \u0141ukasz");
}

TEST(EmailDialogWin32, CancelEndsTheWaitForASilentServer) {
    SilentListener silent;
    DialogUnderTest t(silent.Server());
    bool sendEnabled = true;
    bool openAfterClose = false;
    bool sendingAfterEscape = false;
    std::string status;
    t.dialog.presenter = [&](EmailDialogWin32& d) {
        // Fires 300 ms into the send, while Button1Click is still waiting on the silent server. It
        // records the Send button state and the status, sends WM_CLOSE and an Escape IDCANCEL that
        // must both be ignored, then sends a real BN_CLICKED from the Cancel control.
        Later(300, [&] {
            HWND window = d.Window();
            sendEnabled = ::IsWindowEnabled(::GetDlgItem(window, EmailDialogWin32::kSendId));
            status = d.StatusBarText();
            // The close box and Escape leave a running send alone.
            ::SendMessageW(window, WM_CLOSE, 0, 0);
            ::SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
            openAfterClose = d.IsOpen();
            sendingAfterEscape = d.Sending();
            ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(EmailDialogWin32::kCancelId, BN_CLICKED),
                           reinterpret_cast<LPARAM>(
                               ::GetDlgItem(window, EmailDialogWin32::kCancelId)));
        });
        d.Button1Click();
    };
    const auto start = std::chrono::steady_clock::now();
    t.dialog.ShowModal();
    const auto took = std::chrono::steady_clock::now() - start;
    // A wait that ended at its time-out would take longer than this limit, so a quick return shows
    // that Cancel ended it.
    EXPECT_LT(took, std::chrono::seconds(10)) << "the wait ended with Cancel, not its time-out";
    EXPECT_FALSE(sendEnabled) << "\"Send it\" is disabled during the send";
    // The silent server never greets, so the status is still at the login step when the timer
    // samples it.
    EXPECT_EQ(status, "Logging In...");
    EXPECT_TRUE(openAfterClose);
    EXPECT_TRUE(sendingAfterEscape);
    EXPECT_FALSE(t.dialog.IsOpen());
    ASSERT_EQ(t.errors, std::vector<std::string>{"Operation has been canceled"});
    EXPECT_EQ(ErrorBoxText(t.errors[0]), "Operation has been canceled.");
}

TEST(EmailDialogWin32, CancelBeforeSendingClosesAndALaterShowingSends) {
    SilentListener closed;
    closed.Close();
    DialogUnderTest t(closed.Server());
    // Cancel on an idle dialog closes it without an error.
    t.dialog.presenter = [](EmailDialogWin32& d) { d.Button2Click(); };
    t.dialog.ShowModal();
    EXPECT_TRUE(t.errors.empty());
    // The cancel mark is gone by the next send: it reaches the (refused) connection.
    t.dialog.presenter = [](EmailDialogWin32& d) { d.Button1Click(); };
    t.dialog.ShowModal();
    EXPECT_EQ(t.errors, std::vector<std::string>{WinsockErrorText(kWsaEConnectionRefused)});
}

TEST(EmailDialogWin32, LongTextsWidenTheirColumnsSoTheyShowWhole) {
    DialogUnderTest t("127.0.0.1:9");
    const std::string subject = "Order of the Autumn Catalogue 2026, second printing";
    const std::string seller = "orders-and-enquiries@a-rather-long-shop-name.example";
    RECT before{}, after{}, subjectBox{}, sellerBox{}, send{}, bar{};
    SIZE subjectText{}, sellerText{};
    const auto rectOf = [](HWND window, int id) {
        RECT r{};
        ::GetWindowRect(::GetDlgItem(window, id), &r);
        return r;
    };
    // The first showing only measures the window with the default texts, as a baseline for the
    // widened one.
    t.dialog.presenter = [&](EmailDialogWin32& d) { ::GetWindowRect(d.Window(), &before); };
    t.dialog.ShowModal();
    t.dialog.SetText(EmailDialogWin32::EMSubject, subject);
    t.dialog.SetText(EmailDialogWin32::EMToEMail, seller);
    t.dialog.presenter = [&](EmailDialogWin32& d) {
        HWND window = d.Window();
        ::GetWindowRect(window, &after);
        subjectBox = rectOf(window, EmailDialogWin32::kFirstBoxId + EmailDialogWin32::EMSubject);
        sellerBox = rectOf(window, EmailDialogWin32::kFirstBoxId + EmailDialogWin32::EMToEMail);
        send = rectOf(window, EmailDialogWin32::kSendId);
        bar = rectOf(window, EmailDialogWin32::kStatusId);
        // Measures both texts in the dialog's own font through a screen DC, then restores the old
        // font and releases the DC.
        HDC dc = ::GetDC(window);
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(
                                             ::SendMessageW(window, WM_GETFONT, 0, 0)));
        const std::wstring s = Widen(subject), a = Widen(seller);
        ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &subjectText);
        ::GetTextExtentPoint32W(dc, a.c_str(), static_cast<int>(a.size()), &sellerText);
        ::SelectObject(dc, old);
        ::ReleaseDC(window, dc);
    };
    t.dialog.ShowModal();
    EXPECT_GT(subjectBox.right - subjectBox.left, subjectText.cx);
    EXPECT_GT(sellerBox.right - sellerBox.left, sellerText.cx);
    // The right column and the buttons moved out of the widened left column's way.
    EXPECT_GE(sellerBox.left, subjectBox.right);
    EXPECT_GE(send.left, subjectBox.right);
    EXPECT_GT(after.right - after.left, before.right - before.left);
    // The status bar must reach at least as far right as the widened seller box.
    EXPECT_GE(bar.right, sellerBox.right);
}

// The modal dialog as the customer meets it: shown over its own message loop, the sender's
// name typed into its edit box, "Send it" clicked; the report goes to the server whose port
// test_win32_dialogs.py gives, which checks what arrived.
TEST(EmailDialogWin32Send, ModalDialogSendsTheReport) {
    // Without this variable the test has no server to send to and skips.
    const char* port = std::getenv("OF_TEST_SMTP_PORT");
    if (!port) GTEST_SKIP() << "run by test_win32_dialogs.py with a server";
    DialogUnderTest t(std::string("127.0.0.1:") + port);
    // The name is cleared so the send can only succeed if the poll's typing reaches the edit box.
    t.dialog.SetText(EmailDialogWin32::EMFromName, "");
    // Covers non-ASCII text, an empty line, a line that must be dot-stuffed and a 200-character
    // line.
    t.lines = {"Order from Zo\u00eb \u0141ukasz", "", "1 x Tea 3.50 \u20ac", ".leading dot",
               std::string(200, 'x')};
    bool focusOnSend = false;
    std::string statusAtStart = "?";
    bool typed = false;
    // Poll for the dialog from its own loop (for 30 seconds at most), then type and click as a
    // person would.
    int tries = 1500;
    // No presenter is set, so the real modal loop runs and dispatches this poll. Once the window
    // is visible, it records focus and status, types the name into the edit control, and posts the
    // click so the dialog's loop handles it after the poll returns.
    std::function<void()> poll = [&] {
        HWND window = t.dialog.Window();
        if (!window || !::IsWindowVisible(window)) {
            if (--tries > 0) Later(20, poll);
            return;
        }
        focusOnSend = ::GetFocus() == ::GetDlgItem(window, EmailDialogWin32::kSendId);
        statusAtStart = t.dialog.StatusBarText();
        ::SetDlgItemTextW(window, EmailDialogWin32::kFirstBoxId + EmailDialogWin32::EMFromName,
                          L"Zo\u00eb \u0141ukasz");
        typed = true;
        HWND send = ::GetDlgItem(window, EmailDialogWin32::kSendId);
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(EmailDialogWin32::kSendId, BN_CLICKED),
                       reinterpret_cast<LPARAM>(send));
    };
    Later(20, poll);
    t.dialog.ShowModal();
    EXPECT_TRUE(typed);
    EXPECT_TRUE(focusOnSend);
    EXPECT_EQ(statusAtStart, "");
    EXPECT_FALSE(t.dialog.IsOpen());
    EXPECT_TRUE(t.errors.empty()) << (t.errors.empty() ? "" : t.errors[0]);
    EXPECT_EQ(t.dialogs.boxes,
              std::vector<std::string>{"Information: E-mail message sent successfully."});
}

// ---- The real dialogs of Win32DialogService, answered from the thread's own message loop ----

namespace {

// The first visible dialog window of this thread (a message box, a file dialog), if any.
HWND ThreadDialog() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(window, name, 16);
            if (std::wstring(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
            *reinterpret_cast<HWND*>(data) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Text longer than 511 characters is cut off.
std::wstring WindowText(HWND window) {
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, 512);
    return text;
}

// Polls for the dialog (for 30 seconds at most), then hands it to `answer`.
void AnswerDialog(std::function<void(HWND)> answer) {
    // The poll is held in a shared_ptr so the lambda can reschedule a copy of itself. The try
    // counter is shared too, so it keeps counting down across calls: 1500 tries at 20 ms is 30 s
    // before the test fails.
    auto poll = std::make_shared<std::function<void()>>();
    auto tries = std::make_shared<int>(1500);
    *poll = [poll, tries, answer] {
        if (HWND dialog = ThreadDialog())
            answer(dialog);
        else if (--*tries > 0)
            Later(20, *poll);
        else
            ADD_FAILURE() << "no dialog showed";
    };
    Later(20, *poll);
}

}  // namespace

TEST(Win32DialogService, MessageBoxHasItsTitleTextOwnerAndAnswer) {
    // A visible owner window, used to check that the service owns its boxes to it.
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"Shop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                   300, 200, nullptr, nullptr, nullptr, nullptr);
    Win32DialogService service(owner);
    struct Case {
        bool okCancel;
        WORD press;
        bool result;
    } cases[] = {{false, IDOK, true}, {true, IDCANCEL, false}, {true, IDOK, true}};
    for (const Case& c : cases) {
        std::wstring title, text;
        HWND boxOwner = nullptr;
        AnswerDialog([&](HWND box) {
            title = WindowText(box);
            boxOwner = ::GetWindow(box, GW_OWNER);
            // The box text is taken from the child whose text starts with "Zo", which skips the
            // button captions.
            for (HWND child = ::GetWindow(box, GW_CHILD); child;
                 child = ::GetWindow(child, GW_HWNDNEXT))
                if (WindowText(child).find(L"Zo") == 0) text = WindowText(child);
            ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(c.press, BN_CLICKED), 0);
        });
        // MessageBox runs its own loop, which dispatches the timer that answers it.
        EXPECT_EQ(service.MessageBox(BoxIcon::Warning, "Warning", "Zo\u00eb \u0141ukasz",
                                     c.okCancel),
                  c.result);
        EXPECT_EQ(title, L"Warning");
        EXPECT_EQ(text, L"Zo\u00eb \u0141ukasz");
        EXPECT_EQ(boxOwner, owner);
    }
    ::DestroyWindow(owner);
}

TEST(Win32DialogService, SaveDialogProposesTheNameAddsTxtAndRemembersTheFolder) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps concurrent runs apart.
    const std::wstring folder = std::wstring(temp) + L"of-save-" +
                                std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    Win32DialogService service;
    // The control id of the file-name box inside the common save dialog.
    constexpr int kFileNameBox = 1148;  // cmb13, the file name box of the save dialog

    // The proposed name is filled in; a name typed without extension gets ".txt".
    std::wstring shown;
    // Reads the proposed name, then types a full path without an extension and confirms it.
    AnswerDialog([&](HWND dialog) {
        shown = WindowText(::GetDlgItem(dialog, kFileNameBox));
        ::SetDlgItemTextW(dialog, kFileNameBox, (folder + L"\\Bestellung \u00fc").c_str());
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    const auto first = service.SaveFileName("order.txt");
    EXPECT_EQ(shown, L"order.txt");
    EXPECT_EQ(first, Narrow(folder + L"\\Bestellung \u00fc.txt"));

    // The next time the dialog opens in that folder.
    AnswerDialog([&](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDOK, 0); });
    EXPECT_EQ(service.SaveFileName("again.txt"), Narrow(folder + L"\\again.txt"));

    // Cancelled: nothing.
    AnswerDialog([&](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(service.SaveFileName("x.txt"), std::nullopt);
    ::RemoveDirectoryW(folder.c_str());
}
