// The temporary file is created beside the target (a rename only replaces atomically within
// one file system), with O_EXCL so it never takes over a file that is already there.
#include "atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rule of the kernel's protected_symlinks: in a folder that others may write to and that
// is sticky (/tmp), a link is followed only when it belongs to us or to the folder's owner;
// anyone else's link there is a trap laid for whoever saves under that name.
bool MayFollow(const std::string& link, const struct stat& linkInfo) {
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0) return true;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folder.st_uid;
}

// The file the name stands for: the target of a symbolic link (through every link of a chain),
// so the link itself survives. False, with errno set, for a link that must not be followed or
// a chain without end.
bool FinalPath(const std::string& path, std::string& final) {
    final = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(final.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
        if (!MayFollow(final, info)) {
            errno = EACCES;
            return false;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(final.c_str(), target, sizeof target - 1);
        if (n <= 0) return true;
        // A dangling link is written where it points, relative to the link's folder.
        const std::string link(target, static_cast<std::size_t>(n));
        const auto slash = final.rfind('/');
        final = link.front() == '/' || slash == std::string::npos
                    ? link
                    : final.substr(0, slash + 1) + link;
    }
    errno = ELOOP;
    return false;
}

// The permission bits a newly created file gets: 0666 less the umask. The umask is read from
// /proc, since setting it to read it would race with other threads creating files.
unsigned NewFileMode() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return 0666u & ~mask;
    }
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace

namespace {

// TemporaryPrefix and six random letters beside the target: hidden, and plainly not the
// seller's or customer's file. Created 0600, so nobody else can read a byte of it, whatever the
// final file's mode will be.
int CreateTemporary(const std::string& target, std::string& name) {
    const std::string prefix = TemporaryPrefix(target);
    std::random_device device;
    std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                           static_cast<std::uint64_t>(::getpid()));
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
        name = prefix + suffix;
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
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
    std::string target = path;
    if (!options.keepExisting && !FinalPath(path, target)) {
        error = errno == EACCES ? path +
                                      " is a symbolic link another user put in a shared folder;"
                                      " it is not followed"
                                : Reason(errno);
        return false;
    }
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
    // The final mode only now that every byte is in: until here the file was its owner's alone.
    const unsigned mode = options.mode ? *options.mode
                          : replacing  ? static_cast<unsigned>(old.st_mode & 07777)
                                       : NewFileMode();
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail(errno);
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

int RemoveLeftTemporaries(const std::string& path) {
    const std::string prefix = TemporaryPrefix(path);
    const auto slash = prefix.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
    const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != start.size() + 6 || !name.starts_with(start)) continue;
        struct stat info {};
        // Only a plain file of ours: never a link, never another user's file.
        if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}
