/*
 * Connects the crypto tests to the Python oracle. AskOracle writes the queries, one per line, to a
 * TempFile and runs oracle.py with that file as standard input through RunCommand. It then splits
 * the printed output into answer lines. Hex and FromHex convert between limb arrays and the
 * oracle's hexadecimal. TempFile picks an unused name, creates the file empty and deletes it when
 * destroyed.
 */
#include "oracle.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <random>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "number_text.h"

std::string RunCommand(const std::string& command, int* status) {
    std::string output;
#ifdef _WIN32
    (void)command;
    // On Windows no process is started: the output is empty and the status is -1.
    if (status) *status = -1;
#else
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return output;
    }
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    const int raw = ::pclose(pipe);
    // Only a normal exit reports its exit code; a process ended by a signal gives -1.
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    return output;
}

std::vector<std::string> AskOracle(const std::vector<std::string>& queries) {
    TempFile input(".txt");
    std::string text;
    for (const auto& q : queries) text += q + "\n";
    input.Write(text);
    int status = 0;
    const std::string output =
        RunCommand(kPython + " " + kTestFolder + "/oracle.py < " + input.Path(), &status);
    std::vector<std::string> answers;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    // EXPECT rather than ASSERT lets the caller continue; its comparisons against the empty
    // answers then fail too.
    EXPECT_EQ(status, 0) << "the oracle failed";
    EXPECT_EQ(answers.size(), queries.size()) << "the oracle gave a wrong number of answers";
    // On failure, empty answers replace whatever was read, so callers indexing answers[i] stay
    // within range.
    if (status != 0 || answers.size() != queries.size()) answers.assign(queries.size(), "");
    return answers;
}

std::string Hex(const Limb* x, int n) {
    NumberBuffer copy{};
    std::string text;
    // Wider than one buffer: write in pieces of 48 limbs from the top.
    for (int top = n; top > 0; top -= kNumberLimbs) {
        const int count = std::min(top, kNumberLimbs);
        copy.fill(0);
        std::copy_n(x + top - count, count, copy.begin());
        text += WriteHexNumber(copy, 8 * count);
    }
    const std::size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
}

bool FromHex(const std::string& hex, Limb* x, int n) {
    std::fill(x, x + n, 0);
    // Reads digits from the last one: digit k goes into limb k / 8 at bit 4 * (k % 8). Zero digits
    // are skipped, so leading zeros past n limbs are accepted. An empty string gives false.
    for (std::size_t k = 0; k < hex.size(); ++k) {
        const int d = HexDigitValue(hex[hex.size() - 1 - k]);
        if (d < 0) return false;
        if (d == 0) continue;
        if (k / 8 >= static_cast<std::size_t>(n)) return false;
        x[k / 8] |= static_cast<Limb>(d) << (4 * (k % 8));
    }
    return !hex.empty();
}

TempFile::TempFile(const std::string& suffix) {
    // A name nobody has taken, created empty (the same on both systems).
    std::random_device random;
    // Draws random names until one does not exist, then creates it through a temporary stream that
    // is closed at once.
    for (;;) {
        path_ = ::testing::TempDir() + "crypto-" + std::to_string(random()) + suffix;
        std::error_code ec;
        if (std::filesystem::exists(path_, ec)) continue;
        std::ofstream(path_, std::ios::binary);
        break;
    }
}

TempFile::~TempFile() {
    std::remove(path_.c_str());
}

void TempFile::Write(const std::string& content) const {
    // Truncates, so each Write replaces the earlier content.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string TempFile::Read() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
