/*
 * The running program's path, read from the /proc/self/exe link; empty when it cannot be read.
 */
#include "program_file.h"

#include <filesystem>

std::string ProgramFilePath() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}
