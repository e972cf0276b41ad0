#include "email_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "appearance.h"
#include "dialog_service.h"
#include "text_codec.h"
#include "window_hints.h"

namespace {

constexpr int kBoxWidth = 185;

QLineEdit* Box(QWidget* parent, bool sellers) {
    auto* edit = new QLineEdit(parent);
    edit->setMinimumWidth(kBoxWidth);
    if (sellers) {
        // The seller's name and address and the subject come from the form, not the customer.
        edit->setReadOnly(true);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, QColor(0x80, 0, 0));
        edit->setPalette(palette);
    }
    return edit;
}

// The width at which a box shows its whole text: the text plus the frame and margins the box
// keeps around it (its size hint is 17 "x" plus those).
int WidthForText(const QLineEdit* box) {
    const QFontMetrics metrics(box->font());
    const int chrome = box->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
    return metrics.horizontalAdvance(box->text()) + chrome + 6;
}

}  // namespace

TEMailForm::TEMailForm(Hooks hooks, QWidget* parent)
    : QDialog(parent, Qt::Dialog), hooks_(std::move(hooks)) {
    AskForCloseBoxOnly(this);
    setWindowTitle("E-Mail Order Form");
    setFont(DefaultFormFont());
    setModal(true);

    EMFromName = Box(this, false);
    EMFromEMail = Box(this, false);
    EMToName = Box(this, true);
    EMToEMail = Box(this, true);
    EMSubject = Box(this, true);
    EMServer = Box(this, false);
    Button1 = new QPushButton("Send it", this);
    Button1->setDefault(true);
    Button1->setMinimumWidth(105);
    Button2 = new QPushButton("Cancel", this);
    // A push button with the focus takes Enter itself; elsewhere Enter presses "Send it".
    Button2->setAutoDefault(true);
    Button2->setMinimumWidth(105);
    Panel1 = new QLabel(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont bold = font();
    bold.setBold(true);
    Panel1->setFont(bold);
    QPalette purple = Panel1->palette();
    purple.setColor(QPalette::WindowText, QColor(0x80, 0, 0x80));
    Panel1->setPalette(purple);
    Panel1->setMinimumHeight(QFontMetrics(bold).height() + 8);

    // A grid rather than fixed pixels, so the dialog reads well at any scale factor.
    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->addWidget(new QLabel("Name", this), 0, 1);
    grid->addWidget(new QLabel("E-mail", this), 0, 2);
    grid->addWidget(new QLabel("From:", this), 1, 0);
    grid->addWidget(EMFromName, 1, 1);
    grid->addWidget(EMFromEMail, 1, 2);
    grid->addWidget(new QLabel("To:", this), 2, 0);
    grid->addWidget(EMToName, 2, 1);
    grid->addWidget(EMToEMail, 2, 2);
    grid->setRowMinimumHeight(3, 8);
    grid->addWidget(new QLabel("Subject:", this), 4, 0);
    grid->addWidget(EMSubject, 4, 1);
    grid->addWidget(Button1, 4, 2, Qt::AlignCenter);
    grid->addWidget(new QLabel("Server:", this), 5, 0);
    grid->addWidget(EMServer, 5, 1);
    grid->addWidget(Button2, 5, 2, Qt::AlignCenter);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    outer->addLayout(grid);
    outer->addWidget(Panel1);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, EMFromName);
    setTabOrder(EMFromName, EMFromEMail);
    setTabOrder(EMFromEMail, EMToName);
    setTabOrder(EMToName, EMToEMail);
    setTabOrder(EMToEMail, EMSubject);
    setTabOrder(EMSubject, EMServer);

    SMTP1 = std::make_unique<TXSMTP>();
    SMTP1->SetCharSet(csUSASCII);
    SMTP1->SetDefaultPort(25);
    SMTP1->onInformation = [this](const std::string& text) {
        if (hooks_.dialogs)
            hooks_.dialogs->MessageBox(BoxIcon::Information, "Information", ToQt(text), false);
    };
    // The customer waiting on the network sees which step the send is at.
    SMTP1->OnStatusChange = [this](TXSMTP&) { SMTP1StatusChange(); };

    connect(Button1, &QPushButton::clicked, this, &TEMailForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TEMailForm::Button2Click);
}

