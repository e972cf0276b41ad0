#include "output_commands.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>

#include "atomic_file.h"
#include "interpreter.h"
#include "report_printer.h"
#include "text_codec.h"
#include "text_rules.h"

namespace {

QByteArray Encoded(const std::string& text, const QByteArray& keep = {}) {
    return QUrl::toPercentEncoding(ToQt(text), keep);
}

}  // namespace

QUrl MailtoLink(const std::string& address, const std::string& subject, const std::string& body) {
    const QByteArray link = "mailto:" + Encoded(address, "@") + "?subject=" + Encoded(subject) +
                            "&body=" + Encoded(body);
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

void RegisterOutputCommands(CommandTable& table, FormContext& context, DialogService& dialogs) {
    table.Register("reporttoprinter", [&context, &dialogs](Interpreter&, const ScriptLine&) {
        QPrinter printer(QPrinter::HighResolution);
        // The job's name in the print queue, a printed file's name and a PDF's title.
        printer.setDocName(ToQt(context.applicationTitle));
        if (!dialogs.ChoosePrinter(printer)) return;
        if (!PrintReport(printer, context.report.Lines()))
            throw ScriptError("The report could not be printed: the printer refused the job");
        const QString where =
            printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        dialogs.OutputDone(QString("[Printer] %1 report lines printed to %2")
                               .arg(context.report.Lines().size())
                               .arg(where));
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
