// Small text rules of the message on the wire: address form, one-line values, line breaks
// inside a line, dot-stuffing and the progress percentage of a list of lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct MailAddress {
    std::string address;
    std::string name;
};

// "address|name": cut at the first "|"; a text without "|" is all address with an empty name.
MailAddress SplitAddress(const std::string& text);

// A value that goes into a header or a command: every CR and LF becomes a blank, so a typed
// name or subject can never start a header line or an SMTP command of its own.
std::string OneLine(std::string text);

// Cuts a line at every CR LF, CR or LF inside it; a line without one comes back alone.
std::vector<std::string> SplitLineBreaks(const std::string& line);

// SMTP transparency: a line that begins with "." gets a second one in front.
inline std::string DotStuffed(const std::string& line) {
    return !line.empty() && line[0] == '.' ? "." + line : line;
}

// Line i of n: i * 100 / (n - 1) rounded to the nearest integer, halves to even; 0 when n < 2.
int LineProgress(std::size_t i, std::size_t n);
