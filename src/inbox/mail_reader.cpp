/*
 * Turns raw mail bytes, either one message or an mbox, into MailMessage records with GMime. Each
 * parse creates options whose warning callback appends one line per kind of lossy warning to a
 * problems vector that goes into the message. MessageReader first takes the header fields and a
 * received time, then walks the MIME tree depth first. It appends each text/plain part as UTF-8
 * with LF line ends and uuencoded blocks decoded, and counts every other part. Input the parser
 * cannot build into a message is kept as text, with a problem at the head.
 */
#include "mail_reader.h"

#include <gmime/gmime.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "unicode_text.h"

namespace {

// Every public reader calls this first; call_once runs g_mime_init a single time even when threads
// race.
void InitGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeString {
    void operator()(char* text) const { g_free(text); }
};

// Rewinds first, so a stream already read is read whole again. Reading stops at 0 (end) or a
// negative result (error), keeping what came so far.
std::string StreamBytes(GMimeStream* stream) {
    std::string bytes;
    g_mime_stream_reset(stream);
    char buffer[16384];
    for (;;) {
        const ssize_t n = g_mime_stream_read(stream, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// What the parser warns about that loses part of the message; the rest (a header repeated, an
// 8-bit header) is read all the same and is no problem.
void OnParserWarning(gint64, GMimeParserWarning code, const gchar*, gpointer data) {
    auto* problems = static_cast<std::vector<std::string>*>(data);
    const char* text = nullptr;
    switch (code) {
        case GMIME_WARN_TRUNCATED_MESSAGE:
            text = "the message is cut short";
            break;
        case GMIME_WARN_MALFORMED_MULTIPART:
            text = "a multipart part holds no parts";
            break;
        case GMIME_WARN_MALFORMED_MESSAGE:
            text = "the message is malformed";
            break;
        case GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY:
            text = "a multipart part has no boundary";
            break;
        case GMIME_CRIT_NESTING_OVERFLOW:
            text = "its parts are nested too deep";
            break;
        case GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT:
            text = "a part has neither header nor content";
            break;
        default:
            return;
    }
    // Duplicates are compared by text, so each kind of warning is listed once per parse however
    // often it fires.
    for (const auto& known : *problems)
        if (known == text) return;
    problems->push_back(text);
}

// The callback keeps a pointer to `problems`, so that vector must outlive every parse with these
// options; this is why ReadMbox clears it rather than replacing it.
GMimeParserOptions* ParserOptions(std::vector<std::string>& problems) {
    GMimeParserOptions* options = g_mime_parser_options_new();
    g_mime_parser_options_set_warning_callback(options, OnParserWarning, &problems);
    return options;
}

struct OptionsFree {
    void operator()(GMimeParserOptions* options) const { g_mime_parser_options_free(options); }
};

// Only a CR directly followed by LF is removed: "a\r\nb\rc" gives "a\nb\rc".
std::string CrLfToLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// ASCII letters compare without case and the lengths must match: "UTF-8" equals "utf-8", but
// "utf-8x" does not.
bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The bytes of a text part in its charset, as UTF-8.
std::string TextToUtf8(const std::string& bytes, const char* charset, const std::string& part,
                       std::vector<std::string>& problems) {
    // A missing charset counts as empty and, like ASCII and UTF-8, goes straight to TextAsUtf8.
    const std::string_view name = charset ? charset : "";
    if (name.empty() || SameLetters(name, "us-ascii") || SameLetters(name, "utf-8") ||
        SameLetters(name, "utf8"))
        return TextAsUtf8(bytes);  // 8-bit text declared as ASCII is most often UTF-8
    const char* iconvName = g_mime_charset_iconv_name(charset);
    // The converter is opened only to learn whether iconv knows the charset, then closed;
    // g_convert below does the conversion in one call.
    GIConv known = g_iconv_open("UTF-8", iconvName);
    if (known == reinterpret_cast<GIConv>(-1)) {
        problems.push_back(part + " names the unknown character set \"" + TextAsUtf8(name) +
                           "\"; read as UTF-8 or Windows-1252");
        return TextAsUtf8(bytes);
    }
    g_iconv_close(known);
    GError* error = nullptr;
    gsize written = 0;
    char* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", iconvName,
                                nullptr, &written, &error);
    // g_convert returns null when the bytes are invalid in the charset; the error is freed and the
    // raw bytes are used instead.
    if (!converted) {
        problems.push_back(part + " holds bytes that are not in its character set \"" +
                           TextAsUtf8(name) + "\"; read as UTF-8 or Windows-1252");
        if (error) g_error_free(error);
        return TextAsUtf8(bytes);
    }
    std::string text(converted, written);
    g_free(converted);
    return text;
}

// '=' padding counts too, since ReadPart checks that the encoded letters come in groups of four;
// line breaks and other bytes are not counted.
bool IsBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// A uuencoded file inside a text ("begin 600 name" ... "end") is replaced by its decoded
// text, so an order sent as a uuencoded attachment is read as well.
std::string WithUuBlocksDecoded(const std::string& text) {
    if (text.find("begin ") == std::string::npos) return text;
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        const std::string_view line(text.data() + at, eol - at);
        // A begin line is "begin ", three digits, a space and at least one more character, as in
        // "begin 644 order.txt".
        const bool begins = line.size() > 10 && line.starts_with("begin ") &&
                            g_ascii_isdigit(line[6]) && g_ascii_isdigit(line[7]) &&
                            g_ascii_isdigit(line[8]) && line[9] == ' ';
        // The block ends at the first later line starting with "end"; endAt points at the newline
        // before it.
        std::size_t endAt = begins ? text.find("\nend", eol) : std::string::npos;
        if (endAt != std::string::npos) {
            // blockEnd is the character after "end". The match holds only if that is a newline or
            // the text's end, so a line such as "endless" does not close the block.
            const std::size_t blockEnd = endAt + 4;
            if (blockEnd < text.size() && text[blockEnd] != '\n') endAt = std::string::npos;
        }
        if (!begins || endAt == std::string::npos) {
            out.append(line);
            if (eol < text.size()) out += '\n';
            at = eol + 1;
            continue;
        }
        const std::string block = text.substr(eol + 1, endAt + 1 - (eol + 1));
        // Uudecoding turns four characters into three bytes, so the block's size is room enough;
        // the result is then cut to what the step wrote.
        std::string decoded(block.size(), '\0');
        int state = GMIME_UUDECODE_STATE_BEGIN;
        guint32 save = 0;
        const std::size_t n = g_mime_encoding_uudecode_step(
            reinterpret_cast<const unsigned char*>(block.data()), block.size(),
            reinterpret_cast<unsigned char*>(decoded.data()), &state, &save);
        decoded.resize(n);
        if (decoded.find('\0') == std::string::npos) {
            out += CrLfToLf(TextAsUtf8(decoded));
            if (!out.empty() && out.back() != '\n') out += '\n';
        } else {
            out += text.substr(at, endAt + 4 - at) + "\n";  // a binary file stays as it came
        }
        // Skips "\nend" and the newline after it; when "end" closes the text, at passes its size
        // and the loop ends.
        at = endAt + 5;
    }
    return out;
}

class MessageReader {
  public:
    explicit MessageReader(MailMessage& out) : out_(out) {}

    void Read(GMimeMessage* message) {
        if (const char* id = g_mime_message_get_message_id(message)) out_.messageId = id;
        if (const char* subject = g_mime_message_get_subject(message))
            out_.subject = TextAsUtf8(subject);
        if (InternetAddressList* from = g_mime_message_get_from(message);
            from && internet_address_list_length(from) > 0) {
            InternetAddress* address = internet_address_list_get_address(from, 0);
            if (const char* name = internet_address_get_name(address))
                out_.fromName = TextAsUtf8(name);
            if (INTERNET_ADDRESS_IS_MAILBOX(address))
                if (const char* addr =
                        internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)))
                    out_.fromAddress = TextAsUtf8(addr);
        }
        out_.received = ReceivedTime(message);
        GMimeObject* body = g_mime_message_get_mime_part(message);
        if (body) Walk(body, 0);
        // The body counts as missing only when no text part holds a non-blank character and no
        // other part was seen.
        const std::size_t firstText = out_.text.find_first_not_of(" \t\r\n");
        if (firstText == std::string::npos && otherParts_ == 0)
            out_.problems.push_back("the message has no body");
    }

