// Printing goes through the print module carried in the program file, opened when a report is
// first printed: a customer who never prints never loads Qt Print Support. The program makes
// and shows no printer itself; it paints on the one the module made, through the paint
// device's own (virtual) calls.
#pragma once

#include <QString>

class QPrinter;
class QWidget;

// What the print module does; the same table in the program and in the module.
struct PrintSupportCalls {
    // A printer at the printer's full resolution; the document name is the print job's name.
    QPrinter* (*newPrinter)(const QString& documentName);
    void (*deletePrinter)(QPrinter* printer);
    // The system's print dialog; false when cancelled.
    bool (*choosePrinter)(QPrinter& printer, QWidget* parent);
    int (*resolution)(const QPrinter& printer);
    // Where the job went: the output file, or the printer's name.
    QString (*destination)(const QPrinter& printer);
};

// The print module's calls, opening it at the first use. Throws std::runtime_error with a
// message for the customer when it cannot be opened.
const PrintSupportCalls& PrintSupport();
