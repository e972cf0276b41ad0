// libFuzzer target: any bytes as the tail of a packed program, read as the customer's program
// reads its form (at the file's end, or before the certificate table of a signed Windows
// program). The reading over memory and the reading of the same bytes as a real file must
// agree, and a text handed back must be exactly the bytes before a valid trailer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "container.h"
#include "fuzz_require.h"

namespace {

// One in-memory file, reused for every input, so the path that reads a real file is fuzzed
// too without touching the disk.
int MemoryFile() {
    static const int fd = memfd_create("fuzz_container", MFD_CLOEXEC);
    return fd;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd, 0) != 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto readAt = [&](std::int64_t offset, char* buffer, std::size_t count) {
        if (offset < 0 || static_cast<std::uint64_t>(offset) > size ||
            count > size - static_cast<std::size_t>(offset))
            return false;
        if (count > 0) std::memcpy(buffer, data + offset, count);
        return true;
    };
    const DefinitionReadResult memory = ReadDefinitionFrom(static_cast<std::int64_t>(size), readAt);

    using Status = DefinitionReadResult::Status;
    const bool marked = size >= 7 && std::memcmp(data + size - 3, "EOF", 3) == 0;
    if (!marked && memory.status != Status::MarkerFailure) {
        // Only a signed Windows program carries a form elsewhere than at its end: its trailer
        // ends before the certificate table, after fewer than eight zero bytes of padding.
        const WindowsProgramReading program =
            ReadWindowsProgram(static_cast<std::int64_t>(size), readAt);
        FUZZ_REQUIRE(program.windows && program.tableOffset >= 7);
        FUZZ_REQUIRE(program.tableOffset % 8 == 0);
        const std::size_t table = static_cast<std::size_t>(program.tableOffset);
        std::size_t end = table;
        while (end > table - 7 && data[end - 1] == 0) --end;
        FUZZ_REQUIRE(end >= 7 && std::memcmp(data + end - 3, "EOF", 3) == 0);
        if (memory.status == Status::Ok) {
            const std::size_t stored = memory.text.size();
            FUZZ_REQUIRE(std::memcmp(DefinitionTrailer(static_cast<std::uint32_t>(stored)).data(),
                                     data + end - 7, 7) == 0);
            FUZZ_REQUIRE(stored == 0 ||
                         std::memcmp(memory.text.data(), data + end - 7 - stored, stored) == 0);
        } else {
            FUZZ_REQUIRE(memory.status == Status::ReadFailure);
        }
    } else if (!marked) {
        FUZZ_REQUIRE(memory.message == kMarkerFailureText);
    } else {
        const std::uint8_t* length = data + size - 7;  // little-endian
        const std::uint32_t stored = length[0] | length[1] << 8 | length[2] << 16 |
                                     static_cast<std::uint32_t>(length[3]) << 24;
        if (stored > size - 7) {
            FUZZ_REQUIRE(memory.status == Status::ReadFailure);
        } else {
            FUZZ_REQUIRE(memory.status == Status::Ok);
            FUZZ_REQUIRE(memory.text.size() == stored);
            FUZZ_REQUIRE(stored == 0 ||
                         std::memcmp(memory.text.data(), data + size - 7 - stored, stored) == 0);
            // Packing the text again gives back the same trailer.
            FUZZ_REQUIRE(std::memcmp(DefinitionTrailer(stored).data(), data + size - 7, 7) == 0);
        }
    }

    const int fd = MemoryFile();
    if (fd >= 0 && WriteAll(fd, data, size)) {
        const DefinitionReadResult file = ReadDefinition("/proc/self/fd/" + std::to_string(fd));
        FUZZ_REQUIRE(file.status == memory.status);
        FUZZ_REQUIRE(file.text == memory.text);
        FUZZ_REQUIRE(file.message == memory.message);
    }
    return 0;
}
