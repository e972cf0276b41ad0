// libFuzzer target: any bytes through the three content encoders (Base64, uuencode and
// quoted-printable), each output decoded again by a small decoder of its own here and compared
// with the input, and each line checked against the shape mail needs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base64_encoder.h"
#include "fuzz_require.h"
#include "mime_error.h"
#include "quoted_printable_encoder.h"
#include "uu_encoder.h"

namespace {

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Every line but the last holds 57 bytes (76 characters); "=" only fills the end of the last.
std::string DecodeBase64(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        FUZZ_REQUIRE(line.size() % 4 == 0 && line.size() <= 76);
        if (n + 1 < lines.size()) FUZZ_REQUIRE(line.size() == 76);
        std::size_t fill = 0;
        while (fill < line.size() && fill < 2 && line[line.size() - 1 - fill] == '=') ++fill;
        if (fill > 0) FUZZ_REQUIRE(n + 1 == lines.size());
        for (std::size_t i = 0; i < line.size(); i += 4) {
            unsigned group = 0;
            int chars = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                const char c = line[i + k];
                if (c == '=') {
                    FUZZ_REQUIRE(i + k >= line.size() - fill);
                    group <<= 6;
                    continue;
                }
                const int v = Base64Value(c);
                FUZZ_REQUIRE(v >= 0);
                group = group << 6 | static_cast<unsigned>(v);
                ++chars;
            }
            const int bytes = chars - 1;
            FUZZ_REQUIRE(bytes >= 1);
            for (int b = 0; b < bytes; ++b)
                out.push_back(static_cast<char>((group >> (16 - 8 * b)) & 0xFF));
        }
    }
    return out;
}

unsigned UUValue(char c) {
    FUZZ_REQUIRE(c == '`' || (c > ' ' && c <= '_'));
    return c == '`' ? 0u : static_cast<unsigned>(c - 32) & 63u;
}

// A length character, then the bits in groups of six; 45 bytes make a full line.
std::string DecodeUU(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        FUZZ_REQUIRE(!line.empty());
        const unsigned count = UUValue(line[0]);
        FUZZ_REQUIRE(count <= 45);
        if (n + 1 < lines.size()) FUZZ_REQUIRE(count == 45);
        FUZZ_REQUIRE(line.size() == 1 + (count == 45 ? 60 : 4 * count / 3 + 1));
        unsigned long long bits = 0;
        int held = 0;
        unsigned produced = 0;
        for (std::size_t i = 1; i < line.size() && produced < count; ++i) {
            bits = bits << 6 | UUValue(line[i]);
            held += 6;
            if (held >= 8) {
                held -= 8;
                out.push_back(static_cast<char>((bits >> held) & 0xFF));
                ++produced;
            }
        }
        FUZZ_REQUIRE(produced == count);
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Lines ending in "=" continue the paragraph; "=XY" is one escaped byte; a line holds at most
// 65 characters of the paragraph, so 3 * 65 + 1 at most once escaped.
std::vector<std::string> DecodeQuotedPrintable(const std::vector<std::string>& lines) {
    std::vector<std::string> paragraphs;
    std::string current;
    for (const std::string& line : lines) {
        FUZZ_REQUIRE(line.size() <= 3 * TQuotedPrintable::kPieceLength + 1);
        std::size_t end = line.size();
        // An escape ends in a hexadecimal digit, so a final "=" is always a soft break.
        const bool soft = end > 0 && line[end - 1] == '=';
        if (soft) --end;
        std::size_t characters = 0;
        for (std::size_t i = 0; i < end; ++i, ++characters) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            FUZZ_REQUIRE(c >= 32 && c < 127);
            if (c != '=') {
                current.push_back(static_cast<char>(c));
                continue;
            }
            FUZZ_REQUIRE(i + 2 < end);
            const int hi = HexValue(line[i + 1]), lo = HexValue(line[i + 2]);
            FUZZ_REQUIRE(hi >= 0 && lo >= 0);
            const unsigned char byte = static_cast<unsigned char>(hi * 16 + lo);
            // Only what must be escaped is.
            FUZZ_REQUIRE(byte < 32 || byte == '=' || byte >= 127);
            current.push_back(static_cast<char>(byte));
            i += 2;
        }
        FUZZ_REQUIRE(characters <= TQuotedPrintable::kPieceLength);
        if (!soft) {
            paragraphs.push_back(current);
            current.clear();
        }
    }
    FUZZ_REQUIRE(current.empty());  // the last line never ends in a soft break
    return paragraphs;
}

// The paragraphs the input holds: CR LF, a lone CR and a lone LF each end one, except that
// the input's last byte is always content.
std::vector<std::string> Paragraphs(std::string_view input) {
    std::vector<std::string> paragraphs;
    std::string current;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        const bool last = i + 1 == input.size();
        if ((c == '\r' || c == '\n') && !last) {
            if (c == '\r' && input[i + 1] == '\n') ++i;
            paragraphs.push_back(current);
            current.clear();
            if (i + 1 == input.size()) return paragraphs;
            continue;
        }
        current.push_back(c);
    }
    if (!input.empty()) paragraphs.push_back(current);
    return paragraphs;
}

template <typename Encoder>
std::vector<std::string> Chunked(const std::string& input) {
    std::istringstream stream(input);
    std::vector<std::string> lines{"left over"};  // the encoder empties the list first
    Encoder encoder(stream, lines);
    encoder.Encode();
    FUZZ_REQUIRE(encoder.Percent == 100 && !encoder.Canceled);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    const auto base64 = Chunked<TBase64>(input);
    if (!input.empty() && input.size() % 57 == 0)
        FUZZ_REQUIRE(!base64.empty() && base64.back().empty());
    FUZZ_REQUIRE(DecodeBase64(base64) == input);

    const auto uu = Chunked<TUUCode>(input);
    if (!input.empty() && input.size() % 45 == 0) FUZZ_REQUIRE(!uu.empty() && uu.back() == "``");
    FUZZ_REQUIRE(DecodeUU(uu) == input);

    std::istringstream stream(input);
    std::vector<std::string> quoted;
    TQuotedPrintable encoder(stream, quoted);
    try {
        encoder.Encode();
    } catch (const EMIMEError&) {
        // Only a paragraph beyond the buffer may be refused.
        std::size_t longest = 0;
        for (const auto& p : Paragraphs(input)) longest = std::max(longest, p.size());
        FUZZ_REQUIRE(longest > TQuotedPrintable::kParagraphBuffer);
        return 0;
    }
    FUZZ_REQUIRE(DecodeQuotedPrintable(quoted) == Paragraphs(input));
    return 0;
}
