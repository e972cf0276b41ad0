#include "report_printer.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>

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

bool PrintReport(QPagedPaintDevice& printer, int resolution,
                 const std::vector<std::string>& lines) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    QFont font(MapFontFamily("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(12);
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect page = printer.pageLayout().paintRectPixels(resolution);
    const int pageHeight = page.height();
    // The text margin: every printed line starts behind the five blanks, the wrapped parts of a
    // long line included, so none of them reaches into the edge a printer cannot print on.
    const int margin = metrics.horizontalAdvance(QStringLiteral("     "));
    const int textWidth = std::max(1, page.width() - margin);

    // Printed lines: two empty ones, then each report line at the margin. A line break inside
    // a report line starts a new printed line. An empty report line is still a printed text
    // line (the five blanks), with a text line's height.
    struct Printed {
        QString text;
        bool empty;
    };
    std::vector<Printed> printed{{QString(), true}, {QString(), true}};
    for (const auto& line : lines) {
        QString text = ToQt(line);
        text.replace("\r\n", "\n").replace('\r', '\n');
        for (const QString& part : text.split('\n'))
            for (const QString& piece : Wrap(part, metrics, textWidth))
                printed.push_back({piece, false});
    }

    int y = 0;
    bool newPageDue = false;
    for (const Printed& line : printed) {
        if (newPageDue) {
            printer.newPage();
            y = 0;
            newPageDue = false;
        }
        if (line.empty) {
            y += metrics.height();
            newPageDue = y > pageHeight;
        } else {
            const int height = metrics.height() + 2;
            painter.drawText(margin, y + metrics.ascent(), line.text);
            y += height;
            newPageDue = y > pageHeight - 2 * height;
        }
    }
    return painter.end();
}