  private:
    // Uses the date after the last ';' of the Received header, else the Date header, else 0; a
    // Received date that does not parse also falls back to Date.
    static std::int64_t ReceivedTime(GMimeMessage* message) {
        std::int64_t when = 0;
        if (const char* received = g_mime_object_get_header(GMIME_OBJECT(message), "Received")) {
            const char* semicolon = std::strrchr(received, ';');
            if (semicolon) when = DecodeDate(semicolon + 1);
        }
        if (when == 0)
            if (GDateTime* date = g_mime_message_get_date(message))
                when = g_date_time_to_unix(date);
        return when;
    }

    static std::int64_t DecodeDate(const char* text) {
        GDateTime* date = g_mime_utils_header_decode_date(text);
        if (!date) return 0;
        const std::int64_t when = g_date_time_to_unix(date);
        g_date_time_unref(date);
        return when;
    }

    // Each multipart or enclosed message adds one level; parts are visited in order, so texts join
    // in the message's order.
    void Walk(GMimeObject* object, int depth) {
        if (depth > 32) return;  // the parser already stops deeper nesting
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            const int count = g_mime_multipart_get_count(multipart);
            for (int i = 0; i < count; ++i)
                Walk(g_mime_multipart_get_part(multipart, i), depth + 1);
        } else if (GMIME_IS_MESSAGE_PART(object)) {
            // A forwarded order.
            if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
                if (GMimeObject* body = g_mime_message_get_mime_part(inner)) Walk(body, depth + 1);
        } else if (GMIME_IS_PART(object)) {
            ReadPart(GMIME_PART(object));
        }
    }

    // Every leaf part is numbered, text or not, so "part 3" names the third leaf in walk order. A
    // part without a content type is read as text.
    void ReadPart(GMimePart* part) {
        ++parts_;
        const std::string name = "part " + std::to_string(parts_);
        GMimeContentType* type = g_mime_object_get_content_type(GMIME_OBJECT(part));
        if (type && !g_mime_content_type_is_type(type, "text", "plain")) {
            ++otherParts_;
            return;
        }
        GMimeDataWrapper* content = g_mime_part_get_content(part);
        if (!content) return;
        const GMimeContentEncoding encoding = g_mime_part_get_content_encoding(part);
        // The check looks at the still-encoded letters and only reports; the part is decoded and
        // read either way.
        if (encoding == GMIME_CONTENT_ENCODING_BASE64) {
            const std::string encoded = StreamBytes(g_mime_data_wrapper_get_stream(content));
            std::size_t letters = 0;
            for (char c : encoded) letters += IsBase64Letter(c) ? 1 : 0;
            if (letters % 4 != 0) out_.problems.push_back(name + ": its base64 text is cut short");
        }
        // Writing the wrapper out undoes the transfer encoding into a memory stream owned by the
        // GPtr.
        GPtr<GMimeStream> decoded(g_mime_stream_mem_new());
        g_mime_data_wrapper_write_to_stream(content, decoded.get());
        const char* charset = type ? g_mime_content_type_get_parameter(type, "charset") : nullptr;
        std::string text =
            CrLfToLf(TextToUtf8(StreamBytes(decoded.get()), charset, name, out_.problems));
        // Runs after the CRLF conversion, so the block search sees LF line ends.
        text = WithUuBlocksDecoded(text);
        if (!text.empty() && text.back() != '\n') text += '\n';  // the boundary took it
        out_.text += text;
    }

    MailMessage& out_;
    int parts_ = 0;
    int otherParts_ = 0;  // parts that are no plain text: a picture, a file
};

