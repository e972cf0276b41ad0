// Reads the definition text appended to the end of an executable: text, 32-bit length, "EOF".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct DefinitionReadResult {
    enum class Status { Ok, OpenFailure, MarkerFailure, ReadFailure };
    Status status = Status::Ok;
    std::string text;     // the definition, byte for byte, when status is Ok
    std::string message;  // the failure's text otherwise
};

inline constexpr const char kMarkerFailureText[] = "Data section is corrupt.";
inline constexpr const char kReadFailureText[] = "Stream read error";

DefinitionReadResult ReadDefinition(const std::string& path);

// The trailer's checks and the text's extraction over any source of `size` bytes; `readAt`
// fills `count` bytes from `offset` and says whether it could. ReadDefinition runs it over the
// file, the fuzzer over bytes in memory. The trailer ends the file; in a signed Windows program
// it ends right before the certificate table instead (see ReadWindowsProgram).
using ReadAtFunction = std::function<bool(std::int64_t offset, char* buffer, std::size_t count)>;
DefinitionReadResult ReadDefinitionFrom(std::int64_t size, const ReadAtFunction& readAt);

// The seven bytes that follow a definition of `length` bytes.
std::string DefinitionTrailer(std::uint32_t length);

// A definition's trailer: its length (32 bits, low byte first), then "EOF".
inline constexpr std::size_t kDefinitionTrailerSize = 7;

// What the last seven bytes `tail` of a file of `size` bytes say: whether they carry the
// marker, and the length of the definition before them, or -1 when the stored length cannot
// describe text in that file (a length with its top bit set is negative as stored).
struct DefinitionTrailerReading {
    bool marked = false;
    std::int64_t length = -1;
};
inline DefinitionTrailerReading ReadDefinitionTrailer(const unsigned char* tail,
                                                      std::int64_t size) {
    if (size < static_cast<std::int64_t>(kDefinitionTrailerSize) || tail[4] != 'E' ||
        tail[5] != 'O' || tail[6] != 'F')
        return {};
    std::uint32_t stored = 0;
    for (int i = 3; i >= 0; --i) stored = (stored << 8) | tail[i];
    if (stored & 0x80000000u || stored > size - static_cast<std::int64_t>(kDefinitionTrailerSize))
        return {true, -1};
    return {true, stored};
}

// A Windows program (PE file) as far as the form's place in it goes. Signing it (Authenticode)
// appends the certificate table, named by entry 4 of the optional header's data directory, to
// the end of the file, after the form's trailer; the signing tool first pads the file with zero
// bytes to a multiple of eight. Every field is checked against the file's size.
struct WindowsProgramReading {
    bool windows = false;  // "MZ", a PE header and a PE32 or PE32+ optional header
    // The certificate table's entry (its file offset) and the table itself, when the program is
    // signed: an 8-aligned table that ends the file. -1 when there is none (or it does not end
    // the file, which no signing tool makes: then the table is not what ends the file).
    std::int64_t tableEntryOffset = -1;
    std::int64_t tableOffset = -1;
};
WindowsProgramReading ReadWindowsProgram(std::int64_t size, const ReadAtFunction& readAt);
