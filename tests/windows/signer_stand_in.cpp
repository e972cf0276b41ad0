// Stands in for osslsigncode.exe in the Windows tests (there is no Windows build of it here): it
// writes the arguments it was given to osslsigncode-args.txt, one a line, and "signs" by copying
// the file after -in to the name after -out. A certificate named refuse.crt makes it fail.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "program_arguments.h"
#include "utf8_path.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    std::ofstream record("osslsigncode-args.txt", std::ios::binary);
    std::string in, out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        record << args[i] << "\n";
        if (args[i] == "-in" && i + 1 < args.size()) in = args[i + 1];
        if (args[i] == "-out" && i + 1 < args.size()) out = args[i + 1];
        if (args[i] == "refuse.crt") {
            std::cerr << "Failed to read certificate file: refuse.crt\n";
            return 1;
        }
    }
    std::ifstream from(Utf8Path(in), std::ios::binary);
    std::ofstream to(Utf8Path(out), std::ios::binary);
    to << std::string(std::istreambuf_iterator<char>(from), std::istreambuf_iterator<char>());
    std::cout << "Succeeded\n";
    return from && to ? 0 : 1;
}
