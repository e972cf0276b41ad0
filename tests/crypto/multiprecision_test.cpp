// The exponentiations against Python's integers, for random operands of every group size, and
// their edge cases.
#include "multiprecision.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "oracle.h"

namespace {

constexpr int kSizes[] = {16, 24, 32, 48};  // limbs of the 512- to 1536-bit groups

class Arithmetic : public ::testing::Test {
  protected:
    // A random number of n limbs; `top` forces a non-zero top limb.
    NumberBuffer Random(int n, bool top = true) {
        NumberBuffer x{};
        for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = static_cast<Limb>(random_());
        // Runs of all-zero and all-one limbs are where carries and borrows go wrong.
        if (random_() % 3 == 0)
            x[static_cast<std::size_t>(random_() % static_cast<unsigned>(n))] = 0;
        if (random_() % 3 == 0)
            x[static_cast<std::size_t>(random_() % static_cast<unsigned>(n))] = 0xFFFFFFFFu;
        if (top && x[static_cast<std::size_t>(n - 1)] == 0) x[static_cast<std::size_t>(n - 1)] = 1;
        // Small top limbs make the divisor's normalisation shift large.
        if (top && random_() % 2 == 0) x[static_cast<std::size_t>(n - 1)] >>= random_() % 32;
        if (top && x[static_cast<std::size_t>(n - 1)] == 0) x[static_cast<std::size_t>(n - 1)] = 1;
        return x;
    }
    std::mt19937 random_{2026};
};

TEST_F(Arithmetic, PowersAgreeWithPython) {
    SKIP_WITHOUT_ORACLE();
    struct Case {
        int n;
        NumberBuffer base, e, m;
        bool two;
    };
    std::vector<Case> cases;
    std::vector<std::string> queries;
    for (int n : kSizes)
        for (int round = 0; round < 6; ++round) {
            Case c{n, Random(n), Random(round < 3 ? 5 : n), Random(n), round % 2 == 0};
            c.m[0] |= 1;  // Montgomery arithmetic needs an odd modulus, as every group's prime is
            queries.push_back("pow " + (c.two ? std::string("2") : Hex(c.base.data(), n)) + " " +
                              Hex(c.e.data(), n) + " " + Hex(c.m.data(), n));
            cases.push_back(c);
        }
    const auto answers = AskOracle(queries);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        NumberBuffer out;
        out.fill(0xDEADBEEF);  // cleared above the result
        ASSERT_TRUE(c.two ? PowerOfTwoMod(out, c.e, c.n, c.m)
                          : PowerMod(out, c.base, c.e, c.n, c.m));
        EXPECT_EQ(Hex(out.data(), kNumberLimbs), answers[i])
            << (c.two ? "2^e" : "b^e") << ", n = " << c.n;
    }
}

TEST_F(Arithmetic, EdgeCasesOfTheExponentAndTheModulus) {
    SKIP_WITHOUT_ORACLE();
    const int n = 16;
    NumberBuffer m = Random(n);
    m[0] |= 1;
    const NumberBuffer base = Random(n);
    NumberBuffer zero{}, one{}, out;
    one[0] = 1;

    ASSERT_TRUE(PowerOfTwoMod(out, zero, n, m));
    EXPECT_EQ(Hex(out.data(), kNumberLimbs), "1");
    ASSERT_TRUE(PowerOfTwoMod(out, one, n, m));
    EXPECT_EQ(Hex(out.data(), kNumberLimbs), "2");
    ASSERT_TRUE(PowerMod(out, base, zero, n, m));
    EXPECT_EQ(Hex(out.data(), kNumberLimbs), "1");

    NumberBuffer aliased = base;  // the result may overwrite the base
    ASSERT_TRUE(PowerMod(aliased, aliased, one, n, m));
    const auto answers = AskOracle({"mod " + Hex(base.data(), n) + " " + Hex(m.data(), n)});
    EXPECT_EQ(Hex(aliased.data(), kNumberLimbs), answers[0])
        << "an exponent of 1 still reduces the base";

    // Moduli the constant-time arithmetic cannot take are refused, the result left alone.
    NumberBuffer even = m;
    even[0] &= ~1u;
    out.fill(7);
    EXPECT_FALSE(PowerMod(out, base, one, n, even));
    EXPECT_FALSE(PowerOfTwoMod(out, one, n, zero));
    EXPECT_FALSE(PowerOfTwoMod(out, one, n, one));
    EXPECT_FALSE(PowerOfTwoMod(out, one, 0, m));
    EXPECT_FALSE(PowerOfTwoMod(out, one, kNumberLimbs + 1, m));
    EXPECT_EQ(out[0], 7u);
}

}  // namespace
