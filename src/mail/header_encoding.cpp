#include "header_encoding.h"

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

bool IsDotAtom(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '.' ? text[i + 1] == '.' : !IsAtext(c)) return false;
    }
    return true;
}

}  // namespace

std::string EncodedWords(std::string_view utf8) {
    const std::string text = TextAsUtf8(utf8);
    constexpr std::string_view kOpen = "=?utf-8?Q?", kClose = "?=";
    constexpr std::size_t kMaxPayload = 75 - kOpen.size() - kClose.size();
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
        if (!word.empty() && word.size() + piece.size() > kMaxPayload) flush();
        word += piece;
        i = next;
    }
    if (!word.empty() || out.empty()) flush();
    return out;
}

std::string HeaderPhrase(std::string_view name) {
    if (IsAscii(name)) return std::string(name);
    std::size_t begin = 0, end = name.size();
    while (begin < end && IsBlank(name[begin])) ++begin;
    while (end > begin && IsBlank(name[end - 1])) --end;
    const std::string_view trail = name.substr(end);
    return std::string(name.substr(0, begin)) + EncodedWords(name.substr(begin, end - begin)) +
           (trail.empty() ? std::string(" ") : std::string(trail));
}

std::string HeaderText(std::string_view text) {
    return IsAscii(text) ? std::string(text) : EncodedWords(text);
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
