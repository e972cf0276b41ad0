// A small script world for the value commands' tests: a host that records its boxes, the
// scripts, and an interpreter with the value, report and message commands and a settable clock.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "command_table.h"
#include "form_model.h"
#include "interpreter.h"
#include "numeric_commands.h"
#include "report_buffer.h"
#include "report_commands.h"
#include "script_error.h"
#include "script_host.h"
#include "string_commands.h"
#include "system_clock.h"

namespace value_test {

struct Box {
    BoxKind kind;
    std::string text;
};

class RecordingHost : public ScriptHost {
  public:
    bool ShowBox(BoxKind kind, const std::string& text) override {
        boxes.push_back({kind, text});
        return true;
    }
    void RequestExit() override { exitRequested = true; }

    std::vector<Box> boxes;
    bool exitRequested = false;
};

struct ScriptWorld {
    ScriptWorld() {
        // Cut lines point into the model's text, so scripts are only ever appended.
        model.scripts.reserve(FormModel::kMaxScripts);
        RegisterStringCommands(table);
        RegisterNumericCommands(table, [this] { return now; });
        // Message and the report, so whole order-form scripts run here too.
        RegisterReportCommands(table, report);
    }

    void AddScript(std::string name, std::vector<std::string> lines) {
        model.scripts.push_back({std::move(name), std::move(lines)});
    }

    // Runs the lines as a script of their own, the way an event would start it. Gives the
    // error text that ended the chain, or empty text.
    std::string Run(std::vector<std::string> lines) {
        const std::string name = "run" + std::to_string(model.scripts.size());
        AddScript(name, std::move(lines));
        return RunNamed(name);
    }

    std::string RunNamed(const std::string& name) {
        try {
            interpreter.RunScript(name);
        } catch (const ScriptError& error) {
            return error.what();
        }
        return {};
    }

    const std::string& Var(int index) const { return interpreter.Variable(index); }

    LocalTime now{2026, 3, 7, 9, 5, 2};
    FormModel model;
    CommandTable table;
    ReportBuffer report;
    RecordingHost host;
    Interpreter interpreter{model, table, host};
};

// One line run on v01: v01 holds `before`, the line runs, and v01 must then hold `after`;
// a case with an error must end with that error and leave v01 as it was.
struct LineCase {
    std::string before;
    std::string line;
    std::string after;
    std::string error = {};
};

inline void PrintTo(const LineCase& c, std::ostream* os) {
    *os << "v01=\"" << c.before << "\" " << c.line;
}

inline void CheckLineCase(const LineCase& c) {
    ScriptWorld world;
    world.interpreter.SetVariable(1, c.before);
    const std::string error = world.Run({c.line});
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(world.Var(1), c.error.empty() ? c.after : c.before);
    EXPECT_TRUE(world.host.boxes.empty());
}

}  // namespace value_test
