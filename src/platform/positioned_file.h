// A file opened for reading at any offset, without moving a shared position: the customer's
// program reads its form from the end of its own file this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PositionedFile {
  public:
    PositionedFile() = default;
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;
    ~PositionedFile();

    // Opens a regular file (a folder is refused) by its UTF-8 name.
    bool Open(const std::string& path);
    std::int64_t Size() const { return size_; }
    // Exactly `count` bytes from `offset`, or false.
    bool ReadAt(std::int64_t offset, char* buffer, std::size_t count) const;

  private:
    std::intptr_t handle_ = -1;
    std::int64_t size_ = 0;
};
