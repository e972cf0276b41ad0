// The seller's key: a private exponent and its public value 2^a mod p for one group, kept as
// a small text file of key=value lines (bits, private, public; hexadecimal, most significant
// digit first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "multiprecision.h"

struct SellerKey {
    int bits = 0;
    NumberBuffer privateExponent{};
    NumberBuffer publicValue{};
};

// Fills a buffer with random bytes; the tool passes the system's cryptographic source.
using RandomBytes = std::function<void(std::uint8_t* data, std::size_t size)>;

// A fresh key for a group size (IsGroupSize): the exponent uniform in [2, (p - 1) / 2 - 1].
SellerKey MakeSellerKey(int bits, const RandomBytes& random);

// The key file's text.
std::string FormatSellerKey(const SellerKey& key);

// Reads a key file's text. Blank lines and lines starting with "#" are skipped. Returns no
// key, with the reason in `error`, when a field is missing, repeated or malformed, or when
// the public value does not belong to the private exponent.
std::optional<SellerKey> ParseSellerKey(std::string_view text, std::string& error);

// The public value as the form's script takes it: bits / 4 upper-case digits.
std::string PublicValueText(const SellerKey& key);

// The first 8 digits of the public value: the identifier in a section's start marker.
std::string KeyIdentifier(const SellerKey& key);