void ReadParsed(GMimeMessage* message, MailMessage& out) {
    MessageReader(out).Read(message);
}

// Keeps the bytes as both raw and text, with its own problem first and the parser's warnings after
// it.
MailMessage Unreadable(std::string_view bytes, std::vector<std::string> problems) {
    MailMessage message;
    message.raw = std::string(bytes);
    message.text = CrLfToLf(TextAsUtf8(bytes));
    problems.insert(problems.begin(), "it cannot be read as a mail message");
    message.problems = std::move(problems);
    return message;
}

}  // namespace

MailMessage ReadMailMessage(std::string_view bytes) {
    InitGMime();
    std::vector<std::string> problems;
    std::unique_ptr<GMimeParserOptions, OptionsFree> options(ParserOptions(problems));
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options.get()));
    if (!message) return Unreadable(bytes, problems);
    MailMessage out;
    out.raw = std::string(bytes);
    out.problems = std::move(problems);
    ReadParsed(message.get(), out);
    return out;
}

std::vector<MailMessage> ReadMbox(std::string_view bytes) {
    InitGMime();
    std::vector<MailMessage> messages;
    std::vector<std::string> problems;
    std::unique_ptr<GMimeParserOptions, OptionsFree> options(ParserOptions(problems));
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MBOX);
    while (!g_mime_parser_eos(parser.get())) {
        // Each message reports only the warnings raised while it was parsed; clear keeps the same
        // vector the callback points at.
        problems.clear();
        const gint64 marker = g_mime_parser_get_mbox_marker_offset(parser.get());
        GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options.get()));
        if (!message) {
            // What is left is no message the parser can find: kept whole, never dropped.
            const std::size_t from = marker >= 0 && static_cast<std::size_t>(marker) < bytes.size()
                                         ? static_cast<std::size_t>(marker)
                                         : 0;
            const std::string_view rest = bytes.substr(from);
            if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos &&
                (!messages.empty() || LooksLikeMbox(bytes)))
                messages.push_back(Unreadable(rest, problems));
            break;
        }
        const gint64 begin = g_mime_parser_get_headers_begin(parser.get());
        const gint64 end = g_mime_parser_tell(parser.get());
        MailMessage out;
        // raw is the slice from the message's headers to the parser's position; with offsets out
        // of range it stays empty.
        if (begin >= 0 && end >= begin && static_cast<std::size_t>(end) <= bytes.size())
            out.raw = std::string(bytes.substr(static_cast<std::size_t>(begin),
                                               static_cast<std::size_t>(end - begin)));
        out.problems = problems;
        ReadParsed(message.get(), out);
        messages.push_back(std::move(out));
    }
    return messages;
}

