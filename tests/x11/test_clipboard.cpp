// The copied order outlives the customer's program: with no clipboard manager on the desktop
// (openbox runs none), a keeper process serves it after the program has ended, until another
// program copies something.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "x11_driver.h"

namespace {

using namespace x11;

const QString kOrder = QString::fromUtf8("Order 17: 2 x Assam\r\nCaf\u00e9 13.00 \u20ac\r\n");

enum class Ending { ExitCommand, WindowClosed };

struct ClipboardCase {
    const char* name;
    Ending ending;
};

void PrintTo(const ClipboardCase& c, std::ostream* os) {
    *os << c.name;
}

class Clipboard : public ::testing::TestWithParam<ClipboardCase> {};

// The customer's program, packed with a form whose start script copies the order.
QString PackedProgram(const QTemporaryDir& dir, bool exitAtOnce) {
    const std::string form =
        Lines({"control=form", "caption=Northwind Tea - Clipboard", "width=300", "height=200",
               "page=Order", "startevent=Start", "control=script", "name=Start", "line=ReportClear",
               "line=ReportAddLine(\"Order 17: 2 x Assam\")",
               "line=ReportAddLine(\"Caf\u00e9 13.00 \u20ac\")", "line=ReportToClipboard"}) +
        (exitAtOnce ? "line=Exit\r\n" : "");
    const QString formPath = dir.filePath("shop.form"), program = dir.filePath("shop");
    std::ofstream(formPath.toStdString(), std::ios::binary) << form;
    QProcess pack;
    pack.start(OF_BINARY_DIR "/orderform-tool",
               {"pack", formPath, "-o", program, "--runtime", OF_BINARY_DIR "/orderform"});
    pack.waitForFinished(60000);
    EXPECT_EQ(pack.exitCode(), 0) << pack.readAllStandardError().toStdString();
    return program;
}

// This process's children whose command line starts with `name` (orphans come to us: the
// test is their subreaper).
std::vector<pid_t> ChildrenNamed(const std::string& name) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent != getpid()) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string first;
        std::getline(cmdline, first, '\0');
        if (first == name) found.push_back(std::stoi(pid));
    }
    return found;
}

bool Reaped(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Whether the process ended within `ms`; the event loop turns meanwhile, so that this
// program answers the X server's requests for its own clipboard.
bool Finished(QProcess& process, int ms) {
    return PumpUntil([&process] { return process.state() == QProcess::NotRunning; }, ms);
}

QString Paste(const QStringList& extra = {}) {
    QProcess xclip;
    xclip.start("xclip", QStringList{"-o", "-selection", "clipboard"} + extra);
    if (!Finished(xclip, 10000)) xclip.kill();
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

TEST_P(Clipboard, TheCopiedOrderOutlivesTheProgram) {
    const ClipboardCase& c = GetParam();
    QTemporaryDir dir;
    const QString program = PackedProgram(dir, c.ending == Ending::ExitCommand);
    // The keeper is the program's child and outlives it: make it ours to find and reap.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    QProcess customer;
    customer.start(program, {});
    ASSERT_TRUE(customer.waitForStarted(10000));
    if (c.ending == Ending::WindowClosed) {
        // The customer closes the window as on any desktop, once it is up.
        QProcess search;
        search.start("xdotool", {"search", "--sync", "--name", "Northwind Tea - Clipboard"});
        ASSERT_TRUE(Finished(search, 30000));
        const QString window = QString::fromUtf8(search.readAllStandardOutput()).trimmed();
        ASSERT_FALSE(window.isEmpty());
        Xdo({"windowactivate", "--sync", window});
        Xdo({"key", "alt+F4"});
    }
    ASSERT_TRUE(Finished(customer, 30000)) << "the program did not end";
    EXPECT_EQ(customer.exitCode(), 0);

    // Read by another program after the customer's has gone, in both text forms it offers.
    EXPECT_EQ(Paste(), kOrder);
    EXPECT_EQ(Paste({"-t", "text/plain;charset=utf-8"}), kOrder);
    EXPECT_TRUE(Paste({"-t", "TARGETS"}).contains("UTF8_STRING"));
    // The toolkit, pasting as the customer's next program would.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kOrder);

    const std::vector<pid_t> keepers = ChildrenNamed("orderform-clipboard");
    ASSERT_EQ(keepers.size(), 1u) << "one keeper serves the clipboard";
    // Another program copies: the keeper ends, and the clipboard holds the new text.
    QGuiApplication::clipboard()->setText("a later copy");
    const bool ended = PumpUntil([&] { return Reaped(keepers[0]); }, 10000);
    if (!ended) kill(keepers[0], SIGKILL);
    EXPECT_TRUE(ended) << "the keeper still runs after another program took the clipboard";
    EXPECT_EQ(Paste(), "a later copy");
}

INSTANTIATE_TEST_SUITE_P(
    RealX, Clipboard,
    ::testing::Values(ClipboardCase{"AfterTheExitCommand", Ending::ExitCommand},
                      ClipboardCase{"AfterTheWindowIsClosed", Ending::WindowClosed}),
    [](const ::testing::TestParamInfo<ClipboardCase>& info) { return info.param.name; });

}  // namespace
