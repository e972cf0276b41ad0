// The Qt socket: lookups, connection, waits and the tick of the mail component on Linux.
#include "mail_base.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <cerrno>

#include "winsock_error_text.h"

namespace {

unsigned ErrorNumberOf(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return kWsaEConnectionRefused;
        case QAbstractSocket::RemoteHostClosedError:
            return kWsaEConnectionReset;
        case QAbstractSocket::HostNotFoundError:
            return kWsaHostNotFound;
        case QAbstractSocket::SocketAccessError:
            return kWsaEAccess;
        case QAbstractSocket::SocketResourceError:
            return kWsaENoBuffers;
        case QAbstractSocket::SocketTimeoutError:
            return kWsaETimedOut;
        case QAbstractSocket::NetworkError:
            return kWsaENetworkUnreachable;
        case QAbstractSocket::AddressInUseError:
            return kWsaEAddressInUse;
        case QAbstractSocket::SocketAddressNotAvailableError:
            return kWsaEAddressNotAvailable;
        default:
            return kWsaEConnectionAborted;
    }
}

}  // namespace

std::unique_ptr<MailSocket> MakeMailSocket() {
    return std::make_unique<QtMailSocket>();
}

QtMailSocket::QtMailSocket() : socket_(new QTcpSocket(this)) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (tick_) tick_();
    });
    // The order goes straight to the seller's server, never through a proxy of the desktop.
    socket_->setProxy(QNetworkProxy::NoProxy);
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
        marks_->readable = true;
        Wake();
    });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        marks_->writable = true;
        Wake();
    });
    connect(socket_, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { Report(ErrorNumberOf(e)); });
}

QtMailSocket::~QtMailSocket() {
    AbandonLookup();
    Close();
    // The socket's last signals must not reach a half-destroyed component.
    socket_->disconnect(this);
    delete socket_;
}

void QtMailSocket::Report(unsigned errorNumber) {
    marks_->errorNumber = errorNumber;
    marks_->errorReported = true;
    Wake();
}

bool QtMailSocket::LookUpHost(const std::string& host) {
    address_ = 0;
    addressText_.clear();
    QHostAddress dotted;
    // The server's name is UTF-8 like all text; a name beyond ASCII is looked up as the
    // toolkit's resolver does (IDNA).
    const QString server = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()));
    if (dotted.setAddress(server) && dotted.protocol() == QAbstractSocket::IPv4Protocol &&
        server.count('.') == 3) {
        address_ = dotted.toIPv4Address();
        addressText_ = dotted.toString().toStdString();
        return true;
    }
    lookupId_ = QHostInfo::lookupHost(server, this, &QtMailSocket::HostFound);
    return false;
}

void QtMailSocket::HostFound(const QHostInfo& info) {
    if (info.lookupId() != lookupId_) return;  // an abandoned lookup
    lookupId_ = -1;
    marks_->hostLookupDone = true;
    address_ = 0;
    addressText_.clear();
    unsigned error = 0;
    if (info.error() == QHostInfo::NoError) {
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() != QAbstractSocket::IPv4Protocol) continue;
            address_ = a.toIPv4Address();
            addressText_ = a.toString().toStdString();
            break;
        }
        if (address_ == 0) error = kWsaNoData;
    } else {
        error = info.error() == QHostInfo::HostNotFound ? kWsaHostNotFound : kWsaTryAgain;
    }
    if (error != 0) {
        Report(error);
        return;
    }
    Wake();
}

void QtMailSocket::AbandonLookup() {
    // Forgetting the lookup is enough: HostFound ignores any result but the awaited one, and
    // the resolver's result for a destroyed socket is dropped by Qt. (Aborting it outright
    // leaks the resolver's call-back object in Qt 6.4.)
    lookupId_ = -1;
}

