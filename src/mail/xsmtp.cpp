// The SMTP dialogue: connect, greet, secure, envelope, data, quit, each reply judged.
#include "xsmtp.h"

#include "mail_errors.h"
#include "message_lines.h"
#include "mime_boundary.h"
#include "smtp_reply.h"
#include "winsock_error_text.h"

// The port starts at 25 and the service name is set to "xsmtp". The MIME boundary is made here,
// when the object is built.
TXSMTP::TXSMTP(std::unique_ptr<MailSocket> socket)
    : TMailBase(std::move(socket)), boundary_(MakeBoundary()) {
    defaultPort_ = 25;
    serviceName_ = "xsmtp";
}

TXSMTP::~TXSMTP() = default;

// Choosing etUU forces us-ascii. Choosing etMIME again leaves the charset at us-ascii until
// SetCharSet is called, because SetCharSet ignores calls while etUU is set.
void TXSMTP::SetEncoding(TEncoding encoding) {
    if (encoding == encoding_) return;
    encoding_ = encoding;
    if (encoding == etUU) charSet_ = csUSASCII;
}

void TXSMTP::SetCharSet(TCharSet charSet) {
    if (charSet != charSet_ && encoding_ == etMIME) charSet_ = charSet;
}

// status_ is stored before the handler runs, so a handler that calls Status() sees the new step.
void TXSMTP::AnnounceStatus(TSMTPStatus status) {
    status_ = status;
    if (OnStatusChange) OnStatusChange(*this);
    // Nobody shows the step: let the window repaint between steps instead.
    if (!OnStatusChange) PumpEvents();
}

void TXSMTP::AnnounceProgress(int progress) {
    progress_ = progress;
    if (OnProgress) OnProgress(*this);
}

// Clears what one message leaves behind: the encoded attachments, the error mark and the
// data-phase flag. The recipient counter goes back to 0, so the next Recipients step starts at
// Recipient again.
void TXSMTP::Reset() {
    TMailBase::Reset();
    encodedAttachments_.clear();
    errorMark_ = false;
    inData_ = false;
    recipientIndex_ = 0;
}

void TXSMTP::Cancel() {
    // While encoding, the running encoder is told to stop through its flag before the base cancel
    // runs. The owner then sees progress 0 and ssCanceled.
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
        // Each Advance call takes one step and names the next; the loop ends when the Quit step
        // returns Done.
        for (SmtpStep step = SmtpStep::Connect; step != SmtpStep::Done;) step = Advance(step);
    } catch (...) {
        // Any exception from a step clears the data-phase flag and closes the socket before it is
        // rethrown; a normal end closes the socket too.
        inData_ = false;
        Disconnect();
        throw;
    }
    Disconnect();
}

// With UseDomainAddress off, EHLO goes bare. Otherwise a blank and the text after the '@' of
// From's address follow, so an address ending in "@D" gives " D". With no '@', only the blank is
// sent.
std::string TXSMTP::HelloArgument() const {
    if (!UseDomainAddress) return {};
    const std::string address = SplitAddress(From).address;
    const std::size_t at = address.find('@');
    return " " + OneLine(at == std::string::npos ? std::string() : address.substr(at + 1));
}

// Returns false after HELO, so an old server is never asked for STARTTLS. After Secure, Secured()
// is true, so the second Greet returns false and the dialogue goes on to Encode.
bool TXSMTP::Greet() {
    const std::string argument = HelloArgument();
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
    // A failed handshake marks the session as failed before the exception leaves. A refused
    // STARTTLS has already thrown from ReadReply.
    try {
        StartTls();
    } catch (...) {
        errorMark_ = true;
        throw;
    }
    AddToLog("(connection secured: " + TlsDescription() + "; certificate not checked)");
    AnnounceStatus(ssLoggingIn);
}

