#include "container.h"

#include <cstring>

#include "positioned_file.h"

namespace {

DefinitionReadResult Failure(DefinitionReadResult::Status status, std::string message) {
    DefinitionReadResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

}  // namespace

DefinitionReadResult ReadDefinition(const std::string& path) {
    using Status = DefinitionReadResult::Status;
    PositionedFile file;
    if (!file.Open(path)) return Failure(Status::OpenFailure, "Unable to open " + path);

    return ReadDefinitionFrom(file.Size(),
                              [&file](std::int64_t offset, char* buffer, std::size_t count) {
                                  return file.ReadAt(offset, buffer, count);
                              });
}

namespace {

// The form whose trailer ends at `end`; `marked` says whether the marker was there at all.
DefinitionReadResult ReadDefinitionEndingAt(std::int64_t end, const ReadAtFunction& readAt,
                                            bool& marked) {
    using Status = DefinitionReadResult::Status;
    // Too short for a trailer: nothing can carry the marker.
    unsigned char tail[kDefinitionTrailerSize];
    marked = false;
    if (end < static_cast<std::int64_t>(sizeof tail) ||
        !readAt(end - static_cast<std::int64_t>(sizeof tail), reinterpret_cast<char*>(tail),
                sizeof tail))
        return Failure(Status::MarkerFailure, kMarkerFailureText);
    const DefinitionTrailerReading trailer = ReadDefinitionTrailer(tail, end);
    if (!trailer.marked) return Failure(Status::MarkerFailure, kMarkerFailureText);
    marked = true;
    if (trailer.length < 0) return Failure(Status::ReadFailure, kReadFailureText);
    const std::int64_t length = trailer.length;

    DefinitionReadResult result;
    result.text.resize(static_cast<std::size_t>(length));
    if (length > 0 && !readAt(end - 7 - length, result.text.data(), result.text.size()))
        return Failure(Status::ReadFailure, kReadFailureText);
    return result;
}

// Little-endian fields of the PE headers.
std::uint32_t Field(const unsigned char* bytes, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// `count` bytes at `offset` (at most 8), only inside the file's `size` bytes.
bool ReadInside(std::int64_t size, const ReadAtFunction& readAt, std::int64_t offset,
                unsigned char* buffer, std::size_t count) {
    return offset >= 0 && offset <= size - static_cast<std::int64_t>(count) &&
           readAt(offset, reinterpret_cast<char*>(buffer), count);
}

// Where the trailer of a signed program's form ends: before the certificate table and the zero
// bytes that padded the file to a multiple of eight (fewer than eight: more zeros leave a zero
// where the trailer's "EOF" must be). -1 when the file is no signed Windows program.
std::int64_t SignedFormEnd(std::int64_t size, const ReadAtFunction& readAt) {
    const WindowsProgramReading program = ReadWindowsProgram(size, readAt);
    if (program.tableOffset < 0) return -1;
    const std::int64_t table = program.tableOffset;
    constexpr std::int64_t kMostPadding = 7;
    unsigned char before[kMostPadding];
    const std::int64_t available = table < kMostPadding ? table : kMostPadding;
    if (!ReadInside(size, readAt, table - available, before, static_cast<std::size_t>(available)))
        return -1;
    std::int64_t padding = 0;
    while (padding < available && before[available - 1 - padding] == 0) ++padding;
    return table - padding;
}

}  // namespace

DefinitionReadResult ReadDefinitionFrom(std::int64_t size, const ReadAtFunction& readAt) {
    bool marked = false;
    DefinitionReadResult atEnd = ReadDefinitionEndingAt(size, readAt, marked);
    if (marked) return atEnd;
    const std::int64_t signedEnd = SignedFormEnd(size, readAt);
    if (signedEnd < 0) return atEnd;
    return ReadDefinitionEndingAt(signedEnd, readAt, marked);
}

WindowsProgramReading ReadWindowsProgram(std::int64_t size, const ReadAtFunction& readAt) {
    WindowsProgramReading program;
    // The DOS header: "MZ", and at 0x3C the offset of the PE header.
    unsigned char bytes[8];
    if (!ReadInside(size, readAt, 0, bytes, 2) || bytes[0] != 'M' || bytes[1] != 'Z') return {};
    if (!ReadInside(size, readAt, 0x3C, bytes, 4)) return {};
    const std::int64_t pe = Field(bytes, 4);
    // "PE\0\0", then the file header, whose last but one field is the optional header's size.
    if (!ReadInside(size, readAt, pe, bytes, 4) || bytes[0] != 'P' || bytes[1] != 'E' ||
        bytes[2] != 0 || bytes[3] != 0)
        return {};
    if (!ReadInside(size, readAt, pe + 20, bytes, 2)) return {};
    const std::int64_t optionalSize = Field(bytes, 2);
    const std::int64_t optional = pe + 24;
    if (!ReadInside(size, readAt, optional, bytes, 2)) return {};
    // PE32 and PE32+ differ in where the data directory begins.
    std::int64_t countAt = 0;
    switch (Field(bytes, 2)) {
        case 0x10B:
            countAt = 92;
            break;
        case 0x20B:
            countAt = 108;
            break;
        default:
            return {};
    }
    program.windows = true;
    constexpr std::int64_t kSecurityEntry = 4, kEntrySize = 8;
    const std::int64_t entry = countAt + 4 + kSecurityEntry * kEntrySize;
    if (optionalSize < entry + kEntrySize) return program;
    if (!ReadInside(size, readAt, optional + countAt, bytes, 4) ||
        Field(bytes, 4) <= kSecurityEntry)
        return program;
    if (!ReadInside(size, readAt, optional + entry, bytes, 8)) return program;
    program.tableEntryOffset = optional + entry;
    const std::int64_t tableOffset = Field(bytes, 4), tableSize = Field(bytes + 4, 4);
    // A table holds at least one certificate's 8-byte header, starts aligned to eight bytes after
    // the headers and ends the file.
    if (tableOffset == 0 || tableSize < 8 || tableOffset % 8 != 0 ||
        tableOffset < program.tableEntryOffset + kEntrySize || tableOffset + tableSize != size)
        return program;
    program.tableOffset = tableOffset;
    return program;
}

std::string DefinitionTrailer(std::uint32_t length) {
    std::string trailer(kDefinitionTrailerSize, '\0');
    for (int i = 0; i < 4; ++i) trailer[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    trailer.replace(4, 3, "EOF");
    return trailer;
}
