// Draws the launcher's error box with libX11, loaded at run time: the launcher itself links
// only the C library, and libX11 is on every X desktop.
#include "error_box.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The few Xlib entry points the box needs, with the opaque types as plain pointers and ids.
// These match Xlib's C prototypes on every platform where Xlib exists.
using Display = void;
using XWindow = unsigned long;
// Open fills each pointer through dlsym and fails when any one is missing, so ShowBox calls into
// Xlib only with the whole set loaded.
struct XLibrary {
    void* handle = nullptr;
    Display* (*OpenDisplay)(const char*) = nullptr;
    int (*CloseDisplay)(Display*) = nullptr;
    int (*DefaultScreen)(Display*) = nullptr;
    XWindow (*RootWindow)(Display*, int) = nullptr;
    unsigned long (*BlackPixel)(Display*, int) = nullptr;
    unsigned long (*WhitePixel)(Display*, int) = nullptr;
    XWindow (*CreateSimpleWindow)(Display*, XWindow, int, int, unsigned, unsigned, unsigned,
                                  unsigned long, unsigned long) = nullptr;
    int (*StoreName)(Display*, XWindow, const char*) = nullptr;
    int (*SelectInput)(Display*, XWindow, long) = nullptr;
    unsigned long (*InternAtom)(Display*, const char*, int) = nullptr;
    int (*SetWMProtocols)(Display*, XWindow, unsigned long*, int) = nullptr;
    int (*MapWindow)(Display*, XWindow) = nullptr;
    int (*NextEvent)(Display*, void*) = nullptr;
    void* (*DefaultGC)(Display*, int) = nullptr;
    int (*DrawString)(Display*, XWindow, void*, int, int, const char*, int) = nullptr;
    int (*DestroyWindow)(Display*, XWindow) = nullptr;

    template <typename F>
    bool Load(F& fn, const char* name) {
        // POSIX lets the void* that dlsym returns be cast to a function pointer.
        fn = reinterpret_cast<F>(dlsym(handle, name));
        return fn != nullptr;
    }
    bool Open() {
        // RTLD_NOW resolves every symbol at once; RTLD_LOCAL keeps them out of the global
        // namespace.
        handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        return handle && Load(OpenDisplay, "XOpenDisplay") && Load(CloseDisplay, "XCloseDisplay") &&
               Load(DefaultScreen, "XDefaultScreen") && Load(RootWindow, "XRootWindow") &&
               Load(BlackPixel, "XBlackPixel") && Load(WhitePixel, "XWhitePixel") &&
               Load(CreateSimpleWindow, "XCreateSimpleWindow") && Load(StoreName, "XStoreName") &&
               Load(SelectInput, "XSelectInput") && Load(InternAtom, "XInternAtom") &&
               Load(SetWMProtocols, "XSetWMProtocols") && Load(MapWindow, "XMapWindow") &&
               Load(NextEvent, "XNextEvent") && Load(DefaultGC, "XDefaultGC") &&
               Load(DrawString, "XDrawString") && Load(DestroyWindow, "XDestroyWindow");
    }
};

// Event types and masks from X.h.
constexpr int kKeyPress = 2, kButtonPress = 4, kExpose = 12, kClientMessage = 33;
constexpr long kKeyPressMask = 1L << 0, kButtonPressMask = 1L << 2, kExposureMask = 1L << 15;

// Breaks the message into lines of at most `width` characters at blanks.
std::vector<std::string> WrapLines(const std::string& text, std::size_t width) {
    // Breaks at blanks and newlines; a word wider than `width` stays whole on a line of its own,
    // and a newline always ends the line. Example, width 10, "aaa bbb ccc": "aaa bbb" is 7 wide
    // and adding " ccc" makes 11, so it gives "aaa bbb" and "ccc".
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of(" \n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(pos, end - pos);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        if (end < text.size() && text[end] == '\n') {
            lines.push_back(line);
            line.clear();
        }
        // Skips the separator; after the last word pos passes the end and the loop stops.
        pos = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Returns without a window when DISPLAY is unset or empty, libX11 does not load or the display
// does not open, so stderr stays the only output. Height is 16 pixels a line plus two 20-pixel
// margins: three wrapped lines plus the blank and the hint make 5 lines, 120 pixels.
void ShowBox(const std::string& message) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    XLibrary x;
    if (!x.Open()) return;
    Display* d = x.OpenDisplay(nullptr);
    if (!d) return;
    const int screen = x.DefaultScreen(d);
    std::vector<std::string> lines = WrapLines(message, 60);
    lines.emplace_back("");
    lines.emplace_back("(Press any key or click to close.)");
    constexpr int kLineHeight = 16, kMargin = 20;
    const unsigned height = static_cast<unsigned>(2 * kMargin + kLineHeight * lines.size());
    const XWindow w = x.CreateSimpleWindow(d, x.RootWindow(d, screen), 100, 100, 480, height, 1,
                                           x.BlackPixel(d, screen), x.WhitePixel(d, screen));
    x.StoreName(d, w, "Order Form");
    x.SelectInput(d, w, kExposureMask | kKeyPressMask | kButtonPressMask);
    // Registers WM_DELETE_WINDOW so that closing from the window manager arrives as a
    // ClientMessage, which ends the loop like a key.
    unsigned long deleteWindow = x.InternAtom(d, "WM_DELETE_WINDOW", 0);
    x.SetWMProtocols(d, w, &deleteWindow, 1);
    x.MapWindow(d, w);
    // XEvent is a union of 24 longs; its first member is the int event type.
    long event[24] = {};
    for (;;) {
        // Blocks until the next event. Each Expose redraws every line; line i's baseline is 20 +
        // 16 × (i + 1) − 4, so the first sits at 32.
        x.NextEvent(d, event);
        int type = 0;
        std::memcpy(&type, event, sizeof type);
        if (type == kExpose) {
            for (std::size_t i = 0; i < lines.size(); ++i)
                x.DrawString(d, w, x.DefaultGC(d, screen), kMargin,
                             kMargin + kLineHeight * static_cast<int>(i + 1) - 4, lines[i].data(),
                             static_cast<int>(lines[i].size()));
        } else if (type == kKeyPress || type == kButtonPress || type == kClientMessage) {
            break;
        }
    }
    x.DestroyWindow(d, w);
    x.CloseDisplay(d);
}

}  // namespace

// stderr comes first, so the message is there even when no box can be shown; ShowBox then blocks
// until the customer closes the box.
void ShowLauncherError(const std::string& message) {
    std::fprintf(stderr, "orderform: %s\n", message.c_str());
    ShowBox(message);
}
