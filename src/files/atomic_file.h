// Replaces a file as one step: the new bytes go to a temporary file in the same folder, are
// flushed to the disk, and only then renamed over the old name. A full disk, a failed write or
// a program killed half-way leaves the old file as it was, never a half-written one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AtomicWriteOptions {
    // Permission bits of the new file. Without them, a file that is replaced keeps its own, and
    // a new file gets 0666 less the process's umask, as any newly created file does.
    std::optional<unsigned> mode;
    // Never replace a file that is there (a seller's key, say): the write then fails with the
    // system's "File exists", and only a name nobody has taken yet is filled.
    bool keepExisting = false;
};

// Writes the pieces, in order, as the whole new content of `path`. A symbolic link is followed
// and its target replaced, except another user's link in a sticky folder others may write to
// (the kernel's protected_symlinks rule), which fails the write. The new bytes sit in a file
// only its owner can read until they are complete; it then gets its final mode. Returns false
// with the reason in `error` when the file could not be written; the old file and the folder
// are then as they were.
bool WriteFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                         std::string& error, const AtomicWriteOptions& options = {});

inline bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error,
                                const AtomicWriteOptions& options = {}) {
    return WriteFileAtomically(path, std::vector<std::string_view>{bytes}, error, options);
}

// The start of the temporary files' names beside `path` (folder included): ".NAME.tmp-", or for
// a name too long to take that, a shortened name with a hash of the whole.
std::string TemporaryPrefix(const std::string& path);

// Removes the temporary files a killed writer of `path` left behind (plain files of this user
// only). Returns how many it removed.
int RemoveLeftTemporaries(const std::string& path);
