#include "winsock_mail_socket.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "utf16.h"
#include "winsock_error_text.h"

// A host lookup on its worker thread: the thread fills in the result, sets done and notifies
// the window, which takes the result only if this lookup is still the one awaited.
struct WinsockMailSocket::Lookup {
    std::atomic<bool> done{false};
    unsigned error = 0;
    SOCKADDR_STORAGE address{};
    int length = 0;
};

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

WinsockMailSocket::WinsockMailSocket() {
    WSADATA data{};
    winsockStarted_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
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
                self->LookupDone();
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
    // A handshake in progress fails with the connection; the socket's error tells why.
    if (tls_.CurrentState() == TlsChannel::State::handshaking) {
        tls_.ConnectionLost();
        marks_->tlsFailed = true;
    }
    marks_->errorNumber = errorNumber;
    marks_->errorReported = true;
    Wake();
}

bool WinsockMailSocket::TakeAddress(const std::string& text) {
    AbandonLookup();
    address_ = {};
    addressLength_ = 0;
    // A dotted IPv4 address is taken as it stands: no lookup, no wait.
    const unsigned long dotted = ::inet_addr(text.c_str());
    if (dotted != INADDR_NONE && std::count(text.begin(), text.end(), '.') == 3) {
        auto* four = reinterpret_cast<sockaddr_in*>(&address_);
        four->sin_family = AF_INET;
        four->sin_addr.s_addr = dotted;
        addressLength_ = static_cast<int>(sizeof(sockaddr_in));
        return true;
    }
    // So is an IPv6 address, with its interface if it names one ("fe80::1%2").
    ADDRINFOW hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    ADDRINFOW* found = nullptr;
    if (text.find(':') == std::string::npos ||
        ::GetAddrInfoW(Widen(text).c_str(), nullptr, &hints, &found) != 0)
        return false;
    std::memcpy(&address_, found->ai_addr, found->ai_addrlen);
    addressLength_ = static_cast<int>(found->ai_addrlen);
    ::FreeAddrInfoW(found);
    return true;
}

void WinsockMailSocket::LookUpHost(const std::string& host) {
    AbandonLookup();
    address_ = {};
    addressLength_ = 0;
    // Without the window no notification, tick or time-out can arrive: fail now, never wait.
    if (!window_) {
        Report(kWsaENetworkDown);
        return;
    }
    // Winsock's asynchronous lookup knows IPv4 only, so the lookup runs on a thread of its own
    // and notifies the window; the window stays live meanwhile.
    auto lookup = std::make_shared<Lookup>();
    lookup_ = lookup;
    const HWND window = window_;
    std::thread([lookup, window, name = Widen(host)] {
        // The thread keeps Winsock started even if the socket is gone before it ends.
        WSADATA data{};
        const bool started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        ADDRINFOW hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        ADDRINFOW* found = nullptr;
        const int error = ::GetAddrInfoW(name.c_str(), nullptr, &hints, &found);
        if (error != 0) {
            lookup->error = static_cast<unsigned>(error);
        } else {
            // The first IPv4 address, as always; a name with IPv6 addresses only gets its first.
            for (const int family : {AF_INET, AF_INET6}) {
                for (const ADDRINFOW* a = found; a && lookup->length == 0; a = a->ai_next) {
                    if (a->ai_family != family) continue;
                    std::memcpy(&lookup->address, a->ai_addr, a->ai_addrlen);
                    lookup->length = static_cast<int>(a->ai_addrlen);
                }
            }
            if (lookup->length == 0) lookup->error = kWsaNoData;
            ::FreeAddrInfoW(found);
        }
        lookup->done.store(true, std::memory_order_release);
        // A window destroyed meanwhile takes no message: the result is simply dropped.
        ::PostMessageW(window, kLookupMessage, 0, 0);
        if (started) ::WSACleanup();
    }).detach();
}

void WinsockMailSocket::LookupDone() {
    // An abandoned lookup's notice, or one that came before its result: nothing to take.
    if (!lookup_ || !lookup_->done.load(std::memory_order_acquire)) return;
    const std::shared_ptr<Lookup> lookup = std::move(lookup_);
    lookup_.reset();
    marks_->hostLookupDone = true;
    if (lookup->error != 0) {
        Report(lookup->error);
        return;
    }
    address_ = lookup->address;
    addressLength_ = lookup->length;
    Wake();
}

void WinsockMailSocket::AbandonLookup() {
    // The worker thread cannot be stopped; its result is dropped when it comes.
    lookup_.reset();
}

MailAddressFamily WinsockMailSocket::AddressFamily() const {
    if (addressLength_ == 0) return MailAddressFamily::none;
    return address_.ss_family == AF_INET6 ? MailAddressFamily::ipv6 : MailAddressFamily::ipv4;
}