TEMailForm::~TEMailForm() = default;

QString TEMailForm::StatusText(TSMTPStatus status, bool secured) {
    return ToQt(SmtpStatusText(status, secured));
}

QString TEMailForm::StatusText(TSMTPStatus status) {
    return ToQt(SmtpStatusText(status));
}

void TEMailForm::SMTP1StatusChange() {
    Panel1->setText(StatusText(SMTP1->Status(), SMTP1->Secured()));
    QCoreApplication::processEvents();
}

void TEMailForm::ShowModal() {
    if (presenter) {
        show();
        presenter(*this);
        if (isVisible()) hide();
        return;
    }
    exec();
}

void TEMailForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FitBoxesToText();
    // Long texts show from their beginning.
    for (QLineEdit* box : {EMFromName, EMFromEMail, EMToName, EMToEMail, EMSubject, EMServer})
        box->setCursorPosition(0);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
    Panel1->clear();
    Button1->setFocus();
}

void TEMailForm::FitBoxesToText() {
    // Each column of boxes is as wide as its longest text, within a third of the screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int most = std::max(kBoxWidth, screen ? screen->geometry().width() / 3 : kBoxWidth);
    for (const auto& column :
         {std::initializer_list<QLineEdit*>{EMFromName, EMToName, EMSubject, EMServer},
          std::initializer_list<QLineEdit*>{EMFromEMail, EMToEMail}}) {
        int width = kBoxWidth;
        for (const QLineEdit* box : column) width = std::max(width, WidthForText(box));
        for (QLineEdit* box : column) box->setMinimumWidth(std::min(width, most));
    }
    layout()->activate();
}

void TEMailForm::Button1Click() {
    if (sending_) return;
    if (EMFromName->text().isEmpty() || EMFromEMail->text().isEmpty()) {
        if (hooks_.dialogs)
            hooks_.dialogs->MessageBox(BoxIcon::Error, "Error",
                                       "Enter your name and e-mail address in the \"From\" boxes",
                                       false);
        return;
    }
    // The server is greeted with the address's domain and the reply goes to it: without a
    // name, "@" and a domain nothing can go out, and the customer can still mend it here.
    if (!IsMailAddress(FromQt(EMFromEMail->text()))) {
        if (hooks_.dialogs)
            hooks_.dialogs->MessageBox(BoxIcon::Error, "Error",
                                       "Enter your e-mail address in the \"From\" box as "
                                       "name@domain, for example ann@example.org",
                                       false);
        EMFromEMail->setFocus();
        EMFromEMail->selectAll();
        return;
    }
    Button1->setEnabled(false);
    sending_ = true;

    const std::optional<std::string> failure = SendOrderMail(
        *SMTP1,
        {FromQt(EMToName->text()), FromQt(EMToEMail->text()), FromQt(EMServer->text()),
         FromQt(EMFromName->text()), FromQt(EMFromEMail->text()), FromQt(EMSubject->text())},
        EMailBodyLines, SendTimeOut);
    sending_ = false;
    Button1->setEnabled(true);
    close();
    if (failure && hooks_.showError) hooks_.showError(*failure);
}

void TEMailForm::Button2Click() {
    SMTP1->Cancel();
    // During a send the click arrives inside its wait: the send unwinds, then the dialog closes.
    if (!sending_) close();
}

void TEMailForm::closeEvent(QCloseEvent* event) {
    // The close box does not cancel a running send; the dialog goes once the send has ended.
    if (sending_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TEMailForm::keyPressEvent(QKeyEvent* event) {
    // Escape is bound to nothing here, as Cancel is no escape button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
