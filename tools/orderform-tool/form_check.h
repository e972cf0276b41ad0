// The seller's check of a whole form: the definition and its scripts (engine code) and, where
// the tool has a window toolkit (Linux), the layout, measured on the real widgets built
// offscreen without running any script.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "check_finding.h"
#include "tool_toolkit.h"

// Whether CheckFormText measures the layout too.
extern const bool kLayoutChecked;


std::vector<Finding> CheckFormText(const std::string& text);

// Prints "FILE:LINE: error: ..." lines and the summary line; returns the number of errors
// (warnings counted as errors when `strict`).
int PrintFindings(const std::string& file, const std::vector<Finding>& findings, bool strict,
                  std::ostream& out);
