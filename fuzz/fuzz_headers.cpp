// libFuzzer target: any bytes as a customer's display name and subject through the header
// encoder, each result read back by a small reader of its own here (unfolding, quoted strings,
// "Q" encoded words) and compared with what went in. No line may carry a control character,
// and a folded line is never longer than the longest word forces it to be.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_require.h"
#include "header_encoding.h"
#include "unicode_text.h"

namespace {

// The lines of a header, and the header unfolded: CR LF must be followed by a blank.
std::string Unfold(std::string_view header, std::vector<std::string_view>& lines) {
    std::string out;
    while (true) {
        const std::size_t crlf = header.find("\r\n");
        lines.push_back(header.substr(0, crlf));
        out.append(header.substr(0, crlf));
        if (crlf == std::string_view::npos) break;
        FUZZ_REQUIRE(crlf + 2 < header.size() &&
                     (header[crlf + 2] == ' ' || header[crlf + 2] == '\t'));
        header.remove_prefix(crlf + 2);
    }
    for (std::string_view line : lines)
        for (char c : line)
            FUZZ_REQUIRE((static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) || c == '\t');
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encoded words separated by blanks, each "=?utf-8?Q?...?=" of at most 75 characters.
std::string DecodeWords(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        if (at == text.size()) break;
        FUZZ_REQUIRE(text.substr(at, 10) == "=?utf-8?Q?");
        const std::size_t close = text.find("?=", at + 10);
        FUZZ_REQUIRE(close != std::string_view::npos && close + 2 - at <= 75);
        for (std::size_t i = at + 10; i < close; ++i) {
            if (text[i] == '_') {
                out += ' ';
            } else if (text[i] == '=') {
                FUZZ_REQUIRE(i + 2 < close && HexValue(text[i + 1]) >= 0 &&
                             HexValue(text[i + 2]) >= 0);
                out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
                i += 2;
            } else {
                out += text[i];
            }
        }
        at = close + 2;
    }
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// What may go into a header as it stands: printable ASCII, no word or run of blanks longer
// than `longest`, nothing a mail program would decode as an encoded word.
bool Plain(std::string_view text, std::size_t longest) {
    if (text.find("=?") != std::string_view::npos) return false;
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t') || c >= 0x7F) return false;
        run = i > 0 && IsBlank(text[i]) == IsBlank(text[i - 1]) ? run + 1 : 1;
        if (run > longest) return false;
    }
    return true;
}

void CheckPhrase(std::string_view name) {
    const std::string phrase = HeaderPhrase(name);
    std::vector<std::string_view> lines;
    const std::string line = Unfold(FoldHeader("From:     " + phrase + "<a@b.example>"), lines);
    std::string flat = "From:     " + phrase + "<a@b.example>";
    for (std::size_t crlf; (crlf = flat.find("\r\n")) != std::string::npos;) flat.erase(crlf, 2);
    FUZZ_REQUIRE(line == flat);
    std::size_t begin = 0, end = name.size();
    while (begin < end && IsBlank(name[begin])) ++begin;
    while (end > begin && IsBlank(name[end - 1])) --end;
    const std::string_view core = name.substr(begin, end - begin);
    if (core.empty()) {
        FUZZ_REQUIRE(phrase == name);
        return;
    }
    const std::string_view inner = std::string_view(phrase).substr(begin);
    if (!Plain(core, 60)) {
        std::string words(inner);
        for (std::size_t crlf; (crlf = words.find("\r\n")) != std::string::npos;)
            words.erase(crlf, 2);
        FUZZ_REQUIRE(DecodeWords(words) == TextAsUtf8(core));
    } else if (core.find_first_of("()<>[]:;@\\,.\"") != std::string_view::npos) {
        FUZZ_REQUIRE(inner.starts_with("\""));
        std::string unquoted;
        std::size_t i = 1;
        for (; i < inner.size() && inner[i] != '"'; ++i) {
            if (inner[i] == '\\') ++i;
            FUZZ_REQUIRE(i < inner.size());
            unquoted += inner[i];
        }
        FUZZ_REQUIRE(unquoted == core);
    } else {
        FUZZ_REQUIRE(phrase == name);
    }
}

void CheckText(std::string_view subject) {
    const std::string text = HeaderText(subject, 10);
    std::vector<std::string_view> lines;
    const std::string header = FoldHeader("Subject:  " + text);
    const std::string unfolded = Unfold(header, lines);
    if (!Plain(subject, 66)) {
        FUZZ_REQUIRE(DecodeWords(unfolded.substr(10)) == TextAsUtf8(subject));
        for (std::string_view line : lines) FUZZ_REQUIRE(line.size() <= 76);
    } else {
        FUZZ_REQUIRE(unfolded == "Subject:  " + std::string(subject));
        // Plain text is folded wherever a blank allows; no word and no run of blanks is longer
        // than 66.
        for (std::string_view line : lines) FUZZ_REQUIRE(line.size() <= 78 + 2 * 66);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A CR or LF never reaches the encoder: the composer makes each a blank first.
    std::string text(input);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    const std::size_t cut = text.find('|');
    CheckPhrase(text.substr(0, cut));
    CheckText(cut == std::string::npos ? text : text.substr(cut + 1));
    return 0;
}
