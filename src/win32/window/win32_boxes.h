// Message boxes of the Windows program go through this one seam, so tests answer them without a
// person.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#include <winsock2.h>  // before windows.h, for the outputs' header beside this one
#include <windows.h>

#include <string>

#include "script_host.h"

class Win32Boxes {
  public:
    virtual ~Win32Boxes() = default;
    // A modal box owned by `owner`, with OK, or OK and Cancel. True when the answer is OK.
    virtual bool Show(HWND owner, BoxIcon icon, const std::string& title, const std::string& text,
                      bool okCancel) = 0;
};

// MessageBoxW.
class SystemBoxes : public Win32Boxes {
  public:
    bool Show(HWND owner, BoxIcon icon, const std::string& title, const std::string& text,
              bool okCancel) override;
};
