// The report's outputs: list box, clipboard, file, printer (a real PDF) and the mail link.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "controls.h"
#include "form_fixture.h"
#include "output_commands.h"
#include "text_codec.h"

namespace {

// A form whose button runs the given script lines, with the report's three lines a, "", b.
std::string FormRunning(std::initializer_list<const char*> lines) {
    std::string text = Lines({"control=form",
                              "caption=Shop",
                              "control=listbox",
                              "page=-1",
                              "name=Listbox1",
                              "line=old",
                              "control=listbox",
                              "page=-1",
                              "name=Cart",
                              "line=r1",
                              "line=r2",
                              "line=r3",
                              "control=button",
                              "page=-1",
                              "name=Go",
                              "event=Go",
                              "control=script",
                              "name=Go",
                              "line=ReportClear",
                              "line=ReportAddLine(\"a\")",
                              "line=ReportAddLine(\"\")",
                              "line=ReportAddLine(\"b\")"});
    for (const char* line : lines) text += std::string("line=") + line + "\r\n";
    return text;
}

void Go(FormUnderTest& t) {
    t.TakeLog();
    t.Widget<QPushButton>("Go")->click();
}

// What a program (poppler's tools) prints.
QString ToolOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(Outputs, ListBoxTakesTheReportLines) {
    FormUnderTest t(FormRunning({"ReportAddList(Cart)", "ReportAddList(cart)",
                                 "ReportToListBox(Listbox1)", "ReportToListBox(listbox1)"}));
    Go(t);
    auto* list = t.Widget<OfListBox>("Listbox1");
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->item(3)->text(), "r1");
    EXPECT_EQ(list->currentRow(), -1);
    FormUnderTest cleared(FormRunning({"ReportClear", "ReportToListBox(Listbox1)"}));
    Go(cleared);
    EXPECT_EQ(cleared.Widget<OfListBox>("Listbox1")->count(), 0);
}

