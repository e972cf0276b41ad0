// The one place where the engine's 8-bit text meets Qt's Unicode strings. The definition's
// bytes are shown as Windows-1252; every byte value survives the round trip.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString ToQt(std::string_view bytes);
// Characters outside Windows-1252 become "?".
std::string FromQt(const QString& text);
