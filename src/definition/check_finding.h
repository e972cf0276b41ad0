// One finding of the seller's check: a line of the definition and what is wrong there.
#pragma once

#include <string>
#include <vector>

enum class Severity { Warning, Error };

struct Finding {
    int line = 0;  // from 1; 0 when the finding concerns the whole file
    Severity severity = Severity::Warning;
    std::string message;
};

// Sorted by line; on one line errors come first. Keeps the order of equal findings.
void SortFindings(std::vector<Finding>& findings);
