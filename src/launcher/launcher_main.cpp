// The front of the portable file. On the first start it unpacks the carried program and
// libraries into the customer's cache, in a folder named after their hash; every start then
// hands over to that program, which reads its order form from this file, not from the copy.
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

bool IsReady(const std::string& folder) {
    struct stat info {};
    return ::stat((folder + "/orderform").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Unpacks into a private folder and renames it into place: a folder under the final name is
// always complete, whether another start raced this one or this one is killed half-way.
void Unpack(int fd, const std::string& self, const portable::Trailer& trailer,
            const std::string& base, const std::string& folder) {
    MakeFolders(base);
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
    if (::rename(temp.c_str(), folder.c_str()) != 0) {
        const int error = errno;
        RemoveTree(temp);
        // Another start of the same file got there first; its copy is just as good.
        if ((error == EEXIST || error == ENOTEMPTY) && IsReady(folder)) return;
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

    const std::string base = CacheRoot() + "/orderform";
    const std::string folder =
        base + "/" + portable::HexText(trailer->hash.data(), kCopyNameLength / 2);
    if (IsReady(folder))
        ::utimensat(AT_FDCWD, folder.c_str(), nullptr, 0);  // in use: keep it
    else
        Unpack(fd, self, *trailer, base, folder);
    ::close(fd);

    ::setenv(kPackedFileVariable, self.c_str(), 1);
    const std::string program = folder + "/orderform";
    ::execv(program.c_str(), argv);
    Fail("The order form cannot start its program " + program + ": " + std::strerror(errno) +
         (errno == EACCES ? " (is the cache folder on a file system mounted noexec?)" : "") + ".");
}
