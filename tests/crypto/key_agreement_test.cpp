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

// The four group sizes in bits; with 32-bit limbs, n = bits / 32 gives 16, 24, 32 and 48 limbs,
// the sizes the multiprecision tests use.
constexpr int kGroups[] = {512, 768, 1024, 1536};

// The values first planned for the table: each prime is the smallest safe prime at or above
// its planned value (scripts/make_safe_primes.py searches that).
const char* PlannedTop(int bits) {
    // Each string is 64 hex digits, the top 256 bits. They are compared with the prime's first 64
    // digits as text, which matches numeric order because both are uppercase hex of equal length
    // and '0'-'9' sort below 'A'-'F'. The default case serves 1536.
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

// Miller-Rabin over the program's exponentiation, with fixed small prime bases.
bool ProbablyPrime(const NumberBuffer& candidate, int n) {
    // Writes candidate - 1 as d * 2^s, for example 23 - 1 = 22 = 11 * 2^1. Only the low limb is
    // decremented, and an odd candidate has a low limb of at least 1, so no borrow is lost.
    NumberBuffer minusOne = candidate, d;
    minusOne[0] -= 1;  // the candidates are odd
    d = minusOne;
    int s = 0;
    // Each pass shifts the n-limb d right by one bit. A limb's top bit comes from the next limb's
    // low bit, and the top limb takes a zero. The loop ends at the first odd d, counting the
    // halvings in s.
    while ((d[0] & 1u) == 0) {
        for (int i = 0; i < n; ++i) {
            const Limb hi = i + 1 < n ? d[static_cast<std::size_t>(i + 1)] : 0;
            d[static_cast<std::size_t>(i)] = (d[static_cast<std::size_t>(i)] >> 1) | (hi << 31);
        }
        ++s;
    }
    // The `==` checks below compare whole buffers, so they rely on PowerMod clearing the limbs
    // above n and on the candidate having zero limbs there.
    NumberBuffer one{}, two{};
    one[0] = 1;
    two[0] = 2;
    // Sixteen fixed bases are used as witnesses. For each, x = a^d mod candidate. A result of 1 or
    // candidate - 1 passes, and otherwise up to s - 1 squarings must reach candidate - 1. A
    // refused PowerMod also reports not prime.
    for (Limb a : {2u, 3u, 5u, 7u, 11u, 13u, 17u, 19u, 23u, 29u, 31u, 37u, 41u, 43u, 47u, 53u}) {
        NumberBuffer base{}, x;
        base[0] = a;
        if (!PowerMod(x, base, d, n, candidate)) return false;
        if (x == one || x == minusOne) continue;
        bool composite = true;
        // The squaring writes into its own base; PowerMod allows aliasing. The loop runs s - 1
        // squarings, so for s = 1 it does none and the base fails.
        for (int r = 1; r < s && composite; ++r) {
            if (!PowerMod(x, x, two, n, candidate)) return false;
            if (x == minusOne) composite = false;
        }
        if (composite) return false;
    }
    return true;
}

// The group size in bits is the parameter; the instantiation below runs every TEST_P for each
// entry of kGroups.
class GroupTable : public ::testing::TestWithParam<int> {};

TEST_P(GroupTable, PrimeIsSafeWithTwoAsGenerator) {
    SKIP_WITHOUT_ORACLE();
    const int bits = GetParam(), n = bits / 32;
    NumberBuffer p;
    // Starts with all ones, so the check on limbs n and above shows SelectModulus clears them
    // rather than leaving them untouched.
    p.fill(0xFFFFFFFFu);
    ASSERT_TRUE(SelectModulus(bits, p));
    // Writes bits / 4 digits, 128 for 512 bits, so the text keeps any leading zero digits.
    const std::string hex = WriteHexNumber(p, bits / 4);
    // The set top bit of limb n - 1 means p has exactly `bits` bits.
    EXPECT_EQ(p[static_cast<std::size_t>(n - 1)] >> 31, 1u) << "top bit set";
    for (int i = n; i < kNumberLimbs; ++i) EXPECT_EQ(p[static_cast<std::size_t>(i)], 0u);
    // 2^32 is a multiple of 8, so p mod 8 depends on the low limb alone.
    EXPECT_EQ(p[0] % 8, 3u) << "p = 3 (mod 8): 2 is a non-residue and generates the whole group";
    EXPECT_GE(hex.substr(0, 64), PlannedTop(bits));

    EXPECT_TRUE(ProbablyPrime(p, n)) << "p";
    // p is odd, so (p - 1) / 2 is p shifted right one bit; the shift is the same limb shift
    // ProbablyPrime uses.
    NumberBuffer q{};
    for (int i = 0; i < n; ++i) {
        const Limb hi = i + 1 < n ? p[static_cast<std::size_t>(i + 1)] : 0;
        q[static_cast<std::size_t>(i)] = (p[static_cast<std::size_t>(i)] >> 1) | (hi << 31);
    }
    EXPECT_TRUE(ProbablyPrime(q, n)) << "(p - 1) / 2";
    // The oracle checks p and (p - 1) / 2 independently of ProbablyPrime; the text "1" means both
    // passed.
    EXPECT_EQ(AskOracle({"safe " + hex})[0], "1") << "Python's Miller-Rabin on p and (p - 1) / 2";
}

// Two lowercase hex digits per key byte, in the key's own byte order. This form matches the
// oracle's digests, and the known-answer test uppercases it.
std::string BytesHex(const SectionKey& key) {
    std::string hex;
    for (auto b : key) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

// Three rounds per group, with the generator seeded by the size so each run draws the same
// exponents.
TEST_P(GroupTable, BothSidesOfTheAgreementDeriveTheSameKey) {
    SKIP_WITHOUT_ORACLE();
    const int bits = GetParam(), n = bits / 32;
    std::mt19937 random(static_cast<unsigned>(bits));
    NumberBuffer p;
    ASSERT_TRUE(SelectModulus(bits, p));
    std::vector<std::string> queries, publicValues;
    std::vector<SectionKey> keys;
    for (int round = 0; round < 3; ++round) {
        // The customer's exponent has 160 bits; the seller's is as wide as the group.
        NumberBuffer x{}, a{};
        // x fills 5 limbs, 160 bits. a fills the lower n - 1 limbs, 15 of 16 for 512 bits, which
        // keeps it below 2^(bits - 32).
        for (int i = 0; i < 5; ++i) x[static_cast<std::size_t>(i)] = static_cast<Limb>(random());
        for (int i = 0; i < n - 1; ++i)
            a[static_cast<std::size_t>(i)] = static_cast<Limb>(random());
        NumberBuffer customer, seller;
        // Public values are 2^exponent mod p; the result must be below p, zero above limb n, and
        // accepted by IsUsablePublicValue.
        ASSERT_TRUE(ComputePublicValue(x, customer, bits));
        ASSERT_TRUE(ComputePublicValue(a, seller, bits));
        EXPECT_LT(CompareNumbers(customer.data(), p.data(), n), 0);
        for (int i = n; i < kNumberLimbs; ++i) EXPECT_EQ(customer[static_cast<std::size_t>(i)], 0u);
        EXPECT_TRUE(IsUsablePublicValue(customer, bits));

        SectionKey customerKey, sellerKey;
        // Each side combines its own exponent with the other's public value. The keys agree
        // because (2^a)^x = (2^x)^a mod p.
        ASSERT_TRUE(ComputeSharedKey(customerKey, x, seller, bits));
        ASSERT_TRUE(ComputeSharedKey(sellerKey, a, customer, bits));
        EXPECT_EQ(customerKey, sellerKey);
        keys.push_back(customerKey);
        // Two queries per round, so answer 2i is 2^x mod p and answer 2i + 1 is seller^x mod p,
        // the shared secret s.
        publicValues.push_back(Hex(customer.data(), n));
        queries.push_back("pow 2 " + Hex(x.data(), n) + " " + Hex(p.data(), n));
        queries.push_back("pow " + Hex(seller.data(), n) + " " + Hex(x.data(), n) + " " +
                          Hex(p.data(), n));
    }
    const auto answers = AskOracle(queries);
    std::vector<std::string> keyQueries;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(publicValues[i], answers[2 * i]) << "2^x mod p";
        // The key query carries the oracle's own s rather than the program's, so the expected key
        // does not depend on the program's arithmetic.
        keyQueries.push_back("key " + std::to_string(bits) + " " + Hex(p.data(), n) + " " +
                             answers[2 * i + 1]);
    }
    // A second oracle batch turns each s into the expected key, which is compared in key order.
    const auto expected = AskOracle(keyQueries);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(BytesHex(keys[i]), expected[i])
            << "SHA-1 over s as " << bits / 8 << " little-endian bytes";
}

// Runs both parameterised tests for 512, 768, 1024 and 1536 bits.
INSTANTIATE_TEST_SUITE_P(Groups, GroupTable, ::testing::ValuesIn(kGroups));

// One recorded run. The customer's public value and the key are derived from x and the seller's
// value and checked against the stored text.
struct KnownAnswer {
    int bits;
    const char* x;       // the customer's exponent, 160 bits
    const char* seller;  // the seller's public value
    const char* customer;
    const char* key;  // the section key, in the order the cipher takes it
};

// Lets gtest name each case by its group size instead of dumping the strings.
void PrintTo(const KnownAnswer& k, std::ostream* out) {
    *out << k.bits << " bits";
}

class KeyAgreementKnownAnswers : public ::testing::TestWithParam<KnownAnswer> {};

// Recorded from the program's own multiprecision arithmetic and SHA-1, before both moved to
// libcrypto: a section started today gives what the seller's key read before.
TEST_P(KeyAgreementKnownAnswers, AreUnchanged) {
    // Runs without the oracle, so it also checks these vectors where the Python oracles cannot
    // start.
    const KnownAnswer& k = GetParam();
    NumberBuffer x, seller, customer;
    ASSERT_TRUE(ReadHexNumber(k.x, x));
    ASSERT_TRUE(ReadHexNumber(k.seller, seller));
    ASSERT_TRUE(ComputePublicValue(x, customer, k.bits));
    // bits / 4 digits, 384 for 1536 bits, so leading zeros stay and the text compares exactly with
    // the fixed-width record.
    EXPECT_EQ(WriteHexNumber(customer, k.bits / 4), k.customer);
    SectionKey key;
    ASSERT_TRUE(ComputeSharedKey(key, x, seller, k.bits));
    std::string upper = BytesHex(key);
    // The stored keys are uppercase hex, and BytesHex writes lowercase.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(upper, k.key);
}

// One record for each group size.
INSTANTIATE_TEST_SUITE_P(
    Groups, KeyAgreementKnownAnswers,
    ::testing::Values(
        KnownAnswer{512, "242A936A9FC65204AA8AE9754F50A9D19E546818",
                    "35F864B6D0D542838C1E7DEC1E1761303ABE740E1A84BDF45CC05CFFA04840E7"
                    "FB8AA13112877FF9147B6B972583F1ABB9EE7809BD213DE6B423B5D8D6112A9E",
                    "6284682DE40B2CA3B563DB7064B2F295073E14DCC6936039C758D95710C400B9"
                    "082DBA01CFA4289D4D6EAD2D26CE978CB499C0CA4586465790C0CD4A8350D140",
                    "C345CF06925ACD7DFCF3C98DCF5D5A19DB2E24FE"},
        KnownAnswer{768, "3F0374805A6C8A553F30584FD564804760302B80",
                    "7EC5919E927C6C0A83FD7196ECE2F7B99192E640D4366FCB246A472A09DBF6AE"
                    "A377D05B473278D6F0AFC1089E9217F953DEFD3B3E1049F7BAD35A88F702C7E0"
                    "42C7DD0EDA477909F16F99F2A07B33840B21EBBF8FC6D4FB71C79AC1081ECE50",
                    "6117C128F83E2466BB29AA9C14C6482CAABDAC2D42431792F6CECD71834794E1"
                    "125750D00635CB54AD9475227007C0CF33C380363CF1FA12BCBA244EB3B9B738"
                    "15832EE38A250AA8F107BF0CC9EDAD9B822298B2D0A088DCBD35BDE03C93A038",
                    "7536595332AB88C507385A88C3963579DDAC29A7"},
        KnownAnswer{1024, "532753D7B8BCD6A0419EC07FC4AA27980042B6B5",
                    "3E9D0E98CA062E26701A483740E0EB4A4935CF43D63CCE7CFC879A3811B37C02"
                    "4BAB83CE2B4F9C57D1DFCB3375C056AFAE8327927853668A7ADEACDE12C9BB1E"
                    "4A880DA8AF182D23F4F13EE32E7B8B2A3B4423B59E554C1D35610DB217015933"
                    "5323CE3F0C05DF2BBC8CD422433D9D7F9523646AA812EC173D44B228021E8B5C",
                    "9AAB339CA3691A46320C35BC24BBE34668BA68F77B332DFD4B1F30FEC82237C0"
                    "794D0DCDB0274D16BA6102D5DFBFD4FFF82D2ED1EDB4221D9D504F16D39AD558"
                    "013CA03702E95A2BE7640F659F2EB4E9F5B72E332FECA3D33548E4B226A76B8A"
                    "07B2BEE308F64510A977AF46D29083685BE1829472B322B89C2C0E0092D091BD",
                    "C684FC44207F2F4D3400CD4EB964071FC0DAC420"},
        KnownAnswer{1536, "6F8B1DA215CCC519C186DA4F6C4F14C98D0E97B5",
                    "0F9756736F9F82D9AFA54720DAB98B9683C5A11E3BB709E1BAE21FCEAAC6DD5A"
                    "D64E64A9A88BDA7BC0A4F2B5D09CD854B5FBB2467648A6475D0C9C139DFBDF1A"
                    "F03E7E962BC80A5E2093008909EAF7747D790F50D1D801DA96E9EE8A96A97A92"
                    "8EE636EF9AACF06B7E8B22E87EB39CD7960DC153A3D10FCCCA48D0C7C2DE81AC"
                    "2C0BB27B5B8F9CAD4DDD71C4DC5430BF20BEE7149BA36920149A732102D85ED2"
                    "8027C239464EA55F436EFB259BD8485A30A7BB0B0B3448BF9F50222F0579B2B6",
                    "1774463578FB17983EC65B02089419032E6DF3D1F8BE1C9AEF352253ACA13C97"
                    "B762B8B6599B7FD4570F81CB19DC7C5D956C37B58ED98786F1D3EF539E589799"
                    "C7D6536400C7108991DC66396CDD1E534F47BCC1696A69BAED44ACCE810031EE"
                    "E2FAA4136B83FFA452543937A47FAA1138CD4CB2C84599A169734BCD81EBCD5E"
                    "265CEE27D29F94061E1CA50B90CE1FEDB5B15EB96C59C5AB9FB96EF0F8D9113A"
                    "73FA56CCB07FD53F71B11A1FC02C9E2E9E4B85C89FE5064D002F01AE97A504B9",
                    "1C28C35E84EBE67E2790FABECEDAF6FF607FE766"}));

// A tiny secret keeps its high zero bytes in the digest's input: s = 4 comes from y = 4 and
// x = 1, and its key is the reversed SHA-1 of 04 followed by 127 zero bytes.
TEST(SectionKeyDerivation, HashesTheSecretAtFullWidth) {
    // With x = 1, s = y^1 mod p = 4.
    SKIP_WITHOUT_ORACLE();
    NumberBuffer x{}, y{};
    x[0] = 1;
    y[0] = 4;
    SectionKey key;
    ASSERT_TRUE(ComputeSharedKey(key, x, y, 1024));
    // "04" followed by 254 zeros is 256 digits, which is 128 bytes = 1024 / 8. Written
    // little-endian, the low byte 04 comes first.
    const auto digest = AskOracle({"sha1 04" + std::string(254, '0')})[0];
    std::string reversed;
    // Walks the 40-digit digest from its end two digits at a time, 20 steps, ending when i reaches
    // 0. This reverses its byte order to match the key's.
    for (std::size_t i = digest.size(); i >= 2; i -= 2) reversed += digest.substr(i - 2, 2);
    EXPECT_EQ(BytesHex(key), reversed);
}

// Sizes outside the table are refused, including 2048 and a negative size. SelectModulus still
// clears its output, and out keeps its filler of 7, which shows nothing was written.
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

// Checks the boundaries. 0, 1, p - 1 and p are refused, while 2 and p - 2 pass. Subtracting from
// the low limb cannot borrow, because p[0] mod 8 = 3 makes p[0] at least 3.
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
