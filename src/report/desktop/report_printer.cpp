#include "report_printer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QTextBoundaryFinder>

#include "appearance.h"
#include "text_codec.h"

namespace {

// Cuts a line into the pieces that fit the printable width, breaking between characters as the
// reader sees them: a letter with its accents, or a character beyond the 16-bit range, is never
// split across two printed lines.
QStringList Wrap(const QString& line, const QFontMetrics& metrics, int width) {
    QStringList pieces;
    QString piece;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
    qsizetype start = 0;
    for (qsizetype end = characters.toNextBoundary(); end != -1;
         end = characters.toNextBoundary()) {
        const QString c = line.mid(start, end - start);
        start = end;
        if (!piece.isEmpty() && metrics.horizontalAdvance(piece + c) > width) {
            pieces << piece;
            piece.clear();
        }
        piece += c;
    }
    pieces << piece;
    return pieces;
}

}  // namespace

bool PrintReport(QPrinter& printer, const std::vector<std::string>& lines) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    QFont font(MapFontFamily("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(12);
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int pageHeight = page.height();
    const int pageWidth = page.width();

    // Printed lines: two empty ones, then each report line indented by five blanks. A line
    // break inside a report line starts a new printed line.
    QStringList printed{QString(), QString()};
    for (const auto& line : lines) {
        QString text = ToQt(line);
        text.replace("\r\n", "\n").replace('\r', '\n');
        for (const QString& part : text.split('\n'))
            printed << Wrap("     " + part, metrics, pageWidth);
    }

    int y = 0;
    bool newPageDue = false;
    for (const QString& text : printed) {
        if (newPageDue) {
            printer.newPage();
            y = 0;
            newPageDue = false;
        }
        if (text.isEmpty()) {
            y += metrics.height();
            newPageDue = y > pageHeight;
        } else {
            const int height = metrics.height() + 2;
            painter.drawText(0, y + metrics.ascent(), text);
            y += height;
            newPageDue = y > pageHeight - 2 * height;
        }
    }
    return painter.end();
}
