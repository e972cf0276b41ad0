// The mail component's socket on Linux: a Qt TCP socket (a QSslSocket once the connection is
// secured), Qt's host lookup, a one-second QTimer and nested QEventLoops for the waits (see
// mail_socket.h for what each call promises).
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "mail_socket.h"

class QEventLoop;
class QHostInfo;
class QSocketNotifier;
class QTcpSocket;

class QtMailSocket : public QObject, public MailSocket {
    Q_OBJECT

  public:
    QtMailSocket();
    ~QtMailSocket() override;

    void Attach(MailMarks* marks) override { marks_ = marks; }
    bool TakeAddress(const std::string& text) override;
    void LookUpHost(const std::string& host) override;
    void AbandonLookup() override;
    MailAddressFamily AddressFamily() const override;
    std::string AddressText() const override { return addressText_; }
    std::uint16_t ServicePort(const std::string& service, std::uint16_t fallback) override;
    bool StartConnect(std::uint16_t port) override;
    bool Send(std::string_view bytes) override;
    std::size_t BytesToWrite() const override;
    std::string Receive() override;
    void Close() override;
    std::string TlsUnavailableReason() override;
    bool StartTls(const std::string& host) override;
    std::string TlsError() const override;
    std::string TlsDescription() const override;
    void StartTicks(std::function<void()> tick) override;
    void StopTicks() override;
    void WaitForEvent() override;
    void Wake() override;
    void PumpEvents() override;

  private:
    static unsigned ErrorNumberOfErrno(int error);
    void WatchSocket();
    void ReplaceSocket(QTcpSocket* fresh);
    void HostFound(const QHostInfo& info);
    void ConnectFinished();
    void Report(unsigned errorNumber);

    MailMarks* marks_ = nullptr;
    QTcpSocket* socket_ = nullptr;
    QTimer timer_;
    std::function<void()> tick_;
    int lookupId_ = -1;
    QEventLoop* loop_ = nullptr;
    QHostAddress address_;
    std::string addressText_;
    // The connection being made, before the Qt socket takes it over.
    int connecting_ = -1;
    QSocketNotifier* connectNotifier_ = nullptr;
};
