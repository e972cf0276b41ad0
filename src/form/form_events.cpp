#include "form_events.h"

#include "component_commands.h"
#include "container.h"
#include "encryption_commands.h"
#include "numeric_commands.h"
#include "parser.h"
#include "report_commands.h"
#include "string_commands.h"
#include "system_clock.h"

bool RunEventScript(Interpreter& in, const std::string& name,
                    const std::function<void(const ScriptError&)>& show) {
    // Only the write that raised this event waits for its error; the commands of this run
    // wait for nothing until one of them makes a write of its own.
    const bool awaited = in.AwaitingEvent();
    const Interpreter::EventWait ownRun(in, false);
    try {
        in.RunScript(name);
        return true;
    } catch (const ScriptError& error) {
        if (awaited)
            in.ParkError(error);
        else
            show(error);
        return false;
    }
}

ProgramFormReading ReadProgramForm(const std::string& programPath) {
    DefinitionReadResult read = ReadDefinition(programPath);
    using Status = DefinitionReadResult::Status;
    switch (read.status) {
        case Status::OpenFailure:
            return {"Error", std::nullopt, std::move(read.message)};
        case Status::MarkerFailure:
            // No form in the file: nothing the customer can do, so the box says so as an error.
            return {"Information", std::nullopt, std::move(read.message)};
        case Status::ReadFailure:
            return {nullptr, std::nullopt, std::move(read.message)};
        case Status::Ok:
            break;
    }
    return {nullptr, std::move(read.text), {}};
}

std::optional<std::string> ReadFormDefinition(const std::string& text, FormModel& model,
                                              FormBuilder& builder, Interpreter& in) {
    std::optional<std::string> failure;
    try {
        ParseDefinition(text, model, builder);
    } catch (const DefinitionError& error) {
        failure = error.what();
    }
    if (model.decimalSeparator) in.SetDecimalSeparator(*model.decimalSeparator);
    return failure;
}

const std::string* ControlEventScript(const FormModel& model, int tag) {
    if (tag < 1 || tag > static_cast<int>(model.controls.size())) return nullptr;
    return &model.controls[static_cast<std::size_t>(tag - 1)].event;
}

void RegisterFormCommands(CommandTable& table, FormContext& context, EntropyPool& pool) {
    RegisterStringCommands(table);
    RegisterNumericCommands(table, ReadLocalClock);
    RegisterReportCommands(table, context.report);
    RegisterComponentCommands(table, context);
    RegisterListReportCommands(table, context);
    RegisterEncryptionCommands(table, context.report, pool);
}
