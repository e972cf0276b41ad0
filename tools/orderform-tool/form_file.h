// The form a seller names on the command line: a plain definition file or a packed program.
#pragma once

#include <string>

struct FormFile {
    bool ok = false;
    bool packed = false;  // read from the end of a packed program
    bool noForm = false;  // the file carries no packed form at its end
    std::string text;     // the definition when ok
    std::string error;    // one plain sentence otherwise
};

// A packed program gives the form at its end; a file that carries none is definition text
// itself, unless it is a program (binary), which then holds no order form.
FormFile LoadFormFile(const std::string& path);

// Only the form packed into a program: a plain text file holds none either.
FormFile LoadPackedForm(const std::string& path);
