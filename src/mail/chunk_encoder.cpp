// The shared run of the chunked encoders.
#include "chunk_encoder.h"

#include <ios>
#include <sstream>

#include "pump_throttle.h"

std::int64_t RemainingStreamSize(std::istream& input) {
    const auto start = input.tellg();
    if (start < 0) return -1;
    input.seekg(0, std::ios::end);
    const auto end = input.tellg();
    input.seekg(start);
    if (end < 0 || !input) {
        input.clear();
        return -1;
    }
    return static_cast<std::int64_t>(end - start);
}

void TChunkEncoder::Encode() {
    if (OnEncodeStart) OnEncodeStart(*this);
    output_.clear();
    Percent = 0;
    Canceled = false;
    try {
        Run();
    } catch (...) {
        Percent = 100;
        if (OnEncodeProgress) OnEncodeProgress(*this);
        if (Canceled) output_.clear();
        if (OnEncodeEnd) OnEncodeEnd(*this);
        throw;
    }
    Percent = 100;
    if (OnEncodeProgress) OnEncodeProgress(*this);
    if (Canceled) output_.clear();
    if (OnEncodeEnd) OnEncodeEnd(*this);
}

void TChunkEncoder::Run() {
    std::int64_t size = RemainingStreamSize(input_);
    std::istringstream copy;
    std::istream* in = &input_;
    if (size < 0) {  // a pipe: take it whole so the percentage has a total
        std::ostringstream all;
        all << input_.rdbuf();
        copy.str(all.str());
        in = &copy;
        size = static_cast<std::int64_t>(copy.str().size());
    }
    // An empty input encodes to nothing (rather than one empty line and a division by zero).
    if (size == 0) return;

    const std::size_t chunk = ChunkSize();
    const std::size_t blockChunks = 1024;
    std::vector<unsigned char> block(chunk * blockChunks);
    std::uint64_t done = 0;
    PumpThrottle pump(ProcessEvents, 16);
    output_.reserve(static_cast<std::size_t>(size) / chunk + 2);
    for (;;) {
        // Read a block of whole chunks at once; the lines are the same as chunk-by-chunk reads.
        in->read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
        if (in->bad()) throw std::ios_base::failure("Read error");
        const std::size_t got = static_cast<std::size_t>(in->gcount());
        std::size_t at = 0;
        for (;;) {
            const std::size_t count = std::min(chunk, got - at);
            done += count;
            AppendLine(block.data() + at, count, output_);
            at += count;
            Percent = PercentOf(done, static_cast<std::uint64_t>(size));
            if (Percent % kProgressStep == 0 && OnEncodeProgress) OnEncodeProgress(*this);
            pump.Tick();
            if (count < chunk || Canceled) return;
            if (at == got) break;
        }
        if (got < block.size()) {
            // The block ended on a chunk boundary: the next read gives no bytes, one empty chunk.
            AppendLine(block.data(), 0, output_);
            Percent = PercentOf(done, static_cast<std::uint64_t>(size));
            if (Percent % kProgressStep == 0 && OnEncodeProgress) OnEncodeProgress(*this);
            return;
        }
    }
}
