// The name of the temporary file a whole-file write goes through, the same on both systems.
#include <cstdio>
#include <functional>

#include "atomic_file.h"

std::string TemporaryPrefix(const std::string& target) {
#ifdef _WIN32
    const auto slash = target.find_last_of("/\\");
#else
    const auto slash = target.rfind('/');
#endif
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // ".name.tmp-" and six letters must fit the file system's limit of 255 bytes for a name;
    // a longer name is shortened to its first 64 bytes and a hash of the whole.
    constexpr std::size_t kMostBase = 255 - 1 - 5 - 6;
    if (base.size() <= kMostBase) return folder + "." + base + ".tmp-";
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(std::hash<std::string>{}(base)));
    // Cut between whole UTF-8 characters, never inside one.
    std::size_t cut = 64;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    return folder + "." + base.substr(0, cut) + "~" + hash + ".tmp-";
}
