/*
 * Builds, writes and reads the seller's key file in its two kinds. ParseSellerKey collects
 * key=value fields line by line, then sends kind=sealed to ParseSealedKey and an absent or legacy
 * kind to the legacy checks; both refuse a public value that recomputing from the private one does
 * not reproduce. MakeSellerKey draws a legacy exponent by rejection below half the modulus, and
 * FormatSellerKey writes the lines parsing expects.
 */
#include "seller_key.h"

#include <algorithm>
#include <vector>

#include "key_agreement.h"
#include "number_text.h"

namespace {

// Strips blanks and tabs at both ends and a carriage return at the end, so key files with CR LF
// line endings read the same.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A decimal number of at most four digits, or 0.
int SmallNumber(const std::string& text) {
    // Text longer than four digits returns 0, which keeps the sum far from int overflow; 0 then
    // fails the group-size check in ParseSellerKey.
    if (text.empty() || text.size() > 4) return 0;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<SellerKey> ParseSealedKey(bool hasBits, const std::optional<std::string>& privateText,
                                        const std::optional<std::string>& publicText,
                                        std::string& error) {
    // A bits line in a sealed key is an error rather than ignored, so a file mixing both kinds is
    // refused.
    if (hasBits) {
        error = "a sealed key has no bits";
        return std::nullopt;
    }
    if (!privateText || !publicText) {
        error = std::string("the key needs ") + (!privateText ? "private" : "public");
        return std::nullopt;
    }
    SellerKey key;
    key.kind = SellerKeyKind::skSealed;
    if (!ReadSealedKey(*privateText, key.sealedPrivate)) {
        error = "private is not a hexadecimal number of 64 digits";
        return std::nullopt;
    }
    if (!ReadSealedKey(*publicText, key.sealedPublic)) {
        error = "public is not a hexadecimal number of 64 digits";
        return std::nullopt;
    }
    // The public key is recomputed from the private one and must match byte for byte, so a pair
    // taken from two different keys is refused.
    if (SealedPublicKey(key.sealedPrivate) != key.sealedPublic) {
        error = "public does not belong to private";
        return std::nullopt;
    }
    return key;
}

}  // namespace

SellerKey MakeSealedSellerKey(const RandomBytes& random) {
    SellerKey key;
    key.kind = SellerKeyKind::skSealed;
    // Any 32 bytes make an X25519 private key: the curve arithmetic clamps them itself.
    random(key.sealedPrivate.data(), key.sealedPrivate.size());
    key.sealedPublic = SealedPublicKey(key.sealedPrivate);
    return key;
}

SellerKey MakeSellerKey(int bits, const RandomBytes& random) {
    SellerKey key;
    key.bits = bits;
    NumberBuffer p;
    if (!SelectModulus(bits, p)) return key;
    const int n = bits / 32;

    // q = (p - 1) / 2, the order of the subgroup of squares; p has its top bit set, so q has
    // bits - 1 bits and a draw of bits - 1 random bits lands below q more than half the time.
    NumberBuffer q{};
    // Limbs are least significant first: each limb takes its own bits shifted down one, with the
    // low bit of the next limb as its top bit.
    for (int i = 0; i < n; ++i) {
        const Limb hi = i + 1 < n ? p[static_cast<std::size_t>(i + 1)] : 0;
        q[static_cast<std::size_t>(i)] = (p[static_cast<std::size_t>(i)] >> 1) | (hi << 31);
    }
    NumberBuffer two{};
    two[0] = 2;
    std::array<std::uint8_t, 4 * kNumberLimbs> bytes{};
    for (;;) {
        random(bytes.data(), static_cast<std::size_t>(bits / 8));
        NumberBuffer a{};
        // Bytes are packed little-endian: byte i goes to limb i / 4 at bit 8 * (i % 4), so byte 5
        // lands in limb 1 at bit 8.
        for (int i = 0; i < bits / 8; ++i)
            a[static_cast<std::size_t>(i / 4)] |= Limb{bytes[static_cast<std::size_t>(i)]}
                                                  << (8 * (i % 4));
        // Clearing the top bit leaves bits - 1 random bits, the width of q.
        a[static_cast<std::size_t>(n - 1)] &= 0x7FFFFFFFu;
        // Rejection sampling: a draw outside [2, q) is discarded and another made, which keeps the
        // accepted exponent uniform in that range.
        if (CompareNumbers(a.data(), two.data(), n) >= 0 &&
            CompareNumbers(a.data(), q.data(), n) < 0) {
            key.privateExponent = a;
            break;
        }
    }
    std::fill(bytes.begin(), bytes.end(), 0);
    (void)ComputePublicValue(key.privateExponent, key.publicValue, bits);
    return key;
}

std::string PublicValueText(const SellerKey& key) {
    if (key.kind == SellerKeyKind::skSealed)
        return UpperHex(key.sealedPublic.data(), key.sealedPublic.size());
    return WriteHexNumber(key.publicValue, key.bits / 4);
}

std::string KeyIdentifier(const SellerKey& key) {
    return PublicValueText(key).substr(0, 8);
}

std::string FormatSellerKey(const SellerKey& key) {
    // The sealed form writes kind=sealed and no bits line, which ParseSealedKey requires; the
    // legacy form omits kind, which parsing takes as legacy.
    if (key.kind == SellerKeyKind::skSealed)
        return "kind=sealed\nprivate=" +
               UpperHex(key.sealedPrivate.data(), key.sealedPrivate.size()) +
               "\npublic=" + PublicValueText(key) + "\n";
    return "bits=" + std::to_string(key.bits) +
           "\nprivate=" + WriteHexNumber(key.privateExponent, key.bits / 4) +
           "\npublic=" + PublicValueText(key) + "\n";
}

std::optional<SellerKey> ParseSellerKey(std::string_view text, std::string& error) {
    std::optional<std::string> kindText, bitsText, privateText, publicText;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            error = "line " + std::to_string(lineNumber) + " is not a key=value line";
            return std::nullopt;
        }
        const std::string_view name = Trim(line.substr(0, eq));
        const std::string value(Trim(line.substr(eq + 1)));
        // Unknown names map to null and are skipped; each known name may appear only once.
        std::optional<std::string>* field = name == "kind"      ? &kindText
                                            : name == "bits"    ? &bitsText
                                            : name == "private" ? &privateText
                                            : name == "public"  ? &publicText
                                                                : nullptr;
        if (!field) continue;  // room for more fields later
        if (field->has_value()) {
            error = std::string(name) + " is given twice";
            return std::nullopt;
        }
        *field = value;
    }
    // A missing kind line means legacy; only the exact values sealed and legacy are accepted, case
    // included.
    if (kindText && *kindText == "sealed")
        return ParseSealedKey(bitsText.has_value(), privateText, publicText, error);
    if (kindText && *kindText != "legacy") {
        error = "kind must be sealed or legacy, not " + *kindText;
        return std::nullopt;
    }
    if (!bitsText || !privateText || !publicText) {
        error = std::string("the key needs ") + (!bitsText      ? "bits"
                                                 : !privateText ? "private"
                                                                : "public");
        return std::nullopt;
    }

    SellerKey key;
    // Non-numeric or over-long bits text becomes 0 and is refused by the group-size check, with
    // the text quoted back.
    key.bits = SmallNumber(*bitsText);
    if (!IsGroupSize(key.bits)) {
        error = "bits must be 512, 768, 1024 or 1536, not " + *bitsText;
        return std::nullopt;
    }
    const std::size_t digits = static_cast<std::size_t>(key.bits / 4);
    // The private exponent may have fewer digits than the group, while public must have exactly
    // bits / 4: 256 digits for 1024 bits.
    if (privateText->size() > digits || !ReadHexNumber(*privateText, key.privateExponent)) {
        error =
            "private is not a hexadecimal number of at most " + std::to_string(digits) + " digits";
        return std::nullopt;
    }
    if (publicText->size() != digits || !ReadHexNumber(*publicText, key.publicValue)) {
        error = "public is not a hexadecimal number of " + std::to_string(digits) + " digits";
        return std::nullopt;
    }
    NumberBuffer expected;
    NumberBuffer two{};
    two[0] = 2;
    // The exponent must be at least 2, the public value must pass IsUsablePublicValue, and
    // recomputing 2^a mod p must reproduce it exactly; every failure gives the same message.
    if (CompareNumbers(key.privateExponent.data(), two.data(), kNumberLimbs) < 0 ||
        !IsUsablePublicValue(key.publicValue, key.bits) ||
        !ComputePublicValue(key.privateExponent, expected, key.bits) ||
        expected != key.publicValue) {
        error = "public does not belong to private in the " + *bitsText + "-bit group";
        return std::nullopt;
    }
    return key;
}
