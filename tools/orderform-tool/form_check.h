// The seller's check of a whole form: the definition and its scripts (engine code) and the
// layout, measured on the real widgets built offscreen without running any script.
#pragma once

#include <QApplication>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "check_finding.h"

// Needs a QApplication (see StartApplication).
std::vector<Finding> CheckFormText(const std::string& text);

// Prints "FILE:LINE: error: ..." lines and the summary line; returns the number of errors
// (warnings counted as errors when `strict`).
int PrintFindings(const std::string& file, const std::vector<Finding>& findings, bool strict,
                  std::ostream& out);

// A QApplication for the command, on the offscreen platform unless one is set, with the
// toolkit's chatter kept off the seller's terminal. Null when one exists already. The caller
// owns it: the toolkit must be gone before the program's own exit handlers run.
std::unique_ptr<QApplication> StartApplication();
