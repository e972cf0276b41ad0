// The mail component's socket on Windows: Winsock with WSAAsyncSelect notifying a hidden
// message-only window, host lookups (IPv4 and IPv6) on a worker thread that notifies the same
// window, a one-second SetTimer tick, and waits in the thread's message loop (see mail_socket.h
// for what each call promises). STARTTLS runs OpenSSL over the same non-blocking socket
// (tls_channel.h): received bytes go into the TLS session, and what it wants sent joins the
// queue of bytes for the server.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "mail_socket.h"
#include "tls_channel.h"

class WinsockMailSocket : public MailSocket {
  public:
    WinsockMailSocket();
    ~WinsockMailSocket() override;
    WinsockMailSocket(const WinsockMailSocket&) = delete;
    WinsockMailSocket& operator=(const WinsockMailSocket&) = delete;

    void Attach(MailMarks* marks) override { marks_ = marks; }
    bool TakeAddress(const std::string& text) override;
    void LookUpHost(const std::string& host) override;
    void AbandonLookup() override;
    MailAddressFamily AddressFamily() const override;
    std::string AddressText() const override;
    std::uint16_t ServicePort(const std::string& service, std::uint16_t fallback) override;
    bool StartConnect(std::uint16_t port) override;
    bool Send(std::string_view bytes) override;
    std::size_t BytesToWrite() const override { return outgoing_.size() - sent_; }
    std::string Receive() override;
    void Close() override;
    std::string TlsUnavailableReason() override;
    bool StartTls(const std::string& host) override;
    std::string TlsError() const override { return tls_.Error(); }
    std::string TlsDescription() const override { return tls_.Description(); }
    void StartTicks(std::function<void()> tick) override;
    void StopTicks() override;
    void WaitForEvent() override;
    void Wake() override;
    void PumpEvents() override;

  private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
    void SocketEvent(SOCKET socket, WORD event, WORD error);
    struct Lookup;
    void LookupDone();
    void Report(unsigned errorNumber);
    void ReadAvailable();
    void Arrived(std::string_view bytes);
    void WriteQueued();
    void SendTlsOutput();

    MailMarks* marks_ = nullptr;
    bool winsockStarted_ = false;
    HWND window_ = nullptr;
    SOCKET socket_ = INVALID_SOCKET;
    // The lookup in progress, shared with its worker thread; null when none is awaited.
    std::shared_ptr<Lookup> lookup_;
    SOCKADDR_STORAGE address_{};  // family AF_UNSPEC: none
    int addressLength_ = 0;
    std::string outgoing_;
    std::size_t sent_ = 0;
    std::string incoming_;
    // The connection's TLS session once StartTls has begun one; idle in clear text.
    TlsChannel tls_;
    bool ticking_ = false;
    std::function<void()> tick_;
    bool* woken_ = nullptr;  // the innermost wait's mark
};
