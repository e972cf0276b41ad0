// The launcher's unpacking of the carried archive: what a sound archive gives, and that a
// damaged or hostile one is refused without writing outside the folder it is unpacked into.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive_unpacker.h"

namespace fs = std::filesystem;
using Status = UnpackOutcome::Status;

namespace {

// One member of the test archive; an entry without an explicit mode gets 0644, so only entries
// given 0755 show whether modes survive unpacking.
struct Entry {
    std::string path;
    std::string data;
    std::uint32_t mode = 0644;
};

// Builds the uncompressed archive stream: for each entry its encoded header (mode, path length,
// data size), then the path bytes, then the data, with nothing between them. A header encoded from
// a value-initialized header closes the stream; withEnd = false leaves it off, which the no_end
// case must see as Damaged.
std::string Entries(const std::vector<Entry>& entries, bool withEnd = true) {
    std::string raw;
    for (const auto& e : entries) {
        const auto header = portable::EncodeEntryHeader(
            {e.mode, static_cast<std::uint32_t>(e.path.size()), e.data.size()});
        raw.append(reinterpret_cast<const char*>(header.data()), header.size());
        raw += e.path + e.data;
    }
    if (withEnd) {
        const auto end = portable::EncodeEntryHeader({});
        raw.append(reinterpret_cast<const char*>(end.data()), end.size());
    }
    return raw;
}

// The buffer is sized with ZSTD_compressBound, so one call has room for any input; it compresses
// at level 3, then shrinks the string to the byte count zstd returns.
std::string Compress(const std::string& raw) {
    std::string out(ZSTD_compressBound(raw.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 3));
    return out;
}

// How a case spoils an archive that is otherwise sound.
enum class Spoil { None, WrongHash, CutShort, DeclaredSmaller };

// raw may be malformed on purpose (bad paths, no end header, bytes after it); spoil then changes
// only the trailer written beside it.
struct Case {
    const char* name;
    std::string raw;  // the decompressed archive
    Spoil spoil;
    Status expected;
};

// Each case gets its own folder under the temp directory, named from the process id and the case
// name, so concurrent runs do not share files; SetUp first removes anything left from an earlier
// run.
class ArchiveUnpacker : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("unpacker-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "into");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Lays the file out with the 14 bytes of "launcher bytes" before the compressed archive, so
    // archiveOffset is 14 and the unpacker has to start past the prefix. The hash covers the
    // compressed bytes only and is computed before any spoiling, so each spoil makes exactly one
    // trailer field disagree with the file.
    UnpackOutcome Unpack(const std::string& raw, Spoil spoil) {
        const std::string prefix = "launcher bytes";
        const std::string compressed = Compress(raw);
        portable::Trailer trailer;
        trailer.archiveOffset = prefix.size();
        trailer.archiveSize = compressed.size();
        trailer.unpackedSize = raw.size();
        crypto_generichash(trailer.hash.data(), trailer.hash.size(),
                           reinterpret_cast<const unsigned char*>(compressed.data()),
                           compressed.size(), nullptr, 0);
        // Flipping one bit of the first hash byte changes only the hash; halving archiveSize hides
        // the second half of the compressed data; halving unpackedSize keeps the hash right but
        // declares fewer bytes than the entries hold.
        if (spoil == Spoil::WrongHash) trailer.hash[0] ^= 1;
        if (spoil == Spoil::CutShort) trailer.archiveSize /= 2;
        if (spoil == Spoil::DeclaredSmaller) trailer.unpackedSize = raw.size() / 2;
        const fs::path file = dir_ / "portable";
        std::ofstream(file, std::ios::binary) << prefix << compressed;
        const int fd = ::open(file.c_str(), O_RDONLY);
        // The unpacker reads through the descriptor and writes only under into; the descriptor is
        // closed after it returns, whatever the status.
        const UnpackOutcome outcome = UnpackArchive(fd, trailer, (dir_ / "into").string());
        ::close(fd);
        return outcome;
    }

    fs::path dir_;
};

TEST_P(ArchiveUnpacker, UnpacksSoundArchivesAndRefusesOthers) {
    const UnpackOutcome outcome = Unpack(GetParam().raw, GetParam().spoil);
    EXPECT_EQ(outcome.status, GetParam().expected) << outcome.detail;
    // Whatever the archive says, nothing lands beside the folder it is unpacked into.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_TRUE(entry.path().filename() == "into" || entry.path().filename() == "portable")
            << entry.path();
    // An archive that does not match its hash is not unpacked at all; no file is larger than
    // the whole archive was declared to be.
    if (GetParam().spoil == Spoil::WrongHash) {
        EXPECT_TRUE(fs::is_empty(dir_ / "into"));
    }
    // This holds for the sound case too: its largest file, kBig at 3145728 bytes, is smaller than
    // raw, which also holds headers, paths and the other entry.
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "into")) {
        if (entry.is_regular_file()) {
            EXPECT_LE(entry.file_size(), GetParam().raw.size());
        }
    }
}

// One repeated byte compresses to very little, so the archive file stays small while the unpacked
// size is large.
const std::string kBig(3 << 20, 'x');  // more than one read buffer and one zstd block

