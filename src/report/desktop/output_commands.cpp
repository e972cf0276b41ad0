#include "output_commands.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <memory>

#include "atomic_file.h"
#include "interpreter.h"
#include "mailto_link.h"
#include "print_support.h"
#include "report_printer.h"
#include "text_codec.h"
#include "text_rules.h"

namespace {

// The printing part, opened at the first print (see print_support.h); when it cannot be
// opened, the run ends with the reason.
const PrintSupportCalls& Printing() {
    try {
        return PrintSupport();
    } catch (const std::exception& e) {
        throw ScriptError(e.what());
    }
}

}  // namespace

QUrl MailtoLink(const std::string& address, const std::string& subject, const std::string& body) {
    return QUrl::fromEncoded(QByteArray::fromStdString(MailtoLinkText(address, subject, body)),
                             QUrl::StrictMode);
}

void RegisterOutputCommands(CommandTable& table, FormContext& context, DialogService& dialogs) {
    table.Register("reporttoprinter", [&context, &dialogs](Interpreter&, const ScriptLine&) {
        const PrintSupportCalls& printing = Printing();
        // The job's name in the print queue, a printed file's name and a PDF's title.
        const std::unique_ptr<QPrinter, void (*)(QPrinter*)> made(
            printing.newPrinter(ToQt(context.applicationTitle)), printing.deletePrinter);
        QPrinter& printer = *made;
        if (!dialogs.ChoosePrinter(printer)) return;
        if (!PrintReport(printer, printing.resolution(printer), context.report.Lines()))
            throw ScriptError("The report could not be printed: the printer refused the job");
        dialogs.OutputDone(QString("[Printer] %1 report lines printed to %2")
                               .arg(context.report.Lines().size())
                               .arg(printing.destination(printer)));
    });

    table.Register("reporttoclipboard", [&context, &dialogs](Interpreter&, const ScriptLine&) {
        const QString text = ToQt(context.report.Text());
        QGuiApplication::clipboard()->setText(text);
        dialogs.OutputDone("[Clipboard] " + text);
    });

    table.Register("reporttofile", [&context, &dialogs](Interpreter& in, const ScriptLine& line) {
        const auto chosen = dialogs.SaveFileName(ToQt(in.ArgumentText(line.Arg(1))));
        if (!chosen) return;
        // Written whole or not at all: a failure never leaves half an order behind, nor
        // destroys the file it was to replace.
        const std::string text = context.report.Text();
        std::string reason;
        if (!WriteFileAtomically(QFile::encodeName(*chosen).toStdString(), text, reason))
            throw ScriptError("Cannot create file " + FromQt(*chosen));
        dialogs.OutputDone(QString("[File] %1 (%2 bytes)").arg(*chosen).arg(text.size()));
    });

    table.Register("defaultemailprogram", [&dialogs](Interpreter& in, const ScriptLine& line) {
        const std::string address(in.ArgumentText(line.Arg(1)));
        const std::string subject(in.ArgumentText(line.Arg(2)));
        const std::string body(in.ArgumentText(line.Arg(3)));
        if (!dialogs.OpenUrl(MailtoLink(address, subject, body)))
            in.Host().ShowBox(BoxKind::Error, "Error loading default e-mail program");
    });
}
