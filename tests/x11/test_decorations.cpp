// What each window asks of the window manager: a fixed frame with the system menu and the
// close box, no minimise or maximise box, through the toolkit's flags, the Motif hints and the
// window type; and a message box wide enough to show its title.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMessageBox>

#include "x11_driver.h"

namespace {

using namespace x11;

enum class Which { MainWindow, EMailDialog, ScriptBox, ErrorBox, BoxBeforeTheWindow };

struct WindowCase {
    const char* name;
    Which which;
    const char* type;  // the first _NET_WM_WINDOW_TYPE
    bool transient;    // whether it belongs to one of the program's windows
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class Decorations : public ::testing::TestWithParam<WindowCase> {};

struct Seen {
    Qt::WindowFlags flags;
    QList<quint32> motif;
    QString type, allowed, transientFor, title;
    int frameWidth = 0;
};

Seen Look(QWidget* window) {
    // The window manager has taken the window in once it is laid out and the window manager
    // says what it allows and how wide the frame it put around it is; then the program has
    // heard of that frame too.
    PumpUntil([window] {
        return window->isVisible() && window->width() > 1 &&
               !Property(window, "_NET_WM_ALLOWED_ACTIONS").isEmpty() &&
               !Property(window, "_NET_FRAME_EXTENTS").isEmpty();
    });
    Settle();
    return {window->windowFlags(),
            MotifHints(window),
            Property(window, "_NET_WM_WINDOW_TYPE"),
            Property(window, "_NET_WM_ALLOWED_ACTIONS"),
            Property(window, "WM_TRANSIENT_FOR"),
            window->windowTitle(),
            window->frameGeometry().width()};
}

TEST_P(Decorations, OnlyTheSystemMenuAndTheCloseBox) {
    const WindowCase& c = GetParam();
    const bool before = c.which == Which::BoxBeforeTheWindow;
    LiveForm t(
        Lines({"control=form", "caption=Northwind Tea - Order Form", "width=300", "height=200"}),
        !before);
    Seen seen;
    const BoxAnswerer answerer([&seen](QWidget* box) { seen = Look(box); });
    switch (c.which) {
        case Which::MainWindow:
            seen = Look(t.form.get());
            break;
        case Which::EMailDialog:
            Later(100, [&] {
                if (QWidget* dialog = WaitForModal()) {
                    seen = Look(dialog);
                    Click(t.form->EMailForm().Button2);
                }
            });
            t.form->EMailForm().ShowModal();
            break;
        case Which::ScriptBox:
        case Which::BoxBeforeTheWindow:
            t.form->ShowBox(BoxKind::Information, "Hi");
            break;
        case Which::ErrorBox:
            t.form->ShowApplicationError("Division by zero");
            break;
    }
    ASSERT_FALSE(seen.motif.isEmpty()) << "no window seen";
    EXPECT_FALSE(seen.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(seen.flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(seen.flags & Qt::WindowSystemMenuHint);
    // Motif: functions and decorations given, the functions move and close, the decorations
    // border, title and window menu: no resize, minimise or maximise.
    ASSERT_GE(seen.motif.size(), 3);
    EXPECT_EQ(seen.motif[0] & 0x3u, 0x3u);
    EXPECT_EQ(seen.motif[1], 0x4u | 0x20u);
    EXPECT_EQ(seen.motif[2], 0x2u | 0x8u | 0x10u);
    EXPECT_TRUE(seen.type.startsWith(c.type)) << seen.type.toStdString();
    if (c.transient) {
        EXPECT_FALSE(seen.transientFor.isEmpty());
    }
    // The window manager keeps the frame fixed and offers no maximising.
    EXPECT_FALSE(seen.allowed.contains("MAXIMIZE")) << seen.allowed.toStdString();
    EXPECT_FALSE(seen.allowed.contains("RESIZE")) << seen.allowed.toStdString();
    if (c.which != Which::MainWindow && c.which != Which::EMailDialog) {
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GT(seen.frameWidth, QFontMetrics(bold).horizontalAdvance(seen.title))
            << seen.title.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealX, Decorations,
    ::testing::Values(
        WindowCase{"MainWindow", Which::MainWindow, "_NET_WM_WINDOW_TYPE_NORMAL", false},
        WindowCase{"EMailDialog", Which::EMailDialog, "_NET_WM_WINDOW_TYPE_DIALOG", true},
        WindowCase{"ScriptBox", Which::ScriptBox, "_NET_WM_WINDOW_TYPE_DIALOG", true},
        WindowCase{"ErrorBoxShowsItsTitle", Which::ErrorBox, "_NET_WM_WINDOW_TYPE_DIALOG", true},
        WindowCase{"BoxBeforeTheWindow", Which::BoxBeforeTheWindow, "_NET_WM_WINDOW_TYPE_DIALOG",
                   false}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

}  // namespace
