#include "window_hints.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef OF_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace {

#ifdef OF_HAVE_XCB
// The toolkit always offers the Motif "resize" function and handles, which a fixed window
// has no use for; write the hints as this window means them.
void WriteMotifHints(QWidget* window) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    static constexpr char kName[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(kName), kName), nullptr);
    if (!reply) return;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);

    enum : std::uint32_t {
        kHintFunctions = 1u << 0,
        kHintDecorations = 1u << 1,
        kFunctionMove = 1u << 2,
        kFunctionClose = 1u << 5,
        kDecorBorder = 1u << 1,
        kDecorTitle = 1u << 3,
        kDecorMenu = 1u << 4,
    };
    // flags, functions, decorations, input mode, status
    const std::uint32_t hints[5] = {kHintFunctions | kHintDecorations,
                                    kFunctionMove | kFunctionClose,
                                    kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), atom, atom, 32, 5, hints);
    xcb_flush(connection);
}
#else
void WriteMotifHints(QWidget*) {}
#endif

}  // namespace

void AskForCloseBoxOnly(QWidget* window) {
    const Qt::WindowFlags type = window->windowFlags() & Qt::WindowType_Mask;
    // Customised: the toolkit adds no button of its own choosing to these.
    window->setWindowFlags(type | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    if (QGuiApplication::platformName() == "xcb") WriteMotifHints(window);
}

void KeepTitleWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    // Room for the title, the window menu's icon and a few title bar buttons beside it.
    constexpr int kTitleBarExtras = 110;
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) +
                      kTitleBarExtras - grid->contentsMargins().left() -
                      grid->contentsMargins().right();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}
