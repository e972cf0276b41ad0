// A scripted SMTP peer for the Winsock tests: one connection, served with blocking Winsock calls
// on a thread of its own, while the client runs its real message loop on the main thread, as in
// the customer's program. It can offer STARTTLS and then fail the handshake in the ways a broken
// server does.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct PeerScript {
    std::string greeting = "220 peer.test ready";
    // Lines of a reply are joined by CR LF; a 5xx reply makes the client fall back to HELO.
    std::string ehloReply = "250-peer.test\r\n250 8BITMIME";
    // The reply to the first command that starts with `rejectPrefix` (the end of data is ".").
    std::string rejectPrefix;
    std::string rejectReply;
    bool silent = false;              // accepts, then says nothing
    bool closeAfterGreeting = false;  // greets, then hangs up
    // The reply to STARTTLS. After a 2xx reply the peer speaks no TLS: it answers the client's
    // first bytes with text that is no TLS ("garbage"), closes the connection ("close"), resets it
    // ("reset"), or says nothing more (anything else).
    std::string startTlsReply = "220 Ready to start TLS";
    std::string afterStartTls = "silent";
};

// A socket listening on 127.0.0.1, or (family AF_INET6) on ::1, on a free port, served by a
// thread of its own that takes the connection. Kept as its owner's last member, it is destroyed
// first: the thread has ended before anything it uses goes.
class LoopbackService {
  public:
    explicit LoopbackService(int family) {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_storage local{};
        int length = 0;
        if (family == AF_INET6) {
            auto* six = reinterpret_cast<sockaddr_in6*>(&local);
            six->sin6_family = AF_INET6;
            six->sin6_addr.s6_addr[15] = 1;  // ::1
            length = sizeof(sockaddr_in6);
        } else {
            auto* four = reinterpret_cast<sockaddr_in*>(&local);
            four->sin_family = AF_INET;
            four->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        }
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&local), length) == 0 &&
            ::listen(listener_, 1) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            port_ = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    }
    ~LoopbackService() {
        Join();
        ::WSACleanup();
    }
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    // Runs `serve` on the thread with the accepted connection (none when the listener closed
    // first); the connection is closed after it.
    void Start(std::function<void(SOCKET client)> serve) {
        thread_ = std::thread([this, serve = std::move(serve)] {
            const SOCKET client = ::accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            serve(client);
            ::closesocket(client);
        });
    }
    // The port, 0 when none could be had.
    std::uint16_t Port() const { return port_; }
    // Waits until the thread has ended (a connection never made is no longer waited for).
    void Join() {
        if (listener_ != INVALID_SOCKET) {
            ::closesocket(listener_);
            listener_ = INVALID_SOCKET;
        }
        if (thread_.joinable()) thread_.join();
    }

  private:
    SOCKET listener_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// On 127.0.0.1, or (family AF_INET6) on ::1.
class ThreadedSmtpPeer {
  public:
    explicit ThreadedSmtpPeer(PeerScript script, int family = AF_INET)
        : script_(std::move(script)), service_(family) {
        service_.Start([this](SOCKET client) { Serve(client); });
    }

    std::uint16_t Port() const { return service_.Port(); }
    // Waits until the client has gone; then the commands and the message are complete.
    void Join() { service_.Join(); }

    std::vector<std::string> commands;
    std::string message;
    // Every byte the client sent after the go-ahead to STARTTLS.
    std::string rawAfterStartTls;

  private:
    // Returns when the client or the script has ended the connection.
    void Serve(SOCKET client) {
        const auto say = [client](const std::string& line) {
            const std::string bytes = line + "\r\n";
            ::send(client, bytes.data(), static_cast<int>(bytes.size()), 0);
        };
        std::string pending;
        bool inData = false;
        bool tls = false;
        if (!script_.silent) say(script_.greeting);
        if (script_.closeAfterGreeting) return;
        char buffer[4096];
        for (int got; (got = ::recv(client, buffer, sizeof buffer, 0)) > 0;) {
            if (script_.silent) continue;
            pending.append(buffer, static_cast<std::size_t>(got));
            if (tls && AfterStartTls(client, pending)) return;
            for (std::size_t end; !tls && (end = pending.find("\r\n")) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (inData && line != ".") {
                    message += line + "\n";
                    continue;
                }
                inData = false;
                if (line != ".") commands.push_back(line);
                if (!script_.rejectPrefix.empty() && line.rfind(script_.rejectPrefix, 0) == 0) {
                    say(script_.rejectReply);
                } else if (line.rfind("EHLO", 0) == 0) {
                    say(script_.ehloReply);
                } else if (line == "STARTTLS") {
                    say(script_.startTlsReply);
                    tls = script_.startTlsReply.rfind('2', 0) == 0;
                    if (tls && !pending.empty() && AfterStartTls(client, pending)) return;
                } else if (line == "DATA") {
                    inData = true;
                    say("354 go ahead");
                } else if (line == "QUIT") {
                    say("221 Bye");
                } else {
                    say("250 OK");
                }
            }
        }
    }

    // Keeps the client's bytes after the go-ahead and answers the first of them as scripted;
    // true when the peer is to close the connection now.
    bool AfterStartTls(SOCKET client, std::string& pending) {
        const bool first = rawAfterStartTls.empty();
        rawAfterStartTls += pending;
        pending.clear();
        if (!first) return false;
        if (script_.afterStartTls == "garbage") {
            const std::string text = "this is no TLS record, only text\r\n";
            ::send(client, text.data(), static_cast<int>(text.size()), 0);
        } else if (script_.afterStartTls == "close" || script_.afterStartTls == "reset") {
            if (script_.afterStartTls == "reset") {
                // Closing with a zero linger time sends RST rather than FIN.
                const linger abrupt{1, 0};
                ::setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abrupt),
                             sizeof abrupt);
            }
            return true;
        }
        return false;
    }

    PeerScript script_;
    LoopbackService service_;  // the last member: its thread uses the others
};
