// The seller's check of a whole form: the definition and its scripts (engine code) and the
// layout, measured on the real widgets built offscreen without running any script.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "check_finding.h"

std::vector<Finding> CheckFormText(const std::string& text);

// Prints "FILE:LINE: error: ..." lines and the summary line; returns the number of errors
// (warnings counted as errors when `strict`).
int PrintFindings(const std::string& file, const std::vector<Finding>& findings, bool strict,
                  std::ostream& out);

// Makes sure a QApplication exists, on the offscreen platform unless one is set, with the
// toolkit's chatter kept off the seller's terminal.
void EnsureApplication();
