// The layout of the portable file: the launcher's own program, then the carried files as one
// compressed archive, then a fixed-size record that finds and identifies that archive, then
// the order form with its usual trailer. Shared by the launcher, the build step that makes the
// portable runtime and the seller's tool. Standard library only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "container.h"

namespace portable {

inline constexpr std::size_t kHashSize = 32;  // BLAKE2b-256 of the compressed archive
inline constexpr std::size_t kFloorSize = 16;
inline constexpr std::size_t kTrailerSize = 96;
inline constexpr char kMagic[8] = {'O', 'F', 'P', 'O', 'R', 'T', '\x01', '\0'};
inline constexpr std::size_t kFormTrailerSize = kDefinitionTrailerSize;

// Sits right after the archive (and right before the form, once one is packed).
struct Trailer {
    std::uint64_t archiveOffset = 0;  // from the start of the file
    std::uint64_t archiveSize = 0;    // compressed bytes
    std::uint64_t unpackedSize = 0;   // the carried files together, for the disk-space message
    std::array<unsigned char, kHashSize> hash{};
    std::string glibcFloor;    // newest C library version the carried files need, e.g. "2.34"
    std::string glibcxxFloor;  // newest C++ library version, e.g. "3.4.30"
};

inline void PutU64(unsigned char* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline std::uint64_t GetU64(const unsigned char* in) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

inline void PutU32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline std::uint32_t GetU32(const unsigned char* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

inline std::array<unsigned char, kTrailerSize> EncodeTrailer(const Trailer& t) {
    std::array<unsigned char, kTrailerSize> out{};
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    PutU64(out.data() + 8, t.archiveOffset);
    PutU64(out.data() + 16, t.archiveSize);
    PutU64(out.data() + 24, t.unpackedSize);
    std::memcpy(out.data() + 32, t.hash.data(), kHashSize);
    std::memcpy(out.data() + 64, t.glibcFloor.data(),
                std::min(t.glibcFloor.size(), kFloorSize - 1));
    std::memcpy(out.data() + 80, t.glibcxxFloor.data(),
                std::min(t.glibcxxFloor.size(), kFloorSize - 1));
    return out;
}

inline std::string FloorText(const unsigned char* field) {
    std::size_t n = 0;
    while (n < kFloorSize && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

// `endOffset` is where the trailer ends in the file; the archive must end where it begins.
inline std::optional<Trailer> DecodeTrailer(const unsigned char* in, std::uint64_t endOffset) {
    if (std::memcmp(in, kMagic, sizeof kMagic) != 0 || endOffset < kTrailerSize) return {};
    Trailer t;
    t.archiveOffset = GetU64(in + 8);
    t.archiveSize = GetU64(in + 16);
    t.unpackedSize = GetU64(in + 24);
    std::memcpy(t.hash.data(), in + 32, kHashSize);
    t.glibcFloor = FloorText(in + 64);
    t.glibcxxFloor = FloorText(in + 80);
    const std::uint64_t archiveEnd = endOffset - kTrailerSize;
    if (t.archiveOffset > archiveEnd || archiveEnd - t.archiveOffset != t.archiveSize) return {};
    return t;
}

// Where the trailer ends in a file of `fileSize` bytes whose last seven bytes are `tail`:
// before the form when one is packed, else at the end of the file.
inline std::optional<std::uint64_t> TrailerEnd(std::uint64_t fileSize, const unsigned char* tail) {
    const DefinitionTrailerReading form =
        ReadDefinitionTrailer(tail, static_cast<std::int64_t>(fileSize));
    if (!form.marked) return fileSize;
    if (form.length < 0) return {};
    return fileSize - kFormTrailerSize - static_cast<std::uint64_t>(form.length);
}

// The archive, once decompressed, is a run of entries, each a 16-byte header (mode, path
// length, data length) with the relative path and the file's bytes behind it, ended by a
// header whose path length is 0.
inline constexpr std::size_t kEntryHeaderSize = 16;
inline constexpr std::uint32_t kMaxPathLength = 4096;

struct EntryHeader {
    std::uint32_t mode = 0;
    std::uint32_t pathLength = 0;
    std::uint64_t size = 0;
};

inline std::array<unsigned char, kEntryHeaderSize> EncodeEntryHeader(const EntryHeader& h) {
    std::array<unsigned char, kEntryHeaderSize> out{};
    PutU32(out.data(), h.mode);
    PutU32(out.data() + 4, h.pathLength);
    PutU64(out.data() + 8, h.size);
    return out;
}

inline EntryHeader DecodeEntryHeader(const unsigned char* in) {
    return {GetU32(in), GetU32(in + 4), GetU64(in + 8)};
}

// A carried path stays below the folder it is unpacked into: relative, no "." or ".."
// parts, no empty parts.
inline bool IsSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.back() == '/') return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return path.find('\0') == std::string_view::npos;
}

inline std::string HexText(const unsigned char* bytes, std::size_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

}  // namespace portable

namespace portable {

// The trailer of a portable file held in memory, if it is one.
inline std::optional<Trailer> FindTrailer(std::string_view file) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    const unsigned char noTail[kFormTrailerSize] = {};
    const auto end = TrailerEnd(file.size(), file.size() >= kFormTrailerSize
                                                 ? bytes + file.size() - kFormTrailerSize
                                                 : noTail);
    if (!end || *end < kTrailerSize) return {};
    return DecodeTrailer(bytes + *end - kTrailerSize, *end);
}

}  // namespace portable
