#include "program_file.h"

#include <windows.h>

#include "utf16.h"

std::string ProgramFilePath() {
    // Names can be longer than MAX_PATH; grow until the whole name fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) {
            name.resize(n);
            return Narrow(name);
        }
        name.resize(name.size() * 2);
    }
}