std::uint16_t QtMailSocket::ServicePort(const std::string& service, std::uint16_t fallback) {
    const servent* entry = getservbyname(service.c_str(), "tcp");
    return entry ? ntohs(static_cast<std::uint16_t>(entry->s_port)) : fallback;
}

unsigned QtMailSocket::ErrorNumberOfErrno(int error) {
    switch (error) {
        case ECONNREFUSED:
            return kWsaEConnectionRefused;
        case ECONNRESET:
            return kWsaEConnectionReset;
        case ETIMEDOUT:
            return kWsaETimedOut;
        case ENETUNREACH:
            return kWsaENetworkUnreachable;
        case EHOSTUNREACH:
            return kWsaEHostUnreachable;
        case ENETDOWN:
            return kWsaENetworkDown;
        case EACCES:
        case EPERM:
            return kWsaEAccess;
        case EADDRINUSE:
            return kWsaEAddressInUse;
        case EADDRNOTAVAIL:
            return kWsaEAddressNotAvailable;
        case ENOBUFS:
        case ENOMEM:
        case EMFILE:
        case ENFILE:
            return kWsaENoBuffers;
        default:
            return kWsaEConnectionAborted;
    }
}

bool QtMailSocket::StartConnect(std::uint16_t port) {
    // The connection is made here and handed to the Qt socket once it stands. Qt's own connect
    // asks the kernel again after each readiness signal, and a server that resets the connection
    // the moment it accepts it would turn that into a new connection each time: thousands a
    // second until the time-out.
    Close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        marks_->errorNumber = ErrorNumberOfErrno(errno);
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(address_);
    connecting_ = fd;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        ConnectFinished();
        return true;
    }
    if (errno != EINPROGRESS) {
        const int error = errno;
        ::close(fd);
        connecting_ = -1;
        Report(ErrorNumberOfErrno(error));
        return true;
    }
    connectNotifier_ = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Write, this);
    connect(connectNotifier_, &QSocketNotifier::activated, this, [this] { ConnectFinished(); });
    return true;
}

void QtMailSocket::ConnectFinished() {
    const int fd = connecting_;
    if (connectNotifier_) {
        connectNotifier_->setEnabled(false);
        connectNotifier_->deleteLater();
        connectNotifier_ = nullptr;
    }
    connecting_ = -1;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
        ::close(fd);
        Report(ErrorNumberOfErrno(error));
        return;
    }
    if (!socket_->setSocketDescriptor(fd)) {
        ::close(fd);
        Report(kWsaENoBuffers);
        return;
    }
    marks_->connected = true;
    Wake();
}

bool QtMailSocket::Send(std::string_view bytes) {
    if (socket_->write(bytes.data(), static_cast<qint64>(bytes.size())) < 0) return false;
    return true;
}

std::size_t QtMailSocket::BytesToWrite() const {
    return static_cast<std::size_t>(socket_->bytesToWrite());
}

std::string QtMailSocket::Receive() {
    // What has been written goes out before the wait for the answer.
    socket_->flush();
    const QByteArray got = socket_->readAll();
    return std::string(got.constData(), static_cast<std::size_t>(got.size()));
}

void QtMailSocket::Close() {
    if (connectNotifier_) {
        connectNotifier_->setEnabled(false);
        connectNotifier_->deleteLater();
        connectNotifier_ = nullptr;
    }
    if (connecting_ >= 0) ::close(connecting_);
    connecting_ = -1;
    socket_->abort();
}

void QtMailSocket::StartTicks(std::function<void()> tick) {
    tick_ = std::move(tick);
    timer_.start();
}

void QtMailSocket::StopTicks() {
    timer_.stop();
}

void QtMailSocket::Wake() {
    if (loop_) loop_->quit();
}

void QtMailSocket::WaitForEvent() {
    QEventLoop loop;
    QEventLoop* outer = loop_;
    loop_ = &loop;
    loop.exec();
    loop_ = outer;
}

void QtMailSocket::PumpEvents() {
    QCoreApplication::processEvents();
}
