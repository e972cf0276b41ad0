// Runs the Python oracles of the crypto tests and hands back their answers.
#pragma once

#include <string>
#include <vector>

#include "multiprecision.h"

// Sends the queries to oracle.py, one a line, and returns one answer for each. A failing
// oracle fails the calling test (the answers are then empty).
std::vector<std::string> AskOracle(const std::vector<std::string>& queries);

// Runs a command line and returns what it printed; `status` receives its exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);

// n limbs as hexadecimal, most significant digit first (for oracle queries).
std::string Hex(const Limb* x, int n);
// Parses the oracle's hexadecimal into limbs; false when it does not fit into n limbs.
bool FromHex(const std::string& hex, Limb* x, int n);

// A temporary file that is removed again when the test ends.
class TempFile {
  public:
    explicit TempFile(const std::string& suffix = "");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }
    void Write(const std::string& content) const;
    std::string Read() const;

  private:
    std::string path_;
};

// The oracles are Python programs on Linux; a Windows test program under Wine cannot start
// them and checks its published vectors and round trips only.
#ifdef _WIN32
#define SKIP_WITHOUT_ORACLE() GTEST_SKIP() << "the Python oracles run on Linux only"
#else
#define SKIP_WITHOUT_ORACLE() static_cast<void>(0)
#endif

inline const std::string kPython = "/usr/bin/python3";
inline const std::string kTestFolder = std::string(OF_SOURCE_DIR) + "/tests/crypto";
