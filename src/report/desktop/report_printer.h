// Prints the report on paper: a fixed-pitch 12-point font, two empty lines, then every report
// line behind five blanks, wrapped at the printable width.
#pragma once

#include <string>
#include <vector>

class QPrinter;

// False when the print job could not be started.
bool PrintReport(QPrinter& printer, const std::vector<std::string>& lines);
