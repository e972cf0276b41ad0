/*
 * Sends the report's lines to a printer, the clipboard, a file chosen in the save dialog or the
 * default mail program, and registers each as a script command. LayOutReport does all the page
 * arithmetic from plain numbers and a width function, so ReportPages only reads a device's metrics
 * and measures in its font before PrintReportGdi runs the StartDoc, StartPage, EndPage and EndDoc
 * sequence around it. Win32DialogService keeps the last folder and the print dialog's handles
 * between calls and picks each box's owner window at the moment it is shown. The command lambdas
 * hold the output context by reference and read the report when they run.
 */
#include "report_outputs_win32.h"

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "atomic_file.h"
#include "command_table.h"
#include "interpreter.h"
#include "mailto_link.h"
#include "report_buffer.h"
#include "script_error.h"
#include "script_host.h"
#include "utf16.h"

namespace {

// A character as the reader sees it does not start with one of these: they join the one before.
bool JoinsPrevious(wchar_t c, wchar_t previous) {
    // A low surrogate joins its high half, so a width is never measured on half of a pair.
    if (c >= 0xDC00 && c <= 0xDFFF) return true;  // the second half of a surrogate pair
    // Whatever follows a zero-width joiner stays with what came before it, so a joined sequence
    // wraps as one unit.
    if (previous == 0x200D) return true;           // after a zero-width joiner
    // Combining-mark blocks and variation selectors attach to the preceding character, and the
    // joiner itself also attaches backwards.
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D;
}

// Cuts a line into the pieces that fit `width`; an empty line stays one empty piece.
std::vector<std::wstring> Wrap(const std::wstring& line, int width, const TextWidth& measure) {
    std::vector<std::wstring> pieces;
    std::wstring piece;
    std::size_t start = 0;
    // Each pass takes one visible character, the span [start, end), and either appends it to the
    // current piece or starts a new piece with it.
    while (start < line.size()) {
        std::size_t end = start + 1;
        while (end < line.size() && JoinsPrevious(line[end], line[end - 1])) ++end;
        const std::wstring_view character(line.data() + start, end - start);
        // An empty piece always takes the character, so one character wider than `width` gets a
        // piece of its own and the loop still advances. With width 20 and 8-pixel characters,
        // "abc" gives "ab" (16) and then "c", because "abc" would be 24.
        if (!piece.empty() && measure(piece + std::wstring(character)) > width) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
        piece += character;
        start = end;
    }
    // Pushed unconditionally: this adds the last piece and keeps an empty line as one empty piece.
    pieces.push_back(std::move(piece));
    return pieces;
}

// The parts of a report line between its own line breaks (CR LF, a lone CR, a lone LF).
std::vector<std::wstring> SplitAtBreaks(const std::wstring& text) {
    // Starts with one part, so "" gives one empty part and "a\n" gives "a" plus an empty part: a
    // trailing break adds a blank printed line.
    std::vector<std::wstring> parts(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            // CR LF counts as one break, so "a\r\nb" gives "a","b", while "a\n\rb" gives
            // "a","","b".
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
            parts.emplace_back();
        } else {
            parts.back() += text[i];
        }
    }
    return parts;
}

// 25 tries 20 ms apart allow about half a second before giving up.
bool OpenClipboardBriefly(HWND owner) {
    // Another program (a clipboard viewer, a password manager) may hold it for a moment.
    for (int attempt = 0; attempt < 25; ++attempt) {
        if (::OpenClipboard(owner)) return true;
        ::Sleep(20);
    }
    return false;
}

// Emptying the clipboard makes the window that opened it the owner; without one the system
// refuses the new data. A hidden message-only window serves when the caller has none.
HWND ClipboardWindow(HWND owner) {
    if (owner) return owner;
    // Static, so the hidden window is created on the first call without an owner and reused
    // afterwards.
    static HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                           nullptr, ::GetModuleHandleW(nullptr), nullptr);
    return window;
}

// "C:\\a\\b.txt" gives "C:\\a"; a name with no slash gives an empty folder, which SaveFileName
// passes on as no initial folder.
std::wstring Folder(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::string PrinterError(const std::string& what) {
    return "The report could not be printed: " + what;
}

}  // namespace

