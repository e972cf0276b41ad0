// RC4 against RFC 6229 and against OpenSSL's RC4 (python3-cryptography), from the first
// keystream byte on.
#include "rc4.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "oracle.h"

namespace {

// Lowercase, to match the vectors below and the oracle's output.
std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (auto b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

// Parses the hex key two digits per byte into cipher.key and keys the cipher with hex length / 2
// bytes. It then draws `count` bytes from the first keystream byte on. The filler occupies any key
// bytes past that length.
std::vector<std::uint8_t> Keystream(const std::string& keyHex, std::size_t count,
                                    std::uint8_t filler = 0) {
    CipherState cipher;
    cipher.key.fill(filler);  // the bytes past the key length must not matter
    for (std::size_t i = 0; 2 * i < keyHex.size(); ++i)
        cipher.key[i] = static_cast<std::uint8_t>(std::stoi(keyHex.substr(2 * i, 2), nullptr, 16));
    CipherInit(cipher, static_cast<int>(keyHex.size() / 2));
    std::vector<std::uint8_t> stream(count);
    for (auto& b : stream) b = CipherByte(cipher);
    return stream;
}

// One key with its expected keystream blocks.
struct Rfc6229Key {
    std::string key;
    std::vector<std::pair<int, std::string>> blocks;  // offset, 16 keystream bytes
};

class CipherRfc6229 : public ::testing::TestWithParam<Rfc6229Key> {};

// Each vector runs twice, with fillers 0x00 and 0xA5, so the keystream must depend only on the
// first key-length bytes. The stream has 4096 + 16 bytes, so the block at offset 4096 fits.
TEST_P(CipherRfc6229, KeystreamMatchesAtEveryOffset) {
    const Rfc6229Key& v = GetParam();
    for (std::uint8_t filler : {0x00, 0xA5}) {
        const auto stream = Keystream(v.key, 4096 + 16, filler);
        for (const auto& [offset, expected] : v.blocks) {
            // The 16 bytes starting at the block's offset.
            const std::vector<std::uint8_t> block(stream.begin() + offset,
                                                  stream.begin() + offset + 16);
            EXPECT_EQ(ToHex(block), expected) << "offset " << offset;
        }
    }
}

// RFC 6229 section 2: the 56-, 80- and 128-bit keys, the keys the sections use for the 512-,
// 768- and 1024-bit groups (7, 10 and 16 bytes).
INSTANTIATE_TEST_SUITE_P(Vectors, CipherRfc6229,
                         ::testing::Values(Rfc6229Key{"01020304050607",
                                                      {{0, "293f02d47f37c9b633f2af5285feb46b"},
                                                       {16, "e620f1390d19bd84e2e0fd752031afc1"},
                                                       {240, "914f02531c9218810df60f67e338154c"},
                                                       {256, "d0fdb583073ce85ab83917740ec011d5"},
                                                       {496, "75f81411e871cffa70b90c74c592e454"},
                                                       {512, "0bb87202938dad609e87a5a1b079e5e4"},
                                                       {752, "c2911246b612e7e7b903dfeda1dad866"},
                                                       {768, "32828f91502b6291368de8081de36fc2"},
                                                       {1008, "f3b9a7e3b297bf9ad804512f9063eff1"},
                                                       {1024, "8ecb67a9ba1f55a5a067e2b026a3676f"},
                                                       {1520, "d2aa902bd42d0d7cfd340cd45810529f"},
                                                       {1536, "78b272c96e42eab4c60bd914e39d06e3"},
                                                       {2032, "f4332fd31a079396ee3cee3f2a4ff049"},
                                                       {2048, "05459781d41fda7f30c1be7e1246c623"},
                                                       {3056, "adfd3868b8e51485d5e610017e3dd609"},
                                                       {3072, "ad26581c0c5be45f4cea01db2f3805d5"},
                                                       {4080, "f3172ceffc3b3d997c85ccd5af1a950c"},
                                                       {4096, "e74b0b9731227fd37c0ec08a47ddd8b8"}}},
                                           Rfc6229Key{"1910833222772a",
                                                      {{0, "bc9222dbd3274d8fc66d14ccbda6690b"},
                                                       {16, "7ae627410c9a2be693df5bb7485a63e3"},
                                                       {4080, "ecd0e96602be7f8d5092816cccf2c2e9"},
                                                       {4096, "027881fab4993a1c262024a94fff3f61"}}},
                                           Rfc6229Key{"0102030405060708090a",
                                                      {{0, "ede3b04643e586cc907dc21851709902"},
                                                       {16, "03516ba78f413beb223aa5d4d2df6711"},
                                                       {240, "3cfd6cb58ee0fdde640176ad0000044d"},
                                                       {256, "48532b21fb6079c9114c0ffd9c04a1ad"},
                                                       {496, "3e8cea98017109979084b1ef92f99d86"},
                                                       {512, "e20fb49bdb337ee48b8d8dc0f4afeffe"},
                                                       {752, "5c2521eacd7966f15e056544bea0d315"},
                                                       {768, "e067a7031931a246a6c3875d2f678acb"},
                                                       {1008, "a64f70af88ae56b6f87581c0e23e6b08"},
                                                       {1024, "f449031de312814ec6f319291f4a0516"},
                                                       {1520, "bdae85924b3cb1d0a2e33a30c6d79599"},
                                                       {1536, "8a0feddbac865a09bcd127fb562ed60a"},
                                                       {2032, "b55a0a5b51a12a8be34899c3e047511a"},
                                                       {2048, "d9a09cea3ce75fe39698070317a71339"},
                                                       {3056, "552225ed1177f44584ac8cfa6c4eb5fc"},
                                                       {3072, "7e82cbabfc95381b080998442129c2f8"},
                                                       {4080, "1f135ed14ce60a91369d2322bef25e3c"},
                                                       {4096, "08b6be45124a43e2eb77953f84dc8553"}}},
                                           Rfc6229Key{"8b37641910833222772a",
                                                      {{0, "ab65c26eddb287600db2fda10d1e605c"},
                                                       {16, "bb759010c29658f2c72d93a2d16d2930"},
                                                       {4080, "438dd5eafea0111b6f36b4b938da2a68"},
                                                       {4096, "5f6bfc73815874d97100f086979357d8"}}},
                                           Rfc6229Key{"0102030405060708090a0b0c0d0e0f10",
                                                      {{0, "9ac7cc9a609d1ef7b2932899cde41b97"},
                                                       {16, "5248c4959014126a6e8a84f11d1a9e1c"},
                                                       {240, "065902e4b620f6cc36c8589f66432f2b"},
                                                       {256, "d39d566bc6bce3010768151549f3873f"},
                                                       {496, "b6d1e6c4a5e4771cad79538df295fb11"},
                                                       {512, "c68c1d5c559a974123df1dbc52a43b89"},
                                                       {752, "c5ecf88de897fd57fed301701b82a259"},
                                                       {768, "eccbe13de1fcc91c11a0b26c0bc8fa4d"},
                                                       {1008, "e7a72574f8782ae26aabcf9ebcd66065"},
                                                       {1024, "bdf0324e6083dcc6d3cedd3ca8c53c16"},
                                                       {1520, "b40110c4190b5622a96116b0017ed297"},
                                                       {1536, "ffa0b514647ec04f6306b892ae661181"},
                                                       {2032, "d03d1bc03cd33d70dff9fa5d71963ebd"},
                                                       {2048, "8a44126411eaa78bd51e8d87a8879bf5"},
                                                       {3056, "fabeb76028ade2d0e48722e46c4615a3"},
                                                       {3072, "c05d88abd50357f935a63c59ee537623"},
                                                       {4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
                                                       {4096, "a36a4c301ae8ac13610ccbc12256cacc"}}},
                                           Rfc6229Key{
                                               "ebb46227c6cc8b37641910833222772a",
                                               {{0, "720c94b63edf44e131d950ca211a5a30"},
                                                {16, "c366fdeacf9ca80436be7c358424d20b"},
                                                {4080, "a2221a11b833ccb498a59540f0545f4a"},
                                                {4096, "5bbeb4787d59e5373fdbea6c6f75c29b"}}}));

// The 1536-bit group keys the cipher with all 20 bytes; RFC 6229 has no 160-bit key, so
// OpenSSL's RC4 is the reference there.
TEST(CipherKeystream, TwentyByteKeyAgreesWithOpenSsl) {
    // Both keys are 20 bytes, and 1024 keystream bytes of each are compared with the oracle's.
    SKIP_WITHOUT_ORACLE();
    const std::string keys[] = {"0102030405060708090a0b0c0d0e0f1011121314",
                                "c109163908ebe51debb46227c6cc8b3764191083"};
    const auto answers = AskOracle({"rc4 " + keys[0] + " 1024", "rc4 " + keys[1] + " 1024"});
    EXPECT_EQ(ToHex(Keystream(keys[0], 1024)), answers[0]);
    // A different filler for the second key checks again that bytes past the key length do not
    // change the keystream.
    EXPECT_EQ(ToHex(Keystream(keys[1], 1024, 0x5A)), answers[1]);
}

TEST(CipherKeystream, RekeyingStartsTheKeystreamAgain) {
    // Only the first 7 key bytes are set, and CipherInit is told the key length is 7.
    CipherState cipher;
    for (int i = 0; i < 7; ++i)
        cipher.key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
    CipherInit(cipher, 7);
    // 300 bytes move the cipher's state well away from its start. If CipherInit kept that state
    // rather than rebuilding it, the next byte would not be the stream's first.
    for (int i = 0; i < 300; ++i) CipherByte(cipher);
    CipherInit(cipher, 7);
    EXPECT_EQ(CipherByte(cipher), 0x29);  // RFC 6229, key 01020304050607, offset 0
}

}  // namespace
