// TEMailForm, the e-mail order dialog: the customer checks the sender boxes and sends the
// report to the seller's mail server with the program's own SMTP client.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "order_mail.h"
#include "xsmtp.h"

class DialogService;
class QLabel;
class QLineEdit;
class QPushButton;

class TEMailForm : public QDialog {
    Q_OBJECT
  public:
    struct Hooks {
        DialogService* dialogs = nullptr;
        // The application's standard error box, for a send that failed.
        std::function<void(const std::string& message)> showError;
    };

    explicit TEMailForm(Hooks hooks, QWidget* parent = nullptr);
    ~TEMailForm() override;

    QLineEdit* EMFromName;
    QLineEdit* EMFromEMail;
    QLineEdit* EMToName;
    QLineEdit* EMToEMail;
    QLineEdit* EMSubject;
    QLineEdit* EMServer;
    QPushButton* Button1;  // "Send it"
    QPushButton* Button2;  // "Cancel"
    QLabel* Panel1;        // the status bar
    std::unique_ptr<TXSMTP> SMTP1;

    // The lines the next send takes as the message body; the report buffer's own list.
    const std::vector<std::string>* EMailBodyLines = nullptr;

    // Shows the dialog modally and returns once it has closed. With a presenter set (the
    // seller's headless runner, tests), the presenter drives the dialog instead of a person.
    void ShowModal();
    std::function<void(TEMailForm&)> presenter;

    // Seconds each wait of a send may take.
    int SendTimeOut = 90;

    // Status bar text for the client's step; a step over an encrypted connection says so.
    static QString StatusText(TSMTPStatus status, bool secured);
    static QString StatusText(TSMTPStatus status);

  public slots:
    void Button1Click();
    void Button2Click();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void SMTP1StatusChange();
    void FitBoxesToText();

    Hooks hooks_;
    bool sending_ = false;
};
