// The report's outputs on Windows with real Win32 parts: the printed page's layout (computed
// without a printer), the clipboard, the save dialog's file and the mailto link, driven by
// scripts as the customer's program runs them.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "interpreter.h"
#include "report_buffer.h"
#include "report_commands.h"
#include "report_outputs_win32.h"
#include "utf16.h"

namespace {

// A fixed-pitch font of 10 pixels a character (a character with its accents counts once).
int TenPerCharacter(std::wstring_view text) {
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if ((c >= 0xDC00 && c <= 0xDFFF) || (c >= 0x0300 && c <= 0x036F)) continue;
        ++count;
    }
    return count * 10;
}

PageMetrics Page(int width, int height) {
    PageMetrics m;
    m.pageWidth = width;
    m.pageHeight = height;
    m.cellHeight = 20;
    m.margin = 50;
    return m;
}

std::vector<std::wstring> Texts(const std::vector<PrintedLine>& printed) {
    std::vector<std::wstring> texts;
    for (const auto& p : printed) texts.push_back(p.text);
    return texts;
}

}  // namespace

TEST(PrintLayout, TwoEmptyLinesThenEachLineBelowTheOther) {
    const auto printed = LayOutReport({"Order", "", "Tea"}, Page(1000, 1000), TenPerCharacter);
    ASSERT_EQ(printed.size(), 5u);
    EXPECT_TRUE(printed[0].empty && printed[1].empty);
    // Empty lines are a cell high, text lines (an empty report line among them) a cell plus 2.
    const int ys[] = {0, 20, 40, 62, 84};
    for (std::size_t i = 0; i < printed.size(); ++i) {
        EXPECT_EQ(printed[i].y, ys[i]) << i;
        EXPECT_EQ(printed[i].page, 0) << i;
    }
    EXPECT_FALSE(printed[3].empty);
    EXPECT_EQ(Texts(printed), (std::vector<std::wstring>{L"", L"", L"Order", L"", L"Tea"}));
}

TEST(PrintLayout, LongLinesWrapAtThePrintableWidthBetweenCharacters) {
    // 850 pixels less the 50 of the margin: 80 characters a printed line.
    std::string line;
    for (int i = 0; i < 200; ++i) line += static_cast<char>('a' + i % 26);
    const auto printed = LayOutReport({line}, Page(850, 10000), TenPerCharacter);
    ASSERT_EQ(printed.size(), 5u);
    EXPECT_EQ(printed[2].text, Widen(line.substr(0, 80)));
    EXPECT_EQ(printed[3].text, Widen(line.substr(80, 80)));
    EXPECT_EQ(printed[4].text, Widen(line.substr(160)));
    EXPECT_EQ(printed[4].y, 40 + 2 * 22);

    // A letter with its accent and a character beyond 16 bits stay whole at the break.
    const std::string accented = std::string(79, 'x') + "e\xCC\x81" + "y";
    const std::string emoji = std::string(79, 'x') + "\xF0\x9F\x98\x80" + "y";
    for (const std::string& text : {accented, emoji}) {
        const auto wrapped = LayOutReport({text}, Page(850, 10000), TenPerCharacter);
        ASSERT_EQ(wrapped.size(), 4u);
        EXPECT_EQ(Narrow(wrapped[2].text) + Narrow(wrapped[3].text), text);
        EXPECT_EQ(wrapped[3].text, L"y");
    }
    // A line too narrow for even one character still prints one a line.
    EXPECT_EQ(Texts(LayOutReport({"ab"}, Page(40, 1000), TenPerCharacter)),
              (std::vector<std::wstring>{L"", L"", L"a", L"b"}));
}

TEST(PrintLayout, LineBreaksInsideALineStartNewPrintedLines) {
    EXPECT_EQ(Texts(LayOutReport({"a\r\nb\rc\nd", "e"}, Page(1000, 1000), TenPerCharacter)),
              (std::vector<std::wstring>{L"", L"", L"a", L"b", L"c", L"d", L"e"}));
}

TEST(PrintLayout, ANewPageStartsWhenTheNextLineWouldPassTheLimit) {
    // 300 high: text lines at 40, 62, ..., 238; after that one the position (260) passes
    // 300 - 2 * 22, so the eleventh line starts page two at its top.
    const std::vector<std::string> lines(25, "line");
    const auto printed = LayOutReport(lines, Page(1000, 300), TenPerCharacter);
    ASSERT_EQ(printed.size(), 27u);
    EXPECT_EQ(printed[11].page, 0);
    EXPECT_EQ(printed[11].y, 238);
    EXPECT_EQ(printed[12].page, 1);
    EXPECT_EQ(printed[12].y, 0);
    // No empty lines on later pages: page two holds lines from its top, 22 apart.
    EXPECT_EQ(printed[13].y, 22);
    EXPECT_EQ(printed[24].page, 2);
    EXPECT_EQ(printed[24].y, 0);
    // Empty lines alone break a page only past its whole height.
    const auto empties = LayOutReport({}, Page(1000, 19), TenPerCharacter);
    EXPECT_EQ(empties[1].page, 1);
}

