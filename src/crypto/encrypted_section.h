// The encrypted report section, in two kinds chosen by the seller's public value:
// - legacy (128, 192, 256 or 384 digits): a start marker, the customer's public value, then
//   every line a script adds as two lines of hexadecimal RC4 cipher text, until the stop marker;
// - sealed (64 digits, an X25519 key): a start marker, a box sealing the order text above
//   it, every line as one sealed box in hexadecimal, and at the stop a box with the number of
//   lines, then the stop marker. All boxes of a section carry its random id and their number.
#pragma once

#include <cstdint>
#include <string_view>

#include "entropy_pool.h"
#include "multiprecision.h"
#include "rc4.h"
#include "report_buffer.h"
#include "sealed_box.h"

class EncryptedSection : public LineEncryptor {
  public:
    EncryptedSection(ReportBuffer& report, EntropyPool& pool) : report_(report), pool_(pool) {}

    // Opens a section for the seller's public value. Does nothing while a section is open.
    // Throws ScriptError, with nothing appended, for a value that cannot be used.
    void Start(std::string_view sellerValue);
    // Closes an open section with its stop marker; does nothing otherwise.
    void Stop();

    void WriteEncryptedLine(std::string_view line) override;

  private:
    void StartLegacy(std::string_view sellerValue, const NumberBuffer& y, int bits);
    void StartSealed(std::string_view sellerValue);
    void AppendBox(SectionBoxKind kind, std::string_view payload);

    ReportBuffer& report_;
    EntropyPool& pool_;
    bool sealed_ = false;
    CipherState cipher_{};
    SealedKey sellerKey_{};
    SectionId sectionId_{};
    std::uint32_t nextIndex_ = 0;  // the next box's number
};

// Cipher key length in bytes for a group size: 7, 10, 16 or 20; 0 for no group.
int SectionKeyLength(int bits);

inline constexpr int kSealedKeyDigits = 64;
inline constexpr char kStartMarkerPrefix[] = "-----Start Encrypt ";
inline constexpr char kStopMarker[] = "-----Stop Encrypt-----";
inline constexpr char kSealedStartPrefix[] = "-----Start Sealed2 ";
// Sections of the older sealed format, which bound no box to its order, start so.
inline constexpr char kOlderSealedStartPrefix[] = "-----Start Sealed ";
inline constexpr char kSealedStopMarker[] = "-----Stop Sealed-----";
inline constexpr char kStartMarkerSuffix[] = " -----";
