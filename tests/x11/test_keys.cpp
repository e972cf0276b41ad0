// The keyboard as a customer uses it: a radio group is one Tab stop whose arrows select, a
// focused push button takes Enter, and in the e-mail dialog Enter presses the focused button
// or else "Send it".
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include "controls.h"
#include "scripted_smtp_server.h"
#include "x11_driver.h"

namespace {

using namespace x11;

// A single page holding a Street edit, a three-choice Delivery radio group whose Picked script
// logs the group's item index, a Card edit, a Buy button whose Bought script logs "bought", and a
// Log list. Each script line added to Log is what the cases' log lists compare against, so {"1",
// "2"} means two selections, of the second choice and then the third.
const std::string kForm = Lines({
    "control=form",
    "caption=Northwind Tea - Order Form",
    "width=520",
    "height=300",
    "page=Details",
    "control=edit",
    "page=0",
    "name=Street",
    "left=10",
    "top=10",
    "control=radiogroup",
    "page=0",
    "name=Delivery",
    "event=Picked",
    "left=10",
    "top=40",
    "height=80",
    "line=Standard post (free)",
    "line=Express courier ($6.00)",
    "line=Collect in the shop",
    "control=edit",
    "page=0",
    "name=Card",
    "left=10",
    "top=130",
    "control=button",
    "page=0",
    "name=Buy",
    "event=Bought",
    "left=10",
    "top=165",
    "caption=Buy",
    "control=listbox",
    "page=0",
    "name=Log",
    "left=250",
    "top=10",
    "width=200",
    "height=150",
    "control=script",
    "name=Picked",
    "line=GetComponent(v01,Delivery.itemindex)",
    "line=SetComponent(Log.add,v01)",
    "control=script",
    "name=Bought",
    "line=SetComponent(Log.add,\"bought\")",
});

// One keyboard scenario, played after a click into Street. Its expected focus, choice, log and
// card text are all checked once the keys have been pressed.
struct KeyCase {
    const char* name;
    // The five-character prefix is stripped, so "type:4111 1111" types "4111 1111". Any other
    // entry goes to Key as it stands.
    std::vector<const char*> keys;  // xdotool key names; "type:" types the rest
    // Compared with FocusName's result. For example, "Delivery:2" is the group's third radio
    // button.
    const char* focus;              // where the focus ends: a control, or "Delivery:n"
    int choice;                     // the delivery choice selected at the end
    QStringList log;                // the scripts that ran, in order
    // Left empty by most cases, which expect the card box never to be typed into.
    const char* card = "";          // the card number box's text at the end
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class Keys : public ::testing::TestWithParam<KeyCase> {};

// Walks the model's controls in order. It returns the name of a control that is itself the focus
// widget. If the focus lies inside a control, it returns that control's name plus the index of the
// focused widget among its radio buttons, which is -1 when that widget is not a radio button.
QString FocusName(LiveForm& t) {
    QWidget* focus = QApplication::focusWidget();
    for (const auto& entry : t.form->Model().controls) {
        // Assumes every control entry holds a QWidget.
        auto* widget = static_cast<QWidget*>(entry.control);
        if (widget == focus) return QString::fromStdString(entry.name);
        if (widget->isAncestorOf(focus)) {
            const auto buttons = widget->findChildren<QRadioButton*>();
            return QString::fromStdString(entry.name) + ":" +
                   QString::number(buttons.indexOf(static_cast<QRadioButton*>(focus)));
        }
    }
    // The focus is on no modelled control: its class name, or "nothing" when no widget has the
    // focus.
    return focus ? focus->metaObject()->className() : "nothing";
}

TEST_P(Keys, KeysActAsOnTheDesktop) {
    const KeyCase& c = GetParam();
    LiveForm t(kForm);
    // Every key sequence starts from Street, so the first Tab lands in the radio group.
    Click(t.Widget("Street"));
    for (const char* key : c.keys) {
        const std::string k = key;
        // A prefix test: rfind anchored at position 0 matches only at the start.
        if (k.rfind("type:", 0) == 0)
            Type(QString::fromStdString(k.substr(5)));
        else
            Key(key);
    }
    // Lets the focus changes and scripts the last key set going run before the checks.
    Settle();
    EXPECT_EQ(FocusName(t), c.focus);
    EXPECT_EQ(t.Widget<OfRadioGroup>("Delivery")->ItemIndex(), c.choice);
    EXPECT_EQ(t.Items("Log"), c.log);
    EXPECT_EQ(t.Widget<QLineEdit>("Card")->text(), c.card);
}

INSTANTIATE_TEST_SUITE_P(
    RealX, Keys,
    ::testing::Values(
        KeyCase{"TabEntersTheGroupOnce", {"Tab", "Tab"}, "Card", 0, {}},
        KeyCase{"TabEntersAtTheSelectedChoice", {"Tab"}, "Delivery:0", 0, {}},
        KeyCase{"ArrowSelectsTheNextChoice", {"Tab", "Down"}, "Delivery:1", 1, {"1"}},
        KeyCase{"ArrowsGoRoundTheGroup", {"Tab", "Up"}, "Delivery:2", 2, {"2"}},
        KeyCase{"ExpressThenTheCardNumber",
                {"Tab", "Right", "Tab", "type:4111 1111"},
                "Card",
                1,
                {"1"},
                "4111 1111"},
        KeyCase{"BackIntoTheGroupAtTheChoice",
                {"Tab", "Down", "Down", "Tab", "shift+Tab"},
                "Delivery:2",
                2,
                {"1", "2"}},
        KeyCase{
            "EnterPressesTheFocusedButton", {"Tab", "Tab", "Tab", "Return"}, "Buy", 0, {"bought"}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// The e-mail dialog, filled as ReportToEmail fills it, against a mail server on loopback.
struct MailCase {
    const char* name;
    const char* fromAddress;
    // Sent to the dialog from inside its modal loop, after WaitForModal has seen it active.
    std::vector<const char*> keys;  // pressed once the dialog shows, focus on "Send it"
    bool sent;                      // whether the server got the order
    bool stillOpen;                 // whether the dialog waits for the customer
    // The message-box texts expected in t.dialogs.log, in order.
    QStringList boxes;
};

// At namespace scope because the dialog keeps only a pointer to it. A local vector would dangle
// once the filling function returned.
const std::vector<std::string> kBody{"1 x Assam"};

// The six boxes and the body as ReportToEmail fills them, the server on a loopback port.
void FillAsReportToEmailDoes(TEMailForm& dialog, quint16 port, const char* fromAddress) {
    // Sends the mail to the test server's loopback port rather than the default one.
    dialog.SMTP1->SetDefaultPort(port);
    dialog.EMailBodyLines = &kBody;
    for (auto [box, text] : {std::pair{dialog.EMToName, "Northwind Tea Orders"},
                             {dialog.EMToEMail, "orders@northwind-tea.example"},
                             {dialog.EMSubject, "Tea order"},
                             {dialog.EMServer, "127.0.0.1"},
                             {dialog.EMFromName, "Ann"},
                             {dialog.EMFromEMail, fromAddress}})
        box->setText(text);
}

void PrintTo(const MailCase& c, std::ostream* os) {
    *os << c.name;
}

class MailKeys : public ::testing::TestWithParam<MailCase> {};

// The Later callback must be queued before ShowModal blocks. It runs inside the dialog's loop,
// presses the keys, and records whether the dialog stayed open. If it did, it clicks Button2, so
// ShowModal returns even when Enter sent nothing.
TEST_P(MailKeys, EnterPressesTheFocusedButtonOrSendIt) {
    const MailCase& c = GetParam();
    ScriptedSmtpServer server;
    LiveForm t(kForm);
    TEMailForm& dialog = t.form->EMailForm();
    FillAsReportToEmailDoes(dialog, server.Port(), c.fromAddress);
    // With no callback it only presses Return on each message box, so the success or error box
    // cannot block the dialog's loop.
    const BoxAnswerer answerer;
    bool openAfterKeys = false;
    Later(100, [&] {
        if (!WaitForModal()) return;
        for (const char* key : c.keys) Key(key);
        Settle();
        openAfterKeys = dialog.isVisible();
        if (openAfterKeys) Click(dialog.Button2);
    });
    dialog.ShowModal();
    // True only if the server saw the DATA command, that is, the message body was actually handed
    // over.
    EXPECT_EQ(server.Received("DATA"), c.sent);
    EXPECT_EQ(openAfterKeys, c.stillOpen);
    EXPECT_EQ(t.dialogs.log, c.boxes);
}

INSTANTIATE_TEST_SUITE_P(
    RealX, MailKeys,
    ::testing::Values(
        MailCase{"EnterOnCancelCancels", "ann@example.org", {"Tab", "Return"}, false, false, {}},
        MailCase{"EnterOnSendItSends",
                 "ann@example.org",
                 {"Return"},
                 true,
                 false,
                 {"E-mail message sent successfully."}},
        MailCase{"EnterInABoxPressesSendIt",
                 "ann@example.org",
                 {"Tab", "Tab", "Return"},
                 true,
                 false,
                 {"E-mail message sent successfully."}},
        MailCase{"AnAddressWithoutDomainStaysToBeMended",
                 "ann@",
                 {"Return"},
                 false,
                 true,
                 {"Enter your e-mail address in the \"From\" box as name@domain, for example "
                  "ann@example.org"}}),
    [](const ::testing::TestParamInfo<MailCase>& info) { return info.param.name; });

// After a send the success box stands over the dialog, and the dialog over the main window.
TEST(MailStacking, TheSuccessBoxBelongsToTheDialog) {
    // Same set-up as the keyboard cases, but here the success box itself is inspected while it is
    // shown.
    ScriptedSmtpServer server;
    LiveForm t(kForm);
    TEMailForm& dialog = t.form->EMailForm();
    FillAsReportToEmailDoes(dialog, server.Port(), "ann@example.org");
    QString boxOwner, stacking, dialogId;
    // Window ids in hexadecimal, for matching with endsWith and indexOf against xprop's text
    // output.
    const auto hex = [](const QWidget* w) { return QString::number(w->winId(), 16); };
    const BoxAnswerer answerer([&](QWidget* box) {
        // Set only inside the callback, so an empty dialogId after ShowModal means no message box
        // was ever seen.
        dialogId = hex(&dialog);
        boxOwner = Property(box, "WM_TRANSIENT_FOR");
        QProcess xprop;
        // The root window's client list in stacking order, read while the box is still up.
        xprop.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        xprop.waitForFinished(5000);
        stacking = QString::fromUtf8(xprop.readAllStandardOutput());
    });
    Later(100, [&] {
        // With the focus on "Send it", Return sends the mail and brings up the success box.
        if (WaitForModal()) Key("Return");
    });
    dialog.ShowModal();
    ASSERT_FALSE(dialogId.isEmpty()) << "no success box";
    EXPECT_TRUE(boxOwner.endsWith(dialogId)) << boxOwner.toStdString();
    // Lowest first: the main window, then the dialog.
    EXPECT_LT(stacking.indexOf(hex(t.form.get())), stacking.indexOf(dialogId))
        << stacking.toStdString();
}

}  // namespace

namespace {

// Every stop the Tab key reaches in the shipped example is a control the customer can see.
TEST(ExampleTabOrder, EveryStopIsVisible) {
    // OF_SOURCE_DIR is a build-time path string, pasted onto the file name.
    QFile file(OF_SOURCE_DIR "/examples/shop.form");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    x11::LiveForm t(file.readAll().toStdString());
    QTabWidget* pages = t.form->PageControl();
    // For each page: make it current, put the focus on the page tabs, then Tab round until the
    // focus comes back to the tabs.
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        pages->tabBar()->setFocus(Qt::TabFocusReason);
        x11::Settle();
        int stops = 0;
        // Capped at 40 presses, so a tab chain that never returns to the tabs ends the loop. The
        // check after the loop reports that case.
        for (; stops < 40; ++stops) {
            x11::Key("Tab");
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            // Back at the page tabs: this page's round is complete.
            if (focus == pages->tabBar()) break;
            // The focused control's rectangle in the form's coordinates. It must lie wholly inside
            // the form, so a stop that is clipped or off-screen fails.
            const QRect onWindow(focus->mapTo(t.form.get(), QPoint(0, 0)), focus->size());
            EXPECT_TRUE(focus->isVisible() && !focus->size().isEmpty() &&
                        t.form->rect().contains(onWindow))
                << "page " << page << ": " << focus->metaObject()->className() << " at "
                << onWindow.x() << "," << onWindow.y();
        }
        EXPECT_LT(stops, 40) << "page " << page << ": Tab never came back to the page tabs";
    }
}

}  // namespace
