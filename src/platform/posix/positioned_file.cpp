/*
 * On POSIX, PositionedFile holds a read-only descriptor and reads it with pread, which takes the
 * offset on each call and leaves the descriptor's position alone.
 */
#include "positioned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PositionedFile::~PositionedFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool PositionedFile::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // A folder opens read-only on POSIX, so it is refused by its mode.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    size_ = info.st_size;
    return true;
}

bool PositionedFile::ReadAt(std::int64_t offset, char* buffer, std::size_t count) const {
    while (count > 0) {
        const ssize_t n = ::pread(static_cast<int>(handle_), buffer, count, static_cast<off_t>(offset));
        // 0 is end of file before `count` bytes, so a short file fails instead of looping forever.
        if (n <= 0) return false;
        buffer += n;
        offset += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}