// Needs a "From " first line followed by a header that passes LooksLikeMessage; a single line
// without a newline fails.
bool LooksLikeMbox(std::string_view bytes) {
    if (!bytes.starts_with("From ")) return false;
    const std::size_t eol = bytes.find('\n');
    return eol != std::string_view::npos && LooksLikeMessage(bytes.substr(eol + 1));
}

// Reads header lines up to the first empty line or the end. Any of these rejects the text: a
// folded first line, a line without a colon, an empty name, or a name holding spaces, controls or
// non-ASCII bytes. True needs a From field plus one listed field: "From: a\nSubject: b\n\n"
// passes, "From: a\n\n" fails.
bool LooksLikeMessage(std::string_view bytes) {
    bool from = false;
    int others = 0;
    std::size_t at = 0;
    bool first = true;
    while (at < bytes.size()) {
        std::size_t eol = bytes.find('\n', at);
        if (eol == std::string_view::npos) eol = bytes.size();
        std::string_view line = bytes.substr(at, eol - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        at = eol + 1;
        if (line.empty()) break;  // the end of the header
        if (line[0] == ' ' || line[0] == '\t') {
            if (first) return false;  // a folded line continues a field
            continue;
        }
        first = false;
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return false;
        for (char c : line.substr(0, colon))
            if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 127)
                return false;
        const std::string_view field = line.substr(0, colon);
        if (SameLetters(field, "From"))
            from = true;
        else
            for (const char* known :
                 {"To", "Subject", "Date", "Received", "Return-Path", "Message-ID", "MIME-Version",
                  "Content-Type", "Delivered-To", "X-Encoding"})
                if (SameLetters(field, known)) ++others;
    }
    return from && others > 0;
}

std::string MessageDigest(std::string_view bytes) {
    // Gives the SHA-256 of the bytes as hex text, or empty when GLib returns none.
    std::unique_ptr<char, GFreeString> hex(g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return hex ? std::string(hex.get()) : std::string();
}
