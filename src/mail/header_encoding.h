// Header values beyond ASCII, as mail programs read them: encoded words (RFC 2047) for display
// names and the subject, RFC 2231 parameters for file names, and the Date and Message-ID
// values (RFC 5322). Plain ASCII values come back exactly as given.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// RFC 2047 "Q" encoded words in UTF-8, each at most 75 characters and holding whole
// characters; several words are joined by CR LF and a blank, which folds the header line.
std::string EncodedWords(std::string_view utf8);

// A display name before "<address>": as held when it is ASCII; otherwise its leading and
// trailing blanks kept around the encoded words, and at least one blank after them.
std::string HeaderPhrase(std::string_view name);

// An unstructured value such as the subject: as held when it is ASCII, else encoded words.
std::string HeaderText(std::string_view text);

// `attribute="value"` for an ASCII value without quotes or backslashes, else the RFC 2231
// form `attribute*=utf-8''percent-encoded`.
std::string HeaderParameter(std::string_view attribute, std::string_view value);

// "Sun, 13 Dec 2026 04:05:06 +0100": the local time of `when` with its offset from UTC, in
// English whatever the locale.
std::string MailDate(std::time_t when);

// "<left@domain>": `left` is the caller's random part; the domain is the one of `address` when
// it is a plain dot-separated name, else "localhost".
std::string MessageId(std::string_view left, std::string_view address);
