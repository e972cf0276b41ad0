// The front of the portable file. On the first start it unpacks the carried program and
// libraries into the customer's cache, in a folder named after their hash; every start then
// hands over to that program, which reads its order form from this file, not from the copy.
// The cache must be the customer's alone: a folder another user owns or may write to could
// hold their program instead of ours, so it is refused; a copy that is no longer whole is
// replaced by a fresh unpack.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "archive_unpacker.h"
#include "error_box.h"
#include "portable_format.h"

namespace {

// The program reads its form from the file this names instead of from its own file.
constexpr char kPackedFileVariable[] = "ORDERFORM_PACKED_FILE";
// Unpack folders older than this are left over from a start that was killed.
constexpr time_t kStaleUnpackSeconds = 24 * 60 * 60;
constexpr time_t kUnusedCopySeconds = 30 * 24 * 60 * 60;
// A copy's folder is named after the first half of the carried files' hash, in hex.
constexpr std::size_t kCopyNameLength = 32;

[[noreturn]] void Fail(const std::string& message) {
    ShowLauncherError(message);
    std::exit(1);
}

std::string DamagedText(const std::string& path, const std::string& detail) {
    return "The order form file " + path + " is damaged (" + detail +
           "). Please get a fresh copy from the seller.";
}

std::string CacheRoot() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache";
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return std::string(pw->pw_dir) + "/.cache";
    Fail(
        "The order form cannot find a cache folder to unpack its program into: neither "
        "XDG_CACHE_HOME nor HOME is set.");
}

void MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string dir = path.substr(0, slash);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            Fail("The order form cannot create the cache folder " + dir + ": " +
                 std::strerror(errno) + ". Make the folder writable or set XDG_CACHE_HOME to one.");
        if (slash == std::string::npos) return;
    }
}

// Removes a folder and all below it, following no link; what cannot go is left for a later
// start's clean-up.
void RemoveTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool IsCopyName(const std::string& name) {
    return name.size() == kCopyNameLength &&
           name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Clears unpack folders that a killed first start left behind, long after it died, and
// copies that no start has used for a month (every start touches its copy), so the cache does
// not grow by a copy with every new version of the program.
void RemoveStaleFolders(const std::string& base, const std::string& keep) {
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const bool unpack = name.rfind(".unpack-", 0) == 0;
        if ((!unpack && !IsCopyName(name)) || name == keep) continue;
        struct stat info {};
        const std::string path = base + "/" + name;
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            now - info.st_mtime > (unpack ? kStaleUnpackSeconds : kUnusedCopySeconds))
            RemoveTree(path);
    }
    ::closedir(dir);
}

// Why a folder of the cache cannot be trusted with the program, or nothing when it can: it
// must be a real folder (no link) of this user that nobody else may write to.
std::optional<std::string> Untrusted(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::string(std::strerror(errno));
    if (S_ISLNK(info.st_mode)) return std::string("it is a symbolic link");
    if (!S_ISDIR(info.st_mode)) return std::string("it is no folder");
    if (info.st_uid != ::geteuid()) return "it belongs to user " + std::to_string(info.st_uid);
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return std::string("other users may write to it");
    return std::nullopt;
}

// The cache root may be shared (a sticky folder such as /tmp), but then nobody else can move
// our folder in it; a root others may write to without the sticky bit is refused, as is an
// `orderform` folder that is not ours alone.
void CheckCache(const std::string& root, const std::string& base) {
    const std::string advice =
        " The order form does not run its program from a folder other users can change; set "
        "XDG_CACHE_HOME to a folder of your own.";
    struct stat info {};
    if (::stat(root.c_str(), &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) &&
        !(info.st_mode & S_ISVTX))
        Fail("The cache folder " + root + " may be changed by other users." + advice);
    // The owner of a folder may move anything in it, sticky or not: only ours or the system's.
    if (::stat(root.c_str(), &info) == 0 && info.st_uid != ::geteuid() && info.st_uid != 0)
        Fail("The cache folder " + root + " belongs to another user." + advice);
    if (const auto why = Untrusted(base))
        Fail("The cache folder " + base + " cannot be used: " + *why + "." + advice);
}

// A copy that may be used: ours alone, and whole by its size list.
bool IsReady(const std::string& folder) {
    return !Untrusted(folder) && IsWholeCopy(folder);
}

// Moves a copy that is not whole (or not ours) out of the way and removes it; what cannot be
// removed now is cleared by a later start, as a killed unpack is.
void Discard(const std::string& base, const std::string& folder) {
    std::string aside = base + "/.unpack-XXXXXX";
    if (!::mkdtemp(aside.data())) return;
    ::rmdir(aside.c_str());
    if (::rename(folder.c_str(), aside.c_str()) == 0) RemoveTree(aside);
}

