// The seller's side of the encrypted report section: finds every section in a report as the
// seller received it, legacy or sealed, and puts the plain lines in its place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "seller_key.h"

struct DecryptedReport {
    std::string text;                   // the report with each readable section replaced
    int sections = 0;                   // sections found
    int decrypted = 0;                  // sections read without a problem
    int failed = 0;                     // sections with at least one problem
    std::vector<std::string> problems;  // what could not be read, or was changed, and where
    std::vector<std::string> notes;     // legacy sections read without their stop line
};

// Lines may end in CR LF or LF. A section may be quoted ("> " at any depth, as mail programs
// quote a reply) or indented: its lines may start with any run of blanks, tabs and ">", and
// its plain lines take the start marker's run. Blanks and tabs at the end of a section's lines
// (which mail programs add or drop) are ignored. Lines outside sections are copied unchanged.
//
// Legacy sections: one without its stop line runs to the next start marker or the report's
// end, or to its last readable line pair, after which the lines are copied as plain text. A
// section whose key identifier, public value or line pairs cannot be read is copied unchanged
// from the point where reading stopped, so nothing of the report is lost.
//
// Sealed sections: every box is opened and checked; a box that a mail program wrapped over
// several lines is joined again. A box that does not open is copied as it came, and such a
// box, a line missing or out of order, and a missing stop marker are each a problem. What did
// open is printed.
DecryptedReport DecryptReport(std::string_view report, const SellerKey& key);

// The same with several keys (a seller who moved from a legacy key to a sealed one): each
// section is read with the key its start marker names.
DecryptedReport DecryptReport(std::string_view report, const std::vector<SellerKey>& keys);
