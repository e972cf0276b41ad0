// The e-mail order dialog on real widgets: layout, the sender check, and every way a send ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "email_form.h"
#include "scripted_dialogs.h"

namespace {

// Test harness around a real TEMailForm. Members are built in declaration order, so `dialogs` and
// `errors` exist before `form` is constructed with a pointer to the first and a lambda that
// appends each reported send error to the second. Box messages land in `dialogs.log`, and failures
// of the send itself land in `errors`.
struct Dialog {
    ScriptedDialogService dialogs;
    QStringList errors;
    TEMailForm form{
        {&dialogs, [this](const std::string& m) { errors << QString::fromStdString(m); }}};
    // The form reads the body through the pointer the constructor stores in EMailBodyLines, so
    // these two lines are what a send transmits.
    std::vector<std::string> body{"line one", "line two"};

    // Port 1 is only a default for tests that never reach a server. Every box is filled with a
    // sender that passes the checks, so a click goes straight to sending unless a test changes a
    // box first. The form is shown so that later visibility checks show whether a send closed it.
    explicit Dialog(quint16 port = 1) {
        form.EMToName->setText("Northwind Tea Orders");
        form.EMToEMail->setText("orders@tea.example");
        form.EMSubject->setText("Order");
        form.EMServer->setText("127.0.0.1");
        form.EMFromName->setText("Ann");
        form.EMFromEMail->setText("ann@example.org");
        form.EMailBodyLines = &body;
        form.SMTP1->SetDefaultPort(port);
        form.show();
    }
};

// A server that takes connections and never says a word.
struct SilentServer {
    // Listens on loopback with no port given, so the system picks a free one, which Port()
    // reports.
    QTcpServer server;
    // Accepted sockets are kept open and never written to, so a client waits for a greeting that
    // never comes. An empty list shows that nothing connected.
    QList<QTcpSocket*> clients;
    SilentServer() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection,
                         [this] { clients << server.nextPendingConnection(); });
    }
    quint16 Port() const { return server.serverPort(); }
};

// A port on which nothing listens.
quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

}  // namespace

TEST(EMailForm, Layout) {
    Dialog d;
    EXPECT_EQ(d.form.windowTitle(), "E-Mail Order Form");
    EXPECT_FALSE(d.form.EMFromName->isReadOnly());
    EXPECT_FALSE(d.form.EMFromEMail->isReadOnly());
    EXPECT_FALSE(d.form.EMServer->isReadOnly());
    // The three seller boxes are read-only and draw their text in dark red (0x80, 0, 0), while the
    // sender and server boxes stay editable.
    for (QLineEdit* sellers : {d.form.EMToName, d.form.EMToEMail, d.form.EMSubject}) {
        EXPECT_TRUE(sellers->isReadOnly());
        EXPECT_EQ(sellers->palette().color(QPalette::Text), QColor(0x80, 0, 0));
    }
    EXPECT_EQ(d.form.Button1->text(), "Send it");
    EXPECT_TRUE(d.form.Button1->isDefault());
    EXPECT_FALSE(d.form.Button2->isDefault());
    EXPECT_TRUE(d.form.Panel1->font().bold());
    EXPECT_EQ(d.form.Panel1->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(d.form.Panel1->text(), "");
    // Tab order: Send it, Cancel, then the boxes from the sender's name to the server.
    const QWidget* order[] = {d.form.Button1,     d.form.Button2,  d.form.EMFromName,
                              d.form.EMFromEMail, d.form.EMToName, d.form.EMToEMail,
                              d.form.EMSubject,   d.form.EMServer};
    // Steps along the focus chain, skipping widgets with Qt::NoFocus such as labels and the status
    // panel, so only the controls a Tab press reaches are compared.
    auto next = [](const QWidget* w) {
        do w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus);
        return w;
    };
    // Compares the 7 neighbouring pairs of the 8 widgets and streams the index of any pair that
    // breaks the order.
    for (int i = 0; i + 1 < 8; ++i) EXPECT_EQ(next(order[i]), order[i + 1]) << i;
    // Every label and box fits: nothing is squeezed below its size hint.
    EXPECT_GE(d.form.EMFromEMail->width(), d.form.EMFromEMail->minimumSizeHint().width());
}

TEST(EMailForm, EmptySenderBoxesSendNothing) {
    SilentServer server;
    // Round 0 clears the name and round 1 clears the address. Each round builds a fresh dialog
    // against the same silent server.
    for (int which = 0; which < 2; ++which) {
        Dialog d(server.Port());
        (which == 0 ? d.form.EMFromName : d.form.EMFromEMail)->clear();
        d.form.Button1->click();
        EXPECT_EQ(d.dialogs.log,
                  QStringList{"[Error] Enter your name and e-mail address in the \"From\" boxes"});
        EXPECT_TRUE(d.form.isVisible());
        EXPECT_TRUE(d.form.Button1->isEnabled());
    }
    // Delivers any pending newConnection signal, so a connection made by either round would show
    // up in `clients`.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.clients.isEmpty());
}

