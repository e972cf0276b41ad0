// The message's text rules: address form, one-line values, bare line breaks, progress steps.
#include <gtest/gtest.h>

#include "message_lines.h"

// SplitAddress cuts at the first "|" only: the address is what comes before it and the name is
// everything after it, so "x|y" stays whole and trailing blanks stay. With no bar at all, the
// whole text is the address and the name is empty.
TEST(MessageLines, SplitAddressAtFirstBar) {
    EXPECT_EQ(SplitAddress("a@b.c|Ann Smith ").address, "a@b.c");
    EXPECT_EQ(SplitAddress("a@b.c|Ann Smith ").name, "Ann Smith ");
    EXPECT_EQ(SplitAddress("a@b.c|x|y").name, "x|y");
    EXPECT_EQ(SplitAddress("a@b.c").address, "a@b.c");
    EXPECT_EQ(SplitAddress("a@b.c").name, "");
    EXPECT_EQ(SplitAddress("|   ").address, "");
    EXPECT_EQ(SplitAddress("|   ").name, "   ");
}

TEST(MessageLines, OneLineAndBareBreaks) {
    EXPECT_EQ(OneLine("Ann\r\nBcc: x@y"), "Ann  Bcc: x@y");
    EXPECT_EQ(OneLine("a\rb\nc"), "a b c");
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitLineBreaks("plain"), V{"plain"});
    EXPECT_EQ(SplitLineBreaks(""), V{""});
    EXPECT_EQ(SplitLineBreaks("a\r\nb"), (V{"a", "b"}));
    EXPECT_EQ(SplitLineBreaks("a\n.\r\nb"), (V{"a", ".", "b"}));
    // Each lone CR or lone LF ends a line, so the trailing CR here leaves an empty last piece. In
    // "a\n\rb", LF followed by CR counts as two breaks, because only CR followed by LF counts as
    // one.
    EXPECT_EQ(SplitLineBreaks("a\n\nb\r"), (V{"a", "", "b", ""}));
    EXPECT_EQ(SplitLineBreaks("a\n\rb"), (V{"a", "", "b"}));
    EXPECT_EQ(DotStuffed(".x"), "..x");
    EXPECT_EQ(DotStuffed("x."), "x.");
}

TEST(MessageLines, ProgressRoundsHalfToEven) {
    EXPECT_EQ(LineProgress(0, 1), 0);
    EXPECT_EQ(LineProgress(0, 2), 0);
    EXPECT_EQ(LineProgress(1, 2), 100);
    EXPECT_EQ(LineProgress(1, 201), 0);  // 0.5 -> 0
    EXPECT_EQ(LineProgress(3, 201), 2);  // 1.5 -> 2
    EXPECT_EQ(LineProgress(5, 201), 2);  // 2.5 -> 2
    EXPECT_EQ(LineProgress(2, 3), 100);
    EXPECT_EQ(LineProgress(1, 3), 50);
}
