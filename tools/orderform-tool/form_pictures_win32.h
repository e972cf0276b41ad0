// Pictures of the Win32 window `run` plays a form on, which is never shown: each window of it
// paints itself into a bitmap (WM_PRINT), and the Windows Imaging Component makes the PNG.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// A picture: rows from the top, each pixel blue, green, red and one unused byte.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// The client area of `window` and of every child window marked visible, as they would show on
// screen, whether the window itself is shown or not. False when no bitmap could be made.
bool PaintWindowClient(HWND window, WindowPicture& picture);

// The picture as PNG bytes; false with the reason in `error`.
bool EncodePng(const WindowPicture& picture, std::string& png, std::string& error);

class Win32FormBuilder;

// One PNG per page ("page-0.png" ...; "window.png" for a form without pages), the window's
// client area with that page shown, each file written whole or not at all. No page script runs
// for the switch, and the page shown before is shown again. Returns the files written; `error`
// says what failed.
std::vector<std::string> SavePageShots(HWND window, Win32FormBuilder& pages,
                                       const std::string& folder, std::string& error);
