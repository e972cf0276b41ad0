// Windows' way of replacing a file whole: the new bytes go to a temporary file in the same
// folder, are flushed to the disk (FlushFileBuffers), and MoveFileExW puts them under the name,
// replacing the old file in one step and returning only once that is on the disk. Old content
// or the whole new content, never half, as on Linux.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "atomic_file.h"
#include "utf16.h"

namespace {

// The system's reason in the words the Linux build uses for the same failures.
std::string Reason(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH: return std::strerror(ENOENT);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return std::strerror(EACCES);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return std::strerror(EEXIST);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return std::strerror(ENOSPC);
        case ERROR_DIRECTORY: return std::strerror(EISDIR);
        default: break;
    }
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = n ? Narrow(std::wstring_view(text, n)) : "Windows error " + std::to_string(error);
    if (text) ::LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

// TemporaryPrefix and six random letters beside the target, created new so it never takes over
// a file there.
HANDLE CreateTemporary(const std::string& target, std::wstring& name) {
    const std::string prefix = TemporaryPrefix(target);
    std::random_device device;
    std::mt19937_64 random((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                           ::GetCurrentProcessId());
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
        name = Widen(prefix + suffix);
        const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
        if (written == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

// Windows keeps access rights in the folder's inherited list, not in mode bits: `mode` is not
// applied. Links are not followed: Windows programs meet them rarely, and MoveFileExW replaces
// the name itself.
bool WriteFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                         std::string& error, const AtomicWriteOptions& options) {
    const std::wstring target = Widen(path);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            error = std::strerror(EISDIR);
            return false;
        }
        if (options.keepExisting) {
            error = std::strerror(EEXIST);
            return false;
        }
    }

    std::wstring temporary;
    const HANDLE file = CreateTemporary(path, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        error = Reason(::GetLastError());
        return false;
    }
    const auto fail = [&](DWORD reason, bool open) {
        if (open) ::CloseHandle(file);
        ::DeleteFileW(temporary.c_str());
        error = Reason(reason);
        return false;
    };
    for (std::string_view piece : pieces)
        if (!WriteAll(file, piece)) return fail(::GetLastError(), true);
    // The bytes must be on the disk before the name points at them.
    if (!::FlushFileBuffers(file)) return fail(::GetLastError(), true);
    if (!::CloseHandle(file)) return fail(::GetLastError(), false);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name has been taken meanwhile.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (options.keepExisting ? 0 : MOVEFILE_REPLACE_EXISTING);
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), flags)) return fail(::GetLastError(), false);
    return true;
}

int RemoveLeftTemporaries(const std::string& path) {
    const std::string prefix = TemporaryPrefix(path);
    const auto slash = prefix.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : prefix.substr(0, slash + 1);
    const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    std::error_code error;
    int removed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Widen(folder), error)) {
        const std::string name = Narrow(entry.path().filename().wstring());
        if (name.size() != start.size() + 6 || !name.starts_with(start)) continue;
        // Only a plain file: never a link or a folder.
        if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
        if (::DeleteFileW(entry.path().c_str())) ++removed;
    }
    return removed;
}
