// The seller's check of a whole form: the definition and its scripts (engine code) and the
// layout, measured on the real controls (Qt offscreen on Linux, the hidden Win32 window on
// Windows) built without running any script.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "check_finding.h"
#include "tool_toolkit.h"

// Whether the last CheckFormText measured the layout too (the Windows tool builds its window
// on the desktop, and has none under Wine without a display).
bool LayoutChecked();


std::vector<Finding> CheckFormText(const std::string& text);

// Prints "FILE:LINE: error: ..." lines and the summary line; returns the number of errors
// (warnings counted as errors when `strict`).
int PrintFindings(const std::string& file, const std::vector<Finding>& findings, bool strict,
                  std::ostream& out);
