// Runs the definition's scripts: the argument rules, the 100 variables and the control flow.
#pragma once

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_table.h"
#include "form_model.h"
#include "numbers.h"
#include "script_error.h"
#include "script_host.h"
#include "script_line.h"

class Interpreter {
  public:
    static constexpr int kVariables = 100;
    static constexpr int kMaxLabels = 100;
    static constexpr int kMaxJumpsPerLabel = 1000;
    // Runs nested deeper than this end their chain with a run-time error instead of the stack.
    static constexpr int kMaxDepth = 400;
    static constexpr std::size_t kMaxVariableBytes = std::size_t{512} << 20;

    Interpreter(const FormModel& model, const CommandTable& commands, ScriptHost& host);

    // Runs the named script to its end. An empty name runs nothing; an unknown one shows a
    // warning. A run-time error propagates as ScriptError and ends every enclosing run.
    void RunScript(std::string_view name);

    // The argument rules.
    int TargetIndex(std::string_view arg) const;
    // The view stays valid until the next variable write.
    std::string_view ArgumentText(std::string_view arg) const;
    Number ArgumentNumber(std::string_view arg) const;

    const std::string& Variable(int index) const {
        return variables_[static_cast<std::size_t>(index)];
    }
    // Throws "Out of memory", the variable unchanged, once all variables together would hold
    // more than kMaxVariableBytes: a script that grows text without end stops cleanly.
    void SetVariable(int index, std::string value) {
        std::string& slot = variables_[static_cast<std::size_t>(index)];
        const std::size_t total = variableBytes_ - slot.size() + value.size();
        if (total > kMaxVariableBytes) throw ScriptError("Out of memory");
        variableBytes_ = total;
        slot = std::move(value);
    }
    // The same for a copy of `value`, into the variable's own buffer: the commonest command,
    // Assign, then allocates nothing once the variable has held text as long. `value` may be a
    // view of any variable, this one included.
    void AssignVariable(int index, std::string_view value) {
        std::string& slot = variables_[static_cast<std::size_t>(index)];
        const std::size_t total = variableBytes_ - slot.size() + value.size();
        if (total > kMaxVariableBytes) throw ScriptError("Out of memory");
        variableBytes_ = total;
        slot.assign(value.data(), value.size());
    }
    void ClearVariables();

    // Jumps allowed to each label in one run before the loop guard stops the script. Lowered
    // only where a run must stay short whatever the script does (the fuzzer's harness).
    void SetJumpBudget(int jumps) { jumpBudget_ = jumps; }
    // Jumps and runs allowed in all, over every run of this interpreter, before the running
    // chain ends with an error. Unlimited in the program; the fuzzer's harness bounds it,
    // because loops that call scripts that loop multiply their work.
    void SetWorkBudget(long steps) { workBudget_ = steps; }

    char DecimalSeparator() const { return separator_; }
    void SetDecimalSeparator(char separator) { separator_ = separator; }

    // The line being executed by the innermost run, or none outside every run.
    std::optional<ScriptLocation> CurrentLocation() const;

    ScriptHost& Host() { return host_; }
    const FormModel& Model() const { return model_; }
    int Depth() const { return static_cast<int>(frames_.size()); }

    // Number helpers with this program's separator.
    Number ReadNumberText(std::string_view text) const { return ReadNumber(text, separator_); }
    std::string General(Number x) const { return FormatGeneral(x, separator_); }
    std::string Fixed(Number x, int n) const { return FormatFixed(x, n, separator_); }

    // A run started from inside a toolkit signal cannot throw through the toolkit: its slot
    // parks the error here, and the command that caused the signal raises it once the
    // toolkit call has returned. Only a command that waits for its write's event (an
    // EventWait around the toolkit call) takes such an error; the error of any other run is
    // shown at once and never held for a later command.
    class EventWait {
      public:
        explicit EventWait(Interpreter& in, bool waiting = true)
            : in_(in), previous_(in.awaitingEvent_), waiting_(waiting) {
            in_.awaitingEvent_ = waiting;
        }
        ~EventWait() {
            in_.awaitingEvent_ = previous_;
            // Left over only when the write itself failed: that error is already on its way.
            if (waiting_) in_.parked_.reset();
        }
        EventWait(const EventWait&) = delete;
        EventWait& operator=(const EventWait&) = delete;
        // Throws the error of the event the write raised, if its run failed.
        void RaiseParkedError();

      private:
        Interpreter& in_;
        bool previous_;
        bool waiting_;
    };
    bool AwaitingEvent() const { return awaitingEvent_; }
    void ParkError(const ScriptError& error);

  private:
    enum class Op { Nothing, GoTo, GoToIf, RunScript, Exit, Command, Unknown };
    struct CutLine {
        ScriptLine line;
        Op op = Op::Nothing;
        const CommandHandler* handler = nullptr;
    };
    struct Label {
        std::string name;  // lower-cased
        int index;
    };
    // Script lines never change once the definition is read, so each is cut once and reused.
    struct CutScript {
        std::size_t lineCount = 0;
        std::vector<CutLine> lines;
        std::vector<Label> labels;  // the first 100 label lines
    };

    const CutScript& Cut(std::size_t scriptIndex);
    void SpendWork();  // one jump or run off the work budget
    std::optional<int> FindLabel(const CutScript& script, std::array<int, kMaxLabels>& jumps,
                                 std::string_view target, const std::string& scriptName);
    void RunLines(const CutScript& script, const std::string& scriptName,
                  std::array<int, kMaxLabels>& jumps, std::size_t& pc);
    bool Compare(const ScriptLine& line) const;
    int VariableIndex(std::string_view arg) const;  // -1 when arg is no variable reference

    struct Frame {
        std::size_t script;
        const std::size_t* pc;
    };

    const FormModel& model_;
    const CommandTable& commands_;
    ScriptHost& host_;
    std::array<std::string, kVariables> variables_;
    std::size_t variableBytes_ = 0;  // the variables' texts together
    char separator_ = '.';
    int jumpBudget_ = kMaxJumpsPerLabel;
    long workBudget_ = std::numeric_limits<long>::max();
    std::vector<Frame> frames_;  // one per run on the stack, innermost last
    std::vector<std::unique_ptr<CutScript>> cut_;
    std::optional<ScriptError> parked_;
    bool awaitingEvent_ = false;
};

// Index of the first script named exactly `name`, or none.
std::optional<std::size_t> FindScript(const FormModel& model, std::string_view name);
