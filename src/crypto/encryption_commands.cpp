/*
 * Binds two script commands to one EncryptedSection: the start handler hands the line's argument 1
 * to Start, and the stop handler calls Stop. One overload borrows a section the caller keeps
 * alive, and the other builds a section that both handlers share.
 */
#include "encryption_commands.h"

#include <memory>

#include "interpreter.h"

void RegisterEncryptionCommands(CommandTable& table, EncryptedSection& section) {
    // The seller's value is taken as written: it is never a variable or a quoted literal.
    table.Register("reportencryptstart", [&section](Interpreter&, const ScriptLine& line) {
        section.Start(line.Arg(1));
    });
    table.Register("reportencryptstop",
                   [&section](Interpreter&, const ScriptLine&) { section.Stop(); });
}

void RegisterEncryptionCommands(CommandTable& table, ReportBuffer& report, EntropyPool& pool) {
    // Both lambdas hold a copy of this pointer, so the section lives as long as either handler
    // does.
    auto section = std::make_shared<EncryptedSection>(report, pool);
    table.Register("reportencryptstart", [section](Interpreter&, const ScriptLine& line) {
        section->Start(line.Arg(1));
    });
    table.Register("reportencryptstop",
                   [section](Interpreter&, const ScriptLine&) { section->Stop(); });
}
