// Header values as mail programs read them back exactly as they were typed: quoted strings and
// encoded words (RFC 2047) for display names, encoded words for a subject that needs them,
// folding of long header lines at blanks, RFC 2231 parameters for file names, and the Date and
// Message-ID values (RFC 5322). No control character reaches a header raw.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// RFC 2047 "Q" encoded words in UTF-8, each at most 75 characters and holding whole
// characters; several words are joined by CR LF and a blank, which folds the header line. The
// first word is shorter when `used` characters of its line are taken already, so that no
// line grows beyond 76.
std::string EncodedWords(std::string_view utf8, std::size_t used = 0);

// A display name before "<address>", with its leading and trailing blanks kept around it and at
// least one blank after it: as held when it is plain ASCII words; a quoted string when it holds
// one of RFC 5322's specials ( ) < > [ ] : ; @ \ , . " (so "Smith, John" stays one name);
// encoded words when it goes beyond ASCII, holds a control character, a word too long to fold
// or a "=?" that a mail program would take for the start of an encoded word.
std::string HeaderPhrase(std::string_view name);

// An unstructured value such as the subject: as held when it is ASCII without control
// characters or "=?" and its words fit a folded line; else encoded words (the first one fitting
// after `used` characters).
std::string HeaderText(std::string_view text, std::size_t used = 0);

// A whole header line (name, colon and value, perhaps already folded by encoded words) folded
// at blanks so that no line is longer than 78 characters where a blank allows it: CR LF goes
// in before a blank, which unfolding takes out again. A blank only inside a line's first run
// of blanks, or followed by blanks alone, is no place to fold.
std::string FoldHeader(std::string_view line);

// `attribute="value"` for an ASCII value without quotes or backslashes, else the RFC 2231
// form `attribute*=utf-8''percent-encoded`.
std::string HeaderParameter(std::string_view attribute, std::string_view value);

// "Sun, 13 Dec 2026 04:05:06 +0100": the local time of `when` with its offset from UTC, in
// English whatever the locale.
std::string MailDate(std::time_t when);

// "<left@domain>": `left` is the caller's random part; the domain is the one of `address` when
// it is a plain dot-separated name, else "localhost".
std::string MessageId(std::string_view left, std::string_view address);
