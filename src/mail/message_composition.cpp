// The message TXSMTP sends between DATA and the end-of-data line: body encoding, attachment
// parts, header lines and the three layouts (plain with uuencode blocks, MIME, MIME multipart).
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

#include "base64_encoder.h"
#include "content_type.h"
#include "header_encoding.h"
#include "mail_errors.h"
#include "message_lines.h"
#include "quoted_printable_encoder.h"
#include "unicode_text.h"
#include "utf8_path.h"
#include "uu_encoder.h"
#include "xsmtp.h"

namespace {

// Servers refuse longer lines (line end not counted).
constexpr std::size_t kMaxDataLine = 998;

// Each line on its own: a line of any length is cut into soft-broken pieces, with no paragraph
// buffer to overflow.
std::vector<std::string> QuotedPrintable(const std::vector<std::string>& lines) {
    std::vector<std::string> encoded;
    encoded.reserve(lines.size());
    for (const std::string& line : lines) TQuotedPrintable::EncodeParagraph(line, encoded);
    return encoded;
}

// The random left part of a message id: 128 bits in hexadecimal.
std::string RandomIdPart() {
    std::random_device device;
    std::string text;
    for (int i = 0; i < 4; ++i) {
        char word[9];
        std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(device()));
        text += word;
    }
    return text;
}

// An address in a header: no control character may reach the header raw, and none belongs in
// an address, so they are left out (the server judges what remains).
std::string HeaderAddress(const std::string& address) {
    std::string out;
    for (char c : address)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    return out;
}

std::string FileNameOf(const std::string& path) {
    return OneLine(Utf8Name(Utf8Path(path).filename()));
}

std::ifstream OpenAttachment(const std::string& path) {
    std::ifstream file(Utf8Path(path), std::ios::binary);
    std::error_code ignored;
    if (!file || std::filesystem::is_directory(Utf8Path(path), ignored))
        throw std::runtime_error("cannot open " + path);
    return file;
}

}  // namespace

void TXSMTP::EncodeBody() {
    // A report line can carry a bare CR or LF; each becomes a line of its own here, so no line
    // end ever reaches the server inside a line. Text is UTF-8; a line that is not (handed in
    // by an older caller) is read as Windows-1252, so the charset below always names the bytes.
    bodyLines_.clear();
    bool ascii = true, tooLong = false;
    for (const std::string& line : Body)
        for (std::string& piece : SplitLineBreaks(line)) {
            if (!IsAscii(piece)) {
                piece = TextAsUtf8(piece);
                ascii = false;
            }
            tooLong = tooLong || piece.size() > kMaxDataLine;
            bodyLines_.push_back(std::move(piece));
        }

    bodyQuoted_ = false;
    bodyEightBit_ = false;
    bodyCharset_ = "us-ascii";
    if (charSet_ == csISO8859) {
        // ISO-8859-1 as asked, when every character has a byte there.
        bodyQuoted_ = true;
        bodyCharset_ = "iso-8859-1";
        std::vector<std::string> latin1;
        latin1.reserve(bodyLines_.size());
        for (const std::string& line : bodyLines_) {
            auto bytes = Utf8ToLatin1(line);
            if (!bytes) {
                bodyCharset_ = "utf-8";
                break;
            }
            latin1.push_back(std::move(*bytes));
        }
        if (bodyCharset_ == "iso-8859-1") bodyLines_ = std::move(latin1);
    } else if (encoding_ == etMIME) {
        // 8-bit text declared as 7bit gets mangled and over-long lines refused on the way: such
        // a body goes quoted-printable so it arrives as written.
        bodyQuoted_ = !ascii || tooLong;
        if (!ascii) bodyCharset_ = "utf-8";
    } else {
        // The uuencode layout sends the body as it stands; its header then says what the
        // 8-bit bytes are.
        bodyEightBit_ = !ascii;
    }
    if (bodyQuoted_) bodyLines_ = QuotedPrintable(bodyLines_);
}

