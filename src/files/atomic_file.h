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

// Writes the pieces, in order, as the whole new content of `path` (a symbolic link is followed
// and its target replaced). Returns false with the system's reason in `error` when the file
// could not be written; the old file and the folder are then as they were.
bool WriteFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                         std::string& error, const AtomicWriteOptions& options = {});

inline bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error,
                                const AtomicWriteOptions& options = {}) {
    return WriteFileAtomically(path, std::vector<std::string_view>{bytes}, error, options);
}