std::vector<PrintedLine> LayOutReport(const std::vector<std::string>& lines,
                                      const PageMetrics& metrics, const TextWidth& width) {
    // The two leading blank lines are marked `empty`. They take up height but carry no text, so
    // Draw skips them.
    std::vector<PrintedLine> printed{{0, 0, L"", true}, {0, 0, L"", true}};
    // Only the left margin is taken off. With pageWidth 4800 and margin 300, text wraps at 4500,
    // and a degenerate page still gets width 1.
    const int textWidth = std::max(1, metrics.pageWidth - metrics.margin);
    for (const std::string& line : lines)
        for (const std::wstring& part : SplitAtBreaks(Widen(line)))
            for (std::wstring& piece : Wrap(part, textWidth, width))
                printed.push_back({0, 0, std::move(piece), false});

    // The second pass gives each line its page and top. A page break waits for the next line, so
    // the line that crosses the limit stays on its page.
    int page = 0;
    int y = 0;
    bool newPageDue = false;
    for (PrintedLine& line : printed) {
        if (newPageDue) {
            ++page;
            y = 0;
            newPageDue = false;
        }
        line.page = page;
        line.y = y;
        // With pageHeight 1000 and cellHeight 50, the blanks end at y 100 and text lines step by
        // 52. After the 16th text line (top 880), y reaches 932, which is above 896 (1000 less
        // 104), so the 17th text line starts page 1 at y 0.
        if (line.empty) {
            y += metrics.cellHeight;
            newPageDue = y > metrics.pageHeight;
        } else {
            const int height = metrics.cellHeight + 2;
            y += height;
            newPageDue = y > metrics.pageHeight - 2 * height;
        }
    }
    return printed;
}

