// Base64 (RFC 2045 alphabet) of a byte stream as mail lines: 57 bytes, so 76 characters, a line.
#pragma once

#include "chunk_encoder.h"

class TBase64 : public TChunkEncoder {
  public:
    using TChunkEncoder::TChunkEncoder;

  protected:
    std::size_t ChunkSize() const override { return 57; }
    void AppendLine(const unsigned char* bytes, std::size_t count,
                    std::vector<std::string>& output) const override;
    // Rounded to the nearest integer, halves to even.
    int PercentOf(std::uint64_t done, std::uint64_t total) const override;
};
