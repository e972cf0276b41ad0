/*
 * Starts a private Xvfb server and an openbox window manager as child processes for the tests, and
 * stops them again. The constructor calls Start up to twice. Start spawns Xvfb with a pipe on
 * descriptor 3 to learn its display number, points DISPLAY at it, spawns openbox, then polls the
 * root window every 50 ms until the window manager has announced itself. A pid of -1 means no
 * process is held, and Stop skips it.
 */
#include "x11_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

// Handed to posix_spawnp so that each child inherits the current environment, including the
// DISPLAY that Start sets before spawning openbox.
extern char** environ;

namespace {

// The args are taken by value so that a.data() yields writable pointers that stay valid for the
// call. The argv array is null-terminated and the program is looked up on PATH.
pid_t Spawn(std::vector<std::string> args, posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

// Blocks in waitpid after SIGTERM so that the process is reaped and leaves no zombie.
void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Runs through the shell so that pipes work; output is discarded and only exit status 0 counts.
bool Succeeds(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether the process has ended (and is reaped).
bool Ended(pid_t pid) {
    int status = 0;
    // With WNOHANG a running child gives 0 and an error gives -1; both count as not ended.
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

X11Session::X11Session() {
    // A machine busy with builds can keep the window manager from the screen for a long while;
    // one more try with fresh processes catches a start that went wrong.
    std::string failure;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (Start()) return;
            failure = "openbox did not take the screen within " +
                      std::to_string(kWindowManagerWaitS) + " s";
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
        // Resetting the pids to -1 keeps a later attempt, or the destructor, from signalling or
        // waiting on processes already stopped.
        Stop(wm_);
        Stop(xvfb_);
        wm_ = xvfb_ = -1;
    }
    throw std::runtime_error(failure + " (tried twice)");
}

bool X11Session::Start() {
    // Xvfb writes the display number it chose to the descriptor given by -displayfd.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // The child closes the read end and gets the write end as descriptor 3, the one named by
    // "-displayfd 3".
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    try {
        xvfb_ =
            Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                  &actions);
    } catch (...) {
        // Releases the actions and both pipe ends before rethrowing, so a failed spawn leaks
        // nothing.
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Without closing the parent's write end, read would never see end of file if Xvfb exited
    // without writing, and would block forever.
    close(pipeFds[1]);
    std::string number;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);

    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    wm_ = Spawn({"openbox", "--sm-disable"}, &quiet);
    posix_spawn_file_actions_destroy(&quiet);
    // The window manager announces itself on the root window once it manages the screen.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(kWindowManagerWaitS);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Succeeds("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'")) return true;
        if (Ended(wm_)) {
            // Ended has already reaped it, so the pid is dropped rather than waited on again in
            // Stop.
            wm_ = -1;
            throw std::runtime_error("openbox ended before it took the screen");
        }
        if (Ended(xvfb_)) {
            xvfb_ = -1;
            throw std::runtime_error("Xvfb ended before openbox took the screen");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Timed out; the constructor stops both processes and tries once more.
    return false;
}

X11Session::~X11Session() {
    Stop(wm_);
    Stop(xvfb_);
}
