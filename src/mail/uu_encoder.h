// uuencode of a byte stream as mail lines: 45 bytes a line behind a length character, in the
// alphabet that writes 0 as a grave accent and 1 to 63 as "!" to "_".
#pragma once

#include "chunk_encoder.h"

class TUUCode : public TChunkEncoder {
  public:
    using TChunkEncoder::TChunkEncoder;

  protected:
    std::size_t ChunkSize() const override { return 45; }
    void AppendLine(const unsigned char* bytes, std::size_t count,
                    std::vector<std::string>& output) const override;
    // Rounded down.
    int PercentOf(std::uint64_t done, std::uint64_t total) const override {
        return static_cast<int>(done * 100 / total);
    }
};
