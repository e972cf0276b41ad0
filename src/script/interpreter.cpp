/*
 * Executes form scripts line by line. Each script is cut once into lines classified by command
 * word, and its labels are collected. RunLines then walks a program counter, jumping through
 * FindLabel and nesting through RunScript. RunScript pushes a frame that points at its own live
 * counter, so CurrentLocation can tell where an error arose. Arguments resolve as quoted literals,
 * three-character variable references or bare text. Jumps per label, nesting depth and a shared
 * work budget bound the runs, and ParkError holds the first error for an EventWait to raise later.
 */
#include "interpreter.h"

#include "text_rules.h"

namespace {

bool IsQuoted(std::string_view arg) {
    return !arg.empty() && arg[0] == '"';
}

// The text between a literal's first and last character, whatever the last one is.
std::string_view Unquote(std::string_view arg) {
    // `"ab"` gives `ab`, a lone `"` gives an empty view, and an unclosed `"ab` gives `a`.
    return arg.size() >= 2 ? arg.substr(1, arg.size() - 2) : std::string_view{};
}

// Byte order on unsigned codes; a prefix sorts first.
int CompareBytes(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes are compared as unsigned values, so a byte such as 0xC3 sorts after 'z'.
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // "ab" against "abc" matches for two bytes, and the shorter text then gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Whether `target`, lower-cased (A to Z only), equals the lower-case `name`; no copy made.
bool EqualsLowered(std::string_view name, std::string_view target) {
    // Only `target` is lowered; `name` comes from labels that Cut has already lowered, and bytes
    // outside A to Z are compared unchanged.
    if (name.size() != target.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = target[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

// An operator other than these six makes the comparison false.
template <typename T>
bool Holds(std::string_view op, const T& a, const T& b) {
    if (op == "=") return a == b;
    if (op == "<>") return !(a == b);
    if (op == ">") return a > b;
    if (op == ">=") return a >= b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    return false;
}

// Keeps a frame for each run on the stack: their count ends an endless self-call cleanly, and
// each frame's line lets an error say where it happened.
template <typename Frame>
class FrameGuard {
  public:
    // The frame is pushed here and popped in the destructor, so it leaves the stack even when the
    // run throws.
    FrameGuard(std::vector<Frame>& frames, Frame frame) : frames_(frames) {
        frames_.push_back(frame);
    }
    ~FrameGuard() { frames_.pop_back(); }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;

  private:
    std::vector<Frame>& frames_;
};

}  // namespace

std::optional<std::size_t> FindScript(const FormModel& model, std::string_view name) {
    for (std::size_t i = 0; i < model.scripts.size(); ++i)
        if (model.scripts[i].name == name) return i;
    return std::nullopt;
}

Interpreter::Interpreter(const FormModel& model, const CommandTable& commands, ScriptHost& host)
    : model_(model), commands_(commands), host_(host) {}

void Interpreter::ClearVariables() {
    for (auto& v : variables_) v.clear();
    variableBytes_ = 0;
}

int Interpreter::VariableIndex(std::string_view arg) const {
    // "v07" gives 7 through the fast path, while "V07" and "v7" are not references and give -1.
    if (arg.size() != 3 || arg[0] != 'v') return -1;
    // Nearly every reference is two plain digits; the integer reader handles the rest.
    if (arg[1] >= '0' && arg[1] <= '9' && arg[2] >= '0' && arg[2] <= '9')
        return (arg[1] - '0') * 10 + (arg[2] - '0');
    // Any other three-character 'v' argument goes to ParseInteger. A rejected text, or a number
    // outside 0 to 99, throws instead of being read as literal text.
    const std::string_view digits = arg.substr(1);
    const auto number = ParseInteger(digits);
    if (!number) throw ScriptError("'" + std::string(digits) + "' is not a valid integer value");
    if (*number < 0 || *number >= kVariables)
        throw ScriptError("Variable " + std::string(arg) + " does not exist (v00 to v99)");
    return *number;
}

int Interpreter::TargetIndex(std::string_view arg) const {
    const int index = VariableIndex(arg);
    // A target that is not a variable reference falls back to v00.
    return index < 0 ? 0 : index;
}

std::string_view Interpreter::ArgumentText(std::string_view arg) const {
    if (IsQuoted(arg)) return Unquote(arg);
    const int index = VariableIndex(arg);
    // This view points into the variable itself, so any write to that variable invalidates it.
    if (index >= 0) return variables_[static_cast<std::size_t>(index)];
    // A bare word that is neither quoted nor a variable stands for itself.
    return arg;
}

Number Interpreter::ArgumentNumber(std::string_view arg) const {
    if (IsQuoted(arg)) return ReadNumberText(Unquote(arg));
    const int index = VariableIndex(arg);
    if (index >= 0) return ReadNumberText(variables_[static_cast<std::size_t>(index)]);
    // Unlike ArgumentText, a bare argument counts as 0 here.
    return 0;
}

void Interpreter::ParkError(const ScriptError& error) {
    // Only the first error is kept; later ones are dropped until the slot is reset.
    if (!parked_) parked_ = error;
}

void Interpreter::EventWait::RaiseParkedError() {
    if (!in_.parked_) return;
    ScriptError error = *in_.parked_;
    // The slot is emptied before throwing, so the next wait starts clean.
    in_.parked_.reset();
    throw error;
}

const Interpreter::CutScript& Interpreter::Cut(std::size_t scriptIndex) {
    // The cache grows lazily to the script count. A slot is reused only while the script's line
    // count is unchanged, and any change in that count cuts the script again.
    if (cut_.size() < model_.scripts.size()) cut_.resize(model_.scripts.size());
    auto& slot = cut_[scriptIndex];
    const auto& lines = model_.scripts[scriptIndex].lines;
    if (slot && slot->lineCount == lines.size()) return *slot;

    slot = std::make_unique<CutScript>();
    slot->lineCount = lines.size();
    slot->lines.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        CutLine cut{SplitScriptLine(lines[i])};
        const std::string& word = cut.line.command;
        if (word == ";" || lines[i].empty()) {
            // A comment, or an empty line: it holds no command and no label.
            cut.op = Op::Nothing;
        } else if (word == "label") {
            cut.op = Op::Nothing;
            // Labels past the 100th are not recorded, so a goto to them finds nothing and falls
            // through.
            if (slot->labels.size() < kMaxLabels)
                slot->labels.push_back({AsciiLower(cut.line.Arg(1)), static_cast<int>(i)});
        } else if (word == "goto") {
            cut.op = Op::GoTo;
        } else if (word == "gotoif") {
            cut.op = Op::GoToIf;
        } else if (word == "runscript") {
            cut.op = Op::RunScript;
        } else if (word == "exit") {
            cut.op = Op::Exit;
        } else if ((cut.handler = commands_.Find(word))) {
            cut.op = Op::Command;
        } else {
            cut.op = Op::Unknown;
        }
        slot->lines.push_back(std::move(cut));
    }
    return *slot;
}

std::optional<int> Interpreter::FindLabel(const CutScript& script,
                                          std::array<int, kMaxLabels>& jumps,
                                          std::string_view target, const std::string& scriptName) {
    // For duplicate labels the first one wins. With the default budget, the 1001st jump to one
    // label in a run shows the warning and returns none, so the goto falls through to the next
    // line.
    for (std::size_t i = 0; i < script.labels.size(); ++i) {
        if (!EqualsLowered(script.labels[i].name, target)) continue;
        SpendWork();
        if (++jumps[i] > jumpBudget_) {
            host_.ShowBox(BoxKind::Warning,
                          "Infinite loop timeout in script \"" + scriptName + "\".");
            return std::nullopt;
        }
        return script.labels[i].index;
    }
    return std::nullopt;
}

bool Interpreter::Compare(const ScriptLine& line) const {
    const std::string_view op = line.Arg(2);
    // Only the word "string" selects byte comparison; anything else compares numbers.
    if (line.Arg(3) == "string") {
        // Both operands are read before the operator is looked at. Reading writes nothing,
        // so both views stay valid.
        const std::string_view left = ArgumentText(line.Arg(1));
        const std::string_view right = ArgumentText(line.Arg(4));
        const int order = CompareBytes(left, right);
        // For "<" with "abc" and "abd", the order is -1, and -1 < 0 holds.
        return Holds(op, order, 0);
    }
    const Number left = ArgumentNumber(line.Arg(1));
    const Number right = ArgumentNumber(line.Arg(4));
    return Holds(op, left, right);
}

void Interpreter::RunScript(std::string_view name) {
    if (name.empty()) return;
    const auto found = FindScript(model_, name);
    if (!found) {
        host_.ShowBox(BoxKind::Warning, "Script \"" + std::string(name) + "\" not found.");
        return;
    }
    // Depth is checked before any work is spent: 400 nested runs are allowed and the 401st throws.
    if (Depth() >= kMaxDepth)
        throw ScriptError("Scripts nested too deeply: more than " + std::to_string(kMaxDepth) +
                          " runs inside each other, at script \"" + std::string(name) + "\"");
    SpendWork();
    const std::size_t scriptIndex = *found;
    // The counter lives on this stack frame, and the frame keeps its address so that
    // CurrentLocation reads the live value.
    std::size_t pc = 0;
    FrameGuard<Frame> guard(frames_, Frame{scriptIndex, &pc});

    const std::string& scriptName = model_.scripts[scriptIndex].name;
    const CutScript& script = Cut(scriptIndex);
    // Jump counts are fresh for each run, so repeated or nested runs each get the full per-label
    // budget.
    std::array<int, kMaxLabels> jumps{};

    try {
        RunLines(script, scriptName, jumps, pc);
    } catch (ScriptError& error) {
        // Only the innermost run sets the location; the outer runs find it already set and rethrow
        // unchanged.
        if (!error.where) error.where = CurrentLocation();
        throw;
    }
}

void Interpreter::SpendWork() {
    // The budget is decremented before the check, so a budget of N allows N spends and the next
    // one throws.
    if (--workBudget_ < 0) throw ScriptError("The scripts' work budget is spent");
}

std::optional<ScriptLocation> Interpreter::CurrentLocation() const {
    if (frames_.empty()) return std::nullopt;
    const Frame& frame = frames_.back();
    const tscript& script = model_.scripts[frame.script];
    const std::size_t pc = *frame.pc;
    // After the last line runs, pc equals the line count, so no location is reported.
    if (pc >= script.lines.size()) return std::nullopt;
    return ScriptLocation{script.name, static_cast<int>(pc) + 1, script.lines[pc]};
}

void Interpreter::RunLines(const CutScript& script, const std::string& scriptName,
                           std::array<int, kMaxLabels>& jumps, std::size_t& pc) {
    while (pc < script.lineCount) {
        const CutLine& cut = script.lines[pc];
        const ScriptLine& line = cut.line;
        std::optional<int> jump;
        switch (cut.op) {
            case Op::Nothing:
                break;
            case Op::GoTo:
                jump = FindLabel(script, jumps, line.Arg(1), scriptName);
                break;
            case Op::GoToIf:
                if (Compare(line)) jump = FindLabel(script, jumps, line.Arg(5), scriptName);
                break;
            case Op::RunScript:
                RunScript(line.Arg(1));
                break;
            case Op::Exit:
                // RequestExit returns here, and the loop moves on to the next line.
                host_.RequestExit();
                break;
            case Op::Command:
                (*cut.handler)(*this, line);
                break;
            case Op::Unknown:
                // An unknown command is shown and skipped, and the run goes on.
                host_.ShowBox(BoxKind::Error, "Unknown command: " + line.command);
                break;
        }
        // The jump lands on the label line itself, which is Nothing, so the next pass steps past
        // it.
        pc = jump ? static_cast<std::size_t>(*jump) : pc + 1;
    }
}
