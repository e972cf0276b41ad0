// How the definition's font names, font heights and colours look on this desktop.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// "MS Sans Serif" and "Courier New" stand for the desktop's sans and fixed-pitch fonts; any
// other family is asked for by name.
QString MapFontFamily(const QString& family);

// A negative height is the height of the characters alone, a positive one that of the whole
// character cell, both in pixels.
void ApplyFontHeight(QFont& font, int height);

// The window's own font: "MS Sans Serif", characters 13 pixels high.
QFont DefaultFormFont();

// A colour value: 00BBGGRR, or 800000NN for the desktop's system colour number NN.
QColor MapColour(int value);