SmtpStep TXSMTP::Advance(SmtpStep step) {
    switch (step) {
        case SmtpStep::Connect:  // no command: the connection itself
            ConnectSocket();
            return SmtpStep::Greeting;
        case SmtpStep::Greeting:  // judges the server's greeting only
            AnnounceStatus(ssLoggingIn);
            ReadReply();
            return SmtpStep::Hello;
        case SmtpStep::Hello: {  // EHLO (HELO for a server of the old kind)
            if (!Greet()) return SmtpStep::Encode;
            const std::string noTls = TlsUnavailableReason();
            if (noTls.empty()) return SmtpStep::Secure;
            AddToLog("(the server offers STARTTLS, but " + noTls +
                     ": the message goes unencrypted)");
            return SmtpStep::Encode;
        }
        case SmtpStep::Secure:  // STARTTLS and the handshake; then the greeting again, since
                                // what the server offered in clear counts no more
            Secure();
            return SmtpStep::Hello;
        case SmtpStep::Encode:  // no command: the body and attachments are encoded before MAIL
            EncodeBody();
            EncodeAttachments();
            AnnounceStatus(ssSendingCommands);
            return SplitAddress(From).address.empty() ? SmtpStep::Recipients : SmtpStep::MailFrom;
        case SmtpStep::MailFrom:
            SendLine("MAIL FROM:<" + OneLine(SplitAddress(From).address) + ">");
            ReadReply();
            return SmtpStep::Recipients;
        case SmtpStep::Recipients: {  // one RCPT a step: Recipient, then CC, then BCC
            // Trace with 2 CC and 1 BCC: i=0 names Recipient, 1 names CC[0], 2 names CC[1] and 3
            // names BCC[0]. recipientIndex_ is then 4, which is above 3, so the next step is Data.
            const std::size_t i = recipientIndex_++;
            const std::string& to = i == 0               ? Recipient
                                    : i <= CC.size()     ? CC[i - 1]
                                                         : BCC[i - 1 - CC.size()];
            SendLine("RCPT TO:<" + OneLine(SplitAddress(to).address) + ">");
            ReadReply();
            return recipientIndex_ <= CC.size() + BCC.size() ? SmtpStep::Recipients
                                                             : SmtpStep::Data;
        }
        case SmtpStep::Data:
            SendLine("DATA");
            ReadReply();
            // Set only after the 354 reply has passed, so the message lines that follow are kept
            // out of the log.
            inData_ = true;
            return SmtpStep::Message;
        case SmtpStep::Message:  // the message and the end-of-data line; judges the reply to it
            SendHeaders();
            SendBody();
            return SmtpStep::Quit;
        case SmtpStep::Quit:
            PumpEvents();
            AnnounceStatus(ssLoggingOut);
            SendLine("QUIT");
            ReadReply();
            // The success notice is shown only when no error has been marked since the last Reset.
            if (!errorMark_ && onInformation) onInformation("E-mail message sent successfully.");
            AnnounceStatus(ssIdle);
            AnnounceProgress(0);
            return SmtpStep::Done;
        case SmtpStep::Done:
            break;
    }
    return SmtpStep::Done;
}

// With no recorded error number, the text is that of 10057, "Socket is not connected".
void TXSMTP::RaiseSocketError() {
    errorMark_ = true;
    throw ESocketError(
        WinsockErrorText(marks_.errorNumber ? marks_.errorNumber : kWsaENotConnected));
}

void TXSMTP::SendLine(const std::string& text) {
    if (!inData_) AddToLog(text);
    if (!SocketValid() || marks_.errorReported) RaiseSocketError();
    std::string bytes;
    bytes.reserve(text.size() + 2);
    bytes.append(text).append("\r\n");
    if (!socket_->Send(bytes)) RaiseSocketError();
    // The socket keeps what the server has not yet taken; wait only when that grows large, so a
    // long message does not pay one trip through the event loop per line.
    constexpr std::size_t kBacklog = 256 * 1024;
    // Trace: with 300 KiB waiting, the send waits until 64 KiB or less is left. Many lines then go
    // out before the next wait.
    if (socket_->BytesToWrite() > kBacklog) WaitForWrites(kBacklog / 4);
}

// Cancel is checked before time-out, and both close the socket before throwing.
void TXSMTP::WaitForWrites(std::size_t backlog) {
    StartTimer();
    WaitUntil([&] { return socket_->BytesToWrite() <= backlog || marks_.errorReported; });
    StopTimer();
    if (marks_.canceled) {
        Disconnect();
        throw ECanceledError();
    }
    if (marks_.timedOut) {
        errorMark_ = true;
        Disconnect();
        throw ETimedOutError();
    }
    if (marks_.errorReported) RaiseSocketError();
}

void TXSMTP::ReadReply() {
    CheckReply(ReadReplyLines().back());
}

// Feeds received bytes to a fresh SmtpReplyReader until it reports a whole reply. Cancel, time-out
// and socket errors are checked between reads.
const std::vector<std::string>& TXSMTP::ReadReplyLines() {
    if (!SocketValid()) RaiseSocketError();
    SmtpReplyReader reply;
    StartTimer();
    // Stops the timer on every way out of this function, throws included.
    struct TimerStop {
        TXSMTP* self;
        ~TimerStop() { self->StopTimer(); }
    } stopTimer{this};
    for (;;) {
        // Cleared before each read, so the wait below ends only once readable is set again or an
        // error is reported.
        marks_.readable = false;
        const auto state = reply.Feed(socket_->Receive());
        if (state == SmtpReplyReader::State::TooLong) {
            errorMark_ = true;
            throw EMailError("Reply from server is too long");
        }
        if (state == SmtpReplyReader::State::Complete) break;
        if (marks_.canceled) {
            Disconnect();
            throw ECanceledError();
        }
        if (marks_.timedOut) {
            errorMark_ = true;
            throw ETimedOutError();
        }
        // A server that has closed the connection will not finish its reply.
        if (marks_.errorReported) RaiseSocketError();
        WaitUntil([this] { return marks_.readable || marks_.errorReported; });
    }
    // The reader is local, so its lines are copied into lastReply_. This keeps the returned
    // reference valid until the next reply is read.
    lastReply_ = reply.Lines();
    for (const std::string& line : lastReply_) AddToLog(line);
    return lastReply_;
}

// Returns quietly for an accepted line. Otherwise it marks the session as failed and throws the
// reply's text.
void TXSMTP::CheckReply(const std::string& line) {
    auto rejected = RejectedReplyText(line);
    if (!rejected) return;
    errorMark_ = true;
    throw EMailError(std::move(*rejected));
}
