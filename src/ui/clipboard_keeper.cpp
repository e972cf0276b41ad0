#include "clipboard_keeper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cstdlib>
#include <string>

#ifdef OF_HAVE_XCB
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "unicode_text.h"

extern char** environ;
#endif

namespace {

// Names, for the keeper, the descriptor on which it reports that it owns the clipboard.
constexpr char kKeeperVariable[] = "ORDERFORM_CLIPBOARD_KEEPER";

#ifdef OF_HAVE_XCB

constexpr int kReadyFd = 3;
// How long the ending program waits for its keeper to own the clipboard.
constexpr int kKeeperStartMs = 2000;

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t SelectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    const Reply<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The keeper, started when the program first copies and waiting until the program ends: its
// start (a process, the program's libraries) costs nothing at the end, so the program ends
// at once. It reads its orders from its standard input: nothing at all (the pipe closes
// empty, also when this program dies) means "end"; the byte 'T', the text's length in 16
// hexadecimal digits and the text mean "serve it" (a text cut short, by a death half-way, is not
// served).
struct StandbyKeeper {
    pid_t pid = -1;
    int orders = -1;  // the keeper's standard input
    int ready = -1;   // closed by the keeper, after a byte, once it owns the clipboard
};
StandbyKeeper standby;

void StartStandbyKeeper() {
    if (standby.pid > 0) return;
    int ordersPipe[2], readyPipe[2];
    if (::pipe2(ordersPipe, O_CLOEXEC) != 0) return;
    if (::pipe2(readyPipe, O_CLOEXEC) != 0) {
        ::close(ordersPipe[0]);
        ::close(ordersPipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ordersPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, readyPipe[1], kReadyFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A session of its own: closing the terminal the program was started from does not end
    // the keeper. Signals as a fresh program has them.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.push_back(std::string(kKeeperVariable) + "=" + std::to_string(kReadyFd));
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    char name[] = "orderform-clipboard";
    char* argv[] = {name, nullptr};

    const bool started = posix_spawn(&standby.pid, "/proc/self/exe", &actions, &attributes, argv,
                                     envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ordersPipe[0]);
    ::close(readyPipe[1]);
    if (!started) {
        standby.pid = -1;
        ::close(ordersPipe[1]);
        ::close(readyPipe[0]);
        return;
    }
    standby.orders = ordersPipe[1];
    standby.ready = readyPipe[0];
}

// Hands the text to the waiting keeper and waits (briefly) until it owns the clipboard; with
// no text, tells it to end.
void ReleaseStandbyKeeper(const QByteArray* text) {
    if (standby.pid <= 0) return;
    if (text) {
        // A keeper that died early must not end this program with SIGPIPE.
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
        char head[18];
        std::snprintf(head, sizeof head, "T%016llx", static_cast<unsigned long long>(text->size()));
        if (WriteAll(standby.orders, head, 17))
            WriteAll(standby.orders, text->constData(), static_cast<std::size_t>(text->size()));
        sigaction(SIGPIPE, &previous, nullptr);
    }
    ::close(standby.orders);
    if (text) {
        pollfd ready{standby.ready, POLLIN, 0};
        while (::poll(&ready, 1, kKeeperStartMs) < 0 && errno == EINTR) {
        }
    }
    ::close(standby.ready);
    standby = {};
}

// The keeper itself: owns the CLIPBOARD selection with a window of its own and answers every
// request for the text until another program owns it or the X server goes away.
class Keeper {
  public:
    explicit Keeper(std::string text) : text_(std::move(text)), latin1_(Utf8ToLatin1(text_)) {}

    int Run(int readyFd) {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) return 1;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        if (!screen) return 1;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1,
                          0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        clipboard_ = Atom(connection_, "CLIPBOARD");
        targets_ = Atom(connection_, "TARGETS");
        timestamp_ = Atom(connection_, "TIMESTAMP");
        utf8_ = Atom(connection_, "UTF8_STRING");
        text_plain_ = Atom(connection_, "text/plain;charset=utf-8");
        textAtom_ = Atom(connection_, "TEXT");
        // Requests are bounded; a text that does not fit one is not offered (no order is that
        // long).
        maxBytes_ = static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4 - 64;

        // The selection is taken at a real server time, which an empty property change tells.
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, timestamp_,
                            XCB_ATOM_INTEGER, 32, 0, nullptr);
        xcb_flush(connection_);
        for (;;) {
            const Reply<xcb_generic_event_t> event(xcb_wait_for_event(connection_));
            if (!event) return 1;
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                since_ = reinterpret_cast<xcb_property_notify_event_t*>(event.get())->time;
                break;
            }
        }
        xcb_set_selection_owner(connection_, window_, clipboard_, since_);
        if (SelectionOwner(connection_, clipboard_) != window_) return 1;
        WriteAll(readyFd, "1", 1);
        ::close(readyFd);

        for (;;) {
            const Reply<xcb_generic_event_t> event(xcb_wait_for_event(connection_));
            if (!event) return 0;  // the X server has gone
            switch (event->response_type & 0x7F) {
                case XCB_SELECTION_REQUEST:
                    Answer(*reinterpret_cast<xcb_selection_request_event_t*>(event.get()));
                    break;
                case XCB_SELECTION_CLEAR:
                    return 0;  // another program owns the clipboard now
                default:
                    break;  // errors about requestors that went away, and the like
            }
        }
    }

