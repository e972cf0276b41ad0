// decrypt's reader on 10 MB of hostile text: boxes that never open, as a mail program would
// have wrapped them, as long lines, and as short ones, beside a real report of wrapped boxes.
// The target is 2 s per 10 MB whatever the text; the counters give the bytes per second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "report_decryptor.h"
#include "sealed_box.h"
#include "seller_key.h"

namespace {

constexpr std::size_t kSize = 10'000'000;

const SellerKey& Key() {
    static const SellerKey key = [] {
        std::string error;
        return *ParseSellerKey(
            "kind=sealed\n"
            "private=BF0A61C148ECBC84284064CCB1BECD3EA9F5ED6585F597723ADAC6626E99BB18\n"
            "public=C81892D349F13419F79AA96AB37D6D36D356FB60950B75B6E2257DAA6636C807\n",
            error);
    }();
    return key;
}

std::string RandomHex(std::mt19937& random, std::size_t digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex(digits, '0');
    for (char& c : hex) c = kDigits[random() % 16];
    return hex;
}

// A sealed section whose lines are made by `line` until the text holds kSize bytes.
template <typename MakeLine>
std::string Section(MakeLine line) {
    std::string text = "Order\r\n-----Start Sealed2 C81892D3 -----\r\n";
    while (text.size() < kSize) text += line() + "\r\n";
    return text + "-----Stop Sealed-----\r\n";
}

void Run(benchmark::State& state, const std::string& text) {
    for (auto _ : state) benchmark::DoNotOptimize(DecryptReport(text, Key()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void WrappedBoxesThatNeverOpen(benchmark::State& state) {
    std::mt19937 random(1);
    const std::string piece = RandomHex(random, 76);
    Run(state, Section([&] { return piece; }));
}

void LongLinesThatNeverOpen(benchmark::State& state) {
    std::mt19937 random(2);
    const std::string base = RandomHex(random, 200'000);
    Run(state, Section([&] { return base.substr(0, (100 + random() % 200'000) / 2 * 2); }));
}

void ShortBoxesThatNeverOpen(benchmark::State& state) {
    std::mt19937 random(3);
    Run(state, Section([&] { return RandomHex(random, 140); }));
}

// A real section of 2,000 card lines, every box wrapped at 76 digits, padded to 10 MB by plain
// order lines above it: what a seller's large mail costs.
void RealWrappedSection(benchmark::State& state) {
    std::string text;
    while (text.size() < kSize) text += "2 x Assam tea, 250 g                      14.00\r\n";
    std::string order = text, hex;
    const SectionId id = NewSectionId();
    text += "-----Start Sealed2 C81892D3 -----\r\n";
    std::uint32_t number = 0;
    auto add = [&](std::uint8_t kind, const std::string& payload) {
        SealMessage(Key().sealedPublic, SectionBoxMessage({number++, id, kind, payload}), hex);
        for (std::size_t at = 0; at < hex.size(); at += 76) text += hex.substr(at, 76) + "\r\n";
    };
    add(1, order);
    for (int i = 0; i < 2000; ++i) add(0, "Card: 4111 1111 1111 " + std::to_string(1000 + i));
    add(2, "2000");
    text += "-----Stop Sealed-----\r\n";
    Run(state, text);
}

BENCHMARK(WrappedBoxesThatNeverOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(LongLinesThatNeverOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(ShortBoxesThatNeverOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(RealWrappedSection)->Unit(benchmark::kMillisecond);

}  // namespace
