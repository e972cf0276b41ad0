// The one place where the engine's text meets Qt's strings. The engine holds UTF-8; widgets,
// the clipboard and the printer get Unicode.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString ToQt(std::string_view utf8);
// Unicode as UTF-8; a lone surrogate (never typed, but possible in pasted text) becomes U+FFFD.
std::string FromQt(const QString& text);
