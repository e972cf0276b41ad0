// The mail component's waits and their rules, the same on every system.
#include "mail_session.h"

#include <fstream>

#include "mail_errors.h"
#include "utf8_path.h"
#include "winsock_error_text.h"

TMailBase::TMailBase(std::unique_ptr<MailSocket> socket) : socket_(std::move(socket)) {
    socket_->Attach(&marks_);
}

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

void TMailBase::Reset() {
    marks_ = MailMarks{};
    socket_->AbandonLookup();
}

void TMailBase::Cancel() {
    marks_.canceled = true;
    socket_->AbandonLookup();
    socket_->Wake();
}

void TMailBase::Open() {
    ResolveHost();
    if (serviceName_.empty()) throw EMailError("Service name is not specified");
    // The services table is a local file, so its lookup cannot keep the window waiting.
    port_ = socket_->ServicePort(serviceName_, defaultPort_);
    socket_->Close();
    socketValid_ = true;
}

void TMailBase::Disconnect() {
    if (!socketValid_) return;
    socket_->Close();
    socketValid_ = false;
}

void TMailBase::ResolveHost() {
    if (!socket_->LookUpHost(Server)) {
        StartTimer();
        WaitUntil([this] { return marks_.hostLookupDone; });
        StopTimer();
        socket_->AbandonLookup();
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
        marks_.errorReported = true;
        throw ESocketError(WinsockErrorText(marks_.errorNumber ? marks_.errorNumber
                                                               : kWsaEConnectionAborted));
    }
}

void TMailBase::StartTimer() {
    countdown_ = TimeOut;
    socket_->StartTicks([this] { Tick(); });
}

void TMailBase::StopTimer() {
    socket_->StopTicks();
}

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

void TMailBase::WaitUntil(const std::function<bool()>& done) {
    while (!done() && !marks_.canceled && !marks_.timedOut) socket_->WaitForEvent();
}
