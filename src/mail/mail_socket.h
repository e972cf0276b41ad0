// What the mail component needs of the system: one TCP connection to one server, a host lookup,
// a one-second tick and a way to wait in the toolkit's own event loop. The SMTP dialogue, the
// waits and the time-out rules are engine code over this; Linux implements it on Qt
// (mail_base.cpp), Windows on Winsock with notifications to a hidden window.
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
    // The Winsock error number of the failure (see winsock_error_text.h).
    unsigned errorNumber = 0;
};

class MailSocket {
  public:
    virtual ~MailSocket() = default;

    // The marks this socket sets; the owner keeps them alive as long as the socket.
    virtual void Attach(MailMarks* marks) = 0;

    // A dotted IPv4 address is taken as it stands (true); a name starts a lookup that sets
    // hostLookupDone, or errorReported with the lookup's error number (false).
    virtual bool LookUpHost(const std::string& host) = 0;
    // Forgets a lookup in progress: its result is then dropped.
    virtual void AbandonLookup() = 0;
    // Whether the lookup found an IPv4 address, and that address as dotted text.
    virtual bool HasAddress() const = 0;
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
