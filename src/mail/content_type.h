// The content type of an attachment by its file name's extension, from the desktop's MIME
// database on Linux, the registry on Windows; "application/octet-stream" when nothing matches.
#pragma once

#include <string>

std::string GetContentType(const std::string& fileName);
