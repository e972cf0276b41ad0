// The socket base: lookups, connection, TLS upgrade, waits, time-out, cancel and the command log.
#include "mail_base.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractSocket>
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
#include <fstream>

#include "mail_errors.h"
#include "server_name.h"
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
sockaddr_storage SocketAddress(const QHostAddress& address, std::uint16_t port,
                               socklen_t& length) {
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

TMailBase::TMailBase(QObject* owner) : QObject(owner), socket_(new QTcpSocket(this)) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TMailBase::Tick);
    WatchSocket();
}

void TMailBase::WatchSocket() {
    // The order goes straight to the seller's server, never through a proxy of the desktop.
    socket_->setProxy(QNetworkProxy::NoProxy);
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
        readable_ = true;
        Wake();
    });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        writable_ = true;
        Wake();
    });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        errorNumber_ = ErrorNumberOf(e);
        errorReported_ = true;
        Wake();
    });
}

void TMailBase::ReplaceSocket(QTcpSocket* fresh) {
    // The old socket's last signals must not reach this component.
    socket_->disconnect(this);
    socket_->abort();
    delete socket_;
    socket_ = fresh;
    WatchSocket();
}

TMailBase::~TMailBase() {
    AbandonLookup();
    // The socket's last signals must not reach a half-destroyed component.
    socket_->disconnect(this);
    delete socket_;
    if (!LogFileName.empty()) {
        std::ofstream log(LogFileName, std::ios::binary | std::ios::trunc);
        for (const std::string& entry : CommandLog) log << entry << '\n';
    }
}

void TMailBase::AddToLog(const std::string& entry) {
    CommandLog.push_back(entry);
    if (OnLog) OnLog(entry);
}

void TMailBase::Reset() {
    canceled_ = timedOut_ = errorReported_ = false;
    hostLookupDone_ = serviceLookupDone_ = readable_ = writable_ = false;
    errorNumber_ = 0;
    AbandonLookup();
}

void TMailBase::Cancel() {
    canceled_ = true;
    AbandonLookup();
    Wake();
}

void TMailBase::Open() {
    const ServerName name = ParseServerName(Server);
    if (!name.error.empty()) throw EMailError(name.error);
    host_ = name.host;
    serverPort_ = name.port;
    addressText_.clear();
    ResolveHost(name.bracketed);
    ResolveService();
    // Each connection starts in clear text on a plain socket.
    if (qobject_cast<QSslSocket*>(socket_))
        ReplaceSocket(new QTcpSocket(this));
    else
        socket_->abort();
    secured_ = false;
    tlsDescription_.clear();
    socketValid_ = true;
}

void TMailBase::Disconnect() {
    if (!socketValid_) return;
    socket_->abort();
    socketValid_ = false;
}

void TMailBase::ResolveHost(bool bracketed) {
    QHostAddress literal;
    // The server's name is UTF-8 like all text; a name beyond ASCII is looked up as the
    // toolkit's resolver does (IDNA).
    const QString server = QString::fromUtf8(host_.data(), static_cast<qsizetype>(host_.size()));
    const bool isAddress = literal.setAddress(server);
    if (isAddress && ((literal.protocol() == QAbstractSocket::IPv4Protocol &&
                       server.count('.') == 3) ||
                      literal.protocol() == QAbstractSocket::IPv6Protocol)) {
        address_ = literal;
        addressText_ = literal.toString().toStdString();
        return;
    }
    if (bracketed)
        throw EMailError("The server \"[" + host_ +
                         "]\" holds no IP address between \"[\" and \"]\"");
    lookupId_ = QHostInfo::lookupHost(server, this, &TMailBase::HostFound);
    StartTimer();
    WaitUntil([this] { return hostLookupDone_; });
    StopTimer();
    AbandonLookup();
    if (hostLookupDone_ && errorReported_) throw ESocketError(WinsockErrorText(errorNumber_));
    if (timedOut_) throw ETimedOutError();
    if (canceled_) throw ECanceledError();
    if (!hostLookupDone_ || address_.isNull()) throw EMailError("Error resolving remote host");
}

void TMailBase::HostFound(const QHostInfo& info) {
    if (info.lookupId() != lookupId_) return;  // an abandoned lookup
    lookupId_ = -1;
    hostLookupDone_ = true;
    address_.clear();
    addressText_.clear();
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
        if (address_.isNull()) errorNumber_ = kWsaNoData;
    } else {
        errorNumber_ = info.error() == QHostInfo::HostNotFound ? kWsaHostNotFound : kWsaTryAgain;
    }
    if (errorNumber_ != 0) errorReported_ = true;
    Wake();
}

void TMailBase::ResolveService() {
    if (serviceName_.empty()) throw EMailError("Service name is not specified");
    // A port written with the server wins over the service table and the default port.
    if (serverPort_ != 0) {
        serviceLookupDone_ = true;
        port_ = serverPort_;
        return;
    }
    // The services table is a local file, so its lookup cannot keep the window waiting.
    const servent* entry = getservbyname(serviceName_.c_str(), "tcp");
    serviceLookupDone_ = true;
    port_ = entry ? ntohs(static_cast<std::uint16_t>(entry->s_port)) : defaultPort_;
}

