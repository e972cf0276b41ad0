// libFuzzer target: any text as a report the seller received, read by decrypt's section reader
// with a legacy key, with a sealed key and with both (the keys the seed corpus was made for;
// the sealed seeds hold sections of both sealed formats). Sections may be refused with their
// problems; nothing else may happen (no crash, no hang, no undefined behaviour), every section
// is counted once, text without a section comes back unchanged but terminal-safe, and nothing
// printed carries a raw control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "report_decryptor.h"
#include "seller_key.h"
#include "terminal_safe.h"

namespace {

SellerKey Key(std::string_view text) {
    std::string error;
    auto key = ParseSellerKey(text, error);
    if (!key) std::abort();
    return *key;
}

const SellerKey& LegacySellerKey() {
    static const SellerKey key =
        Key("bits=512\n"
            "private=3D5C4B6BC447F88846D316040150BA6DFD1D563C5D604C47D0FD7AE48B98C0A6"
            "8BFE0AD243EFA242ABADC2BE48C0F3410194E21D3F0C4316CB1B8489DBF68F1F\n"
            "public=2B5F15770810CA67EE4283C55EFB6B2C49E133D789BF4876B23DB93B5449F204"
            "21CD678B1CC02B7BE681EFACE2F54678A2CE3E11146BAF7BFA29F51B84272045\n");
    return key;
}

const SellerKey& SealedSellerKey() {
    static const SellerKey key =
        Key("kind=sealed\n"
            "private=BF0A61C148ECBC84284064CCB1BECD3EA9F5ED6585F597723ADAC6626E99BB18\n"
            "public=C81892D349F13419F79AA96AB37D6D36D356FB60950B75B6E2257DAA6636C807\n");
    return key;
}

// The report with every line made terminal-safe and its line breaks kept.
std::string SafeLines(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos) {
            out += TerminalSafe(text);
            break;
        }
        const std::size_t cut = lf > 0 && text[lf - 1] == '\r' ? lf - 1 : lf;
        out += TerminalSafe(text.substr(0, cut));
        out += text.substr(cut, lf + 1 - cut);
        text.remove_prefix(lf + 1);
    }
    return out;
}

// No control character but tab, and line breaks where `breaks` allows them.
void RequireTerminalSafe(std::string_view text, bool breaks) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool lineBreak =
            c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if (((c < 0x20 && c != '\t') || c == 0x7F) && !(breaks && lineBreak)) std::abort();
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            std::abort();
    }
}

void Check(std::string_view report, const std::vector<SellerKey>& keys) {
    const DecryptedReport result = DecryptReport(report, keys);
    if (result.decrypted + result.failed != result.sections) std::abort();
    if (result.sections == 0 && result.text != SafeLines(report)) std::abort();
    RequireTerminalSafe(result.text, true);
    for (const auto& problem : result.problems) RequireTerminalSafe(problem, true);
    for (const auto& note : result.notes) RequireTerminalSafe(note, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view report(reinterpret_cast<const char*>(data), size);
    Check(report, {LegacySellerKey()});
    Check(report, {SealedSellerKey()});
    Check(report, {SealedSellerKey(), LegacySellerKey()});
    return 0;
}