void TXSMTP::EncodeAttachments() {
    if (Attachments.empty()) return;
    encodedAttachments_.clear();
    try {
        if (encoding_ == etMIME)
            EncodeMimeAttachments();
        else
            EncodeUUAttachments();
    } catch (const ECanceledError&) {
        runningEncoderCanceled_ = nullptr;
        encodedAttachments_.clear();
        throw;
    } catch (...) {
        // The order still goes out, without its attachments and with a notice saying so.
        runningEncoderCanceled_ = nullptr;
        encodedAttachments_.clear();
        bodyLines_.push_back("");
        bodyLines_.push_back("**" + std::to_string(Attachments.size()) +
                             " file(s) were attached to this");
        bodyLines_.push_back("**message.  They could not be sent due to error during encoding");
    }
}

void TXSMTP::EncodeMimeAttachments() {
    AnnounceStatus(ssEncoding);
    for (std::size_t k = 0; k < Attachments.size(); ++k) {
        const std::string& path = Attachments[k];
        const std::string type = OneLine(GetContentType(path));
        std::ifstream file = OpenAttachment(path);
        std::string prefix = type.substr(0, 5);
        for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const bool text = prefix == "TEXT/";

        std::vector<std::string> encoded;
        bool canceled = false;
        if (text) {
            TQuotedPrintable encoder(file, encoded);
            encoder.ProcessEvents = [this] { PumpEvents(); };
            runningEncoderCanceled_ = &encoder.Canceled;
            encoder.Encode();
            canceled = encoder.Canceled;
        } else {
            TBase64 encoder(file, encoded);
            encoder.ProcessEvents = [this] { PumpEvents(); };
            encoder.OnEncodeProgress = [this](TChunkEncoder& e) { AnnounceProgress(e.Percent); };
            runningEncoderCanceled_ = &encoder.Canceled;
            encoder.Encode();
            canceled = encoder.Canceled;
        }
        runningEncoderCanceled_ = nullptr;
        if (canceled) throw ECanceledError();

        const std::string name = FileNameOf(path);
        std::vector<std::string> part;
        part.reserve(encoded.size() + 8);
        part.push_back("--" + boundary_);
        part.push_back("Content-Type: " + type + "; " + HeaderParameter("name", name));
        if (text) {
            part.push_back("Content-Transfer-Encoding: quoted-printable");
        } else {
            part.push_back("Content-Transfer-Encoding: base64");
            part.push_back("Content-Disposition: attachment; " + HeaderParameter("filename", name));
        }
        part.push_back("");
        for (std::string& line : encoded) part.push_back(std::move(line));
        part.push_back("");
        if (k + 1 == Attachments.size()) part.push_back("--" + boundary_ + "--");
        encodedAttachments_.push_back(std::move(part));
    }
}

void TXSMTP::EncodeUUAttachments() {
    AnnounceStatus(ssEncoding);
    for (std::size_t k = 0; k < Attachments.size(); ++k) {
        const std::string& path = Attachments[k];
        std::ifstream file = OpenAttachment(path);
        std::vector<std::string> encoded;
        TUUCode encoder(file, encoded);
        encoder.ProcessEvents = [this] { PumpEvents(); };
        encoder.OnEncodeProgress = [this](TChunkEncoder& e) { AnnounceProgress(e.Percent); };
        runningEncoderCanceled_ = &encoder.Canceled;
        encoder.Encode();
        runningEncoderCanceled_ = nullptr;
        if (encoder.Canceled) throw ECanceledError();

        std::string name = FileNameOf(path);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::vector<std::string> block;
        block.reserve(encoded.size() + 4);
        block.push_back("begin 600 " + name);
        for (std::string& line : encoded) block.push_back(std::move(line));
        block.push_back("`");
        block.push_back("end");
        if (k + 1 < Attachments.size()) block.push_back("");
        encodedAttachments_.push_back(std::move(block));
    }
}

