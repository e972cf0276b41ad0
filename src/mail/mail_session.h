// TMailBase, the engine half of the mail component: one connection to one mail server over
// the system's MailSocket, with the host and service lookup, the upgrade to TLS, the one-second
// time-out countdown, the cancel mark and the command log. Every wait runs the toolkit's event
// loop, which the socket, the tick and Cancel wake, so the window stays live and an idle wait
// costs nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mail_socket.h"

class TMailBase {
  public:
    // `socket` is the system's unless a test hands in its own.
    explicit TMailBase(std::unique_ptr<MailSocket> socket = MakeMailSocket());
    virtual ~TMailBase();
    TMailBase(const TMailBase&) = delete;
    TMailBase& operator=(const TMailBase&) = delete;

    // The mail server: a host name, a dotted IPv4 address or an IPv6 address, each optionally
    // with a port: "host", "host:port", "[IPv6]", "[IPv6]:port". Without a port the service's
    // port or the default port applies.
    std::string Server;
    // Seconds allowed to each single wait; 0 or less never times out.
    int TimeOut = 60;
    // Every command sent and reply received; never a message line, never cleared.
    std::vector<std::string> CommandLog;
    // When set, the log is saved to this file when the component is destroyed.
    std::string LogFileName;
    // Called with each entry as it joins the log (the seller's tool prints the dialogue).
    std::function<void(const std::string&)> OnLog;
    // Asked at each tick of a wait; true cancels as Cancel does (the seller's tool's Ctrl+C).
    std::function<bool()> CancelRequested;

    virtual void Reset();
    // Callable at any time, typically from an event handler running inside a wait.
    virtual void Cancel();
    // Resolves the server and the port and makes the socket ready.
    virtual void Open();
    virtual void Disconnect();

    // Connects the socket; returns once connected.
    void ConnectSocket();
    // Turns the connected socket into a TLS connection and returns once the handshake is done.
    // Any certificate is taken (opportunistic encryption: the alternative is clear text). A
    // failed handshake raises EMailError and leaves the socket unusable, never in clear text.
    void StartTls();
    // Empty when this system can encrypt the connection; otherwise why not, for the log.
    std::string TlsUnavailableReason() { return socket_->TlsUnavailableReason(); }

    bool SocketValid() const { return socketValid_; }
    // The connection is encrypted (StartTls succeeded and the socket is still open).
    bool Secured() const { return socketValid_ && marks_.secured; }
    // The protocol and cipher of the secured connection, for the log ("TLSv1.3, ...").
    const std::string& TlsDescription() const { return tlsDescription_; }
    // The server's address as text and the port, once Open has found them.
    const std::string& ServerAddress() const { return addressText_; }
    std::uint16_t ServerPort() const { return port_; }

  protected:
    void StartTimer();
    void StopTimer();
    // Runs the event loop until `done` holds, the wait is cancelled or it times out.
    void WaitUntil(const std::function<bool()>& done);
    // Lets the window repaint and take clicks between steps.
    void PumpEvents() { socket_->PumpEvents(); }
    void AddToLog(const std::string& entry);

    std::uint16_t defaultPort_ = 0;
    std::string serviceName_;
    std::unique_ptr<MailSocket> socket_;
    MailMarks marks_;

  private:
    void ResolveHost(bool bracketed);
    void Tick();

    int countdown_ = 0;
    bool socketValid_ = false;
    std::string tlsDescription_;
    // The host written in Server, without brackets or port.
    std::string host_;
    std::uint16_t port_ = 0;
    std::string addressText_;
};
