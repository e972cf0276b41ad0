// A carried module is copied into an anonymous memory file and opened from there: nothing is
// written to disk, nothing is left behind, and it works from a read-only or temporary folder.
#include "embedded_module.h"

#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <stdexcept>

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U  // Linux 6.3: an executable memory file, where the system asks
#endif

namespace {

struct Opened {
    void* handle = nullptr;
    std::string failure;
};

std::string SystemError(const char* what) {
    return std::string(what) + ": " + ::strerror(errno);
}

// Writes the module into a memory file and opens it; the handle, or why not.
Opened Open(const EmbeddedModule& module) {
    Opened opened;
    if (module.end <= module.begin) {
        opened.failure = "the program file carries no copy of it";
        return opened;
    }
    // Kernels before 6.3 know no MFD_EXEC and refuse it; later ones may make a memory file
    // without it unexecutable.
    int fd = ::memfd_create(module.name, MFD_CLOEXEC | MFD_EXEC);
    if (fd < 0 && errno == EINVAL) fd = ::memfd_create(module.name, MFD_CLOEXEC);
    if (fd < 0) {
        opened.failure = SystemError("no memory file");
        return opened;
    }
    const unsigned char* at = module.begin;
    while (at < module.end) {
        const ssize_t written = ::write(fd, at, static_cast<std::size_t>(module.end - at));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            opened.failure = SystemError("cannot copy it into memory");
            ::close(fd);
            return opened;
        }
        at += written;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    opened.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!opened.handle) {
        const char* why = ::dlerror();
        opened.failure = why ? why : "it cannot be opened";
        ::close(fd);
    }
    // An opened module's file stays open: the loader knows the module by this path, and would
    // take a later module given the same descriptor number for this one.
    return opened;
}

}  // namespace

void* EmbeddedModuleFunction(const EmbeddedModule& module, const char* function) {
    static std::mutex lock;
    static std::map<const EmbeddedModule*, Opened> opened;
    std::lock_guard<std::mutex> held(lock);
    auto found = opened.find(&module);
    // A module that failed is tried again at the next use: the customer may have mended the
    // cause (freed memory, mounted /proc) in between.
    if (found == opened.end() || !found->second.handle)
        found = opened.insert_or_assign(&module, Open(module)).first;
    const Opened& it = found->second;
    if (!it.handle)
        throw std::runtime_error("The program's " + std::string(module.part) +
                                 " could not be loaded: " + it.failure);
    void* address = ::dlsym(it.handle, function);
    if (!address)
        throw std::runtime_error("The program's " + std::string(module.part) +
                                 " could not be loaded: it has no " + function);
    return address;
}
