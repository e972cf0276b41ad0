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
    std::vector<std::string> notes;     // what the seller should know but is no fault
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
// several lines is joined again (a bounded number of tries, so that hostile text stays linear
// in time). All boxes must carry the section's id, numbers without gap or repeat, and end with
// the box that counts the lines; the order text sealed in box 0 must be the text above the
// section, blanks, line breaks and quote marks aside. Any difference is a problem, and the order
// text the section was sealed with is then shown in full. A box that does not open is copied as
// it came. Sections of the older sealed format are read as before, with a note that says so.
// Lines below the last sealed section are covered by no seal: a note says where they begin.
//
// Every line of `text`, problems and notes is terminal-safe (TerminalSafe): control characters
// a line brought with it are shown as escapes.
DecryptedReport DecryptReport(std::string_view report, const SellerKey& key);

// The same with several keys (a seller who moved from a legacy key to a sealed one): each
// section is read with the key its start marker names.
DecryptedReport DecryptReport(std::string_view report, const std::vector<SellerKey>& keys);
