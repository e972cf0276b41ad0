// The interpreter on loop-heavy scripts, in script lines per second, and how many heap
// allocations a line costs. Cutting a line and resolving its arguments must cost no allocation
// that grows with the line's length: the cut holds views into the script text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "command_table.h"
#include "form_model.h"
#include "interpreter.h"
#include "numeric_commands.h"
#include "script_host.h"
#include "script_line.h"
#include "string_commands.h"

// Every allocation of this program passes through here, so a benchmark can count its own.
// Kept out of line: inlined, the compiler would pair malloc with delete and warn.
namespace {
std::size_t g_allocations = 0;
}

[[gnu::noinline]] void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

class SilentHost : public ScriptHost {
  public:
    bool ShowBox(BoxKind, const std::string&) override {
        ++boxes;
        return false;
    }
    void RequestExit() override {}
    int boxes = 0;
};

// 899 passes through a loop that compares numbers and text, jumps back with GoTo and runs a
// nested script that jumps forward; the 900th pass leaves through GoToIf. Top takes 899
// jumps, under the guard of 1000.
constexpr int kPasses = 900;
const std::vector<std::string> kLoop = {
    R"(Assign(v02,"0"))",
    "Label(Top)",
    R"(Increment(v02,"1"))",
    R"(GoToIf(v02,>=,number,"900",AllPassesAreDone))",
    R"(GoToIf(v03,=,string,"never, not once",Top))",
    "RunScript(Inner)",
    "GoTo(Top)",
    "Label(AllPassesAreDone)",
};
const std::vector<std::string> kInner = {
    R"(GoToIf(v04,<>,string,"",Go))",
    "GoTo(Go)",
    R"(Assign(v05,"not reached"))",
    "Label(Go)",
};
// Assign and Label(Top) once, nine lines a pass (six here, three in Inner), and four on the
// way out.
constexpr long kLinesPerRun = 1 + (kPasses - 1) * 9 + 4;

struct World {
    World() {
        model.scripts.push_back({"Loop", kLoop});
        model.scripts.push_back({"Inner", kInner});
        RegisterStringCommands(table);
        RegisterNumericCommands(table, ReadLocalClock);
        // Longer than any small-string buffer: comparing it must not copy it.
        interpreter.SetVariable(3, "Ms Customer, 12 Long Street Name, Some Town");
    }
    FormModel model;
    CommandTable table;
    SilentHost host;
    Interpreter interpreter{model, table, host};
};

void ReportLines(benchmark::State& state, long linesPerRun, std::size_t allocations) {
    const auto lines = static_cast<double>(state.iterations()) * static_cast<double>(linesPerRun);
    state.SetItemsProcessed(static_cast<std::int64_t>(lines));
    state.counters["allocs/line"] = static_cast<double>(allocations) / lines;
}

void BM_InterpreterLoop(benchmark::State& state) {
    World world;
    world.interpreter.RunScript("Loop");  // the first run cuts the lines once
    if (world.interpreter.Variable(2) != "900" || world.host.boxes != 0) {
        state.SkipWithError("the loop did not run as designed");
        return;
    }
    const std::size_t before = g_allocations;
    for (auto _ : state) world.interpreter.RunScript("Loop");
    ReportLines(state, kLinesPerRun, g_allocations - before);
}
BENCHMARK(BM_InterpreterLoop);

// Cutting alone, on a short line and on one whose literal is 2000 characters long: the
// allocations per line must not grow with the length.
void BM_SplitScriptLine(benchmark::State& state) {
    const std::string line =
        "GoToIf(v01,>=,string,\"" + std::string(state.range(0), 'x') + "\",Done)";
    std::size_t bytes = 0;
    const std::size_t before = g_allocations;
    for (auto _ : state) {
        const ScriptLine cut = SplitScriptLine(line);
        benchmark::DoNotOptimize(cut);
        bytes += line.size();
    }
    ReportLines(state, 1, g_allocations - before);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SplitScriptLine)->Arg(4)->Arg(2000);

// The three argument rules on a cut line: a target, a literal, a variable read as text and as
// a number.
void BM_ResolveArguments(benchmark::State& state) {
    World world;
    world.interpreter.SetVariable(7, std::string(static_cast<std::size_t>(state.range(0)), 'y'));
    world.interpreter.SetVariable(8, "  1234.5678  ");
    const std::string line =
        "Copy(v07,\"" + std::string(static_cast<std::size_t>(state.range(0)), 'z') + "\",v07,v08)";
    const ScriptLine cut = SplitScriptLine(line);
    const std::size_t before = g_allocations;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.interpreter.TargetIndex(cut.Arg(1)));
        benchmark::DoNotOptimize(world.interpreter.ArgumentText(cut.Arg(2)));
        benchmark::DoNotOptimize(world.interpreter.ArgumentText(cut.Arg(3)));
        benchmark::DoNotOptimize(world.interpreter.ArgumentNumber(cut.Arg(4)));
    }
    ReportLines(state, 1, g_allocations - before);
}
BENCHMARK(BM_ResolveArguments)->Arg(4)->Arg(2000);

}  // namespace