TEST(Outputs, ClipboardHoldsTheReportText) {
    FormUnderTest t(FormRunning({"ReportToClipboard"}));
    Go(t);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a\r\n\r\nb\r\n");
    FormUnderTest empty(FormRunning({"ReportClear", "ReportToClipboard"}));
    Go(empty);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

TEST(Outputs, FileGetsTheReportBytes) {
    QTemporaryDir dir;
    FormUnderTest t(FormRunning({"ReportToFile(\"order.txt\")"}));
    Go(t);  // no answer: the dialog is cancelled and nothing is written
    EXPECT_EQ(t.TakeLog(), QStringList{"[Save dialog] order.txt (cancelled)"});

    t.dialogs.saveAs = dir.filePath("order");  // typed without extension
    Go(t);
    EXPECT_EQ(ReadFile(dir.filePath("order.txt")), QByteArray("a\r\n\r\nb\r\n"));

    // Replacing a file that cannot be written keeps the old one whole.
    QFile::remove(dir.filePath("order.txt"));
    QDir(dir.path()).mkdir("locked");
    QFile old(dir.filePath("locked/order.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous order");
    old.close();
    QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
    t.dialogs.saveAs = dir.filePath("locked/order.txt");
    Go(t);
    QFile::setPermissions(dir.filePath("locked"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (getuid() != 0) {  // root writes anywhere
        EXPECT_EQ(t.TakeLog(), QStringList{"[Shop] Cannot create file " +
                                           dir.filePath("locked/order.txt") + "."});
        EXPECT_EQ(ReadFile(dir.filePath("locked/order.txt")), QByteArray("previous order"));
    }
}

TEST(Outputs, TextBeyondAsciiReachesEveryOutputAsCharacters) {
    QTemporaryDir dir;
    FormUnderTest t(FormRunning({"ReportClear", "ReportAddLine(\"Caf\u00e9 13.00 \u20ac\")",
                                 "ReportToClipboard", "ReportToListBox(Listbox1)",
                                 "ReportToFile(\"order.txt\")",
                                 "DefaultEmailProgram(\"a@b.example\",\"Zo\u00eb\",v00)"}));
    t.dialogs.saveAs = dir.filePath("order.txt");
    Go(t);
    const QString line = QString::fromUtf8("Caf\u00e9 13.00 \u20ac");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), line + "\r\n");
    EXPECT_EQ(t.Widget<OfListBox>("Listbox1")->item(0)->text(), line);
    // UTF-8 without a byte-order mark.
    EXPECT_EQ(ReadFile(dir.filePath("order.txt")),
              QByteArray("Caf\xC3\xA9 13.00 \xE2\x82\xAC\r\n"));
    EXPECT_EQ(MailtoLink("a@b.example", "Zo\u00eb", "13.00 \u20ac").toString(QUrl::FullyEncoded),
              "mailto:a@b.example?subject=Zo%C3%AB&body=13.00%20%E2%82%AC");
}

TEST(Outputs, PrintsToAPdfWithTheReportLayout) {
    QTemporaryDir dir;
    // 120 short rows need a second page; the last line, as long as a sealed line of hex,
    // wraps twice.
    std::string hex;
    for (int i = 0; i < 200; ++i) hex += "0123456789abcdef"[(i * 7) % 16];
    std::string script = Lines({"control=form", "caption=Northwind Tea - Order Form",
                                "control=button", "page=-1", "name=Go", "event=Go",
                                "control=script", "name=Go", "line=ReportClear",
                                "line=ReportAddLine(\"first line\")"});
    for (int i = 0; i < 120; ++i)
        script += "line=ReportAddLine(\"row " + std::to_string(i) + "\")\r\n";
    script += "line=ReportAddLine(\"" + hex + "\")\r\nline=ReportToPrinter\r\n";
    FormUnderTest t(script);
    Go(t);
    EXPECT_EQ(t.TakeLog(), QStringList{"[Print dialog] (cancelled)"});

    const QString pdf = dir.filePath("order.pdf");
    t.dialogs.printTo = pdf;
    Go(t);
    ASSERT_TRUE(QFile::exists(pdf));
    // Word boxes per page, in points, from poppler's pdftotext.
    const QString html = ToolOutput("pdftotext", {"-bbox", pdf, "-"});
    struct Word {
        int page;
        double x, y, right;
        QString text;
    };
    std::vector<Word> words;
    int page = -1;
    const QRegularExpression token(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)"[^>]*>([^<]*)<)re");
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page"))
            ++page;
        else
            words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(),
                             m.captured(3).toDouble(), m.captured(4)});
    }
    ASSERT_GE(words.size(), 4u);
    ASSERT_EQ(words[0].text, "first");
    EXPECT_GE(page, 1) << "120 lines need a second page";

    QPrinter reference(QPrinter::HighResolution);
    reference.setOutputFormat(QPrinter::PdfFormat);
    const QRectF paper = reference.pageLayout().paintRect(QPageLayout::Point);
    const QPointF origin = paper.topLeft();
    const double charWidth = (words[0].right - words[0].x) / 5;  // fixed pitch
    const double pitch = words[2].y - words[0].y;                // "first line", then "row 0"
    EXPECT_EQ(words[2].text, "row");
    // Five blanks before every line, two empty lines before the first.
    EXPECT_NEAR(words[0].x - 5 * charWidth, origin.x(), 1.0);
    EXPECT_NEAR(words[2].x, words[0].x, 0.1);
    EXPECT_NEAR(words[0].y - 2 * pitch, origin.y(), 2.0);
    // The second page starts at its top: the empty lines come on the first page only.
    const auto second =
        std::find_if(words.begin(), words.end(), [](const Word& w) { return w.page == 1; });
    ASSERT_NE(second, words.end());
    EXPECT_NEAR(second->y, origin.y(), 2.0);
    // The long line: its wrapped parts start at the text margin too, one printed line below
    // the other, and none passes the printable area's right edge.
    const auto last = std::find_if(words.begin(), words.end(),
                                   [](const Word& w) { return w.text == "119"; });
    ASSERT_NE(last, words.end());
    const std::vector<Word> parts(last + 1, words.end());
    ASSERT_EQ(parts.size(), 3u) << html.toStdString();
    QString joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        joined += parts[i].text;
        EXPECT_NEAR(parts[i].x, words[0].x, 0.1) << "part " << i;
        EXPECT_LE(parts[i].right, paper.right() + 0.5) << "part " << i;
        if (i > 0) {
            EXPECT_NEAR(parts[i].y - parts[i - 1].y, pitch, 0.5) << "part " << i;
        }
    }
    EXPECT_EQ(joined, QString::fromStdString(hex));
    // The job, and so the PDF, is named after the form.
    const QString info = ToolOutput("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("^Title:\\s+Northwind Tea - Order Form$",
                                                 QRegularExpression::MultilineOption)))
        << info.toStdString();
}

