// The socket base of the mail component: one TCP connection to one mail server, with the host
// and service lookup, the one-second time-out countdown, the cancel mark and the command log,
// and the upgrade of that connection to TLS.
// Every wait runs a nested event loop that the socket, the timer and Cancel wake, so the window
// stays live and an idle wait costs no processor time.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QEventLoop;
class QHostInfo;
class QTcpSocket;

class TMailBase : public QObject {
    Q_OBJECT

  public:
    explicit TMailBase(QObject* owner = nullptr);
    ~TMailBase() override;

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
    // This computer has a TLS library the upgrade can use.
    static bool TlsAvailable();

    bool SocketValid() const { return socketValid_; }
    // The connection is encrypted (StartTls succeeded and the socket is still open).
    bool Secured() const { return socketValid_ && secured_; }
    // The protocol and cipher of the secured connection, for the log ("TLSv1.3, ...").
    const std::string& TlsDescription() const { return tlsDescription_; }
    // The server's address as text and the port, once Open has found them.
    const std::string& ServerAddress() const { return addressText_; }
    std::uint16_t ServerPort() const { return port_; }

  protected:
    void StartTimer();
    void StopTimer();
    // Runs the nested event loop until `done` holds, the wait is cancelled or it times out.
    void WaitUntil(const std::function<bool()>& done);
    void AddToLog(const std::string& entry);

    std::uint16_t defaultPort_ = 0;
    std::string serviceName_;
    QTcpSocket* socket_ = nullptr;

    // The marks the notifications set and the waits test.
    bool timedOut_ = false;
    bool canceled_ = false;
    bool hostLookupDone_ = false;
    bool serviceLookupDone_ = false;
    bool readable_ = false;
    bool writable_ = false;
    bool errorReported_ = false;
    unsigned errorNumber_ = 0;

  private:
    static unsigned ErrorNumberOfErrno(int error);
    void WatchSocket();
    void ReplaceSocket(QTcpSocket* fresh);
    void ResolveHost(bool bracketed);
    void ResolveService();
    void HostFound(const QHostInfo& info);
    void Tick();
    void Wake();
    void AbandonLookup();

    QTimer timer_;
    int countdown_ = 0;
    int lookupId_ = -1;
    QEventLoop* loop_ = nullptr;
    bool socketValid_ = false;
    bool secured_ = false;
    std::string tlsDescription_;
    // The host and the port written in Server (port 0: none written).
    std::string host_;
    std::uint16_t serverPort_ = 0;
    QHostAddress address_;
    std::uint16_t port_ = 0;
    std::string addressText_;
};
