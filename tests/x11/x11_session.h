// A private X server with a window manager for the tests that need real focus, keys and
// window-manager hints: Xvfb on a display it picks itself, and openbox on it.
#pragma once

#include <sys/types.h>

#include <string>

class X11Session {
  public:
    // Starts both and waits until the window manager has taken the screen (up to 30 s, and
    // once more with fresh processes). Throws std::runtime_error when that fails twice.
    X11Session();
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    const std::string& Display() const { return display_; }

  private:
    static constexpr int kWindowManagerWaitS = 30;
    // One try: true once the window manager has the screen, false when it never took it.
    bool Start();

    pid_t xvfb_ = -1;
    pid_t wm_ = -1;
    std::string display_;
};
