// UTF-8 inside, UTF-16 at the Windows calls: the one place the two meet.
#pragma once

#include <string>
#include <string_view>

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
