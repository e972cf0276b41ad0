// The report's outputs on Windows: the printer (GDI text in the report's page layout), the
// clipboard (Unicode text), a file chosen in the save dialog and the default mail program
// (ShellExecuteW of the mailto link), with the real dialogs behind Win32DialogService. The list
// box output belongs to the window that holds the list controls.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_dialogs.h"

class CommandTable;
class ReportBuffer;

// ---- The printed page, computed without a printer ----

// The printer's printable area and font, in device pixels.
struct PageMetrics {
    int pageWidth = 0;
    int pageHeight = 0;
    int cellHeight = 0;  // the font's character cell height: an empty line's height
    int margin = 0;      // the width of the five blanks every printed line starts behind
};

// One printed line: its page (from 0), the top of the line on that page, and its text (drawn at
// the margin). The two empty lines the report starts with have `empty` set.
struct PrintedLine {
    int page = 0;
    int y = 0;
    std::wstring text;
    bool empty = false;
};

// The width of a text in the printer's font, in device pixels.
using TextWidth = std::function<int(std::wstring_view text)>;

// Two empty lines, then every report line; a line break inside a report line starts a new
// printed line, and a line wider than the printable width (less the margin) continues on the
// next one, broken between characters (never inside a character with its accents). A text
// line is its text's height plus 2 pixels high, an empty one a character cell; a new page starts
// when the next position lies below the page height less twice the last text line's height
// (less nothing after an empty line).
std::vector<PrintedLine> LayOutReport(const std::vector<std::string>& lines,
                                      const PageMetrics& metrics, const TextWidth& width);

// The report laid out on a device (a printer, or a metafile in tests): "Courier New" at 12
// points scaled to the device's resolution is selected into `dc` while the object lives, and
// the layout follows the device's printable area.
class ReportPages {
  public:
    ReportPages(HDC dc, const std::vector<std::string>& lines);
    ~ReportPages();
    ReportPages(const ReportPages&) = delete;
    ReportPages& operator=(const ReportPages&) = delete;

    int PageCount() const { return printed_.empty() ? 0 : printed_.back().page + 1; }
    // Draws one page's lines (the page itself is the caller's: StartPage, EndPage).
    void Draw(int page) const;
    const PageMetrics& Metrics() const { return metrics_; }

  private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ oldFont_;
    PageMetrics metrics_;
    std::vector<PrintedLine> printed_;
};

// Prints the report on the chosen printer in "Courier New" at 12 points (scaled to the printer's
// resolution), the job titled `title`. False with the reason in `error` when the printer could
// not be opened or refused the job.
bool PrintReportGdi(const PrinterChoice& printer, const std::string& title,
                    const std::vector<std::string>& lines, std::string& error);

// ---- The clipboard ----

// Replaces the clipboard's contents with `text` as Unicode text. Another program may hold the
// clipboard for a moment: opening it is retried briefly. `owner` may be null.
bool SetClipboardUnicodeText(HWND owner, const std::string& text);
// The clipboard's Unicode text, or nothing when it holds none or cannot be opened.
std::optional<std::string> ClipboardUnicodeText(HWND owner);

// ---- The real dialogs ----

// A MessageBoxW with the box's icon, OK or OK and Cancel; owned by `owner` when that is on screen,
// else modal to the whole program. True when the answer is OK.
bool ShowSystemBox(HWND owner, BoxIcon icon, const std::string& title, const std::string& text,
                   bool okCancel);

// Message boxes belong to the window they answer (a dialog open at the time, else the main
// window once shown; the boxes of a start script, before any window shows, are modal to the
// program). The save dialog remembers the folder last chosen; the printer dialog the printer
// last chosen, until the program ends.
class Win32DialogService : public DesktopDialogs {
  public:
    explicit Win32DialogService(HWND owner = nullptr) : owner_(owner) {}
    ~Win32DialogService() override;
    Win32DialogService(const Win32DialogService&) = delete;
    Win32DialogService& operator=(const Win32DialogService&) = delete;
    void SetOwner(HWND owner) { owner_ = owner; }

    bool MessageBox(BoxIcon icon, const std::string& title, const std::string& text,
                    bool okCancel) override;
    std::optional<std::string> SaveFileName(const std::string& proposed) override;
    std::optional<PrinterChoice> ChoosePrinter() override;
    bool OpenUrl(const std::string& url) override;

    // The window a box or dialog shown now belongs to, or null.
    HWND DialogOwner() const;

  private:
    HWND owner_;
    std::wstring lastFolder_;
    HGLOBAL devMode_ = nullptr;
    HGLOBAL devNames_ = nullptr;
};

// ---- The script commands ----

struct Win32OutputContext {
    ReportBuffer& report;
    DesktopDialogs& dialogs;
    // The form's caption: the print job's title.
    std::string applicationTitle;
    // The window that owns what the program puts on the clipboard (may be null).
    HWND window = nullptr;
};

// ReportToPrinter, ReportToClipboard, ReportToFile and DefaultEmailProgram. The context must
// outlive the table.
void RegisterWin32OutputCommands(CommandTable& table, Win32OutputContext& context);