unsigned TMailBase::ErrorNumberOfErrno(int error) {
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

void TMailBase::ConnectSocket() {
    // The connection is made here and handed to the Qt socket once it stands. Qt's own connect
    // asks the kernel again after each readiness signal, and a server that resets the connection
    // the moment it accepts it would turn that into a new connection each time: thousands a
    // second until the time-out.
    StartTimer();
    socklen_t peerLength = 0;
    const sockaddr_storage peer = SocketAddress(address_, port_, peerLength);
    const int fd = ::socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        StopTimer();
        throw ESocketError(WinsockErrorText(ErrorNumberOfErrno(errno)));
    }
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), peerLength) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            QSocketNotifier done(static_cast<qintptr>(fd), QSocketNotifier::Write);
            bool ready = false;
            connect(&done, &QSocketNotifier::activated, this, [this, &ready] {
                ready = true;
                Wake();
            });
            WaitUntil([&ready] { return ready; });
            done.setEnabled(false);
            socklen_t length = sizeof error;
            if (!ready || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = -1;
        }
    }
    StopTimer();
    if (error != 0) {
        ::close(fd);
        if (canceled_) throw ECanceledError();
        if (timedOut_) throw ETimedOutError();
        errorNumber_ = ErrorNumberOfErrno(error);
        errorReported_ = true;
        throw ESocketError(WinsockErrorText(errorNumber_));
    }
    if (!socket_->setSocketDescriptor(fd)) {
        ::close(fd);
        throw ESocketError(WinsockErrorText(kWsaENoBuffers));
    }
    if (addressText_.empty()) addressText_ = address_.toString().toStdString();
}

bool TMailBase::TlsAvailable() {
    return QSslSocket::supportsSsl();
}

void TMailBase::StartTls() {
    if (!socketValid_ || socket_->state() != QAbstractSocket::ConnectedState)
        throw ESocketError(WinsockErrorText(errorNumber_ ? errorNumber_ : kWsaENotConnected));
    // The connection moves to a TLS socket: a copy of its descriptor outlives the plain socket.
    // Whatever the plain socket had read past the server's go-ahead goes with it, so nothing the
    // server sent before the handshake can pass for a reply sent after it.
    const int fd = ::fcntl(static_cast<int>(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw ESocketError(WinsockErrorText(ErrorNumberOfErrno(errno)));
    auto* tls = new QSslSocket(this);
    ReplaceSocket(tls);
    connect(tls, &QSslSocket::encrypted, this, [this] {
        secured_ = true;
        Wake();
    });
    if (!tls->setSocketDescriptor(fd)) {
        ::close(fd);
        throw ESocketError(WinsockErrorText(kWsaENoBuffers));
    }
    // Opportunistic encryption, as between mail servers: the certificate is read but not
    // judged, since refusing it would leave only clear text.
    tls->setPeerVerifyMode(QSslSocket::QueryPeer);
    // The name for the server's choice of certificate (an address is never sent).
    const QString host = QString::fromUtf8(host_.data(), static_cast<qsizetype>(host_.size()));
    if (QHostAddress probe; !probe.setAddress(host)) tls->setPeerVerifyName(host);
    StartTimer();
    tls->startClientEncryption();
    WaitUntil([this] { return secured_ || errorReported_; });
    StopTimer();
    if (canceled_) throw ECanceledError();
    if (timedOut_) throw ETimedOutError();
    if (!secured_ || !tls->isEncrypted()) {
        secured_ = false;
        const QString why = tls->errorString();
        throw EMailError("The mail server offers encryption, but the secure connection failed, "
                         "so nothing was sent: " +
                         why.toStdString());
    }
    const QSslCipher cipher = tls->sessionCipher();
    tlsDescription_ = ProtocolName(tls->sessionProtocol()) + ", " + cipher.name().toStdString();
}

void TMailBase::StartTimer() {
    countdown_ = TimeOut;
    timer_.start();
}

void TMailBase::StopTimer() {
    timer_.stop();
}

void TMailBase::Tick() {
    // Counting down from 0 or less never reaches 0: such waits never time out.
    if (--countdown_ != 0) return;
    AbandonLookup();
    timer_.stop();
    timedOut_ = true;
    Wake();
}

void TMailBase::AbandonLookup() {
    // Forgetting the lookup is enough: HostFound ignores any result but the awaited one, and
    // the resolver's result for a destroyed component is dropped by Qt. (Aborting it outright
    // leaks the resolver's call-back object in Qt 6.4.)
    lookupId_ = -1;
}

void TMailBase::Wake() {
    if (loop_) loop_->quit();
}

void TMailBase::WaitUntil(const std::function<bool()>& done) {
    while (!done() && !canceled_ && !timedOut_) {
        QEventLoop loop;
        QEventLoop* outer = loop_;
        loop_ = &loop;
        loop.exec();
        loop_ = outer;
    }
}
