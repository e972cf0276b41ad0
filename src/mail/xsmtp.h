// TXSMTP, the program's SMTP client: sends one message per SendMail over the socket base,
// composing the headers, the body and any attachments, and reports its step and progress.
// Engine code: it reaches the network only through the socket of TMailBase.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mail_session.h"

enum TEncoding { etUU, etMIME };
enum TCharSet { csUSASCII, csISO8859 };
enum TPriority { ptLow, ptNormal, ptHigh };
enum TSMTPStatus {
    ssIdle,
    ssConnecting,
    ssLoggingIn,
    ssLoggingOut,
    ssSendingHeaders,
    ssSendingCommands,
    ssSendingBody,
    ssSendingAttachments,
    ssCanceled,
    ssEncoding,
    // STARTTLS and the TLS handshake.
    ssSecuring,
};

// The dialogue's steps in order; Advance takes one step and names the next.
enum class SmtpStep {
    Connect,
    Greeting,
    Hello,
    Secure,
    Encode,
    MailFrom,
    Recipients,
    Data,
    Message,
    Quit,
    Done
};

class TXSMTP : public TMailBase {
  public:
    explicit TXSMTP(std::unique_ptr<MailSocket> socket = MakeMailSocket());
    ~TXSMTP() override;

    // Full paths of the files to attach, in sending order.
    std::vector<std::string> Attachments;
    // "address|display name"; the name is written as held.
    std::string From;
    std::string Recipient;
    std::vector<std::string> CC;
    std::vector<std::string> BCC;
    std::string Subject;
    std::vector<std::string> Body;
    bool ReturnReceipt = false;
    TPriority Priority = ptNormal;
    // EHLO (and HELO) name the mail domain of the sender's address.
    bool UseDomainAddress = true;

    TEncoding Encoding() const { return encoding_; }
    // Switching to etUU makes the message us-ascii as well.
    void SetEncoding(TEncoding encoding);
    TCharSet CharSet() const { return charSet_; }
    // Takes effect only for a MIME message: a uuencoded message is always us-ascii.
    void SetCharSet(TCharSet charSet);
    // The port used when the "xsmtp" service is not listed (25 by default).
    std::uint16_t DefaultPort() const { return defaultPort_; }
    void SetDefaultPort(std::uint16_t port) { defaultPort_ = port; }

    TSMTPStatus Status() const { return status_; }
    int Progress() const { return progress_; }
    const std::string& Boundary() const { return boundary_; }

    // Called when Status or Progress has changed. Without a status handler the event pump runs
    // at each step instead.
    std::function<void(TXSMTP& sender)> OnStatusChange;
    std::function<void(TXSMTP& sender)> OnProgress;
    // Shows "E-mail message sent successfully." once the server has taken the message.
    std::function<void(const std::string& text)> onInformation;

    // Sends the message; throws EMailError, ESocketError, ECanceledError, ETimedOutError or
    // EMIMEError. The socket is closed either way.
    void SendMail();

    void Reset() override;
    void Cancel() override;
    void Open() override;

    // One line to the server, CR LF added. Logged unless it is a line of the message.
    void SendLine(const std::string& text);
    // Waits for the server's whole reply and judges its last line.
    void ReadReply();
    // Waits for the server's whole reply and returns its lines, unjudged.
    const std::vector<std::string>& ReadReplyLines();
    // "2xx" and "354" pass; anything else raises EMailError with the text from the fourth
    // character on.
    void CheckReply(const std::string& line);

  protected:
    virtual void SendHeaders();

    void AnnounceStatus(TSMTPStatus status);
    void AnnounceProgress(int progress);

  private:
    // Takes one step of the dialogue: sends its command and judges the reply (a step that
    // only sends, or only judges, says so); returns the step that follows.
    SmtpStep Advance(SmtpStep step);
    void EncodeBody();
    void EncodeAttachments();
    void EncodeMimeAttachments();
    void EncodeUUAttachments();
    void SendBody();
    // A message line after DATA: cut at bare line breaks, each piece dot-stuffed.
    void SendDataLine(const std::string& line);
    void SendDataLines(const std::vector<std::string>& lines);
    void WaitForWrites(std::size_t backlog);
    [[noreturn]] void RaiseSocketError();
    bool HasAttachments() const { return !encodedAttachments_.empty(); }
    // What follows EHLO or HELO: a blank and the sender's mail domain, or nothing.
    std::string HelloArgument() const;
    // EHLO, or HELO when the server refuses EHLO; true when the server offers STARTTLS.
    bool Greet();
    // STARTTLS, its reply and the TLS handshake.
    void Secure();

    TEncoding encoding_ = etMIME;
    TCharSet charSet_ = csUSASCII;
    TSMTPStatus status_ = ssIdle;
    int progress_ = 0;
    std::string boundary_;
    bool errorMark_ = false;
    bool inData_ = false;
    // The body as it goes out (the Body property is left as the owner set it).
    std::vector<std::string> bodyLines_;
    // How the body goes out in a MIME message: charset and quoted-printable or 7bit.
    std::string bodyCharset_ = "us-ascii";
    bool bodyQuoted_ = false;
    // A uuencode-layout body with characters beyond ASCII, sent as UTF-8 bytes.
    bool bodyEightBit_ = false;
    std::vector<std::vector<std::string>> encodedAttachments_;
    std::vector<std::string> lastReply_;
    bool* runningEncoderCanceled_ = nullptr;
    // The next of Recipient, CC and BCC the Recipients step names (0: Recipient).
    std::size_t recipientIndex_ = 0;
};
