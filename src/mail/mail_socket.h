// What the mail component needs of the system: one TCP connection to one server over IPv4 or
// IPv6, a host lookup, the upgrade of that connection to TLS, a one-second tick and a way to wait
// in the toolkit's own event loop. The SMTP dialogue, the waits and the time-out rules are engine
// code over this; Linux implements it on Qt (mail_base.cpp), Windows on Winsock with
// notifications to a hidden window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The marks the system's notifications set and the engine's waits test. An implementation sets
// them and then calls its wake-up, so a wait in progress looks again.
struct MailMarks {
    bool timedOut = false;
    bool canceled = false;
    bool hostLookupDone = false;
    bool connected = false;
    bool readable = false;
    bool writable = false;
    bool errorReported = false;
    // The TLS handshake StartTls began has finished: secured, or failed (errorReported is then
    // set as well when the failure was the connection's).
    bool secured = false;
    bool tlsFailed = false;
    // The Winsock error number of the failure (see winsock_error_text.h).
    unsigned errorNumber = 0;
};

enum class MailAddressFamily { none, ipv4, ipv6 };

class MailSocket {
  public:
    virtual ~MailSocket() = default;

    // The marks this socket sets; the owner keeps them alive as long as the socket.
    virtual void Attach(MailMarks* marks) = 0;

    // A dotted IPv4 address or an IPv6 address is taken as it stands (true); anything else is
    // no address (false, and the address is cleared).
    virtual bool TakeAddress(const std::string& text) = 0;
    // Starts looking up a host name; sets hostLookupDone, or errorReported with the lookup's
    // error number. The first IPv4 address found is taken, or the first IPv6 address when the
    // name has none.
    virtual void LookUpHost(const std::string& host) = 0;
    // Forgets a lookup in progress: its result is then dropped.
    virtual void AbandonLookup() = 0;
    // The family of the address taken or found (none before), and that address as text.
    virtual MailAddressFamily AddressFamily() const = 0;
    bool HasAddress() const { return AddressFamily() != MailAddressFamily::none; }
    virtual std::string AddressText() const = 0;
    // The port the services table lists for `service` over TCP, or `fallback`.
    virtual std::uint16_t ServicePort(const std::string& service, std::uint16_t fallback) = 0;

    // Starts connecting to the address found; sets connected, or errorReported. False with
    // errorNumber set when no connection can even be started.
    virtual bool StartConnect(std::uint16_t port) = 0;
    // Queues bytes for the server; false with errorNumber set on failure.
    virtual bool Send(std::string_view bytes) = 0;
    // Bytes queued that the system has not taken yet.
    virtual std::size_t BytesToWrite() const = 0;
    // Everything that has arrived since the last call.
    virtual std::string Receive() = 0;
    virtual void Close() = 0;

    // Empty when this system can encrypt the connection; otherwise why not, in a few words for
    // the log ("this computer has no TLS library").
    virtual std::string TlsUnavailableReason() = 0;
    // Starts the TLS handshake on the connected socket; sets secured, or tlsFailed. False with
    // errorNumber set when no handshake can even be started. Any certificate is taken; `host`,
    // when it is a name and not an address, names the certificate wanted. Nothing the server
    // sent in clear before the handshake is received after it.
    virtual bool StartTls(const std::string& host) = 0;
    // Why the handshake failed, and the protocol and cipher of a secured connection.
    virtual std::string TlsError() const = 0;
    virtual std::string TlsDescription() const = 0;

    // Calls `tick` once a second until StopTicks.
    virtual void StartTicks(std::function<void()> tick) = 0;
    virtual void StopTicks() = 0;
    // Runs the toolkit's event loop until Wake is called (by a notification, the tick or
    // Cancel); costs no processor time while nothing happens.
    virtual void WaitForEvent() = 0;
    virtual void Wake() = 0;
    // Handles the events that are waiting, without waiting for more.
    virtual void PumpEvents() = 0;
};

// The system's implementation.
std::unique_ptr<MailSocket> MakeMailSocket();
