// The entropy pool: its system seed and the cursor that key presses and control events move.
#include "entropy_pool.h"

#include <gtest/gtest.h>

namespace {

TEST(EntropyPool, TwentyFiveStirsCoverTheBytesThenWrapToTheFirstFive) {
    EntropyPool pool(EntropyPool::Bytes20{});
    EXPECT_EQ(pool.Cursor(), 1);
    for (int event = 1; event <= 25; ++event) pool.MixEntropy(static_cast<std::uint8_t>(event));
    EXPECT_EQ(pool.Cursor(), 6);
    for (int i = 0; i < 20; ++i) {
        // Bytes 1 to 5 got two stirs (i + 1 and i + 21), the others one.
        const int expected = i < 5 ? ((i + 1) ^ (i + 21)) : i + 1;
        EXPECT_EQ(pool.Bytes()[static_cast<std::size_t>(i)], expected) << "byte " << i + 1;
    }
}

TEST(EntropyPool, SystemSeedDiffersFromRunToRun) {
    const EntropyPool a, b;
    EXPECT_NE(a.Bytes(), b.Bytes()) << "two 160-bit system seeds agree by chance once in 2^160";
    EXPECT_EQ(a.Cursor(), 1);
}

}  // namespace
