// A Windows program that carries the runtime mark and does what the customer's program does
// first: it reads the form from the end of its own file (unsigned or signed) and prints it, or
// prints the reader's failure. The packing tests run it under Wine.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "container.h"
#include "program_file.h"
#include "runtime_mark.h"

OF_DEFINE_RUNTIME_MARK();

int main() {
    const DefinitionReadResult read = ReadDefinition(ProgramFilePath());
    if (read.status != DefinitionReadResult::Status::Ok) {
        std::fprintf(stderr, "%s\n", read.message.c_str());
        return 1;
    }
    // The form's bytes as they are, CR LF included.
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(read.text.data(), 1, read.text.size(), stdout);
    return 0;
}
