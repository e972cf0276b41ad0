// The fixed-size arithmetic against Python's integers, for random operands of every group
// size, and its edge cases.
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

TEST_F(Arithmetic, ProductSquareAndRemainderAgreeWithPython) {
    struct Case {
        int n;
        NumberBuffer a, b, m;
        int mn;
    };
    std::vector<Case> cases;
    std::vector<std::string> queries;
    for (int n : kSizes)
        for (int round = 0; round < 12; ++round) {
            Case c{n,
                   Random(n),
                   Random(n),
                   {},
                   1 + static_cast<int>(random_() % static_cast<unsigned>(n))};
            c.m = Random(c.mn);
            const std::string a = Hex(c.a.data(), n), b = Hex(c.b.data(), n),
                              m = Hex(c.m.data(), c.mn);
            queries.push_back("mul " + a + " " + b);
            queries.push_back("mul " + a + " " + a);
            queries.push_back("mod " + a + " " + m);
            ScratchBuffer wide{};  // a double-length dividend: a above b
            std::copy_n(c.b.begin(), n, wide.begin());
            std::copy_n(c.a.begin(), n, wide.begin() + n);
            queries.push_back("mod " + Hex(wide.data(), 2 * n) + " " + m);
            cases.push_back(c);
        }
    const auto answers = AskOracle(queries);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const int n = c.n;
        ScratchBuffer product;
        product.fill(0xDEADBEEF);  // the operations clear what they use
        MultiplyNumbers(product.data(), c.a.data(), c.b.data(), 2 * n, n, n);
        EXPECT_EQ(Hex(product.data(), 2 * n), answers[4 * i]) << "product, n = " << n;

        ScratchBuffer square;
        square.fill(0xDEADBEEF);
        SquareNumber(square.data(), c.a.data(), 2 * n, n);
        EXPECT_EQ(Hex(square.data(), 2 * n), answers[4 * i + 1]) << "square, n = " << n;

        ScratchBuffer x{};
        std::copy_n(c.a.begin(), n, x.begin());
        ReduceNumber(x.data(), c.m.data(), n, c.mn);
        EXPECT_EQ(Hex(x.data(), n), answers[4 * i + 2])
            << "remainder, n = " << n << ", mn = " << c.mn;

        ScratchBuffer wide{};
        std::copy_n(c.b.begin(), n, wide.begin());
        std::copy_n(c.a.begin(), n, wide.begin() + n);
        ReduceNumber(wide.data(), c.m.data(), 2 * n, c.mn);
        EXPECT_EQ(Hex(wide.data(), 2 * n), answers[4 * i + 3]) << "double remainder, n = " << n;
    }
}

// Limbs such as 0, 1, 2^31 and 2^32 - 1 make the long division's quotient estimate too large
// now and then, the rare path where the divisor is added back; random limbs almost never do.
TEST_F(Arithmetic, RemainderOfStructuredOperandsAgreesWithPython) {
    const Limb special[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
    auto limb = [&] {
        return random_() % 4 ? special[random_() % 8] : static_cast<Limb>(random_());
    };
    struct Case {
        ScratchBuffer x;
        NumberBuffer m;
        int xn, mn;
    };
    std::vector<Case> cases;
    std::vector<std::string> queries;
    for (int round = 0; round < 3000; ++round) {
        Case c{{}, {}, 0, 2 + static_cast<int>(random_() % 3)};
        c.xn = c.mn + 1 + static_cast<int>(random_() % 3);
        for (int i = 0; i < c.xn; ++i) c.x[static_cast<std::size_t>(i)] = limb();
        for (int i = 0; i < c.mn; ++i) c.m[static_cast<std::size_t>(i)] = limb();
        if (c.m[static_cast<std::size_t>(c.mn - 1)] == 0)
            c.m[static_cast<std::size_t>(c.mn - 1)] = 1;
        queries.push_back("mod " + Hex(c.x.data(), c.xn) + " " + Hex(c.m.data(), c.mn));
        cases.push_back(c);
    }
    const auto answers = AskOracle(queries);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case c = cases[i];
        ReduceNumber(c.x.data(), c.m.data(), c.xn, c.mn);
        ASSERT_EQ(Hex(c.x.data(), c.xn), answers[i]) << queries[i];
    }
}

TEST_F(Arithmetic, PowersAgreeWithPython) {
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
            queries.push_back("pow " + (c.two ? std::string("2") : Hex(c.base.data(), n)) + " " +
                              Hex(c.e.data(), n) + " " + Hex(c.m.data(), n));
            cases.push_back(c);
        }
    const auto answers = AskOracle(queries);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        NumberBuffer out;
        if (c.two)
            PowerOfTwoMod(out, c.e, c.n, c.m);
        else
            PowerMod(out, c.base, c.e, c.n, c.m);
        EXPECT_EQ(Hex(out.data(), kNumberLimbs), answers[i])
            << (c.two ? "2^e" : "b^e") << ", n = " << c.n;
    }
}

TEST_F(Arithmetic, ShiftLeftOneDoublesAndClearsAbove) {
    for (int n : kSizes) {
        const NumberBuffer x = Random(n);
        ScratchBuffer dst;
        dst.fill(0xDEADBEEF);
        ShiftLeftOne(dst.data(), x.data(), 2 * n, n);
        ScratchBuffer sum{};
        NumberBuffer two{};
        two[0] = 2;
        MultiplyNumbers(sum.data(), x.data(), two.data(), 2 * n, n, n);
        EXPECT_EQ(Hex(dst.data(), 2 * n), Hex(sum.data(), 2 * n)) << n;
        for (int i = n + 1; i < 2 * n; ++i) EXPECT_EQ(dst[static_cast<std::size_t>(i)], 0u);
    }
}

TEST_F(Arithmetic, EdgeCasesOfTheExponentAndTheRemainder) {
    const int n = 16;
    const NumberBuffer m = Random(n), base = Random(n);
    NumberBuffer zero{}, one{}, out;
    one[0] = 1;

    PowerOfTwoMod(out, zero, n, m);
    EXPECT_EQ(Hex(out.data(), kNumberLimbs), "1");
    PowerOfTwoMod(out, one, n, m);
    EXPECT_EQ(Hex(out.data(), kNumberLimbs), "2");
    PowerMod(out, base, zero, n, m);
    EXPECT_EQ(Hex(out.data(), kNumberLimbs), "1");

    ScratchBuffer x{};
    std::copy_n(m.begin(), n, x.begin());
    ReduceNumber(x.data(), m.data(), 2 * n, n);
    EXPECT_EQ(Hex(x.data(), 2 * n), "0") << "the modulus itself leaves nothing";

    NumberBuffer below = m;
    below[0] -= below[0] == 0 ? 0 : 1;
    if (below == m) below[1] = 0;
    std::copy_n(below.begin(), n, x.begin());
    std::fill(x.begin() + n, x.end(), 0);
    ReduceNumber(x.data(), m.data(), 2 * n, n);
    EXPECT_EQ(Hex(x.data(), n), Hex(below.data(), n)) << "a value below the modulus stays";

    NumberBuffer aliased = base;  // the result may overwrite the base
    PowerMod(aliased, aliased, one, n, m);
    const auto answers = AskOracle({"mod " + Hex(base.data(), n) + " " + Hex(m.data(), n)});
    EXPECT_EQ(Hex(aliased.data(), kNumberLimbs), answers[0])
        << "an exponent of 1 still reduces the base";
}

}  // namespace
