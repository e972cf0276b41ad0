// Streams the archive through BLAKE2b, then through zstd, in fixed-size pieces, so unpacking
// never holds more than a buffer of it in memory, whatever the carried files add up to.
#include "archive_unpacker.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using Status = UnpackOutcome::Status;

// Maps the errno of a failed write, mkdir or close to an outcome. ENOSPC and EDQUOT (disk or quota
// full) become NoSpace, which the launcher answers with the space needed; every other error is
// WriteFailed. The detail is the path followed by the system's text for the error.
UnpackOutcome WriteError(const std::string& what, int error) {
    return {error == ENOSPC || error == EDQUOT ? Status::NoSpace : Status::WriteFailed,
            what + ": " + std::strerror(error)};
}

// Cuts the decompressed bytes into entries and writes them; keeps its place between pieces.
class EntryWriter {
  public:
    // `declared` is the trailer's unpacked size and becomes left_, the budget every fed piece is
    // charged against. A stream that decompresses to more than that is Damaged before the extra
    // bytes reach the disk.
    EntryWriter(std::string folder, std::uint64_t declared)
        : folder_(std::move(folder)), left_(declared) {}
    // Closes a file still open when a failure returned mid-entry; the part written stays in the
    // folder for the caller to remove.
    ~EntryWriter() {
        if (fd_ >= 0) ::close(fd_);
    }
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // Takes one piece of decompressed output, which may split headers, paths and file data
    // anywhere. Header and path bytes gather in pending_ until `want` of them are there and are
    // then decoded; data bytes are written straight out, up to remaining_ of the current file.
    // Example: a 10-byte piece whose file has 4 bytes left writes 4, closes the file, then puts
    // the other 6 into pending_ towards the next header.
    UnpackOutcome Feed(const unsigned char* data, std::size_t size) {
        // The archive may not grow past the size its trailer declares, whatever its entries say.
        if (size > left_) return {Status::Damaged, "the carried files are larger than declared"};
        left_ -= size;
        unread_ = size;  // of this piece; left_ + unread_ is what the archive may still hold
        while (size > 0) {
            // Checked at the top of every round, so a byte after the end marker is refused even in
            // the piece that carried the marker.
            if (finished_) return {Status::Damaged, "data after the last carried file"};
            if (phase_ == Phase::Data) {
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(size, remaining_));
                if (auto out = WriteData(data, n); out.status != Status::Ok) return out;
                data += n;
                size -= n;
                unread_ -= n;
                remaining_ -= n;
                if (remaining_ == 0)
                    if (auto out = CloseFile(); out.status != Status::Ok) return out;
                continue;
            }
            const std::size_t want =
                phase_ == Phase::Header ? portable::kEntryHeaderSize : header_.pathLength;
            const std::size_t n = std::min(size, want - pending_.size());
            pending_.insert(pending_.end(), data, data + n);
            data += n;
            size -= n;
            unread_ -= n;
            // A part of a header or path waits in pending_ for the next Feed; size is 0 here, so
            // the loop ends.
            if (pending_.size() < want) continue;
            if (auto out = phase_ == Phase::Header ? TakeHeader() : TakePath();
                out.status != Status::Ok)
                return out;
        }
        return {};
    }

    // True only when the end marker was read and exactly the declared number of bytes arrived; an
    // archive short of either is Damaged.
    bool Finished() const { return finished_ && left_ == 0; }

    // "SIZE PATH" for every file written, in order.
    const std::string& SizeList() const { return sizes_; }

  private:
    enum class Phase { Header, Path, Data };

    // A pathLength of 0 is the end marker the bundler writes after its last file. A size above
    // left_ + unread_ cannot fit in what the archive may still bring, so it is refused before any
    // file is opened. Example: declared 1000, a first piece of 300 of which 64 are read: left_
    // 700, unread_ 236, so any size above 936 fails.
    UnpackOutcome TakeHeader() {
        header_ = portable::DecodeEntryHeader(pending_.data());
        pending_.clear();
        if (header_.pathLength == 0) {
            finished_ = true;
            return {};
        }
        if (header_.pathLength > portable::kMaxPathLength)
            return {Status::Damaged, "a carried file's name is too long"};
        if (header_.size > left_ + unread_)
            return {Status::Damaged, "a carried file is larger than the files together"};
        phase_ = Phase::Path;
        return {};
    }

    // The name is checked before any folder is made. O_EXCL and O_NOFOLLOW make open fail on a
    // name that already exists, a link included, so a name the archive carries twice ends the
    // unpack instead of overwriting. Only the 0755 bits of the carried mode are kept.
    UnpackOutcome TakePath() {
        const std::string path(pending_.begin(), pending_.end());
        pending_.clear();
        if (!portable::IsSafeRelativePath(path))
            return {Status::Damaged, "a carried file's name leaves its folder"};
        if (auto out = MakeParents(path); out.status != Status::Ok) return out;
        const std::string full = folder_ + "/" + path;
        fd_ = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     static_cast<mode_t>(header_.mode & 0755));
        if (fd_ < 0) return WriteError(full, errno);
        // Records the size the header declared; IsWholeCopy later compares it with the file on
        // disk.
        sizes_ += std::to_string(header_.size) + " " + path + "\n";
        phase_ = Phase::Data;
        remaining_ = header_.size;
        return remaining_ == 0 ? CloseFile() : UnpackOutcome{};
    }

    // Makes each parent folder in turn, shortest first: for "lib/x/a.so" it makes folder/lib, then
    // folder/lib/x. EEXIST is accepted since entries share parents; new folders get 0700 whatever
    // the archive says.
    UnpackOutcome MakeParents(const std::string& path) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            const std::string dir = folder_ + "/" + path.substr(0, slash);
            if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return WriteError(dir, errno);
        }
        return {};
    }

    // write may take fewer bytes than asked; the loop sends the rest, and an EINTR retries the
    // same call.
    UnpackOutcome WriteData(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return WriteError(folder_, errno);
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return {};
    }

    // fd_ is cleared before close, so the destructor never closes the same descriptor again, even
    // when close fails.
    UnpackOutcome CloseFile() {
        const int fd = fd_;
        fd_ = -1;
        phase_ = Phase::Header;
        // close() is where some file systems first report a full disk.
        if (::close(fd) != 0) return WriteError(folder_, errno);
        return {};
    }

    std::string folder_;
    Phase phase_ = Phase::Header;
    // Bytes of a header or path not yet complete; cleared as soon as they are decoded.
    std::vector<unsigned char> pending_;
    portable::EntryHeader header_;
    std::uint64_t remaining_ = 0;
    std::uint64_t left_ = 0;    // of the declared size of the whole archive, after this piece
    std::uint64_t unread_ = 0;  // of the piece being fed
    std::string sizes_;
    int fd_ = -1;
    bool finished_ = false;
};

