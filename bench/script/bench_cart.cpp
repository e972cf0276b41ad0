// The cart total as order forms compute it: fifty fixed-width cart lines, each price cut out
// by position and added to a running total held as text, rounded to two decimals at the end.
// bench/lua/cart_total.lua does the same work in Lua; scripts/bench-cart-vs-lua.sh runs both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_table.h"
#include "form_model.h"
#include "interpreter.h"
#include "numeric_commands.h"
#include "script_host.h"
#include "string_commands.h"

namespace {

constexpr int kCartLines = 50;
constexpr int kFirstCartVariable = 20;  // the cart lines sit in v20 to v69

class SilentHost : public ScriptHost {
  public:
    bool ShowBox(BoxKind, const std::string&) override { return false; }
    void RequestExit() override {}
};

// "Widget      x2    $37.00": name in 12 columns, quantity, price from column 20.
// The same lines as bench/lua/cart_total.lua builds. With `accented`, every name holds a
// letter of two UTF-8 bytes, still in 12 columns: what a cart beyond ASCII costs.
std::vector<std::string> CartLines(bool accented = false) {
    static const char* const kNames[] = {"Widget", "Gadget", "Sprocket", "Flange", "Gizmo"};
    std::vector<std::string> lines;
    for (int i = 0; i < kCartLines; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%-12sx%-5d$%5.2f", kNames[i % 5], i % 9 + 1,
                      ((i * 3737) % 9000 + 100) / 100.0);
        std::string text = line;
        if (accented) text.replace(1, 1, "\u00e9");
        lines.push_back(text);
    }
    return lines;
}

// One block of three lines per cart line, as a form without loops over lists writes it.
std::vector<std::string> UnrolledScript() {
    std::vector<std::string> script{R"(Assign(v10,"0"))"};
    for (int i = 0; i < kCartLines; ++i) {
        const std::string var = "v" + std::to_string(kFirstCartVariable + i);
        script.push_back("Assign(v01," + var + ")");
        script.push_back(R"(Copy(v01,"20","5"))");
        script.push_back("Increment(v10,v01)");
    }
    script.push_back(R"(Round(v10,"2"))");
    return script;
}

// The same sum as a loop over the whole cart held in one text, 24 columns a line.
std::vector<std::string> LoopScript() {
    return {R"(Assign(v10,"0"))",
            R"(Assign(v11,"20"))",
            "Label(Next)",
            "Assign(v01,v19)",
            R"(Copy(v01,v11,"5"))",
            "Increment(v10,v01)",
            R"(Increment(v11,"24"))",
            R"(GoToIf(v11,<,number,"1200",Next))",
            R"(Round(v10,"2"))"};
}

struct CartWorld {
    explicit CartWorld(bool accented = false) {
        model.scripts.push_back({"Unrolled", UnrolledScript()});
        model.scripts.push_back({"Loop", LoopScript()});
        RegisterStringCommands(table);
        RegisterNumericCommands(table, ReadLocalClock);
        std::string whole;
        const auto lines = CartLines(accented);
        for (int i = 0; i < kCartLines; ++i) {
            interpreter.SetVariable(kFirstCartVariable + i, lines[static_cast<std::size_t>(i)]);
            whole += lines[static_cast<std::size_t>(i)];
        }
        interpreter.SetVariable(19, whole);
    }

    FormModel model;
    CommandTable table;
    SilentHost host;
    Interpreter interpreter{model, table, host};
};

// The total both programs must reach, computed apart from the scripts.
std::string ExpectedTotal() {
    long cents = 0;
    for (int i = 0; i < kCartLines; ++i) cents += (i * 3737) % 9000 + 100;
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%02ld", cents / 100, cents % 100);
    return text;
}

void RunCart(benchmark::State& state, const char* script, bool accented = false) {
    CartWorld world(accented);
    const std::string expected = ExpectedTotal();
    for (auto _ : state) {
        world.interpreter.RunScript(script);
        benchmark::DoNotOptimize(world.interpreter.Variable(10).data());
    }
    if (world.interpreter.Variable(10) != expected)
        state.SkipWithError(
            ("total " + world.interpreter.Variable(10) + ", expected " + expected).c_str());
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("total " + world.interpreter.Variable(10));
}

void BM_CartTotal(benchmark::State& state) {
    RunCart(state, "Unrolled");
}
void BM_CartTotalLoop(benchmark::State& state) {
    RunCart(state, "Loop");
}

void BM_CartTotalLoopAccented(benchmark::State& state) {
    RunCart(state, "Loop", true);
}

BENCHMARK(BM_CartTotal);
BENCHMARK(BM_CartTotalLoop);
BENCHMARK(BM_CartTotalLoopAccented);

}  // namespace
