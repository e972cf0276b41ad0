// The encrypted report section: a start marker, the customer's public value, then every line
// a script adds as two lines of hexadecimal cipher text, until the stop marker.
#pragma once

#include <string_view>

#include "entropy_pool.h"
#include "rc4.h"
#include "report_buffer.h"

class EncryptedSection : public LineEncryptor {
  public:
    EncryptedSection(ReportBuffer& report, EntropyPool& pool) : report_(report), pool_(pool) {}

    // Opens a section for the seller's public value (hexadecimal, 128, 192, 256 or 384 digits).
    // Does nothing while a section is open. Throws ScriptError, with nothing appended, for a
    // value that cannot be used.
    void Start(std::string_view sellerValue);
    // Closes an open section with the stop marker; does nothing otherwise.
    void Stop();

    void WriteEncryptedLine(std::string_view line) override;

  private:
    ReportBuffer& report_;
    EntropyPool& pool_;
    CipherState cipher_{};
};

// Cipher key length in bytes for a group size: 7, 10, 16 or 20; 0 for no group.
int SectionKeyLength(int bits);

inline constexpr char kStopMarker[] = "-----Stop Encrypt-----";
