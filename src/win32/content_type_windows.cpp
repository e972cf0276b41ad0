// Content types from the registry: the "Content Type" value of the extension's class, as
// Windows' own mail and browser programs find them.
#include <windows.h>

#include "content_type.h"
#include "utf16.h"
#include "utf8_path.h"

std::string GetContentType(const std::string& fileName) {
    const std::string fallback = "application/octet-stream";
    // By extension only: the file's content is never looked at.
    const std::wstring extension = Utf8Path(fileName).extension().wstring();
    if (extension.size() < 2) return fallback;
    wchar_t type[256];
    DWORD size = sizeof type;
    if (::RegGetValueW(HKEY_CLASSES_ROOT, extension.c_str(), L"Content Type", RRF_RT_REG_SZ,
                       nullptr, type, &size) != ERROR_SUCCESS)
        return fallback;
    const std::string name = Narrow(type);
    return name.empty() ? fallback : name;
}
