// SHA-1 against published vectors and against Python's hashlib, with the digest reversed.
#include "sha1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "oracle.h"

namespace {

// Takes two hex digits at a time, so "36" gives the single byte 0x36 and an empty string gives no
// bytes, which is how the "Len = 0" vector becomes an empty message. A trailing odd digit is
// dropped by the i + 1 bound, and a pair that is not hex makes std::stoi throw.
std::vector<std::uint8_t> FromHexBytes(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The digest buffer, read from its last byte to its first, as standard lower-case hex.
std::string StandardDigest(const ShaContext& sha) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (auto it = sha.digest.rbegin(); it != sha.digest.rend(); ++it) {
        // High nibble first, so a stored byte 0xa9 becomes "a9".
        hex += kDigits[*it >> 4];
        hex += kDigits[*it & 0xF];
    }
    return hex;
}

// Feeds the message to ShaUpdate in pieces of `piece` bytes; a piece of 0 means one call with the
// whole message. An empty message makes no ShaUpdate call at all, so that case checks ShaInit
// followed directly by ShaFinal.
std::string Digest(const std::vector<std::uint8_t>& data, std::size_t piece = 0) {
    ShaContext sha;
    ShaInit(sha);
    if (piece == 0) piece = std::max<std::size_t>(data.size(), 1);
    // The last piece is cut short by the min below: 163 bytes in pieces of 64 go in as 64, 64 and
    // 35.
    for (std::size_t at = 0; at < data.size(); at += piece)
        ShaUpdate(sha, data.data() + at, std::min(piece, data.size() - at));
    ShaFinal(sha);
    return StandardDigest(sha);
}

// One published vector: a label for failure output, the message and the expected digest in
// standard hex order.
struct ShaVector {
    const char* source;
    std::string message;  // text, or hexadecimal bytes when `hex`
    bool hex;
    const char* digest;
};

class ShaPublished : public ::testing::TestWithParam<ShaVector> {};

// Besides the whole message, pieces of 1, 7, 63, 64 and 65 bytes put the split points before, on
// and after the 64-byte block boundary. This checks that bytes buffered between ShaUpdate calls
// are joined correctly.
TEST_P(ShaPublished, MatchesWhetherFedAtOnceOrInPieces) {
    const ShaVector& v = GetParam();
    const std::vector<std::uint8_t> data =
        v.hex ? FromHexBytes(v.message)
              : std::vector<std::uint8_t>(v.message.begin(), v.message.end());
    EXPECT_EQ(Digest(data), v.digest) << v.source;
    for (std::size_t piece : {1u, 7u, 63u, 64u, 65u})
        EXPECT_EQ(Digest(data, piece), v.digest) << piece;
}

// FIPS 180: the examples of FIPS 180-1 appendices A and B. CAVP: NIST's SHA1ShortMsg.rsp and
// SHA1LongMsg.rsp (byte-oriented), at 55 and 56 bytes (one and two blocks of padding), 63 and
// 64 bytes (a full block before the padding) and 163 bytes.
INSTANTIATE_TEST_SUITE_P(
    Vectors, ShaPublished,
    ::testing::Values(
        ShaVector{"FIPS 180-1 A", "abc", false, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        ShaVector{"FIPS 180-1 B (56 bytes)",
                  "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", false,
                  "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        ShaVector{"CAVP ShortMsg Len = 0", "", true, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        ShaVector{"CAVP ShortMsg Len = 8", "36", true, "c1dfd96eea8cc2b62785275bca38ac261256e278"},
        ShaVector{"CAVP ShortMsg Len = 440 (55 bytes)",
                  "ec6b4a88713df27c0f2d02e738b69db43abda3921317259c864c1c386e9a5a3f533dc05f3beeb2be"
                  "c2aac8e06db4c6cb3cddcf697e03d5",
                  true, "a7272e2308622ff7a339460adc61efd0ea8dabdc"},
        ShaVector{"CAVP ShortMsg Len = 448 (56 bytes)",
                  "0321736beba578e90abc1a90aa56157d871618f6de0d764cc8c91e06c68ecd3b9de3824064503384"
                  "db67beb7fe012232dacaef93a000fba7",
                  true, "aef843b86916c16f66c84d83a6005d23fd005c9e"},
        ShaVector{"CAVP ShortMsg Len = 504 (63 bytes)",
                  "f2c76ef617fa2bfc8a4d6bcbb15fe88436fdc2165d3074629579079d4d5b86f5081ab177b4c3f530"
                  "376c9c924cbd421a8daf8830d0940c4fb7589865830699",
                  true, "9f3ea255f6af95c5454e55d7354cabb45352ea0b"},
        ShaVector{"CAVP ShortMsg Len = 512 (64 bytes)",
                  "45927e32ddf801caf35e18e7b5078b7f5435278212ec6bb99df884f49b327c6486feae46ba187dc1"
                  "cc9145121e1492e6b06e9007394dc33b7748f86ac3207cfe",
                  true, "a70cfbfe7563dd0e665c7c6715a96a8d756950c0"},
        ShaVector{
            "CAVP LongMsg Len = 1304 (163 bytes)",
            "7c9c67323a1df1adbfe5ceb415eaef0155ece2820f4d50c1ec22cba4928ac656c83fe585db6a78ce40bc42"
            "757aba7e5a3f582428d6ca68d0c3978336a6efb729613e8d9979016204bfd921322fdd5222183554447de5"
            "e6e9bbe6edf76d7b71e18dc2e8d6dc89b7398364f652fafc734329aafa3dcd45d4f31e388e4fafd7fc6495"
            "f37ca5cbab7f54d586463da4bfeaa3bae09f7b8e9239d832b4f0a733aa609cc1f8d4",
            true, "d8fd6a91ef3b6ced05b98358a99107c1fac8c807"}));

TEST(ShaDigest, MillionAsOfFips180AppendixC) {
    // 999-byte pieces straddle block boundaries because 999 is not a multiple of 64. Since 1000000
    // = 1001 × 999 + 1, the final ShaUpdate call carries a single byte.
    const std::vector<std::uint8_t> data(1000000, 'a');
    EXPECT_EQ(Digest(data, 999), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(ShaDigest, BufferHoldsTheDigestBytesReversed) {
    ShaContext sha;
    ShaInit(sha);
    // Only the three letters are fed; the string's terminating NUL is not part of the message.
    ShaUpdate(sha, reinterpret_cast<const std::uint8_t*>("abc"), 3);
    ShaFinal(sha);
    const std::array<std::uint8_t, 20> expected = {0x9d, 0xd8, 0xd0, 0x9c, 0x6c, 0xc2, 0x50,
                                                   0x78, 0x71, 0x25, 0x3e, 0xba, 0x6a, 0x81,
                                                   0x06, 0x47, 0x36, 0x3e, 0x99, 0xa9};
    // Comparing the raw array rather than StandardDigest's text pins the storage order: the buffer
    // holds the "abc" digest with its bytes reversed.
    EXPECT_EQ(sha.digest, expected);
    ShaInit(sha);  // a new start clears the digest
    // A value-initialised array is all zeros.
    EXPECT_EQ(sha.digest, (std::array<std::uint8_t, 20>{}));
}

// The lengths the program feeds (the pool, and the shared secret of each group) and the ones
// around the block boundaries, against hashlib over random bytes.
TEST(ShaDigest, AgreesWithHashlibAtTheLengthsThatMatter) {
    SKIP_WITHOUT_ORACLE();
    const std::vector<std::size_t> lengths = {1,  20, 54,  55,  56,  57,  63,  64,
                                              65, 96, 119, 120, 128, 192, 1000};
    // A fixed seed gives the same messages on every run, so a failing length can be reproduced.
    std::mt19937 random(7);
    std::vector<std::vector<std::uint8_t>> messages;
    std::vector<std::string> queries;
    for (std::size_t length : lengths) {
        std::vector<std::uint8_t> data(length);
        // The generator yields 32-bit values; the cast keeps the low 8 bits.
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        std::string hex;
        for (auto b : data) {
            char two[3];
            // "%02x" writes two lower-case digits; the third char holds the terminator.
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        // The check below pairs answers[i] with messages[i], so the answers must come back in
        // query order.
        queries.push_back("sha1 " + hex);
        messages.push_back(std::move(data));
    }
    const auto answers = AskOracle(queries);
    for (std::size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(Digest(messages[i]), answers[i]) << lengths[i] << " bytes";
}

}  // namespace
