/*
 * Validates UTF-8 strictly, counts and indexes characters by their lead bytes, and turns bytes
 * that are not valid UTF-8 into UTF-8 by reading each one as Windows-1252. DecodeTextFile drops a
 * byte order mark, then returns either the input view itself or a view into the caller's storage
 * holding the converted text, so its result lives only as long as both of them. Utf8ToLatin1 goes
 * the other way for text whose characters all fit in one byte.
 */
#include "unicode_text.h"

#include <array>
#include <cstdint>

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// 0x80 to 0x9F of Windows-1252; the rest of the upper half is ISO-8859-1.
constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes at most three bytes, enough for every value passed in this file; U+00E9 gives C3 A9.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
        // C0 and C1 could only encode ASCII overlong, and F5 to FF lie beyond U+10FFFF, so they
        // fall to the else with stray continuation bytes.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;   // overlong
            if (b == 0xED) high = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;   // overlong
            if (b == 0xF4) high = 0x8F;  // beyond U+10FFFF
        } else {
            return false;
        }
        // Fewer bytes left than the lead byte promises means a sequence cut off at the end.
        if (n - i < length) return false;
        // Only the second byte has a narrowed range; the later ones just need to be continuations.
        if (p[i + 1] < low || p[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if (!IsContinuation(p[i + k])) return false;
        i += length;
    }
    return true;
}

std::size_t CharacterCount(std::string_view text) {
    // Counts the bytes that are not continuations: "né" is three bytes and two characters.
    if (IsAscii(text)) return text.size();
    std::size_t count = 0;
    for (char c : text) count += !IsContinuation(static_cast<unsigned char>(c));
    return count;
}

std::size_t CharacterOffset(std::string_view text, std::size_t index) {
    // Every character takes at least one byte, so an index at or past the byte size can only mean
    // the end.
    if (index >= text.size()) return text.size();
    // The first `index` bytes plain ASCII: the offset is the index itself.
    if (IsAscii(text.substr(0, index))) return index;
    std::size_t i = 0;
    // Walks lead bytes and returns the offset of the index-th one; in "né!" index 2 gives byte 3.
    for (std::size_t seen = 0; i < text.size(); ++i) {
        if (IsContinuation(static_cast<unsigned char>(text[i]))) continue;
        if (seen == index) return i;
        ++seen;
    }
    return text.size();
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Only 0x80 to 0x9F go through the table; every other byte is its own code point, so 0xE9
        // is written C3 A9.
        AppendUtf8(b >= 0x80 && b < 0xA0 ? kHigh1252[b - 0x80] : char32_t{b}, out);
    }
    return out;
}

std::string TextAsUtf8(std::string_view bytes) {
    if (IsAscii(bytes) || IsValidUtf8(bytes)) return std::string(bytes);
    return Windows1252ToUtf8(bytes);
}

std::string_view DecodeTextFile(std::string_view bytes, std::string& storage) {
    // The mark is dropped so it never shows up as a character in the text.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (IsAscii(bytes) || IsValidUtf8(bytes)) return bytes;
    storage = Windows1252ToUtf8(bytes);
    return storage;
}

std::string DecodeTextFile(std::string_view bytes) {
    std::string storage;
    const std::string_view text = DecodeTextFile(bytes, storage);
    // When the view points into storage the converted string is moved out; otherwise the input
    // bytes are copied.
    return text.data() == storage.data() ? std::move(storage) : std::string(text);
}

std::optional<std::string> Utf8ToLatin1(std::string_view text) {
    if (IsAscii(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (p[i] < 0x80) {
            out.push_back(static_cast<char>(p[i]));
        } else if ((p[i] == 0xC2 || p[i] == 0xC3) && i + 1 < text.size() &&
                   IsContinuation(p[i + 1])) {
            // The low two bits of the lead byte and six of the next give 0x80 to 0xFF; C3 A9
            // becomes 0xE9.
            out.push_back(static_cast<char>(((p[i] & 0x03) << 6) | (p[i + 1] & 0x3F)));
            ++i;
        } else {
            // Any other non-ASCII byte, or a C2 or C3 without a continuation after it, fails the
            // whole conversion.
            return std::nullopt;
        }
    }
    return out;
}
