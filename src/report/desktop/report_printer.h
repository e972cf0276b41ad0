// Prints the report on paper: a fixed-pitch 12-point font, two empty lines, then every report
// line behind five blanks, wrapped at the printable width.
#pragma once

#include <string>
#include <vector>

class QPagedPaintDevice;

// False when the print job could not be started. `resolution`: the printer's, in dots per inch.
// Only the paint device's own calls are used, so the program needs no Qt Print Support for this.
bool PrintReport(QPagedPaintDevice& printer, int resolution, const std::vector<std::string>& lines);
