// What the main window does with its events and its definition, whatever toolkit raises them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "command_table.h"
#include "entropy_pool.h"
#include "form_builder.h"
#include "form_context.h"
#include "interpreter.h"

// Runs the script `name` for an event. Its error ends the whole chain of runs: it goes back to
// the write that raised this event inside a running script (which raises it once the toolkit's
// call has returned), or, for any other event, to `show` at once. False when the script failed.
bool RunEventScript(Interpreter& in, const std::string& name,
                    const std::function<void(const ScriptError&)>& show);

// What the start makes of reading the program's own file. A file that cannot be opened or
// carries no form ends the program after a box with the error icon titled `endTitle`; a read
// failure shows in the error box and the window still comes up (no text); else the text.
struct ProgramFormReading {
    const char* endTitle = nullptr;
    std::optional<std::string> text;
    std::string message;
};
ProgramFormReading ReadProgramForm(const std::string& programPath);

// Reads the definition into the model, building the window through `builder`. Every key takes
// effect as it is read: a "decimal" line before a stop still holds for the scripts that run
// afterwards. The failure's text when the reading stopped.
std::optional<std::string> ReadFormDefinition(const std::string& text, FormModel& model,
                                              FormBuilder& builder, Interpreter& in);

// The event script named by control `tag` (its table entry number), or none for a bad tag.
const std::string* ControlEventScript(const FormModel& model, int tag);

// Every command of the order form but the report outputs that need a desktop: strings,
// numbers, the report, component access, the list outputs and encryption.
void RegisterFormCommands(CommandTable& table, FormContext& context, EntropyPool& pool);
