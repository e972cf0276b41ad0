// The SMTP dialogue: connect, greet, secure, envelope, data, quit, each reply judged.
#include "xsmtp.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QTcpSocket>

#include "mail_errors.h"
#include "message_lines.h"
#include "mime_boundary.h"
#include "smtp_reply.h"
#include "winsock_error_text.h"

TXSMTP::TXSMTP(QObject* owner) : TMailBase(owner), boundary_(MakeBoundary()) {
    defaultPort_ = 25;
    serviceName_ = "xsmtp";
}

TXSMTP::~TXSMTP() = default;

void TXSMTP::SetEncoding(TEncoding encoding) {
    if (encoding == encoding_) return;
    encoding_ = encoding;
    if (encoding == etUU) charSet_ = csUSASCII;
}

void TXSMTP::SetCharSet(TCharSet charSet) {
    if (charSet != charSet_ && encoding_ == etMIME) charSet_ = charSet;
}

void TXSMTP::AnnounceStatus(TSMTPStatus status) {
    status_ = status;
    const bool signalled = isSignalConnected(QMetaMethod::fromSignal(&TXSMTP::statusChanged));
    if (OnStatusChange) OnStatusChange(*this);
    emit statusChanged();
    // Nobody shows the step: let the window repaint between steps instead.
    if (!OnStatusChange && !signalled) QCoreApplication::processEvents();
}

void TXSMTP::AnnounceProgress(int progress) {
    progress_ = progress;
    if (OnProgress) OnProgress(*this);
    emit progressChanged();
}

void TXSMTP::Reset() {
    TMailBase::Reset();
    encodedAttachments_.clear();
    errorMark_ = false;
    inData_ = false;
}

void TXSMTP::Cancel() {
    if (status_ == ssEncoding && runningEncoderCanceled_) *runningEncoderCanceled_ = true;
    TMailBase::Cancel();
    AnnounceProgress(0);
    AnnounceStatus(ssCanceled);
}

void TXSMTP::Open() {
    AnnounceStatus(ssConnecting);
    Reset();
    TMailBase::Open();
}

void TXSMTP::SendMail() {
    try {
        Open();
        Login();
        EncodeBody();
        EncodeAttachments();
        SendEnvelope();
        SendHeaders();
        SendBody();
        Quit();
    } catch (...) {
        inData_ = false;
        Disconnect();
        throw;
    }
    Disconnect();
}

void TXSMTP::Login() {
    ConnectSocket();
    AnnounceStatus(ssLoggingIn);
    ReadReply();
    if (!Greet()) return;
    if (!TlsAvailable()) {
        AddToLog("(the server offers STARTTLS, but this computer has no TLS library: "
                 "the message goes unencrypted)");
        return;
    }
    Secure();
    // What the server offered before the handshake counts no more: it is asked again.
    Greet();
}

bool TXSMTP::Greet() {
    std::string argument;
    if (UseDomainAddress) {
        const std::string address = SplitAddress(From).address;
        const std::size_t at = address.find('@');
        argument = " " + OneLine(at == std::string::npos ? std::string() : address.substr(at + 1));
    }
    SendLine("EHLO" + argument);
    const std::vector<std::string>& reply = ReadReplyLines();
    if (IsPermanentRefusal(reply.back())) {
        // A server of the old kind: the greeting it knows.
        SendLine("HELO" + argument);
        ReadReply();
        return false;
    }
    CheckReply(reply.back());
    return !Secured() && OffersExtension(reply, "STARTTLS");
}

void TXSMTP::Secure() {
    AnnounceStatus(ssSecuring);
    SendLine("STARTTLS");
    ReadReply();
    try {
        StartTls();
    } catch (...) {
        errorMark_ = true;
        throw;
    }
    AddToLog("(connection secured: " + TlsDescription() + "; certificate not checked)");
    AnnounceStatus(ssLoggingIn);
}

