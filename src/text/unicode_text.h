// The engine's text is UTF-8. This unit counts it in characters (code points), with a fast
// path for plain ASCII, and decides once, for every text read from a file, whether its bytes
// are UTF-8 or Windows-1252.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// True when no byte is 128 or more. Eight bytes at a time: most order text is plain ASCII, and
// the string commands ask this before every count.
inline bool IsAscii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::uint64_t any = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        any |= word;
    }
    for (; n > 0; ++p, --n) any |= static_cast<unsigned char>(*p);
    return (any & kHighBits) == 0;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF, no cut sequence.
bool IsValidUtf8(std::string_view bytes);

// The number of characters: every byte that does not continue a sequence starts one.
std::size_t CharacterCount(std::string_view text);

// The byte offset at which character `index` (counted from 0) begins; the text's size when the
// text has no more than `index` characters.
std::size_t CharacterOffset(std::string_view text, std::size_t index);

// Windows-1252 bytes as UTF-8. The five bytes the code page leaves unassigned become the C1
// controls of the same value, so every byte value survives.
std::string Windows1252ToUtf8(std::string_view bytes);

// One line or value of unknown origin: kept when it is valid UTF-8, else read as Windows-1252.
std::string TextAsUtf8(std::string_view bytes);

// The text of a file: a UTF-8 byte-order mark at the start is dropped; then as TextAsUtf8.
// Returns a view of `bytes` itself when nothing had to change, else of `storage`.
std::string_view DecodeTextFile(std::string_view bytes, std::string& storage);
std::string DecodeTextFile(std::string_view bytes);

// The text in ISO-8859-1 (one byte a character), or none when a character lies beyond U+00FF.
std::optional<std::string> Utf8ToLatin1(std::string_view text);
