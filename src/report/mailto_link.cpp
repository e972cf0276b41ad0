/*
 * Builds mailto link text by percent-encoding the address, subject and body as UTF-8.
 * SequenceLength checks each multi-byte sequence and rejects overlong forms, surrogates and values
 * past U+10FFFF. AppendEncoded then copies unreserved bytes, escapes all others as %XX, and puts
 * one encoded replacement character in place of each byte that starts no valid sequence.
 */
#include "mailto_link.h"

#include <cstdint>
#include <string_view>

namespace {

// The length of the valid UTF-8 sequence at `i`, or 0 when the byte there starts none.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, so each of its bytes is replaced
    // separately.
    if (i + length > text.size()) return 0;
    // This keeps only the payload bits of the lead byte: a length of 2 keeps five bits (0x1F), 3
    // keeps four (0x0F) and 4 keeps three (0x07).
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // E0 80 80 decodes to 0, which is below 0x800, so it is rejected as overlong; ED A0 80 decodes
    // to 0xD800, which is a surrogate and is rejected.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

void AppendEncoded(std::string& out, std::string_view text, std::string_view keep = {}) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto escape = [&out](unsigned char c) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) {
            // Only the bad byte is skipped, so decoding starts again at the next byte.
            out += "%EF%BF%BD";
            ++i;
            continue;
        }
        for (std::size_t k = 0; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            // The keep set applies only to ASCII bytes, so every byte of a multi-byte character is
            // escaped.
            if (Unreserved(c) || (c < 0x80 && keep.find(static_cast<char>(c)) != keep.npos))
                out += static_cast<char>(c);
            else
                escape(c);
        }
        i += length;
    }
}

}  // namespace

std::string MailtoLinkText(const std::string& address, const std::string& subject,
                           const std::string& body) {
    std::string link = "mailto:";
    AppendEncoded(link, address, "@");
    link += "?subject=";
    AppendEncoded(link, subject);
    link += "&body=";
    AppendEncoded(link, body);
    return link;
}