ReportPages::ReportPages(HDC dc, const std::vector<std::string>& lines) : dc_(dc) {
    // A negative height asks for the character height in pixels: 12 points at 600 dpi gives
    // -MulDiv(12, 600, 72) = -100.
    const int pixelsPerInch = ::GetDeviceCaps(dc, LOGPIXELSY);
    font_ = ::CreateFontW(-::MulDiv(12, pixelsPerInch, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                          FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    // Selected before the metrics and measuring below, so the layout uses the font that Draw will
    // print with; the destructor puts the old font back.
    oldFont_ = ::SelectObject(dc, font_);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    const auto measure = [dc](std::wstring_view text) {
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    };
    metrics_.pageWidth = ::GetDeviceCaps(dc, HORZRES);
    metrics_.pageHeight = ::GetDeviceCaps(dc, VERTRES);
    metrics_.cellHeight = tm.tmHeight;
    // The margin is five blanks wide in this fixed-pitch font.
    metrics_.margin = measure(L"     ");
    printed_ = LayOutReport(lines, metrics_, measure);
}

ReportPages::~ReportPages() {
    ::SelectObject(dc_, oldFont_);
    ::DeleteObject(font_);
}

void ReportPages::Draw(int page) const {
    for (const PrintedLine& line : printed_)
        if (line.page == page && !line.text.empty())
            ::TextOutW(dc_, metrics_.margin, line.y, line.text.data(),
                       static_cast<int>(line.text.size()));
}

bool PrintReportGdi(const PrinterChoice& printer, const std::string& title,
                    const std::vector<std::string>& lines, std::string& error) {
    // The settings the dialog returned, aligned as the system expects them.
    std::vector<std::uint64_t> devModeStorage((printer.devMode.size() + 7) / 8);
    DEVMODEW* devMode = nullptr;
    // Settings shorter than the fields up to dmFields are not used; CreateDCW then gets null and
    // the printer's defaults.
    if (printer.devMode.size() >= offsetof(DEVMODEW, dmFields)) {
        std::memcpy(devModeStorage.data(), printer.devMode.data(), printer.devMode.size());
        devMode = reinterpret_cast<DEVMODEW*>(devModeStorage.data());
    }
    const std::wstring name = Widen(printer.printerName);
    HDC dc = ::CreateDCW(nullptr, name.c_str(), nullptr, devMode);
    if (!dc) {
        error = PrinterError("the printer \"" + printer.printerName + "\" cannot be opened");
        return false;
    }
    bool ok = false;
    {
        // Scoped so the ReportPages destructor puts the old font back before DeleteDC.
        const ReportPages pages(dc, lines);
        const std::wstring docName = Widen(title);
        const std::wstring output = Widen(printer.outputFile);
        DOCINFOW doc{};
        doc.cbSize = sizeof doc;
        doc.lpszDocName = docName.c_str();
        // A non-empty outputFile sends the job's output to that file instead of the printer.
        doc.lpszOutput = output.empty() ? nullptr : output.c_str();
        ok = ::StartDocW(dc, &doc) > 0;
        if (!ok) error = PrinterError("the printer refused the job");
        // The loop stops at the first page whose StartPage, drawing or EndPage fails, and the job
        // is then aborted rather than ended.
        for (int page = 0; ok && page < pages.PageCount(); ++page) {
            ok = ::StartPage(dc) > 0;
            if (ok) pages.Draw(page);
            ok = ok && ::EndPage(dc) > 0;
            if (!ok) error = PrinterError("the printer stopped the job");
        }
        if (ok) {
            ok = ::EndDoc(dc) > 0;
            if (!ok) error = PrinterError("the printer did not finish the job");
        } else {
            ::AbortDoc(dc);
        }
    }
    ::DeleteDC(dc);
    return ok;
}

bool SetClipboardUnicodeText(HWND owner, const std::string& text) {
    const std::wstring wide = Widen(text);
    // Sized for the terminating null as well: "ab" takes 3 wide characters, which is 6 bytes.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    if (!memory) return false;
    if (void* p = ::GlobalLock(memory)) {
        std::memcpy(p, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
        ::GlobalUnlock(memory);
    }
    if (!OpenClipboardBriefly(ClipboardWindow(owner))) {
        ::GlobalFree(memory);
        return false;
    }
    ::EmptyClipboard();
    const bool ok = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!ok) ::GlobalFree(memory);  // the clipboard owns it only once taken
    ::CloseClipboard();
    return ok;
}

// Reading needs no owner, so `owner` is passed through as it is, even when null.
std::optional<std::string> ClipboardUnicodeText(HWND owner) {
    if (!OpenClipboardBriefly(owner)) return std::nullopt;
    std::optional<std::string> text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(::GlobalLock(data))) {
            // wcsnlen is bounded by the block's size, so text with no terminator is never read
            // past the end of the allocation.
            const std::size_t most = ::GlobalSize(data) / sizeof(wchar_t);
            text = Narrow(std::wstring_view(p, wcsnlen(p, most)));
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

// These handles come from PrintDlgW and are kept from one ChoosePrinter call to the next, so they
// are freed only here.
Win32DialogService::~Win32DialogService() {
    if (devMode_) ::GlobalFree(devMode_);
    if (devNames_) ::GlobalFree(devNames_);
}

HWND Win32DialogService::DialogOwner() const {
    // A dialog open at the time (the e-mail dialog's success box belongs to it), else the main
    // window once it shows.
    HWND active = ::GetActiveWindow();
    // The active window must be visible and enabled to own the box; otherwise the main window is
    // used, and only once it shows.
    if (active && ::IsWindowVisible(active) && ::IsWindowEnabled(active)) return active;
    if (owner_ && ::IsWindowVisible(owner_)) return owner_;
    return nullptr;
}

bool ShowSystemBox(HWND owner, BoxIcon icon, const std::string& title, const std::string& text,
                   bool okCancel) {
    UINT type = okCancel ? MB_OKCANCEL : MB_OK;
    switch (icon) {
        case BoxIcon::Information:
            type |= MB_ICONINFORMATION;
            break;
        case BoxIcon::Question:
            type |= MB_ICONQUESTION;
            break;
        case BoxIcon::Warning:
            type |= MB_ICONWARNING;
            break;
        case BoxIcon::Error:
            type |= MB_ICONERROR;
            break;
    }
    // Owned by a window on screen, the box stays above it and the window takes no input
    // meanwhile; without one (boxes of the start script come before the window shows) it still
    // holds every window of the program until answered.
    if (owner && !::IsWindowVisible(owner)) owner = nullptr;
    if (!owner) type |= MB_TASKMODAL;
    return ::MessageBoxW(owner, Widen(text).c_str(), Widen(title).c_str(), type) == IDOK;
}

bool Win32DialogService::MessageBox(BoxIcon icon, const std::string& title,
                                    const std::string& text, bool okCancel) {
    return ShowSystemBox(DialogOwner(), icon, title, text, okCancel);
}

std::optional<std::string> Win32DialogService::SaveFileName(const std::string& proposed) {
    std::wstring file = Widen(proposed);
    // The buffer is at least 32768 wide characters, so a long chosen path fits, and it is
    // prefilled with the proposed name. nMaxFile counts characters, not bytes.
    file.resize(std::max<std::size_t>(file.size() + 1, 32768), L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = DialogOwner();
    static const wchar_t kFilter[] = L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
    dialog.lpstrFilter = kFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = lastFolder_.empty() ? nullptr : lastFolder_.c_str();
    dialog.lpstrDefExt = L"txt";
    // No question before a file is replaced: the customer chose the name.
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                   OFN_ENABLESIZING;
    if (!::GetSaveFileNameW(&dialog)) return std::nullopt;
    // Building from c_str() stops at the first null, which drops the padding.
    const std::wstring chosen(file.c_str());
    lastFolder_ = Folder(chosen);
    return Narrow(chosen);
}

std::optional<PrinterChoice> Win32DialogService::ChoosePrinter() {
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = DialogOwner();
    // The printer chosen last time is offered again.
    dialog.hDevMode = devMode_;
    dialog.hDevNames = devNames_;
    dialog.Flags = PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE |
                   PD_USEDEVMODECOPIESANDCOLLATE;
    // Cancel or an error still stores the returned handles, so the printer last chosen is kept and
    // freed only once.
    if (!::PrintDlgW(&dialog)) {
        devMode_ = dialog.hDevMode;
        devNames_ = dialog.hDevNames;
        // Only a missing default printer gets a box; a plain cancel returns nothing, quietly.
        if (::CommDlgExtendedError() == PDERR_NODEFAULTPRN)
            MessageBox(BoxIcon::Error, "Error", "No printer is installed", false);
        return std::nullopt;
    }
    devMode_ = dialog.hDevMode;
    devNames_ = dialog.hDevNames;
    PrinterChoice choice;
    // DEVNAMES offsets count wide characters from the start of the structure.
    if (const auto* names = static_cast<const DEVNAMES*>(::GlobalLock(devNames_))) {
        choice.printerName =
            Narrow(reinterpret_cast<const wchar_t*>(names) + names->wDeviceOffset);
        ::GlobalUnlock(devNames_);
    }
    if (const auto* mode = static_cast<const DEVMODEW*>(::GlobalLock(devMode_))) {
        // The copy covers dmSize plus dmDriverExtra bytes, the public fields and the driver's own
        // data, which PrintReportGdi copies back into aligned storage.
        choice.devMode.assign(reinterpret_cast<const char*>(mode),
                              mode->dmSize + mode->dmDriverExtra);
        ::GlobalUnlock(devMode_);
    }
    return choice;
}

bool Win32DialogService::OpenUrl(const std::string& url) {
    const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
        DialogOwner(), nullptr, Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a value above 32 on success; values of 32 or less are error codes.
    return result > 32;
}

void RegisterWin32OutputCommands(CommandTable& table, Win32OutputContext& context) {
    // Cancelling the printer dialog ends the command quietly; a failed job reaches the script as a
    // ScriptError.
    table.Register("reporttoprinter", [&context](Interpreter&, const ScriptLine&) {
        const auto printer = context.dialogs.ChoosePrinter();
        if (!printer) return;
        std::string error;
        if (!PrintReportGdi(*printer, context.applicationTitle, context.report.Lines(), error))
            throw ScriptError(error);
        // Names the output file when the job went to one, otherwise the printer.
        const std::string& where =
            printer->outputFile.empty() ? printer->printerName : printer->outputFile;
        context.dialogs.OutputDone("[Printer] " + std::to_string(context.report.Lines().size()) +
                                   " report lines printed to " + where);
    });

    table.Register("reporttoclipboard", [&context](Interpreter&, const ScriptLine&) {
        // The text is built once and used both for the clipboard and for the OutputDone message.
        const std::string text = context.report.Text();
        if (!SetClipboardUnicodeText(context.window, text))
            throw ScriptError("The report could not be put on the clipboard: another program "
                              "holds it");
        context.dialogs.OutputDone("[Clipboard] " + text);
    });

    table.Register("reporttofile", [&context](Interpreter& in, const ScriptLine& line) {
        // The script's first argument is the proposed file name; cancelling the dialog ends the
        // command without output.
        const auto chosen = context.dialogs.SaveFileName(std::string(in.ArgumentText(line.Arg(1))));
        if (!chosen) return;
        // Written whole or not at all: a failure never leaves half an order behind, nor
        // destroys the file it was to replace.
        const std::string text = context.report.Text();
        std::string reason;
        // The error message names only the path, and `reason` is not shown.
        if (!WriteFileAtomically(*chosen, text, reason))
            throw ScriptError("Cannot create file " + *chosen);
        context.dialogs.OutputDone("[File] " + *chosen + " (" + std::to_string(text.size()) +
                                   " bytes)");
    });

    table.Register("defaultemailprogram", [&context](Interpreter& in, const ScriptLine& line) {
        // A mail program that cannot be started is reported in an error box, not thrown, so the
        // script carries on.
        const std::string address(in.ArgumentText(line.Arg(1)));
        const std::string subject(in.ArgumentText(line.Arg(2)));
        const std::string body(in.ArgumentText(line.Arg(3)));
        if (!context.dialogs.OpenUrl(MailtoLinkText(address, subject, body)))
            in.Host().ShowBox(BoxKind::Error, "Error loading default e-mail program");
    });
}