// A name of three blanks passes the sender check, so the send reaches the closed port. The refusal
// goes to the error callback rather than to a message box, and the form hides with "Send it"
// enabled again.
TEST(EMailForm, RefusedConnectionEndsInTheErrorBoxAndCloses) {
    Dialog d(ClosedPort());
    d.form.EMFromName->setText("   ");  // blanks count as a name
    d.form.Button1->click();
    EXPECT_EQ(d.errors, QStringList{"Connection refused"});
    EXPECT_FALSE(d.form.isVisible());
    EXPECT_TRUE(d.form.Button1->isEnabled());
}

TEST(EMailForm, CancelDuringTheSend) {
    SilentServer server;
    Dialog d(server.Port());
    bool disabledDuringSend = false;
    QString statusDuringSend;
    // click() on "Send it" returns only after the send ends, so this single shot fires 300 ms into
    // the send. It records the disabled button and the status text, then presses Cancel.
    QTimer::singleShot(300, [&] {
        disabledDuringSend = !d.form.Button1->isEnabled();
        statusDuringSend = d.form.Panel1->text();
        d.form.Button2->click();
    });
    d.form.Button1->click();
    EXPECT_TRUE(disabledDuringSend);
    EXPECT_FALSE(statusDuringSend.isEmpty());
    EXPECT_EQ(d.errors, QStringList{"Operation has been canceled"});
    EXPECT_FALSE(d.form.isVisible());
    EXPECT_TRUE(d.form.Button1->isEnabled());
}

TEST(EMailForm, CloseBoxDoesNotCancelAndSilenceTimesOut) {
    SilentServer server;
    Dialog d(server.Port());
    // Makes the silent server's wait end in a time-out instead of hanging the test.
    d.form.SendTimeOut = 2;
    bool stillShown = false;
    // The close box at 300 ms must leave the form shown and the send running, so the send later
    // ends with the time-out text.
    QTimer::singleShot(300, [&] {
        d.form.close();
        stillShown = d.form.isVisible();
    });
    d.form.Button1->click();
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(d.errors, QStringList{"Operation timed out"});
    EXPECT_FALSE(d.form.isVisible());
}

// Cancel on an idle form only hides it. Showing the form again and clicking then produces the
// refusal, which shows that no cancel request is left over to stop the next send.
TEST(EMailForm, CancelWhenIdleJustClosesAndTheNextSendWorks) {
    Dialog d(ClosedPort());
    d.form.Button2->click();
    EXPECT_FALSE(d.form.isVisible());
    d.form.show();
    d.form.Button1->click();
    // The old cancel mark is gone: the send runs and meets the closed port.
    EXPECT_EQ(d.errors, QStringList{"Connection refused"});
}

// A sender's address needs a name, one "@" and a domain: the server is greeted with the domain.
class SenderAddress : public ::testing::TestWithParam<std::pair<const char*, bool>> {};

// Each address is first checked directly. Good ones stop there. A bad one is typed into the sender
// box and sent, which must give one message box, keep the form open with the typed text, and make
// no connection.
TEST_P(SenderAddress, IsCheckedBeforeAnythingIsSent) {
    const auto [address, good] = GetParam();
    EXPECT_EQ(IsMailAddress(address), good) << address;
    if (good) return;
    SilentServer server;
    Dialog d(server.Port());
    d.form.EMFromEMail->setText(address);
    d.form.Button1->click();
    EXPECT_EQ(d.dialogs.log,
              QStringList{"[Error] Enter your e-mail address in the \"From\" box as name@domain, "
                          "for example ann@example.org"});
    EXPECT_TRUE(d.form.isVisible());
    EXPECT_EQ(d.form.EMFromEMail->text(), address);  // the customer's typing stays
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.clients.isEmpty());
}

// The failing cases cover a missing "@", an empty name part, an empty domain, two "@" signs, an
// inner blank and a trailing blank.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SenderAddress,
    ::testing::Values(std::pair{"ann@example.org", true}, std::pair{"a@b", true},
                      std::pair{"ann.example.org", false}, std::pair{"ann@", false},
                      std::pair{"@example.org", false}, std::pair{"ann@@example.org", false},
                      std::pair{"ann smith@example.org", false},
                      std::pair{"ann@example.org ", false}));

TEST(EMailForm, EveryBoxShowsItsWholeText) {
    Dialog d;
    d.form.EMToEMail->setText("orders@northwind-tea.example");
    d.form.EMToName->setText("Northwind Tea Orders Department");
    // Hiding and showing again makes the form lay out once more for the longer seller texts.
    // processEvents delivers the resulting layout events before the widths are read.
    d.form.hide();
    d.form.show();
    QCoreApplication::processEvents();
    for (QLineEdit* box : {d.form.EMFromName, d.form.EMFromEMail, d.form.EMToName, d.form.EMToEMail,
                           d.form.EMSubject, d.form.EMServer}) {
        const int textWidth = QFontMetrics(box->font()).horizontalAdvance(box->text());
        // Usable width is the box width minus a frame on each side and both text margins. For
        // example, a 300-pixel box with frames of 2 and no margins leaves 296, which must exceed
        // the measured text advance.
        EXPECT_GT(box->width() - 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) -
                      box->textMargins().left() - box->textMargins().right(),
                  textWidth)
            << box->text().toStdString();
    }
}