// Unpacks into a private folder and renames it into place: a folder under the final name is
// always complete, whether another start raced this one or this one is killed half-way.
void Unpack(int fd, const std::string& self, const portable::Trailer& trailer,
            const std::string& base, const std::string& folder) {
    RemoveStaleFolders(base, folder.substr(base.size() + 1));
    std::string temp = base + "/.unpack-XXXXXX";
    if (!::mkdtemp(temp.data()))
        Fail("The order form cannot unpack its program into " + base + ": " + std::strerror(errno) +
             ". Make the folder writable or set XDG_CACHE_HOME to one.");
    const UnpackOutcome outcome = UnpackArchive(fd, trailer, temp);
    if (outcome.status != UnpackOutcome::Status::Ok) {
        RemoveTree(temp);
        switch (outcome.status) {
            case UnpackOutcome::Status::Damaged:
                Fail(DamagedText(self, outcome.detail));
            case UnpackOutcome::Status::NoSpace:
                Fail("There is not enough free disk space to unpack the order form's program (" +
                     std::to_string(trailer.unpackedSize / 1000000 + 1) + " MB are needed in " +
                     base + ").");
            default:
                Fail("The order form cannot unpack its program into " + base + " (" +
                     outcome.detail + ").");
        }
    }
    // The files reach the disk before the name does, so a power cut leaves no empty copy.
    if (const int dirFd = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::syncfs(dirFd);
        ::close(dirFd);
    }
    for (int attempt = 0;; ++attempt) {
        if (::rename(temp.c_str(), folder.c_str()) == 0) return;
        const int error = errno;
        // Another start of the same file got there first; its copy is just as good. A folder
        // under that name that is no whole copy of ours goes, once.
        if ((error == EEXIST || error == ENOTEMPTY) && IsReady(folder)) {
            RemoveTree(temp);
            return;
        }
        if ((error == EEXIST || error == ENOTEMPTY) && attempt == 0) {
            Discard(base, folder);
            continue;
        }
        RemoveTree(temp);
        Fail("The order form cannot unpack its program into " + folder + ": " +
             std::strerror(error) + ".");
    }
}

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    char selfBuffer[4096];
    const ssize_t selfLength = ::readlink("/proc/self/exe", selfBuffer, sizeof selfBuffer - 1);
    if (selfLength <= 0) Fail("The order form cannot find its own file (is /proc mounted?).");
    const std::string self(selfBuffer, static_cast<std::size_t>(selfLength));

    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        Fail("The order form cannot read its own file " + self + ": " + std::strerror(errno) + ".");
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);

    unsigned char tail[portable::kFormTrailerSize] = {};
    if (fileSize >= sizeof tail &&
        ::pread(fd, tail, sizeof tail, static_cast<off_t>(fileSize - sizeof tail)) !=
            static_cast<ssize_t>(sizeof tail))
        Fail(DamagedText(self, "it cannot be read to its end"));
    const auto trailerEnd = portable::TrailerEnd(fileSize, tail);
    unsigned char raw[portable::kTrailerSize];
    std::optional<portable::Trailer> trailer;
    if (trailerEnd && *trailerEnd >= sizeof raw &&
        ::pread(fd, raw, sizeof raw, static_cast<off_t>(*trailerEnd - sizeof raw)) ==
            static_cast<ssize_t>(sizeof raw))
        trailer = portable::DecodeTrailer(raw, *trailerEnd);
    if (!trailer) Fail(DamagedText(self, "its program part is incomplete"));

    const std::string root = CacheRoot();
    const std::string base = root + "/orderform";
    MakeFolders(base);
    CheckCache(root, base);
    const std::string folder =
        base + "/" + portable::HexText(trailer->hash.data(), kCopyNameLength / 2);
    if (IsReady(folder)) {
        ::utimensat(AT_FDCWD, folder.c_str(), nullptr, 0);  // in use: keep it
    } else {
        // A damaged copy (a file cut short, one missing, a folder someone else made) goes.
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0) Discard(base, folder);
        Unpack(fd, self, *trailer, base, folder);
    }

    ::setenv(kPackedFileVariable, self.c_str(), 1);
    const std::string program = folder + "/orderform";
    ::execv(program.c_str(), argv);
    // The copy looked whole but does not start: unpack it afresh, once.
    Discard(base, folder);
    Unpack(fd, self, *trailer, base, folder);
    ::execv(program.c_str(), argv);
    Fail("The order form cannot start its program " + program + ": " + std::strerror(errno) +
         (errno == EACCES ? " (is the cache folder on a file system mounted noexec?)" : "") + ".");
}
