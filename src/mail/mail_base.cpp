// The Qt socket: lookups, connection, TLS upgrade, waits and the tick of the mail component on
// Linux.
#include "mail_base.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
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
#include <QSslCipher>
#include <QSslSocket>
#include <QTcpSocket>
#include <cerrno>
#include <cstring>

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

// The protocol of a secured connection as the log shows it.
std::string ProtocolName(QSsl::SslProtocol protocol) {
    switch (protocol) {
        case QSsl::TlsV1_2:
            return "TLSv1.2";
        case QSsl::TlsV1_3:
            return "TLSv1.3";
        default:
            return "TLS";
    }
}

// The socket address of `address` and `port`; its length in `length`.
sockaddr_storage SocketAddress(const QHostAddress& address, std::uint16_t port, socklen_t& length) {
    sockaddr_storage peer{};
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* six = reinterpret_cast<sockaddr_in6*>(&peer);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&six->sin6_addr, bytes.c, sizeof bytes.c);
        // A link-local address names its interface: "fe80::1%eth0" or "fe80::1%2".
        const QString scope = address.scopeId();
        if (!scope.isEmpty()) {
            bool numeric = false;
            const uint index = scope.toUInt(&numeric);
            six->sin6_scope_id = numeric ? index : if_nametoindex(scope.toLocal8Bit().constData());
        }
        length = sizeof(sockaddr_in6);
    } else {
        auto* four = reinterpret_cast<sockaddr_in*>(&peer);
        four->sin_family = AF_INET;
        four->sin_port = htons(port);
        four->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    return peer;
}

}  // namespace

QtMailSocket::QtMailSocket() : socket_(new QTcpSocket(this)) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (tick_) tick_();
    });
    WatchSocket();
}

void QtMailSocket::WatchSocket() {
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

void QtMailSocket::ReplaceSocket(QTcpSocket* fresh) {
    // The old socket's last signals must not reach this component.
    socket_->disconnect(this);
    socket_->abort();
    delete socket_;
    socket_ = fresh;
    WatchSocket();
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

bool QtMailSocket::TakeAddress(const std::string& text) {
    address_.clear();
    addressText_.clear();
    QHostAddress literal;
    const QString server = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (!literal.setAddress(server)) return false;
    if ((literal.protocol() == QAbstractSocket::IPv4Protocol && server.count('.') == 3) ||
        literal.protocol() == QAbstractSocket::IPv6Protocol) {
        address_ = literal;
        addressText_ = literal.toString().toStdString();
        return true;
    }
    return false;
}

void QtMailSocket::LookUpHost(const std::string& host) {
    address_.clear();
    addressText_.clear();
    // The server's name is UTF-8 like all text; a name beyond ASCII is looked up as the
    // toolkit's resolver does (IDNA).
    const QString server = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()));
    lookupId_ = QHostInfo::lookupHost(server, this, &QtMailSocket::HostFound);
}

MailAddressFamily QtMailSocket::AddressFamily() const {
    switch (address_.protocol()) {
        case QAbstractSocket::IPv4Protocol:
            return MailAddressFamily::ipv4;
        case QAbstractSocket::IPv6Protocol:
            return MailAddressFamily::ipv6;
        default:
            return MailAddressFamily::none;
    }
}

void QtMailSocket::HostFound(const QHostInfo& info) {
    if (info.lookupId() != lookupId_) return;  // an abandoned lookup
    lookupId_ = -1;
    marks_->hostLookupDone = true;
    address_.clear();
    addressText_.clear();
    unsigned error = 0;
    if (info.error() == QHostInfo::NoError) {
        // The first IPv4 address, as always; a name with IPv6 addresses only gets its first.
        for (const auto protocol : {QAbstractSocket::IPv4Protocol, QAbstractSocket::IPv6Protocol}) {
            for (const QHostAddress& a : info.addresses()) {
                if (a.protocol() != protocol) continue;
                address_ = a;
                addressText_ = a.toString().toStdString();
                break;
            }
            if (!address_.isNull()) break;
        }
        if (address_.isNull()) error = kWsaNoData;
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
    // Each connection starts in clear text on a plain socket.
    if (qobject_cast<QSslSocket*>(socket_)) ReplaceSocket(new QTcpSocket(this));
    socklen_t peerLength = 0;
    const sockaddr_storage peer = SocketAddress(address_, port, peerLength);
    const int fd = ::socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        marks_->errorNumber = ErrorNumberOfErrno(errno);
        return false;
    }
    connecting_ = fd;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), peerLength) == 0) {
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

std::string QtMailSocket::TlsUnavailableReason() {
    // Asked only when a server offers STARTTLS, so a send in clear never loads the TLS backend.
    return QSslSocket::supportsSsl() ? std::string() : "this computer has no TLS library";
}

bool QtMailSocket::StartTls(const std::string& host) {
    // The connection moves to a TLS socket: a copy of its descriptor outlives the plain socket.
    // Whatever the plain socket had read past the server's go-ahead goes with it, so nothing the
    // server sent before the handshake can pass for a reply sent after it.
    const int fd = ::fcntl(static_cast<int>(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        marks_->errorNumber = ErrorNumberOfErrno(errno);
        return false;
    }
    auto* tls = new QSslSocket(this);
    ReplaceSocket(tls);
    connect(tls, &QSslSocket::encrypted, this, [this] {
        marks_->secured = true;
        Wake();
    });
    connect(tls, &QSslSocket::errorOccurred, this, [this] {
        if (marks_->secured) return;
        marks_->tlsFailed = true;
        Wake();
    });
    if (!tls->setSocketDescriptor(fd)) {
        ::close(fd);
        marks_->errorNumber = kWsaENoBuffers;
        return false;
    }
    // Opportunistic encryption, as between mail servers: the certificate is read but not
    // judged, since refusing it would leave only clear text.
    tls->setPeerVerifyMode(QSslSocket::QueryPeer);
    // The name for the server's choice of certificate (an address is never sent).
    const QString name = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()));
    if (QHostAddress probe; !name.isEmpty() && !probe.setAddress(name))
        tls->setPeerVerifyName(name);
    tls->startClientEncryption();
    return true;
}

std::string QtMailSocket::TlsError() const {
    return socket_->errorString().toStdString();
}

std::string QtMailSocket::TlsDescription() const {
    const auto* tls = qobject_cast<const QSslSocket*>(socket_);
    if (!tls || !tls->isEncrypted()) return {};
    return ProtocolName(tls->sessionProtocol()) + ", " + tls->sessionCipher().name().toStdString();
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
