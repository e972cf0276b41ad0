#include "winsock_mail_socket.h"

#include <algorithm>
#include <cstring>

#include "winsock_error_text.h"

namespace {

constexpr UINT kSocketMessage = WM_APP + 1;
constexpr UINT kLookupMessage = WM_APP + 2;
constexpr UINT_PTR kTickTimer = 1;
constexpr wchar_t kWindowClass[] = L"OrderFormMailSocket";

void RegisterWindowClass(WNDPROC procedure) {
    static const bool registered = [procedure] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return ::RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
}

}  // namespace

std::unique_ptr<MailSocket> MakeMailSocket() {
    return std::make_unique<WinsockMailSocket>();
}

WinsockMailSocket::WinsockMailSocket() : lookupBuffer_(MAXGETHOSTSTRUCT) {
    WSADATA data{};
    winsockStarted_ = ::WSAStartup(MAKEWORD(1, 1), &data) == 0;
    RegisterWindowClass(&WinsockMailSocket::WindowProcedure);
    // A message-only window: never shown, it only receives the notifications.
    window_ = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                ::GetModuleHandleW(nullptr), nullptr);
    if (window_) ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

WinsockMailSocket::~WinsockMailSocket() {
    AbandonLookup();
    Close();
    StopTicks();
    if (window_) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
    if (winsockStarted_) ::WSACleanup();
}

LRESULT CALLBACK WinsockMailSocket::WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<WinsockMailSocket*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
        switch (message) {
            case kSocketMessage:
                self->SocketEvent(static_cast<SOCKET>(w), WSAGETSELECTEVENT(l), WSAGETSELECTERROR(l));
                return 0;
            case kLookupMessage:
                self->LookupDone(reinterpret_cast<HANDLE>(w), WSAGETASYNCERROR(l));
                return 0;
            case WM_TIMER:
                if (w == kTickTimer && self->ticking_ && self->tick_) self->tick_();
                return 0;
            default:
                break;
        }
    }
    return ::DefWindowProcW(window, message, w, l);
}

void WinsockMailSocket::Report(unsigned errorNumber) {
    marks_->errorNumber = errorNumber;
    marks_->errorReported = true;
    Wake();
}

bool WinsockMailSocket::LookUpHost(const std::string& host) {
    AbandonLookup();
    address_ = 0;
    // A dotted address is taken as it stands: no lookup, no wait.
    const unsigned long dotted = ::inet_addr(host.c_str());
    if (dotted != INADDR_NONE && std::count(host.begin(), host.end(), '.') == 3) {
        address_ = ntohl(dotted);
        return true;
    }
    lookup_ = ::WSAAsyncGetHostByName(window_, kLookupMessage, host.c_str(), lookupBuffer_.data(),
                                      static_cast<int>(lookupBuffer_.size()));
    if (!lookup_) {
        marks_->hostLookupDone = true;
        Report(static_cast<unsigned>(::WSAGetLastError()));
    }
    return false;
}

void WinsockMailSocket::LookupDone(HANDLE request, WORD error) {
    if (request != lookup_) return;  // an abandoned lookup
    lookup_ = nullptr;
    marks_->hostLookupDone = true;
    if (error != 0) {
        Report(error);
        return;
    }
    const auto* entry = reinterpret_cast<const hostent*>(lookupBuffer_.data());
    if (entry->h_addrtype == AF_INET && entry->h_addr_list && entry->h_addr_list[0]) {
        in_addr found{};
        std::memcpy(&found, entry->h_addr_list[0], sizeof found);
        address_ = ntohl(found.s_addr);
    }
    if (address_ == 0) {
        Report(kWsaNoData);
        return;
    }
    Wake();
}

void WinsockMailSocket::AbandonLookup() {
    if (!lookup_) return;
    ::WSACancelAsyncRequest(lookup_);
    lookup_ = nullptr;
}

std::string WinsockMailSocket::AddressText() const {
    if (address_ == 0) return {};
    in_addr a{};
    a.s_addr = htonl(address_);
    return ::inet_ntoa(a);
}

std::uint16_t WinsockMailSocket::ServicePort(const std::string& service, std::uint16_t fallback) {
    const servent* entry = ::getservbyname(service.c_str(), "tcp");
    return entry ? ntohs(static_cast<std::uint16_t>(entry->s_port)) : fallback;
}

