#include "header_encoding.h"

#include <algorithm>
#include <cstdio>

#include "local_clock.h"
#include "unicode_text.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsAsciiAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void AppendHexByte(unsigned char c, char lead, std::string& out) {
    out.push_back(lead);
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
}

// RFC 2047 5(3): the characters a "Q" word may carry as themselves, also inside a phrase.
std::string QEncoded(std::string_view character) {
    std::string out;
    for (char ch : character) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ')
            out.push_back('_');
        else if (IsAsciiAlnum(c) || c == '!' || c == '*' || c == '+' || c == '-' || c == '/')
            out.push_back(static_cast<char>(c));
        else
            AppendHexByte(c, '=', out);
    }
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// RFC 5322 atext, the letters of a dot-atom's parts.
bool IsAtext(unsigned char c) {
    return IsAsciiAlnum(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) !=
                                  std::string_view::npos;
}

// RFC 5322's specials: a display name holding one is sent as a quoted string.
constexpr std::string_view kSpecials = "()<>[]:;@\\,.\"";

// Words longer than this cannot be folded onto a line of 78 with the header's name in front;
// a value holding one goes as encoded words instead, which fold anywhere.
constexpr std::size_t kLongestPhraseWord = 60;
constexpr std::size_t kLongestTextWord = 66;

// Printable ASCII (blanks and tabs included) whose words, and runs of blanks, are no longer
// than `longest`, and with no "=?" that a mail program could take for an encoded word.
bool IsFoldableAscii(std::string_view text, std::size_t longest) {
    if (text.find("=?") != std::string_view::npos) return false;
    std::size_t word = 0, blanks = 0;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\t') {
            word = 0;
            if (++blanks > longest) return false;
            continue;
        }
        blanks = 0;
        if (c < 0x20 || c >= 0x7F || ++word > longest) return false;
    }
    return true;
}

bool IsDotAtom(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '.' ? text[i + 1] == '.' : !IsAtext(c)) return false;
    }
    return true;
}

}  // namespace

std::string EncodedWords(std::string_view utf8, std::size_t used) {
    const std::string text = TextAsUtf8(utf8);
    constexpr std::string_view kOpen = "=?utf-8?Q?", kClose = "?=";
    constexpr std::size_t kMaxPayload = 75 - kOpen.size() - kClose.size();
    // The first word shares its line with the header's name; at least 12 bytes of payload
    // (one character of four bytes) always fit.
    const std::size_t firstPayload =
        std::max<std::size_t>(12, std::min<std::size_t>(kMaxPayload, used >= 64 ? 0 : 64 - used));
    std::string out, word;
    auto flush = [&] {
        if (!out.empty()) out += "\r\n ";
        out.append(kOpen).append(word).append(kClose);
        word.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        const std::string piece = QEncoded(std::string_view(text).substr(i, next - i));
        const std::size_t room = out.empty() ? firstPayload : kMaxPayload;
        if (!word.empty() && word.size() + piece.size() > room) flush();
        word += piece;
        i = next;
    }
    if (!word.empty() || out.empty()) flush();
    return out;
}

std::string HeaderPhrase(std::string_view name) {
    std::size_t begin = 0, end = name.size();
    while (begin < end && IsBlank(name[begin])) ++begin;
    while (end > begin && IsBlank(name[end - 1])) --end;
    if (begin == end) return std::string(name);  // no name, or blanks alone: as held
    const std::string_view lead = name.substr(0, begin), core = name.substr(begin, end - begin),
                           trail = name.substr(end);
    const std::string after = trail.empty() ? std::string(" ") : std::string(trail);
    if (!IsFoldableAscii(core, kLongestPhraseWord))
        return std::string(lead) + EncodedWords(core) + after;
    if (core.find_first_of(kSpecials) == std::string_view::npos) return std::string(name);
    // A quoted string: a backslash or quote inside gets a backslash in front.
    std::string quoted = "\"";
    for (char c : core) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return std::string(lead) + quoted + "\"" + after;
}

std::string HeaderText(std::string_view text, std::size_t used) {
    return IsFoldableAscii(text, kLongestTextWord) ? std::string(text) : EncodedWords(text, used);
}

std::string FoldHeader(std::string_view line) {
    constexpr std::size_t kWidth = 78;
    std::string out;
    out.reserve(line.size() + line.size() / 32);
    // Lines already folded (by encoded words) are folded each on its own.
    while (true) {
        const std::size_t crlf = line.find("\r\n");
        std::string_view rest = line.substr(0, crlf);
        while (rest.size() > kWidth) {
            // Places to fold: a blank with some other character before it on this line and
            // after it somewhere. The last one within the width, else the first one after it.
            const std::size_t firstText = rest.find_first_not_of(" \t");
            if (firstText == std::string_view::npos) break;
            const std::size_t lastText = rest.find_last_not_of(" \t");
            std::size_t cut = std::string_view::npos;
            for (std::size_t i = firstText + 1; i <= lastText; ++i) {
                if (!IsBlank(rest[i])) continue;
                if (i <= kWidth || cut == std::string_view::npos) cut = i;
                if (i > kWidth) break;
            }
            if (cut == std::string_view::npos) break;
            out.append(rest.substr(0, cut)).append("\r\n");
            rest.remove_prefix(cut);
        }
        out.append(rest);
        if (crlf == std::string_view::npos) break;
        out.append("\r\n");
        line.remove_prefix(crlf + 2);
    }
    return out;
}

std::string HeaderParameter(std::string_view attribute, std::string_view value) {
    if (IsAscii(value) && value.find_first_of("\"\\") == std::string_view::npos)
        return std::string(attribute) + "=\"" + std::string(value) + "\"";
    std::string out = std::string(attribute) + "*=utf-8''";
    for (char ch : TextAsUtf8(value)) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out.push_back(static_cast<char>(c));
        else
            AppendHexByte(c, '%', out);
    }
    return out;
}

std::string MailDate(std::time_t when) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm local = LocalTimeParts(when);
    const long offset = LocalOffsetMinutes(when);
    const long size = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[local.tm_wday % 7], local.tm_mday, kMonths[local.tm_mon % 12],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  offset < 0 ? '-' : '+', size / 60, size % 60);
    return text;
}

std::string MessageId(std::string_view left, std::string_view address) {
    const std::size_t at = address.rfind('@');
    std::string_view domain =
        at == std::string_view::npos ? std::string_view{} : address.substr(at + 1);
    if (!IsDotAtom(domain)) domain = "localhost";
    return "<" + std::string(left) + "@" + std::string(domain) + ">";
}
