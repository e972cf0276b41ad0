// Unpacks the portable file's carried archive into a fresh folder: decompresses it, checks
// its hash as it goes and writes each carried file. Nothing here decides where the folder
// lives or when it is put in use; that is the launcher's job.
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
// below `folder`, which must exist and be empty. On any failure the folder may hold a part.
UnpackOutcome UnpackArchive(int fd, const portable::Trailer& trailer, const std::string& folder);
