/*
 * On Windows, PositionedFile opens a handle for reading that still lets others read, write and
 * delete the file. Each ReadFile carries its offset in an OVERLAPPED.
 */
#include "positioned_file.h"

#include <windows.h>

#include "utf16.h"

PositionedFile::~PositionedFile() {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool PositionedFile::Open(const std::string& path) {
    const HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;  // a folder, too, needs a flag to be opened
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        ::CloseHandle(file);
        return false;
    }
    // The HANDLE is kept as an integer; INVALID_HANDLE_VALUE is -1, the value the destructor
    // checks.
    handle_ = reinterpret_cast<std::intptr_t>(file);
    size_ = size.QuadPart;
    return true;
}

bool PositionedFile::ReadAt(std::int64_t offset, char* buffer, std::size_t count) const {
    while (count > 0) {
        // The offset travels with each read, so no shared file position is moved.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
        // The 64-bit offset is split into its low and high halves: 0x100000010 gives Offset 0x10
        // and OffsetHigh 1.
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        // ReadFile takes a DWORD count, so requests larger than 0x40000000 bytes (1 GiB) are read
        // in chunks of that size.
        const DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        DWORD got = 0;
        // got == 0 is end of file before all bytes arrived.
        if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, chunk, &got, &at) || got == 0)
            return false;
        buffer += got;
        offset += got;
        count -= got;
    }
    return true;
}
