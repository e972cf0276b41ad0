/*
 * Makes reproducible test keys and runs test scripts. Each key comes from an mt19937 generator
 * with a fixed seed and is cached in a function-static map, so one set of arguments always yields
 * the same key object. RunLines runs its lines as one script through an Interpreter over the
 * fixture's model, table and host.
 */
#include "section_fixture.h"

#include <map>
#include <random>
#include <utility>

const SellerKey& TestSellerKey(int bits, int which) {
    static std::map<std::pair<int, int>, SellerKey> keys;
    auto found = keys.find({bits, which});
    if (found == keys.end()) {
        // The seed is bits * 10 + which, e.g. 5120 for the first 512-bit key.
        std::mt19937 random(static_cast<unsigned>(bits * 10 + which));
        const SellerKey key = MakeSellerKey(bits, [&](std::uint8_t* data, std::size_t size) {
            for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(random());
        });
        found = keys.emplace(std::make_pair(bits, which), key).first;
    }
    return found->second;
}

const SellerKey& TestSealedKey(int which) {
    static std::map<int, SellerKey> keys;
    auto found = keys.find(which);
    if (found == keys.end()) {
        // Seeded from `which` alone, so one index gives the same sealed key in every run.
        std::mt19937 random(static_cast<unsigned>(which + 25519));
        const SellerKey key = MakeSealedSellerKey([&](std::uint8_t* data, std::size_t size) {
            for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(random());
        });
        found = keys.emplace(which, key).first;
    }
    return found->second;
}

std::string SectionFixture::RunLines(const std::vector<std::string>& lines,
                                     const std::function<void(Interpreter&)>& before) {
    // Only the script is replaced; report, pool and section keep their state from earlier calls.
    model.scripts = {tscript{"test", lines}};
    Interpreter interpreter(model, table, host);
    if (before) before(interpreter);
    try {
        interpreter.RunScript("test");
    } catch (const ScriptError& error) {
        return error.what();
    }
    return {};
}
