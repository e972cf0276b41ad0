// Message boxes, the save and print dialogs and opening links go through this one service, so
// tests and the headless runner answer them without a person.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "script_host.h"

class QPrinter;
class QWidget;

class DialogService {
  public:
    virtual ~DialogService() = default;

    // A modal box with OK, or OK and Cancel. True when the answer is OK.
    virtual bool MessageBox(BoxIcon icon, const QString& title, const QString& text,
                            bool okCancel) = 0;
    // The save-file dialog; the chosen path, or nothing when cancelled.
    virtual std::optional<QString> SaveFileName(const QString& proposed) = 0;
    // The printer dialog; false when cancelled.
    virtual bool ChoosePrinter(QPrinter& printer) = 0;
    // Opens a link with the desktop's default program; false when that fails.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Told after a report output has done its work ("the clipboard holds ...").
    virtual void OutputDone(const QString& description) { (void)description; }
};

// The real dialogs, for the customer's program.
class QtDialogService : public DialogService {
  public:
    explicit QtDialogService(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    bool MessageBox(BoxIcon icon, const QString& title, const QString& text,
                    bool okCancel) override;
    std::optional<QString> SaveFileName(const QString& proposed) override;
    bool ChoosePrinter(QPrinter& printer) override;
    bool OpenUrl(const QUrl& url) override;

  private:
    QWidget* parent_;
    QString lastFolder_;
};
