// The group table's primes and the key agreement over them.
#include "key_agreement.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "multiprecision.h"
#include "number_text.h"
#include "oracle.h"

namespace {

constexpr int kGroups[] = {512, 768, 1024, 1536};

// The values first planned for the table: each prime is the smallest safe prime at or above
// its planned value (scripts/make_safe_primes.py searches that).
const char* PlannedTop(int bits) {
    switch (bits) {
        case 512:
            return "A1105615C0DC50CA68AD02DF427FB1E670162C8D5D6A89E07F94F9B7D80EF744";
        case 768:
            return "D71F0894E357E5FF4FCDD3DAEF1E5AB64FE0010D58BA6EF04BE6C0E1D0022247";
        case 1024:
            return "F168BC98177661CE8EC680CF7EFBB2B3B680510D0631C7C4E213DBB002209C92";
        default:
            return "E5FBB18438002AE34568C9A062C39BCEEAAE88EBA51895E5951734FBBA0ADD64";
    }
}

// Miller-Rabin over this program's own arithmetic, with fixed small prime bases.
bool ProbablyPrime(const NumberBuffer& candidate, int n) {
    NumberBuffer minusOne = candidate, d;
    minusOne[0] -= 1;  // the candidates are odd
    d = minusOne;
    int s = 0;
    while ((d[0] & 1u) == 0) {
        for (int i = 0; i < n; ++i) {
            const Limb hi = i + 1 < n ? d[static_cast<std::size_t>(i + 1)] : 0;
            d[static_cast<std::size_t>(i)] = (d[static_cast<std::size_t>(i)] >> 1) | (hi << 31);
        }
        ++s;
    }
    NumberBuffer one{};
    one[0] = 1;
    for (Limb a : {2u, 3u, 5u, 7u, 11u, 13u, 17u, 19u, 23u, 29u, 31u, 37u, 41u, 43u, 47u, 53u}) {
        NumberBuffer base{}, x;
        base[0] = a;
        PowerMod(x, base, d, n, candidate);
        if (x == one || x == minusOne) continue;
        bool composite = true;
        for (int r = 1; r < s && composite; ++r) {
            ScratchBuffer sq{};
            SquareNumber(sq.data(), x.data(), 2 * n, n);
            ReduceNumber(sq.data(), candidate.data(), 2 * n, n);
            std::copy_n(sq.begin(), kNumberLimbs, x.begin());
            if (x == minusOne) composite = false;
        }
        if (composite) return false;
    }
    return true;
}

class GroupTable : public ::testing::TestWithParam<int> {};

TEST_P(GroupTable, PrimeIsSafeWithTwoAsGenerator) {
    const int bits = GetParam(), n = bits / 32;
    NumberBuffer p;
    p.fill(0xFFFFFFFFu);
    ASSERT_TRUE(SelectModulus(bits, p));
    const std::string hex = WriteHexNumber(p, bits / 4);
    EXPECT_EQ(p[static_cast<std::size_t>(n - 1)] >> 31, 1u) << "top bit set";
    for (int i = n; i < kNumberLimbs; ++i) EXPECT_EQ(p[static_cast<std::size_t>(i)], 0u);
    EXPECT_EQ(p[0] % 8, 3u) << "p = 3 (mod 8): 2 is a non-residue and generates the whole group";
    EXPECT_GE(hex.substr(0, 64), PlannedTop(bits));

    EXPECT_TRUE(ProbablyPrime(p, n)) << "p";
    NumberBuffer q{};
    for (int i = 0; i < n; ++i) {
        const Limb hi = i + 1 < n ? p[static_cast<std::size_t>(i + 1)] : 0;
        q[static_cast<std::size_t>(i)] = (p[static_cast<std::size_t>(i)] >> 1) | (hi << 31);
    }
    EXPECT_TRUE(ProbablyPrime(q, n)) << "(p - 1) / 2";
    EXPECT_EQ(AskOracle({"safe " + hex})[0], "1") << "Python's Miller-Rabin on p and (p - 1) / 2";
}

std::string BytesHex(const SectionKey& key) {
    std::string hex;
    for (auto b : key) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

TEST_P(GroupTable, BothSidesOfTheAgreementDeriveTheSameKey) {
    const int bits = GetParam(), n = bits / 32;
    std::mt19937 random(static_cast<unsigned>(bits));
    NumberBuffer p;
    ASSERT_TRUE(SelectModulus(bits, p));
    std::vector<std::string> queries, publicValues;
    std::vector<SectionKey> keys;
    for (int round = 0; round < 3; ++round) {
        // The customer's exponent has 160 bits; the seller's is as wide as the group.
        NumberBuffer x{}, a{};
        for (int i = 0; i < 5; ++i) x[static_cast<std::size_t>(i)] = static_cast<Limb>(random());
        for (int i = 0; i < n - 1; ++i)
            a[static_cast<std::size_t>(i)] = static_cast<Limb>(random());
        NumberBuffer customer, seller;
        ASSERT_TRUE(ComputePublicValue(x, customer, bits));
        ASSERT_TRUE(ComputePublicValue(a, seller, bits));
        EXPECT_LT(CompareNumbers(customer.data(), p.data(), n), 0);
        for (int i = n; i < kNumberLimbs; ++i) EXPECT_EQ(customer[static_cast<std::size_t>(i)], 0u);
        EXPECT_TRUE(IsUsablePublicValue(customer, bits));

        SectionKey customerKey, sellerKey;
        ASSERT_TRUE(ComputeSharedKey(customerKey, x, seller, bits));
        ASSERT_TRUE(ComputeSharedKey(sellerKey, a, customer, bits));
        EXPECT_EQ(customerKey, sellerKey);
        keys.push_back(customerKey);
        publicValues.push_back(Hex(customer.data(), n));
        queries.push_back("pow 2 " + Hex(x.data(), n) + " " + Hex(p.data(), n));
        queries.push_back("pow " + Hex(seller.data(), n) + " " + Hex(x.data(), n) + " " +
                          Hex(p.data(), n));
    }
    const auto answers = AskOracle(queries);
    std::vector<std::string> keyQueries;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(publicValues[i], answers[2 * i]) << "2^x mod p";
        keyQueries.push_back("key " + std::to_string(bits) + " " + Hex(p.data(), n) + " " +
                             answers[2 * i + 1]);
    }
    const auto expected = AskOracle(keyQueries);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(BytesHex(keys[i]), expected[i])
            << "SHA-1 over s as " << bits / 8 << " little-endian bytes";
}

INSTANTIATE_TEST_SUITE_P(Groups, GroupTable, ::testing::ValuesIn(kGroups));

// A tiny secret keeps its high zero bytes in the digest's input: s = 4 comes from y = 4 and
// x = 1, and its key is the reversed SHA-1 of 04 followed by 127 zero bytes.
TEST(SectionKeyDerivation, HashesTheSecretAtFullWidth) {
    NumberBuffer x{}, y{};
    x[0] = 1;
    y[0] = 4;
    SectionKey key;
    ASSERT_TRUE(ComputeSharedKey(key, x, y, 1024));
    const auto digest = AskOracle({"sha1 04" + std::string(254, '0')})[0];
    std::string reversed;
    for (std::size_t i = digest.size(); i >= 2; i -= 2) reversed += digest.substr(i - 2, 2);
    EXPECT_EQ(BytesHex(key), reversed);
}

TEST(SectionKeyDerivation, OtherSizesAreRefusedBeforeAnyArithmetic) {
    NumberBuffer x{}, out;
    x[0] = 5;
    out.fill(7);
    SectionKey key{};
    for (int bits : {0, 256, 500, 1000, 2048, -512}) {
        NumberBuffer modulus;
        modulus.fill(1);
        EXPECT_FALSE(SelectModulus(bits, modulus)) << bits;
        EXPECT_EQ(modulus, NumberBuffer{}) << "cleared";
        EXPECT_FALSE(ComputePublicValue(x, out, bits)) << bits;
        EXPECT_FALSE(ComputeSharedKey(key, x, x, bits)) << bits;
        EXPECT_FALSE(IsUsablePublicValue(x, bits)) << bits;
    }
    EXPECT_EQ(out[0], 7u) << "nothing computed";
}

TEST(SectionKeyDerivation, DegeneratePublicValuesAreUnusable) {
    for (int bits : kGroups) {
        NumberBuffer p, y{};
        ASSERT_TRUE(SelectModulus(bits, p));
        EXPECT_FALSE(IsUsablePublicValue(y, bits)) << "0";
        y[0] = 1;
        EXPECT_FALSE(IsUsablePublicValue(y, bits)) << "1";
        y[0] = 2;
        EXPECT_TRUE(IsUsablePublicValue(y, bits)) << "2";
        y = p;
        y[0] -= 1;
        EXPECT_FALSE(IsUsablePublicValue(y, bits)) << "p - 1";
        y[0] -= 1;
        EXPECT_TRUE(IsUsablePublicValue(y, bits)) << "p - 2";
        EXPECT_FALSE(IsUsablePublicValue(p, bits)) << "p";
    }
}

}  // namespace