// Reads the archive once and compares its hash, before a byte of it is unpacked.
UnpackOutcome CheckHash(int fd, const portable::Trailer& trailer) {
    crypto_generichash_state hash;
    // Keyless BLAKE2b with the digest length the trailer stores, as the bundler hashed the
    // compressed bytes.
    crypto_generichash_init(&hash, nullptr, 0, portable::kHashSize);
    std::vector<unsigned char> in(1 << 20);
    std::uint64_t offset = trailer.archiveOffset, left = trailer.archiveSize;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
        // pread at explicit offsets leaves fd's file position alone, so the second pass in
        // UnpackArchive starts from the same offset.
        const ssize_t got = ::pread(fd, in.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // A return of 0 means the file ended before archiveSize bytes were read.
        if (got <= 0) return {Status::Damaged, "the file ends before its carried files do"};
        crypto_generichash_update(&hash, in.data(), static_cast<unsigned long long>(got));
        offset += static_cast<std::uint64_t>(got);
        left -= static_cast<std::uint64_t>(got);
    }
    unsigned char digest[portable::kHashSize];
    crypto_generichash_final(&hash, digest, sizeof digest);
    if (std::memcmp(digest, trailer.hash.data(), sizeof digest) != 0)
        return {Status::Damaged, "the carried files do not match their hash"};
    return {};
}

// Written last, after every carried file succeeded, so its presence marks an unpack that ran to
// its end. O_EXCL refuses a name already there; a write that returns 0 is treated as a full disk.
UnpackOutcome WriteSizeList(const std::string& folder, const std::string& list) {
    const std::string path = folder + "/" + kSizeListName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return WriteError(path, errno);
    std::string_view rest = list;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return WriteError(path, error);
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) return WriteError(path, errno);
    return {};
}