    ~Keeper() {
        if (connection_) xcb_disconnect(connection_);
    }

  private:
    void Answer(const xcb_selection_request_event_t& request) {
        // Old clients name no property: the target's name serves as one.
        const xcb_atom_t property =
            request.property == XCB_ATOM_NONE ? request.target : request.property;
        bool given = false;
        if (request.selection == clipboard_ &&
            (request.time == XCB_CURRENT_TIME || request.time >= since_))
            given = Give(request.requestor, property, request.target);
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = given ? property : xcb_atom_t{XCB_ATOM_NONE};
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_);
    }

    bool Give(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target) {
        if (target == targets_) {
            std::vector<xcb_atom_t> offered{targets_, timestamp_, utf8_, text_plain_, textAtom_};
            if (latin1_) offered.push_back(XCB_ATOM_STRING);
            Put(requestor, property, XCB_ATOM_ATOM, 32, offered.data(), offered.size());
            return true;
        }
        if (target == timestamp_) {
            Put(requestor, property, XCB_ATOM_INTEGER, 32, &since_, 1);
            return true;
        }
        const std::string* bytes = nullptr;
        xcb_atom_t type = target;
        if (target == utf8_ || target == text_plain_ || target == textAtom_) {
            bytes = &text_;
            if (target == textAtom_) type = utf8_;
        } else if (target == XCB_ATOM_STRING && latin1_) {
            bytes = &*latin1_;
        }
        if (!bytes || bytes->size() > maxBytes_) return false;
        Put(requestor, property, type, 8, bytes->data(), bytes->size());
        return true;
    }

    void Put(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
             const void* data, std::size_t count) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, type,
                            format, static_cast<std::uint32_t>(count), data);
    }

    std::string text_;
    std::optional<std::string> latin1_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t clipboard_ = 0, targets_ = 0, timestamp_ = 0, utf8_ = 0, text_plain_ = 0,
               textAtom_ = 0;
    xcb_timestamp_t since_ = XCB_CURRENT_TIME;
    std::size_t maxBytes_ = 0;
};

#endif

}  // namespace

void PrepareClipboardKeeper() {
#ifdef OF_HAVE_XCB
    if (QGuiApplication::platformName() == "xcb" && QGuiApplication::clipboard()->ownsClipboard())
        StartStandbyKeeper();
#endif
}

void KeepClipboardAfterExit() {
#ifdef OF_HAVE_XCB
    if (standby.pid <= 0) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // Only while a window of this program owns the clipboard: another program may have taken
    // it since, and the toolkit may not have heard of that yet. And not where a clipboard
    // manager runs: it takes the text from the toolkit as the application ends.
    bool keep = false;
    if (connection) {
        const xcb_window_t owner = SelectionOwner(connection, Atom(connection, "CLIPBOARD"));
        const xcb_setup_t* setup = xcb_get_setup(connection);
        keep = owner != XCB_WINDOW_NONE &&
               (owner & ~setup->resource_id_mask) == setup->resource_id_base &&
               SelectionOwner(connection, Atom(connection, "CLIPBOARD_MANAGER")) ==
                   XCB_WINDOW_NONE;
    }
    const QString text = keep ? QGuiApplication::clipboard()->text() : QString();
    const QByteArray bytes = text.toUtf8();
    ReleaseStandbyKeeper(keep && !text.isNull() ? &bytes : nullptr);
#endif
}

std::optional<int> RunClipboardKeeperIfAsked() {
    const char* ready = std::getenv(kKeeperVariable);
    if (!ready) return std::nullopt;
    const std::string readyFd = ready;
    ::unsetenv(kKeeperVariable);
#ifdef OF_HAVE_XCB
    // Waits, without touching the X server, until the program ends.
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (text.size() < 17 || text[0] != 'T') return 0;  // nothing to keep
    const unsigned long long length = std::strtoull(text.substr(1, 16).c_str(), nullptr, 16);
    if (text.size() - 17 != length) return 0;  // cut short: better nothing than half an order
    return Keeper(text.substr(17)).Run(std::atoi(readyFd.c_str()));
#else
    return 1;
#endif
}