bool WinsockMailSocket::StartConnect(std::uint16_t port) {
    Close();
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) {
        marks_->errorNumber = static_cast<unsigned>(::WSAGetLastError());
        return false;
    }
    // Makes the socket non-blocking; every change of its state arrives as a window message.
    if (::WSAAsyncSelect(socket_, window_, kSocketMessage,
                         FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0) {
        marks_->errorNumber = static_cast<unsigned>(::WSAGetLastError());
        Close();
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address_);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        const int error = ::WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            Close();
            Report(static_cast<unsigned>(error));
        }
    }
    return true;
}

void WinsockMailSocket::SocketEvent(SOCKET socket, WORD event, WORD error) {
    if (socket != socket_) return;  // a closed socket's late notification
    switch (event) {
        case FD_CONNECT:
            if (error != 0) {
                Report(error);
                return;
            }
            marks_->connected = true;
            break;
        case FD_READ:
            ReadAvailable();
            break;
        case FD_WRITE:
            WriteQueued();
            marks_->writable = true;
            break;
        case FD_CLOSE:
            // What the server sent before it closed is still read; then the connection is gone.
            ReadAvailable();
            Report(error != 0 ? static_cast<unsigned>(error) : static_cast<unsigned>(kWsaEConnectionReset));
            return;
        default:
            break;
    }
    Wake();
}

void WinsockMailSocket::ReadAvailable() {
    char buffer[16384];
    for (;;) {
        const int got = ::recv(socket_, buffer, sizeof buffer, 0);
        if (got > 0) {
            incoming_.append(buffer, static_cast<std::size_t>(got));
            marks_->readable = true;
            continue;
        }
        if (got < 0 && ::WSAGetLastError() != WSAEWOULDBLOCK)
            Report(static_cast<unsigned>(::WSAGetLastError()));
        return;
    }
}

void WinsockMailSocket::WriteQueued() {
    while (sent_ < outgoing_.size()) {
        const std::size_t left = outgoing_.size() - sent_;
        const int n = ::send(socket_, outgoing_.data() + sent_,
                             static_cast<int>(left > 65536 ? 65536 : left), 0);
        if (n <= 0) {
            const int error = ::WSAGetLastError();
            // Full: FD_WRITE comes when there is room again.
            if (error != WSAEWOULDBLOCK) Report(static_cast<unsigned>(error));
            break;
        }
        sent_ += static_cast<std::size_t>(n);
    }
    if (sent_ == outgoing_.size()) {
        outgoing_.clear();
        sent_ = 0;
    } else if (sent_ > 1 << 20) {
        outgoing_.erase(0, sent_);
        sent_ = 0;
    }
}

bool WinsockMailSocket::Send(std::string_view bytes) {
    if (socket_ == INVALID_SOCKET) {
        marks_->errorNumber = kWsaENotConnected;
        return false;
    }
    outgoing_.append(bytes);
    WriteQueued();
    return !marks_->errorReported;
}

std::string WinsockMailSocket::Receive() {
    std::string got;
    got.swap(incoming_);
    return got;
}

void WinsockMailSocket::Close() {
    if (socket_ != INVALID_SOCKET) {
        ::WSAAsyncSelect(socket_, window_, 0, 0);
        ::closesocket(socket_);
    }
    socket_ = INVALID_SOCKET;
    outgoing_.clear();
    sent_ = 0;
    incoming_.clear();
}

void WinsockMailSocket::StartTicks(std::function<void()> tick) {
    tick_ = std::move(tick);
    ticking_ = true;
    ::SetTimer(window_, kTickTimer, 1000, nullptr);
}

void WinsockMailSocket::StopTicks() {
    if (!ticking_) return;
    ticking_ = false;
    ::KillTimer(window_, kTickTimer);
}

void WinsockMailSocket::Wake() {
    if (woken_) *woken_ = true;
}

void WinsockMailSocket::WaitForEvent() {
    bool woken = false;
    bool* outer = woken_;
    woken_ = &woken;
    // The thread's whole message loop runs here, so the window stays live; a WM_QUIT is put
    // back for the loop that owns it.
    while (!woken) {
        MSG message;
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // The program is ending: the send is cancelled rather than waited for.
            if (got == 0) ::PostQuitMessage(static_cast<int>(message.wParam));
            marks_->canceled = true;
            break;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    woken_ = outer;
}

void WinsockMailSocket::PumpEvents() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}
