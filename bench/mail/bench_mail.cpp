// The mail component's side of the mail benchmarks, driven by run_mail_bench.py:
//   bench_mail send PORT BODY_FILE   send one message, print the CPU seconds SendMail used
//   bench_mail base64 INPUT OUTPUT   TBase64 of INPUT, lines written to OUTPUT with LF ends
#include <time.h>

#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base64_encoder.h"
#include "xsmtp.h"

namespace {

// Counts CPU time for the whole process, not wall time, so time spent waiting on the local server
// is left out.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int Send(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TXSMTP smtp;
    smtp.Server = "127.0.0.1";
    smtp.SetDefaultPort(static_cast<std::uint16_t>(std::stoi(argv[2])));
    smtp.TimeOut = 90;
    smtp.From = "buyer@example.com|Buyer ";
    smtp.Recipient = "orders@example.org|Shop ";
    smtp.Subject = "Benchmark order";
    // std::getline drops each LF but keeps any CR, so CRLF body files keep their CR at line ends.
    std::ifstream in(argv[3], std::ios::binary);
    for (std::string line; std::getline(in, line);) smtp.Body.push_back(line);
    // Only SendMail is timed: setup and reading the body happen before the clock starts.
    const double start = CpuSeconds();
    try {
        smtp.SendMail();
    } catch (const std::exception& e) {
        std::cerr << "bench_mail: " << e.what() << "\n";
        return 1;
    }
    std::printf("%.6f\n", CpuSeconds() - start);
    return 0;
}

int Base64(char** argv) {
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<std::string> lines;
    TBase64 encoder(in, lines);
    encoder.Encode();
    // The output file is opened only after encoding, so every encoded line sits in memory first.
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) return 1;
    std::string buffer;
    buffer.reserve(1 << 20);
    for (const std::string& l : lines) {
        buffer.append(l).push_back('\n');
        // The buffer is written once it reaches 1,048,448 bytes ((1 << 20) - 128), so there are
        // few fwrite calls.
        if (buffer.size() < (1 << 20) - 128) continue;
        std::fwrite(buffer.data(), 1, buffer.size(), out);
        buffer.clear();
    }
    // Writes whatever is left after the loop, which may be nothing.
    std::fwrite(buffer.data(), 1, buffer.size(), out);
    std::fclose(out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With no arguments the mode is empty, and that, like a wrong argument count, ends in the
    // usage message and exit code 2.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "send" && argc == 4) return Send(argc, argv);
    if (mode == "base64" && argc == 4) return Base64(argv);
    std::cerr << "usage: bench_mail send PORT BODY_FILE | base64 INPUT OUTPUT\n";
    return 2;
}
