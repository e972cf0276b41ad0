// Unpacks the portable file's carried archive into a fresh folder: checks its hash first,
// then decompresses it and writes each carried file, held to the sizes the trailer declares,
// and last a list of every file's size. Nothing here decides where the folder lives or when it
// is put in use; that is the launcher's job.
#pragma once

#include <cstdint>
#include <string>

#include "portable_format.h"

struct UnpackOutcome {
    enum class Status { Ok, Damaged, NoSpace, WriteFailed };
    Status status = Status::Ok;
    std::string detail;  // what failed, for the message
};

// Reads the archive the trailer describes from `fd` (the portable file) and writes its files
// below `folder`, which must exist and be empty. An archive whose hash does not match writes
// nothing; on any later failure the folder may hold a part.
UnpackOutcome UnpackArchive(int fd, const portable::Trailer& trailer, const std::string& folder);

// The size list an unpacked copy carries, written after every file ("SIZE PATH" lines).
inline constexpr char kSizeListName[] = ".sizes";

// True when the copy in `folder` is whole: its size list is there, and every file it names is a
// plain file (no link) of this user with that size. A few dozen fstatat calls: cheap enough for
// every start.
bool IsWholeCopy(const std::string& folder);
