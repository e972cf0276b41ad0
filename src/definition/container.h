// Reads the definition text appended to the end of an executable: text, 32-bit length, "EOF".
#pragma once

#include <cstdint>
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

// The seven bytes that follow a definition of `length` bytes.
std::string DefinitionTrailer(std::uint32_t length);
