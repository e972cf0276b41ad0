// The socket base: lookups, connection, waits, time-out, cancel and the command log.
#include "mail_base.h"

#include <arpa/inet.h>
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
#include <QTcpSocket>
#include <cerrno>
#include <fstream>

#include "mail_errors.h"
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

TMailBase::TMailBase(QObject* owner) : QObject(owner), socket_(new QTcpSocket(this)) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TMailBase::Tick);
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
    ResolveHost();
    ResolveService();
    socket_->abort();
    socketValid_ = true;
}

void TMailBase::Disconnect() {
    if (!socketValid_) return;
    socket_->abort();
    socketValid_ = false;
}

void TMailBase::ResolveHost() {
    QHostAddress dotted;
    // The server's name is UTF-8 like all text; a name beyond ASCII is looked up as the
    // toolkit's resolver does (IDNA).
    const QString server = QString::fromUtf8(Server.data(), static_cast<qsizetype>(Server.size()));
    if (dotted.setAddress(server) && dotted.protocol() == QAbstractSocket::IPv4Protocol &&
        server.count('.') == 3) {
        address_ = dotted.toIPv4Address();
        return;
    }
    lookupId_ = QHostInfo::lookupHost(server, this, &TMailBase::HostFound);
    StartTimer();
    WaitUntil([this] { return hostLookupDone_; });
    StopTimer();
    AbandonLookup();
    if (hostLookupDone_ && errorReported_) throw ESocketError(WinsockErrorText(errorNumber_));
    if (timedOut_) throw ETimedOutError();
    if (canceled_) throw ECanceledError();
    if (!hostLookupDone_ || address_ == 0) throw EMailError("Error resolving remote host");
}

void TMailBase::HostFound(const QHostInfo& info) {
    if (info.lookupId() != lookupId_) return;  // an abandoned lookup
    lookupId_ = -1;
    hostLookupDone_ = true;
    address_ = 0;
    addressText_.clear();
    if (info.error() == QHostInfo::NoError) {
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() != QAbstractSocket::IPv4Protocol) continue;
            address_ = a.toIPv4Address();
            addressText_ = a.toString().toStdString();
            break;
        }
        if (address_ == 0) errorNumber_ = kWsaNoData;
    } else {
        errorNumber_ = info.error() == QHostInfo::HostNotFound ? kWsaHostNotFound : kWsaTryAgain;
    }
    if (errorNumber_ != 0) errorReported_ = true;
    Wake();
}

void TMailBase::ResolveService() {
    if (serviceName_.empty()) throw EMailError("Service name is not specified");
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
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        StopTimer();
        throw ESocketError(WinsockErrorText(ErrorNumberOfErrno(errno)));
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port_);
    peer.sin_addr.s_addr = htonl(address_);
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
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
    if (addressText_.empty()) addressText_ = QHostAddress(address_).toString().toStdString();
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
