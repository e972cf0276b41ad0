// The temporary file is created beside the target (a rename only replaces atomically within
// one file system), with O_EXCL so it never takes over a file that is already there.
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

// The file the name stands for: the target of a symbolic link, so the link itself survives.
std::string FinalPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) return resolved;
    // A dangling link: write where it points, relative to the link's folder.
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return path;
    const std::string link(target, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (link.front() == '/' || slash == std::string::npos) return link;
    return path.substr(0, slash + 1) + link;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ".name.tmp-XXXXXX" beside the target: hidden, and plainly not the seller's or customer's file.
int CreateTemporary(const std::string& target, std::string& name) {
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device device;
    std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                           static_cast<std::uint64_t>(::getpid()));
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
        name = folder + "." + base + ".tmp-" + suffix;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Puts the finished temporary file under its name without replacing a file already there: a
// hard link fails if the name is taken. A file system without hard links gets a check and a
// rename instead.
int LinkInPlace(const std::string& temporary, const std::string& target) {
    if (::link(temporary.c_str(), target.c_str()) == 0) return 0;
    const int reason = errno;
    if (reason == EEXIST || ::access(target.c_str(), F_OK) == 0) return EEXIST;
    return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                         std::string& error, const AtomicWriteOptions& options) {
    // A name that must stay free is taken as it stands: a link placed there is not followed.
    const std::string target = options.keepExisting ? path : FinalPath(path);
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && (S_ISDIR(old.st_mode) || options.keepExisting)) {
        error = Reason(S_ISDIR(old.st_mode) ? EISDIR : EEXIST);
        return false;
    }

    std::string temporary;
    const int fd = CreateTemporary(target, temporary);
    if (fd < 0) {
        error = Reason(errno);
        return false;
    }
    const auto fail = [&](int reason) {
        ::close(fd);
        ::unlink(temporary.c_str());
        error = Reason(reason);
        return false;
    };
    for (std::string_view piece : pieces)
        if (!WriteAll(fd, piece)) return fail(errno);
    const std::optional<unsigned> mode = options.mode ? options.mode
                                         : replacing  ? std::optional<unsigned>(old.st_mode & 07777)
                                                      : std::nullopt;
    if (mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) return fail(errno);
    // The bytes must be on the disk before the name points at them, or a crash right after the
    // rename could leave an empty file under the old name.
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int reason = errno;
        ::unlink(temporary.c_str());
        error = Reason(reason);
        return false;
    }
    const int placed = options.keepExisting ? LinkInPlace(temporary, target)
                       : ::rename(temporary.c_str(), target.c_str()) == 0 ? 0
                                                                          : errno;
    // Gone already after a rename; after a link it is the second name of the new file.
    ::unlink(temporary.c_str());
    if (placed != 0) {
        error = Reason(placed);
        return false;
    }
    // Make the rename itself durable; a folder that cannot be synced is no error of the write.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}