// Test names come from each Case's name through the lambda at the end, so names must stay unique
// and use only letters, digits and underscores. A ".." part, a leading "/" and an empty part
// between slashes each give Damaged, while the same path written twice is reported as WriteFailed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveUnpacker,
    ::testing::Values(
        Case{"sound", Entries({{"orderform", "program", 0755}, {"lib/libbig.so.1", kBig}}),
             Spoil::None, Status::Ok},
        Case{"parent", Entries({{"../escaped", "x"}}), Spoil::None, Status::Damaged},
        Case{"nested_parent", Entries({{"lib/../../escaped", "x"}}), Spoil::None, Status::Damaged},
        Case{"absolute", Entries({{"/tmp/escaped", "x"}}), Spoil::None, Status::Damaged},
        Case{"empty_part", Entries({{"lib//x", "x"}}), Spoil::None, Status::Damaged},
        Case{"twice", Entries({{"a", "x"}, {"a", "y"}}), Spoil::None, Status::WriteFailed},
        Case{"no_end", Entries({{"a", "x"}}, false), Spoil::None, Status::Damaged},
        Case{"after_end", Entries({{"a", "x"}}) + "more", Spoil::None, Status::Damaged},
        Case{"wrong_hash", Entries({{"a", "x"}}), Spoil::WrongHash, Status::Damaged},
        Case{"cut_short", Entries({{"lib/libbig.so.1", kBig}}), Spoil::CutShort, Status::Damaged},
        // Sizes taken from the entries alone once filled the disk behind a wrong hash; now the
        // hash comes first and the trailer's total holds every entry.
        Case{"wrong_hash_big", Entries({{"lib/libbig.so.1", kBig}}), Spoil::WrongHash,
             Status::Damaged},
        Case{"larger_than_declared", Entries({{"lib/libbig.so.1", kBig}}), Spoil::DeclaredSmaller,
             Status::Damaged}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks what is written, not only the status: the 256 byte values 0 to 255 must come back in
// order, the 0755 mode must survive, and a zero-length entry two folders deep must still create
// both folders and an empty file.
TEST(ArchiveUnpackerFiles, KeepBytesAndModes) {
    const fs::path dir =
        fs::temp_directory_path() / ("unpacker-files-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "into");
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    const std::string compressed =
        Compress(Entries({{"orderform", binary, 0755}, {"plugins/platforms/libq.so", "", 0644}}));
    portable::Trailer trailer;
    trailer.archiveOffset = 0;
    trailer.archiveSize = compressed.size();
    // The stream is rebuilt from the same entries, so its length equals what Compress was given.
    trailer.unpackedSize =
        Entries({{"orderform", binary, 0755}, {"plugins/platforms/libq.so", "", 0644}}).size();
    crypto_generichash(trailer.hash.data(), trailer.hash.size(),
                       reinterpret_cast<const unsigned char*>(compressed.data()), compressed.size(),
                       nullptr, 0);
    std::ofstream(dir / "portable", std::ios::binary) << compressed;
    const int fd = ::open((dir / "portable").c_str(), O_RDONLY);
    ASSERT_EQ(UnpackArchive(fd, trailer, (dir / "into").string()).status, Status::Ok);
    ::close(fd);

    std::ifstream in(dir / "into" / "orderform", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), binary);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "into" / "orderform").c_str(), &info), 0);
    // Masking with 0777 keeps the permission bits and drops the file-type bits st_mode also
    // carries.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(fs::file_size(dir / "into" / "plugins" / "platforms" / "libq.so"), 0u);
    fs::remove_all(dir);
}

// The size list written last tells a whole copy from one a crash, a full disk or a hand left
// changed: a file cut short, a file missing, a link in a file's place, no list at all.
TEST(ArchiveUnpackerFiles, SizeListFindsACopyThatIsNoLongerWhole) {
    const fs::path dir =
        fs::temp_directory_path() / ("unpacker-whole-" + std::to_string(::getpid()));
    const std::string raw =
        Entries({{"orderform", "program", 0755}, {"lib/libQt6Widgets.so.6", kBig}});
    const std::string compressed = Compress(raw);
    portable::Trailer trailer;
    trailer.archiveSize = compressed.size();
    trailer.unpackedSize = raw.size();
    crypto_generichash(trailer.hash.data(), trailer.hash.size(),
                       reinterpret_cast<const unsigned char*>(compressed.data()), compressed.size(),
                       nullptr, 0);
    // Each case damages a copy after a successful unpack; whole is what IsWholeCopy must answer,
    // and only the untouched copy counts as whole.
    const struct {
        const char* name;
        void (*spoil)(const fs::path& copy);
        bool whole;
    } cases[] = {
        {"as unpacked", [](const fs::path&) {}, true},
        {"emptied library",
         [](const fs::path& c) { fs::resize_file(c / "lib" / "libQt6Widgets.so.6", 0); }, false},
        {"emptied program", [](const fs::path& c) { fs::resize_file(c / "orderform", 0); }, false},
        {"missing program", [](const fs::path& c) { fs::remove(c / "orderform"); }, false},
        {"link in its place",
         [](const fs::path& c) {
             // The link leads to the same file under another name, so its target still has the
             // listed size; the copy must still count as not whole.
             fs::rename(c / "orderform", c / "real");
             fs::create_symlink(c / "real", c / "orderform");
         },
         false},
        {"no size list", [](const fs::path& c) { fs::remove(c / ".sizes"); }, false},
    };
    // Every case starts from an emptied folder and a new unpack, because each spoil changes the
    // copy for good.
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir / "copy");
        std::ofstream(dir / "portable", std::ios::binary) << compressed;
        const int fd = ::open((dir / "portable").c_str(), O_RDONLY);
        ASSERT_EQ(UnpackArchive(fd, trailer, (dir / "copy").string()).status, Status::Ok);
        ::close(fd);
        c.spoil(dir / "copy");
        EXPECT_EQ(IsWholeCopy((dir / "copy").string()), c.whole) << c.name;
    }
    fs::remove_all(dir);
}

}  // namespace
