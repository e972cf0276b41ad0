// The seller's side of the encrypted report section: finds every section in a report as the
// seller received it and puts the plain lines in its place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "seller_key.h"

struct DecryptedReport {
    std::string text;                   // the report with each readable section replaced
    int sections = 0;                   // sections found
    int decrypted = 0;                  // sections whose every line pair was read
    std::vector<std::string> problems;  // one message per section that could not be read
    std::vector<std::string> notes;     // sections read without their stop line
};

// Lines may end in CR LF or LF; spaces and tabs at the end of a section's lines (which mail
// programs add or drop) are ignored. Lines outside sections are copied unchanged. A section
// without its stop line runs to the next start marker or the report's end, or to its last
// readable line pair, after which the lines are copied as plain text. A section whose key
// identifier, public value or line pairs cannot be read is copied unchanged from the point
// where reading stopped, so nothing of the report is lost.
DecryptedReport DecryptReport(std::string_view report, const SellerKey& key);
