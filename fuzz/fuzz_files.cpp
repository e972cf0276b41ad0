// libFuzzer target: the readers of files a form or the seller hands the program. The first byte
// picks the reader: the decoding and line cutting of a list's "loadfromfile" (with the lossless
// trip of each line to the window's text and back), or the seller's key-file reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_require.h"
#include "seller_key.h"
#include "text_codec.h"
#include "text_rules.h"
#include "unicode_text.h"

namespace {

// The lines a file holds, cut by hand: CR LF, a lone CR and a lone LF each end a line, and a
// break at the very end adds no empty line.
std::vector<std::string> ExpectedLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(current);
            current.clear();
            open = false;
            continue;
        }
        current.push_back(c);
        open = true;
    }
    if (open) lines.push_back(current);
    return lines;
}

void FuzzLoadedLines(std::string_view bytes) {
    // As a list loads a file: UTF-8, or Windows-1252 when the bytes are not UTF-8.
    std::string storage;
    const std::string_view text = DecodeTextFile(bytes, storage);
    FUZZ_REQUIRE(IsValidUtf8(text));
    const std::vector<std::string> lines = SplitLines(text);
    FUZZ_REQUIRE(lines == ExpectedLines(text));
    std::string saved;
    for (const std::string& line : lines) {
        // What the list shows and saves again is the same text.
        FUZZ_REQUIRE(FromQt(ToQt(line)) == line);
        saved += line + "\r\n";
    }
    // Saving the items and loading them again gives the same items.
    FUZZ_REQUIRE(SplitLines(saved) == lines);
}

void FuzzSellerKey(std::string_view text) {
    std::string error;
    const auto key = ParseSellerKey(text, error);
    if (!key) {
        FUZZ_REQUIRE(!error.empty());
        return;
    }
    // A key that reads is one the seller's tool could have written: written and read again, it
    // is the same key.
    std::string again;
    const auto reread = ParseSellerKey(FormatSellerKey(*key), again);
    FUZZ_REQUIRE(reread && reread->kind == key->kind && reread->bits == key->bits &&
                 reread->privateExponent == key->privateExponent &&
                 reread->publicValue == key->publicValue &&
                 reread->sealedPrivate == key->sealedPrivate &&
                 reread->sealedPublic == key->sealedPublic);
    FUZZ_REQUIRE(KeyIdentifier(*key).size() == 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        FuzzSellerKey(text);
    else
        FuzzLoadedLines(text);
    return 0;
}
