#include "dialog_service.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

#include "print_support.h"
#include "window_hints.h"

namespace {

QMessageBox::Icon ToQt(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::Error:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// The desktop's handler for mailto links, or empty when none is set up. xdg-open itself
// reports success before it finds out that nothing can take the link.
bool HasMailHandler() {
    const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
    if (xdgMime.isEmpty()) return false;
    QProcess query;
    query.start(xdgMime, {"query", "default", "x-scheme-handler/mailto"});
    if (!query.waitForFinished(5000)) {
        query.kill();
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

bool QtDialogService::MessageBox(BoxIcon icon, const QString& title, const QString& text,
                                 bool okCancel) {
    // A box belongs to the window it answers: a dialog open at the time (the e-mail dialog's
    // success box) or the main window. Boxes of the start script come before the window
    // shows: centre those on the screen.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = parent_ && parent_->isVisible() ? parent_ : nullptr;
    QMessageBox box(ToQt(icon), title, text,
                    okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    AskForCloseBoxOnly(&box);
    KeepTitleWhole(box);
    return box.exec() == QMessageBox::Ok;
}

std::optional<QString> QtDialogService::SaveFileName(const QString& proposed) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({"Text files (*.txt)", "All files (*.*)"});
    dialog.setDefaultSuffix("txt");
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!lastFolder_.isEmpty()) dialog.setDirectory(lastFolder_);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dialog.selectedFiles().first();
    lastFolder_ = QFileInfo(chosen).absolutePath();
    return chosen;
}

bool QtDialogService::ChoosePrinter(QPrinter& printer) {
    // The printer came from the print module, which has the dialog too.
    return PrintSupport().choosePrinter(printer, parent_);
}

bool QtDialogService::OpenUrl(const QUrl& url) {
    if (url.scheme() == "mailto" && !HasMailHandler()) return false;
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty()) return false;
    return QProcess::startDetached(opener, {url.toString(QUrl::FullyEncoded)});
}
