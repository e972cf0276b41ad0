// The shared run of the two chunked encoders (Base64 and uuencode): read the input chunk by
// chunk, write one line per chunk, keep the percentage, the events and the cancel mark.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <vector>

class TChunkEncoder {
  public:
    using Event = std::function<void(TChunkEncoder& sender)>;

    TChunkEncoder(std::istream& input, std::vector<std::string>& output)
        : input_(input), output_(output) {}
    virtual ~TChunkEncoder() = default;
    TChunkEncoder(const TChunkEncoder&) = delete;
    TChunkEncoder& operator=(const TChunkEncoder&) = delete;

    void Encode();

    int Percent = 0;
    bool Canceled = false;
    Event OnEncodeStart;
    Event OnEncodeProgress;
    Event OnEncodeEnd;
    // The owner's event pump; run every few milliseconds while encoding so a Cancel click gets in.
    std::function<void()> ProcessEvents;

    static constexpr int kProgressStep = 10;

  protected:
    virtual std::size_t ChunkSize() const = 0;
    // Appends the text line for `count` bytes (count < ChunkSize() only for the last chunk).
    virtual void AppendLine(const unsigned char* bytes, std::size_t count,
                            std::vector<std::string>& output) const = 0;
    virtual int PercentOf(std::uint64_t done, std::uint64_t total) const = 0;

  private:
    void Run();
    std::istream& input_;
    std::vector<std::string>& output_;
};

// Size of what is left in the stream from its current position; -1 when it cannot seek.
std::int64_t RemainingStreamSize(std::istream& input);
