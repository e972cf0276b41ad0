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
// file, the fuzzer over bytes in memory.
using ReadAtFunction = std::function<bool(std::int64_t offset, char* buffer, std::size_t count)>;
DefinitionReadResult ReadDefinitionFrom(std::int64_t size, const ReadAtFunction& readAt);

// The seven bytes that follow a definition of `length` bytes.
std::string DefinitionTrailer(std::uint32_t length);
