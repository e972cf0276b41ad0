// The mail component's waits and their rules, the same on every system.
#include "mail_session.h"

#include <fstream>

#include "mail_errors.h"
#include "server_name.h"
#include "utf8_path.h"
#include "winsock_error_text.h"

// The socket keeps the address of marks_ and writes to it from its notifications, so the
// destructor must drop the socket before the marks go away.
TMailBase::TMailBase(std::unique_ptr<MailSocket> socket) : socket_(std::move(socket)) {
    socket_->Attach(&marks_);
}

// The lookup and the ticks are stopped first so that no late result or tick reaches this object;
// the log file is then written whole, replacing any earlier file.
TMailBase::~TMailBase() {
    socket_->AbandonLookup();
    socket_->StopTicks();
    // The socket's last notifications must not reach a half-destroyed component.
    socket_.reset();
    if (!LogFileName.empty()) {
        std::ofstream log(Utf8Path(LogFileName), std::ios::binary | std::ios::trunc);
        for (const std::string& entry : CommandLog) log << entry << '\n';
    }
}

void TMailBase::AddToLog(const std::string& entry) {
    CommandLog.push_back(entry);
    if (OnLog) OnLog(entry);
}

// Clearing every mark also clears canceled and timedOut, so the next wait starts fresh; abandoning
// the lookup keeps an old result from setting hostLookupDone on these new marks.
void TMailBase::Reset() {
    marks_ = MailMarks{};
    socket_->AbandonLookup();
}

// Wake makes a running WaitForEvent return, so WaitUntil sees canceled at once rather than at the
// next tick.
void TMailBase::Cancel() {
    marks_.canceled = true;
    socket_->AbandonLookup();
    socket_->Wake();
}

// The server is resolved before the service name is checked, so a malformed server or a failed
// lookup is the error reported.
void TMailBase::Open() {
    const ServerName name = ParseServerName(Server);
    if (!name.error.empty()) throw EMailError(name.error);
    host_ = name.host;
    addressText_.clear();
    tlsDescription_.clear();
    ResolveHost(name.bracketed);
    if (serviceName_.empty()) throw EMailError("Service name is not specified");
    // A port written with the server wins over the service table and the default port. The
    // services table is a local file, so its lookup cannot keep the window waiting.
    port_ = name.port != 0 ? name.port : socket_->ServicePort(serviceName_, defaultPort_);
    // Each connection starts in clear text.
    socket_->Close();
    marks_.secured = false;
    socketValid_ = true;
}

void TMailBase::Disconnect() {
    if (!socketValid_) return;
    socket_->Close();
    socketValid_ = false;
}

void TMailBase::ResolveHost(bool bracketed) {
    if (!socket_->TakeAddress(host_)) {
        if (bracketed)
            throw EMailError("The server \"[" + host_ +
                             "]\" holds no IP address between \"[\" and \"]\"");
        socket_->LookUpHost(host_);
        StartTimer();
        WaitUntil([this] { return marks_.hostLookupDone; });
        StopTimer();
        socket_->AbandonLookup();
        // A lookup error that arrived is reported ahead of a time-out or cancel from the same
        // wait.
        if (marks_.hostLookupDone && marks_.errorReported)
            throw ESocketError(WinsockErrorText(marks_.errorNumber));
        if (marks_.timedOut) throw ETimedOutError();
        if (marks_.canceled) throw ECanceledError();
        if (!marks_.hostLookupDone || !socket_->HasAddress())
            throw EMailError("Error resolving remote host");
    }
    addressText_ = socket_->AddressText();
}

void TMailBase::ConnectSocket() {
    StartTimer();
    // Cleared before StartConnect because a connection that stands at once sets connected inside
    // that call.
    marks_.connected = false;
    if (!socket_->StartConnect(port_)) {
        StopTimer();
        throw ESocketError(WinsockErrorText(marks_.errorNumber));
    }
    WaitUntil([this] { return marks_.connected || marks_.errorReported; });
    StopTimer();
    if (!marks_.connected) {
        socket_->Close();
        if (marks_.canceled) throw ECanceledError();
        if (marks_.timedOut) throw ETimedOutError();
        // Marked as reported even when no error number came, so a later StartTls refuses this
        // socket; a missing number becomes the connection-aborted text.
        marks_.errorReported = true;
        throw ESocketError(WinsockErrorText(marks_.errorNumber ? marks_.errorNumber
                                                               : kWsaEConnectionAborted));
    }
}

void TMailBase::StartTls() {
    if (!socketValid_ || !marks_.connected || marks_.errorReported)
        throw ESocketError(
            WinsockErrorText(marks_.errorNumber ? marks_.errorNumber : kWsaENotConnected));
    marks_.secured = false;
    marks_.tlsFailed = false;
    if (!socket_->StartTls(host_)) throw ESocketError(WinsockErrorText(marks_.errorNumber));
    StartTimer();
    WaitUntil([this] { return marks_.secured || marks_.tlsFailed || marks_.errorReported; });
    StopTimer();
    if (marks_.canceled) throw ECanceledError();
    if (marks_.timedOut) throw ETimedOutError();
    if (!marks_.secured) {
        // The TLS library's reason, or the connection's when the connection failed first.
        std::string reason = socket_->TlsError();
        if (reason.empty() && marks_.errorReported) reason = WinsockErrorText(marks_.errorNumber);
        throw EMailError(
            "The mail server offers encryption, but the secure connection failed, "
            "so nothing was sent: " +
            reason);
    }
    tlsDescription_ = socket_->TlsDescription();
}

void TMailBase::StartTimer() {
    countdown_ = TimeOut;
    socket_->StartTicks([this] { Tick(); });
}

void TMailBase::StopTimer() {
    socket_->StopTicks();
}

// With TimeOut = 3 the countdown goes 3, 2, 1, 0, so the wait times out at the third tick, about
// three seconds in.
void TMailBase::Tick() {
    if (CancelRequested && CancelRequested()) {
        Cancel();
        return;
    }
    // Counting down from 0 or less never reaches 0: such waits never time out.
    if (--countdown_ != 0) return;
    socket_->AbandonLookup();
    socket_->StopTicks();
    marks_.timedOut = true;
    socket_->Wake();
}

// The marks are tested before each wait, so a condition that already holds returns without running
// the event loop.
void TMailBase::WaitUntil(const std::function<bool()>& done) {
    while (!done() && !marks_.canceled && !marks_.timedOut) socket_->WaitForEvent();
}