void TXSMTP::SendHeaders() {
    AnnounceStatus(ssSendingHeaders);
    const MailAddress from = SplitAddress(From);
    const MailAddress to = SplitAddress(Recipient);
    // Names go as typed (quoted or encoded where they must be), long lines folded at blanks.
    const auto mailbox = [](const MailAddress& a) {
        return HeaderPhrase(OneLine(a.name)) + "<" + HeaderAddress(a.address) + ">";
    };
    SendDataLine(FoldHeader("From:     " + mailbox(from)));
    SendDataLine(FoldHeader("To:       " + mailbox(to)));
    for (std::size_t i = 0; i < CC.size(); ++i) {
        const std::string lead = i == 0 ? "CC:       " : std::string(10, ' ');
        SendDataLine(
            FoldHeader(lead + mailbox(SplitAddress(CC[i])) + (i + 1 == CC.size() ? "" : ",")));
    }
    // Mail programs sort by the date and spam filters want both; the seller's server may add
    // neither.
    SendDataLine("Date: " + MailDate(std::time(nullptr)));
    SendDataLine("Message-ID: " + MessageId(RandomIdPart(), HeaderAddress(from.address)));
    if (ReturnReceipt) SendDataLine("Return-Receipt-To: <" + HeaderAddress(from.address) + ">");
    if (Priority == ptLow) SendDataLine("X-Priority: 5");
    if (Priority == ptHigh) SendDataLine("X-Priority: 1");
    if (!Subject.empty()) {
        constexpr std::string_view kSubject = "Subject:  ";
        SendDataLine(
            FoldHeader(std::string(kSubject) + HeaderText(OneLine(Subject), kSubject.size())));
    }
    if (encoding_ == etUU) {
        if (HasAttachments()) SendDataLine("X-Encoding:      UUENCODE");
        if (bodyEightBit_) {
            SendDataLine("Mime-Version: 1.0");
            SendDataLine("Content-Type: text/plain; charset=\"utf-8\"");
            SendDataLine("Content-Transfer-Encoding: 8bit");
        }
        return;
    }
    SendDataLine("Mime-Version: 1.0");
    if (HasAttachments()) {
        SendDataLine("Content-Type: multipart/mixed; boundary=\"" + boundary_ + "\"");
        SendDataLine("X-Encoding: MIME");
        SendDataLine("");
        SendDataLine("This is a multi-part message in MIME format.");
        SendDataLine("");
        SendDataLine("--" + boundary_);
    }
    SendDataLine("Content-Type: text/plain; charset=\"" + bodyCharset_ + "\"");
    SendDataLine(bodyQuoted_ ? "Content-Transfer-Encoding: quoted-printable"
                             : "Content-Transfer-Encoding: 7bit");
}

void TXSMTP::SendBody() {
    AnnounceStatus(ssSendingBody);
    SendDataLine("");
    SendDataLines(bodyLines_);
    if (HasAttachments()) {
        AnnounceStatus(ssSendingAttachments);
        PumpEvents();
        for (const std::vector<std::string>& part : encodedAttachments_) {
            SendDataLine("");
            SendDataLines(part);
        }
    }
    inData_ = false;
    // Log the end of the data, not the message it ends.
    AddToLog(".");
    inData_ = true;
    SendLine(".");
    inData_ = false;
    ReadReply();
    AnnounceProgress(0);
}

void TXSMTP::SendDataLines(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int progress = LineProgress(i, lines.size());
        progress_ = progress;
        if (progress % 10 == 0) AnnounceProgress(progress);
        SendDataLine(lines[i]);
    }
}

void TXSMTP::SendDataLine(const std::string& line) {
    if (line.find_first_of("\r\n") == std::string::npos) {
        SendLine(DotStuffed(line));
        return;
    }
    for (const std::string& piece : SplitLineBreaks(line)) SendLine(DotStuffed(piece));
}
