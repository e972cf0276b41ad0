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

DefinitionReadResult ReadDefinitionFrom(std::int64_t size, const ReadAtFunction& readAt) {
    using Status = DefinitionReadResult::Status;
    // Too short for a trailer: nothing can carry the marker.
    unsigned char tail[kDefinitionTrailerSize];
    if (size < static_cast<std::int64_t>(sizeof tail) ||
        !readAt(size - static_cast<std::int64_t>(sizeof tail), reinterpret_cast<char*>(tail),
                sizeof tail))
        return Failure(Status::MarkerFailure, kMarkerFailureText);
    const DefinitionTrailerReading trailer = ReadDefinitionTrailer(tail, size);
    if (!trailer.marked) return Failure(Status::MarkerFailure, kMarkerFailureText);
    if (trailer.length < 0) return Failure(Status::ReadFailure, kReadFailureText);
    const std::int64_t length = trailer.length;

    DefinitionReadResult result;
    result.text.resize(static_cast<std::size_t>(length));
    if (length > 0 && !readAt(size - 7 - length, result.text.data(), result.text.size()))
        return Failure(Status::ReadFailure, kReadFailureText);
    return result;
}

std::string DefinitionTrailer(std::uint32_t length) {
    std::string trailer(kDefinitionTrailerSize, '\0');
    for (int i = 0; i < 4; ++i) trailer[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    trailer.replace(4, 3, "EOF");
    return trailer;
}