TEST(Outputs, PrintsEveryCharacterAndWrapsBetweenCharacters) {
    QTemporaryDir dir;
    // The Hebrew letter and the emoji are missing from the fixed-pitch font and come from a
    // fallback font; the long line wraps onto further printed lines between characters.
    std::string wide;
    for (int i = 0; i < 60; ++i) wide += "\u20ac\U0001F600";
    const std::string script =
        Lines({"control=form", "control=button", "page=-1", "name=Go", "event=Go", "control=script",
               "name=Go", "line=ReportClear",
               "line=ReportAddLine(\"\u0141ukasz W\u0105s 13.00 \u20ac \u05d0\")",
               ("line=ReportAddLine(\"" + wide + "\")").c_str(), "line=ReportToPrinter"});
    FormUnderTest t(script);
    const QString pdf = dir.filePath("order.pdf");
    t.dialogs.printTo = pdf;
    Go(t);
    const QString printed = ToolOutput("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(printed.contains(QString::fromUtf8("\u0141ukasz W\u0105s 13.00 \u20ac")))
        << printed.toStdString();
    EXPECT_TRUE(printed.contains(QString::fromUtf8("\u05d0"))) << printed.toStdString();
    EXPECT_EQ(printed.count(QString::fromUtf8("\u20ac")), 61) << printed.toStdString();
    EXPECT_GE(printed.trimmed().count('\n'), 2) << "the long line wraps";
    // The emoji's glyphs are drawn from the fallback font, which the PDF carries.
    const QString fonts = ToolOutput("pdffonts", {pdf});
    EXPECT_TRUE(fonts.contains("DejaVuSansMono")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QRegularExpression("DejaVuSans\\s"))) << fonts.toStdString();
}

TEST(Outputs, MailtoLinkIsPercentEncoded) {
    const QUrl link = MailtoLink("orders@shop.example", "Order #5 & more", "50% off\r\nline two");
    EXPECT_EQ(link.toString(QUrl::FullyEncoded),
              "mailto:orders@shop.example?subject=Order%20%235%20%26%20more&body=50%25%20off%0D%"
              "0Aline%20two");
    EXPECT_EQ(link.scheme(), "mailto");
}

// The link is built without Qt (the Windows program builds the same one): its bytes are
// Qt's own percent-encoding of each part.
TEST(Outputs, MailtoLinkBytesAreQtsPercentEncoding) {
    const std::string texts[] = {"orders@shop.example", "Order #5 & more", "50% off\r\nline two",
                                 "Zo\u00eb \u0141ukasz \u20ac \U0001F600", "a b?c=d&e#f",
                                 "\xEF\xBB\xBFlead", "-._~+/:;!*'()[]", "x\xFFy", "\xE2\x82",
                                 std::string("nul\0x", 5)};
    for (const std::string& text : texts) {
        const QByteArray qt = "mailto:" + QUrl::toPercentEncoding(ToQt(text), "@") +
                              "?subject=" + QUrl::toPercentEncoding(ToQt(text)) +
                              "&body=" + QUrl::toPercentEncoding(ToQt(text));
        EXPECT_EQ(MailtoLink(text, text, text).toString(QUrl::FullyEncoded).toStdString(),
                  qt.toStdString())
            << text;
    }
}

TEST(Outputs, DefaultEmailProgramFailureShowsTheBox) {
    FormUnderTest t(
        FormRunning({"DefaultEmailProgram(\"a@b.example\",\"S\",\"B\")", "Message(\"goes on\")"}));
    t.dialogs.urlOpens = false;
    Go(t);
    EXPECT_EQ(
        t.TakeLog(),
        (QStringList{"[Mail program] mailto:a@b.example?subject=S&body=B (failed)",
                     "[Error] Error loading default e-mail program", "[Information] goes on"}));
}
