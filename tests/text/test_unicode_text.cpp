// The engine's text unit: the ASCII fast path, strict UTF-8, character counts and offsets, and
// the one decision between UTF-8 and Windows-1252 for text read from files.
#include <gtest/gtest.h>

#include <string>

#include "unicode_text.h"

namespace {

TEST(IsAscii, SeesAHighByteAtEveryPositionOfEveryLength) {
    // Lengths around the eight-byte steps, with the high byte in the word part and the tail.
    for (std::size_t length = 0; length <= 19; ++length) {
        const std::string plain(length, 'a');
        EXPECT_TRUE(IsAscii(plain)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string text = plain;
            text[at] = '\x80';
            EXPECT_FALSE(IsAscii(text)) << length << " " << at;
            // A view that starts inside a buffer, so the words are not aligned.
            EXPECT_FALSE(IsAscii(std::string_view(("x" + text).data() + 1, length)));
        }
    }
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};
TEST_P(Utf8Validity, FollowsTheStrictForm) {
    EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid) << GetParam().name;
}

// Unicode 15, table 3-7 (well-formed UTF-8 byte sequences).
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Utf8Validity, ::testing::Values(
    Utf8Case{"ascii", "plain", true},
    Utf8Case{"two bytes", "\xC3\xA9", true},
    Utf8Case{"three bytes", "\xE2\x82\xAC", true},
    Utf8Case{"four bytes", "\xF0\x9F\x98\x80", true},
    Utf8Case{"last code point", "\xF4\x8F\xBF\xBF", true},
    Utf8Case{"lone continuation", "\x80", false},
    Utf8Case{"overlong two", "\xC0\xAF", false},
    Utf8Case{"overlong two, C1", "\xC1\xBF", false},
    Utf8Case{"overlong three", "\xE0\x80\xAF", false},
    Utf8Case{"overlong four", "\xF0\x80\x80\xAF", false},
    Utf8Case{"surrogate", "\xED\xA0\x80", false},
    Utf8Case{"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
    Utf8Case{"F5 lead", "\xF5\x80\x80\x80", false},
    Utf8Case{"cut at the end", "ab\xE2\x82", false},
    Utf8Case{"cut by ASCII", "\xE2\x82x", false},
    Utf8Case{"Windows-1252 e acute", "Caf\xE9", false},
    Utf8Case{"Windows-1252 euro", "13.00 \x80", false}));
// clang-format on

TEST(CharacterCount, CountsCodePoints) {
    EXPECT_EQ(CharacterCount(""), 0u);
    EXPECT_EQ(CharacterCount("abc"), 3u);
    EXPECT_EQ(CharacterCount("\xC5\x81ukasz W\xC4\x85s"), 10u);
    EXPECT_EQ(CharacterCount("\xF0\x9F\x98\x80!"), 2u);
}

TEST(CharacterOffset, FindsTheByteWhereACharacterBegins) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    const std::size_t expected[] = {0, 1, 3, 6, 10, 11, 11, 11};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(CharacterOffset(text, i), expected[i]) << i;
    EXPECT_EQ(CharacterOffset("abc", 2), 2u);
    EXPECT_EQ(CharacterOffset("abc", 99), 3u);
    EXPECT_EQ(CharacterOffset("", 0), 0u);
}

TEST(Windows1252, EveryByteHasItsCharacter) {
    EXPECT_EQ(Windows1252ToUtf8("Caf\xE9 13.00 \x80"), "Caf\u00e9 13.00 \u20ac");
    EXPECT_EQ(Windows1252ToUtf8("\x8C\x9F\xFF"), "\u0152\u0178\u00ff");
    // The five unassigned bytes become the C1 controls of the same value.
    EXPECT_EQ(Windows1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008d\u008f\u0090\u009d");
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string utf8 = Windows1252ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(CharacterCount(utf8), 256u);
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class FileText : public ::testing::TestWithParam<DecodeCase> {};
TEST_P(FileText, IsReadAsUtf8OrWindows1252) {
    EXPECT_EQ(DecodeTextFile(GetParam().bytes), GetParam().text) << GetParam().name;
    std::string storage;
    EXPECT_EQ(DecodeTextFile(GetParam().bytes, storage), GetParam().text) << GetParam().name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, FileText, ::testing::Values(
    DecodeCase{"ascii", "width=640\r\n", "width=640\r\n"},
    DecodeCase{"utf-8", "line=Blanch\xC3\xA9", "line=Blanch\u00e9"},
    DecodeCase{"windows-1252", "line=Blanch\xE9 \x80", "line=Blanch\u00e9 \u20ac"},
    DecodeCase{"byte-order mark", "\xEF\xBB\xBFwidth=640", "width=640"},
    DecodeCase{"mark and utf-8", "\xEF\xBB\xBF\xC3\xA9", "\u00e9"},
    DecodeCase{"only a mark", "\xEF\xBB\xBF", ""},
    DecodeCase{"mark inside stays", "a\xEF\xBB\xBF", "a\ufeff"},
    DecodeCase{"one bad byte makes it all 1252", "\xC3\xA9 \xE9", "\u00c3\u00a9 \u00e9"}));
// clang-format on

TEST(TextAsUtf8, KeepsUtf8AndReadsTheRestAsWindows1252) {
    EXPECT_EQ(TextAsUtf8("Zo\xC3\xAB"), "Zo\u00eb");
    EXPECT_EQ(TextAsUtf8("Zo\xEB"), "Zo\u00eb");
    // Only a file's first bytes can be its mark.
    EXPECT_EQ(TextAsUtf8("\xEF\xBB\xBFx"), "\ufeffx");
}

TEST(Latin1, OnlyWhenEveryCharacterHasAByte) {
    EXPECT_EQ(Utf8ToLatin1("Caf\u00e9 \u00ff"), std::optional<std::string>("Caf\xE9 \xFF"));
    EXPECT_EQ(Utf8ToLatin1("plain"), std::optional<std::string>("plain"));
    EXPECT_EQ(Utf8ToLatin1("13.00 \u20ac"), std::nullopt);
    EXPECT_EQ(Utf8ToLatin1("\u0141ukasz"), std::nullopt);
    EXPECT_EQ(Utf8ToLatin1("\xC3"), std::nullopt);  // cut sequence
}

}  // namespace