std::string WinsockMailSocket::AddressText() const {
    if (addressLength_ == 0) return {};
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address_), addressLength_, text,
                      sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return text;
}

std::uint16_t WinsockMailSocket::ServicePort(const std::string& service, std::uint16_t fallback) {
    const servent* entry = ::getservbyname(service.c_str(), "tcp");
    return entry ? ntohs(static_cast<std::uint16_t>(entry->s_port)) : fallback;
}

bool WinsockMailSocket::StartConnect(std::uint16_t port) {
    Close();
    socket_ = ::socket(address_.ss_family, SOCK_STREAM, IPPROTO_TCP);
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
    SOCKADDR_STORAGE peer = address_;
    // The port sits at the same place in both families' addresses.
    reinterpret_cast<sockaddr_in*>(&peer)->sin_port = htons(port);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&peer), addressLength_) != 0) {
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
            // What the server sent before it closed is still read; then the connection is gone,
            // and with it a handshake in progress.
            ReadAvailable();
            if (error == 0 && tls_.CurrentState() == TlsChannel::State::handshaking) {
                tls_.PeerClosed();
                marks_->tlsFailed = true;
            }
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
            Arrived(std::string_view(buffer, static_cast<std::size_t>(got)));
            continue;
        }
        if (got < 0 && ::WSAGetLastError() != WSAEWOULDBLOCK)
            Report(static_cast<unsigned>(::WSAGetLastError()));
        return;
    }
}

void WinsockMailSocket::Arrived(std::string_view bytes) {
    switch (tls_.CurrentState()) {
        case TlsChannel::State::idle:
            incoming_.append(bytes);
            marks_->readable = true;
            return;
        case TlsChannel::State::failed:
            return;  // a broken session's records: nothing to read in them
        case TlsChannel::State::handshaking:
        case TlsChannel::State::secured:
            break;
    }
    const bool handshaking = tls_.CurrentState() == TlsChannel::State::handshaking;
    tls_.Received(bytes);
    SendTlsOutput();
    if (tls_.CurrentState() == TlsChannel::State::failed) {
        // A failed handshake is the handshake's outcome; a secured session that breaks ends the
        // connection.
        if (handshaking)
            marks_->tlsFailed = true;
        else
            Report(kWsaEConnectionAborted);
        return;
    }
    if (handshaking && tls_.CurrentState() == TlsChannel::State::secured) marks_->secured = true;
    std::string plain = tls_.TakePlain();
    if (plain.empty()) return;
    incoming_.append(plain);
    marks_->readable = true;
}

void WinsockMailSocket::SendTlsOutput() {
    const std::string records = tls_.TakeOutgoing();
    if (records.empty()) return;
    outgoing_.append(records);
    WriteQueued();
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
    if (tls_.CurrentState() != TlsChannel::State::idle) {
        // Once STARTTLS has begun, nothing goes out in clear.
        if (!tls_.Write(bytes)) {
            marks_->errorNumber = kWsaEConnectionAborted;
            return false;
        }
        SendTlsOutput();
        return !marks_->errorReported;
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
        // A secured connection ends with a close_notify when nothing else still waits to go.
        if (tls_.CurrentState() == TlsChannel::State::secured && BytesToWrite() == 0) {
            tls_.Shutdown();
            const std::string notice = tls_.TakeOutgoing();
            ::send(socket_, notice.data(), static_cast<int>(notice.size()), 0);
        }
        ::WSAAsyncSelect(socket_, window_, 0, 0);
        ::closesocket(socket_);
        // Notifications of the closed socket may still wait in the queue; the next socket can
        // get the same handle, so they must not reach it.
        MSG stale;
        while (window_ && ::PeekMessageW(&stale, window_, kSocketMessage, kSocketMessage, PM_REMOVE)) {
        }
    }
    socket_ = INVALID_SOCKET;
    outgoing_.clear();
    sent_ = 0;
    incoming_.clear();
    tls_.Reset();
}

std::string WinsockMailSocket::TlsUnavailableReason() {
    // libssl is linked in; it is first touched when a handshake starts.
    return {};
}

bool WinsockMailSocket::StartTls(const std::string& host) {
    if (socket_ == INVALID_SOCKET) {
        marks_->errorNumber = kWsaENotConnected;
        return false;
    }
    // What the server sent in clear after its go-ahead is never taken for a reply sent over
    // the secured connection.
    incoming_.clear();
    if (!tls_.Start(host)) {
        // No session could even be made: the handshake has failed, and nothing is sent.
        marks_->tlsFailed = true;
        Wake();
        return true;
    }
    SendTlsOutput();  // the client's hello
    return true;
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