namespace {

struct DrawnText {
    int x, y;
    std::wstring text;
};

struct Recorded {
    std::vector<DrawnText> texts;
    std::vector<std::pair<std::wstring, LONG>> fonts;  // face and height
};

int CALLBACK Record(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    auto* recorded = reinterpret_cast<Recorded*>(data);
    if (record->iType == EMR_EXTTEXTOUTW) {
        const auto* out = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
        const auto* text = reinterpret_cast<const wchar_t*>(
            reinterpret_cast<const BYTE*>(record) + out->emrtext.offString);
        recorded->texts.push_back({static_cast<int>(out->emrtext.ptlReference.x),
                                   static_cast<int>(out->emrtext.ptlReference.y),
                                   std::wstring(text, out->emrtext.nChars)});
    } else if (record->iType == EMR_EXTCREATEFONTINDIRECTW) {
        const auto* font = reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(record);
        recorded->fonts.emplace_back(font->elfw.elfLogFont.lfFaceName,
                                     font->elfw.elfLogFont.lfHeight);
    }
    return 1;
}

}  // namespace

// The GDI output itself, recorded in a metafile in place of a printer: the fixed-pitch font at
// 12 points of the device's resolution, every line at the margin of five blanks, one below the
// other, the two empty lines first.
TEST(PrintLayout, GdiDrawsThePageInCourierNewAt12Points) {
    HDC dc = ::CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    const LONG height = -::MulDiv(12, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
    std::string longLine(300, 'w');
    int pages = 0;
    PageMetrics metrics;
    {
        const ReportPages report(dc, {"Zo\u00eb \u0141ukasz", "", longLine});
        pages = report.PageCount();
        metrics = report.Metrics();
        report.Draw(0);
    }
    HENHMETAFILE file = ::CloseEnhMetaFile(dc);
    Recorded recorded;
    ::EnumEnhMetaFile(nullptr, file, &Record, &recorded, nullptr);
    ::DeleteEnhMetaFile(file);

    EXPECT_EQ(pages, 1);
    ASSERT_EQ(recorded.fonts.size(), 1u);
    EXPECT_EQ(recorded.fonts[0], std::make_pair(std::wstring(L"Courier New"), height));
    EXPECT_GT(metrics.margin, 0);
    // The name, then the long line in pieces no wider than the page less the margin; the empty
    // report line takes its place without ink.
    ASSERT_GE(recorded.texts.size(), 3u);
    EXPECT_EQ(recorded.texts[0].text, L"Zo\u00eb \u0141ukasz");
    EXPECT_EQ(recorded.texts[0].y, 2 * metrics.cellHeight);
    std::wstring joined;
    for (std::size_t i = 0; i < recorded.texts.size(); ++i) {
        EXPECT_EQ(recorded.texts[i].x, metrics.margin) << i;
        if (i > 0) joined += recorded.texts[i].text;
    }
    EXPECT_EQ(joined, Widen(longLine));
    EXPECT_EQ(recorded.texts[1].y, recorded.texts[0].y + 2 * (metrics.cellHeight + 2));
}

TEST(Clipboard, UnicodeTextRoundTripsWithLineBreaks) {
    const std::string texts[] = {"Zo\u00eb \u0141ukasz 13.00 \u20ac\r\nline two \U0001F600\r\n",
                                 "", "a\r\n\r\nb\r\n"};
    for (const std::string& text : texts) {
        ASSERT_TRUE(SetClipboardUnicodeText(nullptr, text));
        EXPECT_EQ(ClipboardUnicodeText(nullptr), text);
        // Other programs read it as UTF-16 text.
        ASSERT_TRUE(::OpenClipboard(nullptr));
        ASSERT_TRUE(::IsClipboardFormatAvailable(CF_UNICODETEXT));
        const auto* raw = static_cast<const wchar_t*>(::GlobalLock(::GetClipboardData(CF_UNICODETEXT)));
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(std::wstring(raw), Widen(text));
        ::GlobalUnlock(::GetClipboardData(CF_UNICODETEXT));
        ::CloseClipboard();
    }
}

TEST(Clipboard, WaitsBrieflyForAnotherHolder) {
    // Another thread holds the clipboard for a moment, as a clipboard viewer does.
    HANDLE opened = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([opened] {
        ASSERT_TRUE(::OpenClipboard(nullptr));
        ::SetEvent(opened);
        ::Sleep(150);
        ::CloseClipboard();
    });
    ::WaitForSingleObject(opened, 5000);
    EXPECT_TRUE(SetClipboardUnicodeText(nullptr, "after the wait"));
    holder.join();
    ::CloseHandle(opened);
    EXPECT_EQ(ClipboardUnicodeText(nullptr), "after the wait");
}

namespace {

struct FakeHost : ScriptHost {
    std::vector<std::string> boxes;
    bool ShowBox(BoxKind kind, const std::string& text) override {
        boxes.push_back(std::string(BoxTitle(kind)) + ": " + text);
        return true;
    }
    void RequestExit() override {}
};

struct FakeDialogs : DesktopDialogs {
    std::vector<std::string> proposed;
    std::optional<std::string> saveAs;
    std::vector<std::string> urls;
    bool urlOpens = true;
    std::vector<std::string> done;
    bool MessageBox(BoxIcon, const std::string&, const std::string&, bool) override {
        return true;
    }
    std::optional<std::string> SaveFileName(const std::string& name) override {
        proposed.push_back(name);
        return saveAs;
    }
    std::optional<PrinterChoice> ChoosePrinter() override { return std::nullopt; }
    bool OpenUrl(const std::string& url) override {
        urls.push_back(url);
        return urlOpens;
    }
    void OutputDone(const std::string& description) override { done.push_back(description); }
};

struct Engine {
    FormModel model;
    CommandTable table;
    FakeHost host;
    ReportBuffer report;
    FakeDialogs dialogs;
    Win32OutputContext context{report, dialogs, "Shop", nullptr};
    Interpreter in{model, table, host};

    explicit Engine(std::vector<std::string> lines) {
        RegisterReportCommands(table, report);
        RegisterWin32OutputCommands(table, context);
        model.scripts.push_back({"S", std::move(lines)});
    }
    void Run() { in.RunScript("S"); }
};

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::filesystem::path Scratch(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("of-win32-outputs-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    return dir / Widen(name);
}

std::string Utf8(const std::filesystem::path& path) {
    return Narrow(path.wstring());
}

}  // namespace

TEST(OutputCommands, ClipboardAndFileGetTheReportTextByteForByte) {
    const auto file = Scratch("Bestellung \xC3\xBC.txt");
    Engine e({"ReportAddLine(\"Caf\u00e9 13.00 \u20ac\")", "ReportAddLine(\"\")",
              "ReportAddLine(\"b\")", "ReportToClipboard", "ReportToFile(\"order.txt\")"});
    e.dialogs.saveAs = Utf8(file);
    e.Run();
    const std::string text = "Caf\xC3\xA9 13.00 \xE2\x82\xAC\r\n\r\nb\r\n";
    EXPECT_EQ(ClipboardUnicodeText(nullptr), text);
    EXPECT_EQ(e.dialogs.proposed, std::vector<std::string>{"order.txt"});
    // UTF-8 without a byte-order mark, every line ended by CR LF.
    EXPECT_EQ(ReadAll(file), text);
    ASSERT_EQ(e.dialogs.done.size(), 2u);
    EXPECT_EQ(e.dialogs.done[1], "[File] " + Utf8(file) + " (22 bytes)");
    std::filesystem::remove_all(file.parent_path());
}

TEST(OutputCommands, FileCancelledWritesNothingAndAnUnwritableFileIsAnError) {
    const auto file = Scratch("cancelled.txt");
    Engine cancelled({"ReportAddLine(\"x\")", "ReportToFile(\"order.txt\")"});
    cancelled.Run();
    EXPECT_FALSE(std::filesystem::exists(file));

    Engine failing({"ReportAddLine(\"x\")", "ReportToFile(\"order.txt\")"});
    const std::string missing = Utf8(file.parent_path() / "no such folder" / "order.txt");
    failing.dialogs.saveAs = missing;
    try {
        failing.Run();
        ADD_FAILURE() << "no error";
    } catch (const ScriptError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file " + missing);
    }
    std::filesystem::remove_all(file.parent_path());
}

TEST(OutputCommands, DefaultEmailProgramOpensTheLinkOrSaysItCannot) {
    Engine e({"DefaultEmailProgram(\"orders@shop.example\",\"Order #5 & more\",v02)",
              "DefaultEmailProgram(\"a@b\",\"S\",\"B\")", "ReportAddLine(\"went on\")"});
    e.in.SetVariable(2, "Zo\u00eb\r\n50%");
    e.Run();
    EXPECT_EQ(e.dialogs.urls[0],
              "mailto:orders@shop.example?subject=Order%20%235%20%26%20more&body=Zo%C3%AB%0D%0A50%"
              "25");
    EXPECT_TRUE(e.host.boxes.empty());

    Engine failing({"DefaultEmailProgram(\"a@b\",\"S\",\"B\")", "ReportAddLine(\"went on\")"});
    failing.dialogs.urlOpens = false;
    failing.Run();
    EXPECT_EQ(failing.host.boxes,
              std::vector<std::string>{"Error: Error loading default e-mail program"});
    EXPECT_EQ(failing.report.Lines(), std::vector<std::string>{"went on"});
}
