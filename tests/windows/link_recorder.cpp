// Stands in for the desktop's mail program in the Windows tests: registered as the handler of
// mailto links, it is started as "link-recorder.exe RECORD LINK" and writes the link it was
// handed to the file RECORD, as UTF-8, whole or not at all.
#include <string>
#include <vector>

#include "atomic_file.h"
#include "program_arguments.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    if (args.size() != 2) return 2;
    std::string error;
    return WriteFileAtomically(args[0], args[1], error) ? 0 : 1;
}
