// libFuzzer target: any text as a form definition, read, checked as the seller's tool checks it,
// and then every script run, with boxes answered at once. Reading may stop with its error and
// scripts may end with theirs; nothing else may happen (no crash, no hang, no undefined
// behaviour).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "definition_check.h"
#include "encryption_commands.h"
#include "entropy_pool.h"
#include "interpreter.h"
#include "numeric_commands.h"
#include "parser.h"
#include "report_commands.h"
#include "script_check.h"
#include "string_commands.h"

namespace {

class QuietHost : public ScriptHost {
  public:
    bool ShowBox(BoxKind, const std::string&) override { return (++boxes & 1) != 0; }
    void RequestExit() override {}
    unsigned boxes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FormModel model;
    NullFormBuilder builder;
    try {
        ParseDefinition(text, model, builder);
    } catch (const DefinitionError&) {
    }
    // The seller's check reads the same text on past every stop and names what it finds.
    NullFormBuilder checkBuilder;
    const DefinitionReading reading = CheckDefinition(text, checkBuilder);
    (void)CheckScripts(reading);
    CommandTable table;
    QuietHost host;
    ReportBuffer report;
    EntropyPool pool(EntropyPool::Bytes20{});
    RegisterStringCommands(table);
    RegisterNumericCommands(table, [] { return LocalTime{2026, 12, 13, 10, 30, 0}; });
    RegisterReportCommands(table, report);
    RegisterEncryptionCommands(table, report, pool);
    // A section start is a key agreement, milliseconds under the sanitizers; a form that starts
    // thousands of them in loops says nothing new after the first few, so an input gets 16.
    int starts = 16;
    table.Register("reportencryptstart", [&starts, start = *table.Find("reportencryptstart")](
                                             Interpreter& in, const ScriptLine& line) {
        if (--starts < 0) throw ScriptError("fuzzing: no more section starts for this input");
        start(in, line);
    });
    Interpreter interpreter(model, table, host);
    // A loop may run each label 1,000 times in the program; 25 reach the same code and keep an
    // input's work small, so the fuzzer tries many more inputs per second.
    interpreter.SetJumpBudget(25);
    // Loops whose bodies run scripts that loop multiply their work; 500 jumps and runs in all
    // still reach every command.
    interpreter.SetWorkBudget(500);
    interpreter.ClearVariables();
    for (const auto& script : model.scripts) {
        try {
            interpreter.RunScript(script.name);
        } catch (const ScriptError&) {
        }
    }
    return 0;
}
