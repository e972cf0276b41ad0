#include "report_commands.h"

#include "interpreter.h"

void RegisterReportCommands(CommandTable& table, ReportBuffer& report) {
    table.Register("reportaddline", [&report](Interpreter& in, const ScriptLine& line) {
        // Only the pair CR LF splits; a lone CR or LF stays inside its line.
        std::string_view text = in.ArgumentText(line.Arg(1));
        std::string copy(text);  // adding a line may not disturb the variable it came from
        std::string_view rest = copy;
        for (std::size_t at; (at = rest.find("\r\n")) != std::string_view::npos;) {
            report.AppendReportLine(rest.substr(0, at));
            rest.remove_prefix(at + 2);
        }
        report.AppendReportLine(rest);
    });
    table.Register("reportclear", [&report](Interpreter&, const ScriptLine&) { report.Clear(); });
    table.Register("message", [](Interpreter& in, const ScriptLine& line) {
        in.Host().ShowBox(BoxKind::Information, std::string(in.ArgumentText(line.Arg(1))));
    });
    table.Register("messageokcancel", [](Interpreter& in, const ScriptLine& line) {
        const int target = in.TargetIndex(line.Arg(1));
        const std::string question(in.ArgumentText(line.Arg(1)));
        const bool ok = in.Host().ShowBox(BoxKind::Confirm, question);
        in.SetVariable(target, ok ? "1" : "0");
    });
}
