// What reaches the seller's terminal from an order cannot steer it.
#include <gtest/gtest.h>

#include "terminal_safe.h"

namespace {

TEST(TerminalSafe, ControlsBecomeEscapesAndTextStays) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Card: 4111\tok", "Card: 4111\tok"},        // tab stays
        {"\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},  // title change
        {"a\rb\nc", "a\\x0db\\x0ac"},                // line controls
        {std::string("z\0y", 3), "z\\x00y"},         // NUL
        {"del\x7f", "del\\x7f"},                     // DEL
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},                                                // C1 CSI
        {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},        // C1 edges; NBSP stays
        {"\\x41 \\u0080", "\\x41 \\u0080"},                            // backslash stays
        {"\xc5\x81ukasz \xe2\x82\xac", "\xc5\x81ukasz \xe2\x82\xac"},  // letters, euro sign
        {"cut \xc2", "cut \xc2"},                                      // a cut sequence
    };
    for (const auto& c : cases) EXPECT_EQ(TerminalSafe(c.in), c.out) << c.in;
}

}  // namespace