struct DStreamFree {
    void operator()(ZSTD_DStream* s) const { ZSTD_freeDStream(s); }
};

}  // namespace

UnpackOutcome UnpackArchive(int fd, const portable::Trailer& trailer, const std::string& folder) {
    // No sodium_init(): it would link the library's random generator, which needs a newer C
    // library than the carried files do; the hash works without it.
    if (auto checked = CheckHash(fd, trailer); checked.status != Status::Ok) return checked;
    // Freed through DStreamFree on every return path.
    std::unique_ptr<ZSTD_DStream, DStreamFree> stream(ZSTD_createDStream());
    if (!stream) return {Status::WriteFailed, "out of memory"};

    EntryWriter writer(folder, trailer.unpackedSize);
    std::vector<unsigned char> in(1 << 20), out(ZSTD_DStreamOutSize());
    std::uint64_t offset = trailer.archiveOffset, left = trailer.archiveSize;
    // Starts nonzero so an empty archive still runs the flush loop, which gets no output and
    // reports it as ending early. Afterwards it holds zstd's last hint, 0 once a frame is decoded
    // and flushed.
    std::size_t lastResult = 1;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
        const ssize_t got = ::pread(fd, in.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {Status::Damaged, "the file ends before its carried files do"};
        offset += static_cast<std::uint64_t>(got);
        left -= static_cast<std::uint64_t>(got);
        ZSTD_inBuffer input{in.data(), static_cast<std::size_t>(got), 0};
        // Drains output until zstd has taken the whole piece; an empty output buffer is fed too,
        // which Feed passes over.
        while (input.pos < input.size) {
            ZSTD_outBuffer output{out.data(), out.size(), 0};
            lastResult = ZSTD_decompressStream(stream.get(), &output, &input);
            if (ZSTD_isError(lastResult))
                return {Status::Damaged, std::string("the carried files do not decompress (") +
                                             ZSTD_getErrorName(lastResult) + ")"};
            if (auto o = writer.Feed(out.data(), output.pos); o.status != Status::Ok) return o;
        }
    }
    // Flush what zstd still holds once all input is in.
    while (lastResult != 0) {
        ZSTD_inBuffer input{nullptr, 0, 0};
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        lastResult = ZSTD_decompressStream(stream.get(), &output, &input);
        // No output while zstd still wants more means the compressed stream stops short.
        if (ZSTD_isError(lastResult) || output.pos == 0)
            return {Status::Damaged, "the carried files end early"};
        if (auto o = writer.Feed(out.data(), output.pos); o.status != Status::Ok) return o;
    }
    if (!writer.Finished()) return {Status::Damaged, "the carried files end early"};
    return WriteSizeList(folder, writer.SizeList());
}

// Opens the folder with O_NOFOLLOW and resolves the list and every file relative to that
// descriptor, so all are read from one folder. The list must be a regular file of this user,
// non-empty and under 1 MiB. Each line is a decimal size, a blank and a path, ended by a newline;
// a last line without one makes the copy not whole.
bool IsWholeCopy(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return false;
    bool whole = false;
    const int listFd = ::openat(dir, kSizeListName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (listFd >= 0 && ::fstat(listFd, &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid() && info.st_size > 0 && info.st_size < (1 << 20)) {
        std::string list(static_cast<std::size_t>(info.st_size), '\0');
        whole = ::pread(listFd, list.data(), list.size(), 0) == static_cast<ssize_t>(list.size());
        for (std::size_t at = 0; whole && at < list.size();) {
            const std::size_t end = list.find('\n', at);
            const std::size_t blank = list.find(' ', at);
            if (end == std::string::npos || blank == std::string::npos || blank > end) {
                whole = false;
                break;
            }
            const std::string path = list.substr(blank + 1, end - blank - 1);
            // strtoull reads the digits from the line's start and stops at the blank.
            const unsigned long long size = std::strtoull(list.c_str() + at, nullptr, 10);
            struct stat file {};
            whole = portable::IsSafeRelativePath(path) &&
                    ::fstatat(dir, path.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(file.st_mode) && file.st_uid == ::geteuid() &&
                    static_cast<unsigned long long>(file.st_size) == size;
            at = end + 1;
        }
    }
    if (listFd >= 0) ::close(listFd);
    ::close(dir);
    return whole;
}