void TXSMTP::SendEnvelope() {
    AnnounceStatus(ssSendingCommands);
    const std::string sender = SplitAddress(From).address;
    if (!sender.empty()) {
        SendLine("MAIL FROM:<" + OneLine(sender) + ">");
        ReadReply();
    }
    SendLine("RCPT TO:<" + OneLine(SplitAddress(Recipient).address) + ">");
    ReadReply();
    for (const std::string& copy : CC) {
        SendLine("RCPT TO:<" + OneLine(SplitAddress(copy).address) + ">");
        ReadReply();
    }
    for (const std::string& copy : BCC) {
        SendLine("RCPT TO:<" + OneLine(SplitAddress(copy).address) + ">");
        ReadReply();
    }
    SendLine("DATA");
    ReadReply();
    inData_ = true;
}

void TXSMTP::Quit() {
    QCoreApplication::processEvents();
    AnnounceStatus(ssLoggingOut);
    SendLine("QUIT");
    ReadReply();
    if (!errorMark_ && onInformation) onInformation("E-mail message sent successfully.");
    AnnounceStatus(ssIdle);
    AnnounceProgress(0);
}

void TXSMTP::RaiseSocketError() {
    errorMark_ = true;
    throw ESocketError(WinsockErrorText(errorNumber_ ? errorNumber_ : kWsaENotConnected));
}

void TXSMTP::SendLine(const std::string& text) {
    if (!inData_) AddToLog(text);
    if (!SocketValid() || errorReported_) RaiseSocketError();
    std::string bytes;
    bytes.reserve(text.size() + 2);
    bytes.append(text).append("\r\n");
    if (socket_->write(bytes.data(), static_cast<qint64>(bytes.size())) < 0) RaiseSocketError();
    // The socket keeps what the server has not yet taken; wait only when that grows large, so a
    // long message does not pay one trip through the event loop per line.
    constexpr qint64 kBacklog = 256 * 1024;
    if (socket_->bytesToWrite() > kBacklog) WaitForWrites(kBacklog / 4);
}

void TXSMTP::WaitForWrites(qint64 backlog) {
    StartTimer();
    WaitUntil([&] { return socket_->bytesToWrite() <= backlog || errorReported_; });
    StopTimer();
    if (canceled_) {
        Disconnect();
        throw ECanceledError();
    }
    if (timedOut_) {
        errorMark_ = true;
        Disconnect();
        throw ETimedOutError();
    }
    if (errorReported_) RaiseSocketError();
}

void TXSMTP::ReadReply() {
    CheckReply(ReadReplyLines().back());
}

const std::vector<std::string>& TXSMTP::ReadReplyLines() {
    if (!SocketValid()) RaiseSocketError();
    socket_->flush();
    SmtpReplyReader reply;
    StartTimer();
    struct TimerStop {
        TXSMTP* self;
        ~TimerStop() { self->StopTimer(); }
    } stopTimer{this};
    for (;;) {
        readable_ = false;
        const QByteArray got = socket_->readAll();
        const auto state =
            reply.Feed(std::string_view(got.constData(), static_cast<std::size_t>(got.size())));
        if (state == SmtpReplyReader::State::TooLong) {
            errorMark_ = true;
            throw EMailError("Reply from server is too long");
        }
        if (state == SmtpReplyReader::State::Complete) break;
        if (canceled_) {
            Disconnect();
            throw ECanceledError();
        }
        if (timedOut_) {
            errorMark_ = true;
            throw ETimedOutError();
        }
        // A server that has closed the connection will not finish its reply.
        if (errorReported_) RaiseSocketError();
        WaitUntil([this] { return readable_ || errorReported_; });
    }
    lastReply_ = reply.Lines();
    for (const std::string& line : lastReply_) AddToLog(line);
    return lastReply_;
}

void TXSMTP::CheckReply(const std::string& line) {
    auto rejected = RejectedReplyText(line);
    if (!rejected) return;
    errorMark_ = true;
    throw EMailError(std::move(*rejected));
}
