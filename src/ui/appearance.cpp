#include "appearance.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <cmath>

QString MapFontFamily(const QString& family) {
    if (family.compare("MS Sans Serif", Qt::CaseInsensitive) == 0)
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (family.compare("Courier New", Qt::CaseInsensitive) == 0)
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return family;
}

void ApplyFontHeight(QFont& font, int height) {
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        // A cell height includes the font's internal leading: scale it down to the em size.
        QFont probe = font;
        probe.setPixelSize(100);
        const int cell = QFontMetrics(probe).height();
        font.setPixelSize(
            std::max(1, static_cast<int>(std::lround(height * 100.0 / std::max(cell, 1)))));
    }
}

QFont DefaultFormFont() {
    QFont font(MapFontFamily("MS Sans Serif"));
    font.setPixelSize(13);
    return font;
}

namespace {

// The desktop's system colours by number, as the theme's palette shows them.
QColor SystemColour(int index) {
    const QPalette p = QApplication::palette();
    using R = QPalette::ColorRole;
    switch (index) {
        case 0:
            return p.color(R::Mid);  // scroll bar
        case 1:
            return p.color(R::Dark);  // desktop
        case 2:
        case 27:
            return p.color(R::Highlight);  // active caption
        case 3:
        case 28:
            return p.color(QPalette::Inactive, R::Highlight);
        case 4:
        case 30:
            return p.color(R::Window);  // menu, menu bar
        case 5:
            return p.color(R::Base);  // window background
        case 6:
            return p.color(R::Shadow);  // window frame
        case 7:
            return p.color(R::WindowText);  // menu text
        case 8:
            return p.color(R::Text);  // window text
        case 9:
            return p.color(R::HighlightedText);  // caption text
        case 10:
        case 11:
            return p.color(R::Button);  // borders
        case 12:
            return p.color(R::Dark);  // application workspace
        case 13:
        case 29:
            return p.color(R::Highlight);
        case 14:
            return p.color(R::HighlightedText);
        case 15:
            return p.color(R::Button);  // button face
        case 16:
            return p.color(R::Dark);  // button shadow
        case 17:
            return p.color(QPalette::Disabled, R::Text);  // grey text
        case 18:
            return p.color(R::ButtonText);
        case 19:
            return p.color(QPalette::Inactive, R::HighlightedText);
        case 20:
            return p.color(R::Light);  // button highlight
        case 21:
            return p.color(R::Shadow);  // 3D dark shadow
        case 22:
            return p.color(R::Midlight);  // 3D light
        case 23:
            return p.color(R::ToolTipText);
        case 24:
            return p.color(R::ToolTipBase);
        case 26:
            return p.color(R::Link);  // hot-tracked item
        default:
            return p.color(R::WindowText);
    }
}

}  // namespace

QColor MapColour(int value) {
    const auto bits = static_cast<unsigned>(value);
    const unsigned top = bits >> 24;
    if (top == 0x80) return SystemColour(static_cast<int>(bits & 0xFF));
    return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                  static_cast<int>((bits >> 16) & 0xFF));
}
