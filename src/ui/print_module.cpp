// The print module: the printer and the print dialog, with Qt Print Support behind them.
#include <QPrintDialog>
#include <QPrinter>

#include "print_support.h"

namespace {

QPrinter* NewPrinter(const QString& documentName) {
    auto* printer = new QPrinter(QPrinter::HighResolution);
    // The job's name in the print queue, a printed file's name and a PDF's title.
    printer->setDocName(documentName);
    return printer;
}

void DeletePrinter(QPrinter* printer) {
    delete printer;
}

bool ChoosePrinter(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

int Resolution(const QPrinter& printer) {
    return printer.resolution();
}

QString Destination(const QPrinter& printer) {
    return printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
}

const PrintSupportCalls kCalls{NewPrinter, DeletePrinter, ChoosePrinter, Resolution, Destination};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PrintSupportCalls* of_print_module_calls() {
    return &kCalls;
}
