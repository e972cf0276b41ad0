// Build step: writes the portable runtime, the launcher followed by every file of a staging
// folder as one zstd-compressed archive and the record that finds it. The seller's tool later
// only appends the order form to a copy of it.
//   orderform-bundle --launcher FILE --stage DIR --glibc V --glibcxx V [--level N] -o OUT
#include <sodium.h>
#include <sys/stat.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "portable_format.h"

namespace fs = std::filesystem;

namespace {

// Deleter so unique_ptr frees the zstd context.
struct CStreamFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

// Compresses what it is given and writes it on, hashing the compressed bytes as they go.
class CompressedWriter {
  public:
    // The checksum flag puts a content checksum into the frame, which zstd verifies as the
    // unpacker decompresses it. The hash length matches the one the unpacker checks.
    CompressedWriter(std::ofstream& out, int level) : out_(out), ctx_(ZSTD_createCCtx()) {
        ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_compressionLevel, level);
        ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_checksumFlag, 1);
        // Uses both cores where the library was built with threads; ignored otherwise.
        ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_nbWorkers, 2);
        crypto_generichash_init(&hash_, nullptr, 0, portable::kHashSize);
    }

    void Write(const void* data, std::size_t size) { Push(data, size, ZSTD_e_continue); }
    // Call once, after the last Write; it flushes the end of the frame.
    void Finish() { Push(nullptr, 0, ZSTD_e_end); }
    std::uint64_t CompressedSize() const { return compressed_; }
    // Counts every byte given to Write, headers and names included; it becomes the trailer's
    // unpackedSize, the exact budget the unpacker allows.
    std::uint64_t RawSize() const { return raw_; }
    // Finalises the hash state, so it is called once, after Finish.
    std::array<unsigned char, portable::kHashSize> Digest() {
        std::array<unsigned char, portable::kHashSize> digest{};
        crypto_generichash_final(&hash_, digest.data(), digest.size());
        return digest;
    }

  private:
    // With ZSTD_e_continue, zstd may keep bytes back, and the loop ends once all input is taken.
    // With ZSTD_e_end, `left` counts bytes still to flush, and it loops until that is 0. Every
    // output is written and hashed in the same order, so the digest covers exactly the archive
    // bytes.
    void Push(const void* data, std::size_t size, ZSTD_EndDirective mode) {
        raw_ += size;
        ZSTD_inBuffer input{data, size, 0};
        std::vector<char> buffer(ZSTD_CStreamOutSize());
        for (;;) {
            ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
            const std::size_t left = ZSTD_compressStream2(ctx_.get(), &output, &input, mode);
            if (ZSTD_isError(left))
                throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(left));
            out_.write(buffer.data(), static_cast<std::streamsize>(output.pos));
            crypto_generichash_update(&hash_, reinterpret_cast<unsigned char*>(buffer.data()),
                                      output.pos);
            compressed_ += output.pos;
            const bool done = mode == ZSTD_e_end ? left == 0 : input.pos == input.size;
            if (done) return;
        }
    }

    std::ofstream& out_;
    std::unique_ptr<ZSTD_CCtx, CStreamFree> ctx_;
    crypto_generichash_state hash_{};
    std::uint64_t compressed_ = 0, raw_ = 0;
};

int Usage() {
    std::cerr << "usage: orderform-bundle --launcher FILE --stage DIR --glibc V --glibcxx V "
                 "[--level N] -o OUT\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string launcher, stage, output, glibc, glibcxx;
    int level = 19;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so an option in last place prints the usage.
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[++i];
        if (arg == "--launcher")
            launcher = value;
        else if (arg == "--stage")
            stage = value;
        else if (arg == "--glibc")
            glibc = value;
        else if (arg == "--glibcxx")
            glibcxx = value;
        else if (arg == "--level") {
            level = std::atoi(value.c_str());
            if (level < 1 || level > ZSTD_maxCLevel()) return Usage();
        } else if (arg == "-o")
            output = value;
        else
            return Usage();
    }
    if (launcher.empty() || stage.empty() || output.empty()) return Usage();
    if (sodium_init() < 0) {
        std::cerr << "orderform-bundle: libsodium does not start\n";
        return 1;
    }

    // Sorted, so the same files always make the same archive and the same cache folder.
    std::vector<fs::path> files;
    // is_regular_file follows links, so a link to a file is carried as a copy of its bytes.
    // Folders are no entries: the unpacker makes them from the paths.
    for (const auto& entry : fs::recursive_directory_iterator(stage))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    try {
        std::ifstream front(launcher, std::ios::binary);
        const std::string launcherBytes((std::istreambuf_iterator<char>(front)), {});
        if (!front && !front.eof()) throw std::runtime_error("cannot read " + launcher);
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out << launcherBytes;
        CompressedWriter archive(out, level);
        for (const auto& file : files) {
            const std::string relative = fs::relative(file, stage).generic_string();
            // The same tests the unpacker applies, so every name bundled is one it accepts.
            if (!portable::IsSafeRelativePath(relative) ||
                relative.size() > portable::kMaxPathLength)
                throw std::runtime_error("unusable file name " + relative);
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            if (!in && !in.eof()) throw std::runtime_error("cannot read " + file.string());
            struct stat info {};
            ::stat(file.c_str(), &info);
            const auto header = portable::EncodeEntryHeader(
                {static_cast<std::uint32_t>(info.st_mode & 0755),
                 static_cast<std::uint32_t>(relative.size()), bytes.size()});
            archive.Write(header.data(), header.size());
            archive.Write(relative.data(), relative.size());
            archive.Write(bytes.data(), bytes.size());
        }
        // A zeroed header has pathLength 0: the end marker the unpacker stops at.
        const auto end = portable::EncodeEntryHeader({});
        archive.Write(end.data(), end.size());
        archive.Finish();

        portable::Trailer trailer;
        // The archive begins right after the launcher bytes written first.
        trailer.archiveOffset = launcherBytes.size();
        trailer.archiveSize = archive.CompressedSize();
        trailer.unpackedSize = archive.RawSize();
        trailer.hash = archive.Digest();
        trailer.glibcFloor = glibc;
        trailer.glibcxxFloor = glibcxx;
        const auto raw = portable::EncodeTrailer(trailer);
        out.write(reinterpret_cast<const char*>(raw.data()), raw.size());
        out.close();
        if (!out) throw std::runtime_error("cannot write " + output);
        // Gives rwxr-xr-x, so every user may run the output.
        fs::permissions(output, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        std::cout << "orderform-bundle: " << files.size() << " files, " << archive.RawSize()
                  << " bytes, compressed to " << archive.CompressedSize() << " bytes\n";
    } catch (const std::exception& e) {
        // Removes a partly written output, so a failed build leaves no file that looks complete.
        std::remove(output.c_str());
        std::cerr << "orderform-bundle: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
