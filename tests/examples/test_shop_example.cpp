// The bundled example shop, driven through the seller's headless runner as a customer would use
// it: cart and total, the card check, the summary with its encrypted card lines, and the order
// going out by file and by e-mail to a real SMTP server, read back with the demonstration key;
// and the shop as a seller edits it, with an accented tea, saved in each way editors save text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "smtp_sink_process.h"

namespace {

// The tool, the example form and the demonstration key are located through OF_BINARY_DIR and
// OF_SOURCE_DIR, which the build must define; every test drives the tool as a separate process.
const QString kTool = QStringLiteral(OF_BINARY_DIR) + "/orderform-tool";
const QString kExample = QStringLiteral(OF_SOURCE_DIR) + "/examples/shop.form";
const QString kDemoKey = QStringLiteral(OF_SOURCE_DIR) + "/examples/keys/demo-seller.key";

// status is the process exit code and out is standard output decoded as UTF-8; standard error is
// never captured, so the checks see only standard output.
struct Result {
    int status;
    QString out;
};

// Waits at most 120000 ms, two minutes, for the tool to finish before reading its exit code and
// output.
Result Tool(const QStringList& args) {
    QProcess p;
    p.start(kTool, args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

// Page 1 customer fields, given as Name.property=value. Callers append these after their cart
// steps and then move to page 2, keeping the order a customer would follow.
const QStringList kCustomer = {"--page", "1",
                               "--set",  "CustName.text=Ann Smith",
                               "--set",  "Street.text=1 High St",
                               "--set",  "Town.text=Leeds LS1",
                               "--set",  "CustEmail.text=ann@example.org",
                               "--set",  "CardNumber.text=4111 1111 1111 1111",
                               "--set",  "ExpYear.value=2031"};

}  // namespace

TEST(ShopExample, CartAndRunningTotal) {
    const QStringList cart = {"run",     kExample,
                              "--set",   "Product.itemindex=2",
                              "--set",   "Qty.value=3",
                              "--click", "Add",
                              "--set",   "Product.selecteditem=Jasmine Pearls      18.40",
                              "--set",   "Qty.value=1",
                              "--click", "Add",
                              "--set",   "Cart.itemindex=0"};
    // Placed after the Remove click, so the report shows the cart as it stands once the
    // confirmation is answered.
    const QStringList summary = QStringList(kCustomer) << "--page"
                                                       << "2"
                                                       << "--report";

    // Answering cancel to the confirmation keeps both lines, so the total is 21.60 + 18.40 =
    // $40.00.
    const Result kept = Tool(QStringList(cart) << "--answer"
                                               << "cancel"
                                               << "--click"
                                               << "Remove" << summary);
    EXPECT_EQ(kept.status, 0);
    EXPECT_TRUE(kept.out.contains("[Confirm] Remove this line from the cart?"))
        << kept.out.toStdString();
    EXPECT_TRUE(kept.out.contains("Earl Grey         x3       21.60"));
    EXPECT_TRUE(kept.out.contains("Jasmine Pearls    x1       18.40"));
    EXPECT_TRUE(kept.out.contains("Total                     $40.00"));

    const Result removed = Tool(QStringList(cart) << "--answer"
                                                  << "ok"
                                                  << "--click"
                                                  << "Remove" << summary);
    EXPECT_FALSE(removed.out.contains("Earl Grey")) << removed.out.toStdString();
    EXPECT_TRUE(removed.out.contains("Total                     $18.40"));
}

// One Add with the customer details, then the three page 2 outputs. The mail program's mailto body
// percent-encodes blanks as %20 and each CR LF line end as %0D%0A.
TEST(ShopExample, ClipboardPrinterAndMailProgram) {
    QTemporaryDir dir;
    const Result r =
        Tool(QStringList{"run", kExample, "--click", "Add"}
             << kCustomer
             << QStringList{"--page", "2", "--click", "Clipboard", "--print-to",
                            dir.filePath("order.pdf"), "--click", "PrintIt", "--click", "MailIt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("[Clipboard] ORDER FOR NORTHWIND TEA")) << r.out.toStdString();
    EXPECT_TRUE(
        r.out.contains("[Printer] 17 report lines printed to " + dir.filePath("order.pdf")));
    EXPECT_TRUE(r.out.contains(
        "[Mail program] mailto:orders@northwind-tea.example?subject=Tea%20order&body="
        "ORDER%20FOR%20NORTHWIND%20TEA%0D%0A%0D%0AAssam%20Breakfast"));
    EXPECT_TRUE(r.out.contains("%0D%0AThank%20you%20for%20your%20order.%0D%0ANorthwind%20Tea"));
    EXPECT_TRUE(QFile::exists(dir.filePath("order.pdf")));
}

// The card number differs from the accepted one only in its last digit. With no name given, the
// report also asks for one.
TEST(ShopExample, WrongCardNumberIsRefused) {
    const Result r = Tool({"run", kExample, "--click", "Add", "--page", "1", "--set",
                           "CardNumber.text=4111 1111 1111 1112", "--page", "2", "--report"});
    EXPECT_TRUE(r.out.contains("[Information] This card number is not valid. Please check it."))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Please fill in your name"));
}

// The sink receives mail on loopback and files each message under inbox; a port of 0 means it did
// not start, and nothing after that check could pass.
TEST(ShopExample, OrderGoesOutEncryptedAndTheSellerReadsIt) {
    QTemporaryDir dir;
    SmtpSinkProcess sink(dir.path() + "/inbox");
    ASSERT_NE(sink.Port(), 0) << "the SMTP sink did not start";
    const QString port = QString::number(sink.Port());

    QStringList args = {"run", kExample, "--click", "Add"};
    args << kCustomer
         << QStringList{"--page",      "2",        "--save-as",     dir.filePath("order.txt"),
                        "--click",     "SaveFile", "--smtp-server", "127.0.0.1",
                        "--smtp-port", port,       "--email",       "send",
                        "--click",     "SendIt",   "--report"};
    const Result r = Tool(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("[Information] E-mail message sent successfully."))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("-----Start Sealed2 9C07175A -----"));
    // The card number as typed; the cipher text is hexadecimal and may hold "4111" by chance.
    EXPECT_FALSE(r.out.contains("4111 1111"));

    // The saved file and the first received message must both decrypt with the demonstration key
    // to the full card number and order line.
    for (const QString& file : {dir.filePath("order.txt"), dir.path() + "/inbox/1.eml"}) {
        const Result plain = Tool({"decrypt", "--key", kDemoKey, file});
        EXPECT_EQ(plain.status, 0) << file.toStdString();
        EXPECT_TRUE(plain.out.contains("Card: 4111 1111 1111 1111")) << plain.out.toStdString();
        EXPECT_TRUE(plain.out.contains("Expires: 1/2031"));
        EXPECT_TRUE(plain.out.contains("Assam Breakfast   x1        6.50"));
    }
}

namespace {

// The example with one more tea whose name holds an accented letter, its price in the same
// column as the others, saved the way an editor saves it.
struct SavedAs {
    // Used both as the test name suffix, through the instantiation lambda, and by PrintTo.
    const char* name;
    QByteArray mark;    // what precedes the text
    QByteArray eAcute;  // the bytes of the accented letter
};

void PrintTo(const SavedAs& s, std::ostream* os) {
    *os << s.name;
}

class EditedShop : public ::testing::TestWithParam<SavedAs> {};

}  // namespace

// The extra tea is inserted right after the Earl Grey line. Its name, Pai Mu Tan Blanché, is 18
// characters: 19 bytes in UTF-8 and 18 in Windows-1252. Its price column lines up only if the tool
// counts characters, not bytes.
TEST_P(EditedShop, AccentedTeaCostsWhatItsLineSays) {
    QFile example(kExample);
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QByteArray text = example.readAll();
    const QByteArray earlGrey = "line=Earl Grey            7.20\n";
    ASSERT_TRUE(text.contains(earlGrey));
    // The selection below names the tea in UTF-8, so it matches only if the file's accented byte
    // is read as the same letter in every encoding.
    const QByteArray tea = "Pai Mu Tan Blanch" + GetParam().eAcute + "   7.20";
    text.replace(earlGrey, earlGrey + "line=" + tea + "\n");
    QTemporaryDir dir;
    QFile edited(dir.filePath("shop.form"));
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    // The mark is written before the whole text, so a byte order mark comes first in the file.
    edited.write(GetParam().mark + text);
    edited.close();

    QStringList args = {"run",     edited.fileName(),
                        "--set",   "Product.selecteditem=Pai Mu Tan Blanch\u00e9   7.20",
                        "--set",   "Qty.value=2",
                        "--click", "Add"};
    // This second CustName setting comes after kCustomer's, so the accented name replaces Ann
    // Smith.
    args << kCustomer << "--set"
         << "CustName.text=Zo\u00eb M\u00fcller"
         << "--page"
         << "2"
         << "--report";
    const Result r = Tool(args);
    EXPECT_EQ(r.status, 0);
    // 18 characters of name, the quantity, the amount right-aligned in 10: as for every tea.
    EXPECT_TRUE(r.out.contains("Pai Mu Tan Blanch\u00e9x2       14.40")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Total                     $14.40"));
    // The accented name must appear on a line of its own in the report, unchanged.
    EXPECT_TRUE(r.out.contains("\nZo\u00eb M\u00fcller\n"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Editors, EditedShop, ::testing::Values(
    SavedAs{"Utf8", "", "\xC3\xA9"},
    SavedAs{"Utf8WithByteOrderMark", "\xEF\xBB\xBF", "\xC3\xA9"},
    SavedAs{"Windows1252", "", "\xE9"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on
