/*
 * Checks a form definition's scripts before they run and returns findings, each a line, a severity
 * and a message. CheckScripts runs one ScriptChecker over the reading and its model. The checker
 * first checks control and script names for duplicates, then checks the form and control events
 * that name scripts. It then walks each script line by line against the table of command
 * signatures, checking every argument by the role its signature gives it. Script names met in
 * events and RunScript arguments are collected in a shared set, so the warning about scripts that
 * never run must come last.
 */
#include "script_check.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "interpreter.h"
#include "numbers.h"
#include "numeric_commands.h"
#include "script_line.h"
#include "text_rules.h"

namespace {

// What the command does with an argument, which decides what can be wrong with it.
enum class Arg {
    Target,    // a variable is written (and read where the command says so)
    Text,      // read by the text rule
    Number,    // read by the number rule
    Compared,  // GoToIf's operands: the number rule unless the kind is "string"
    // Checked as hexadecimal digits whose count is one of kSellerValueDigits.
    SellerValue,
    // Must name a label of the same script, compared case-insensitively; the label command's own
    // argument defines one.
    Label,
    // Must name an existing script, and marks that name as run by something.
    Script,
    Raw,  // taken as written, or checked with the argument before it
    // One of the texts in kOperators, matched exactly.
    Operator,
    // "string" or "number"; any other word is warned of.
    Kind,
    // A word IsClockPart accepts once lower-cased.
    ClockWord,
    // NAME.property, checked against the read list of that control's kind.
    GetProperty,
    // NAME.property, checked against the write list; the role of the value after it depends on the
    // property.
    SetProperty,
    ListName,  // a list box or combo box, by name
};

// minArgs and maxArgs bound the argument count, and args[n-1] is the role of argument n. Entries
// past maxArgs are never read, so their default Target value is harmless.
struct Signature {
    const char* word;
    int minArgs;
    int maxArgs;
    // Six slots because reporttoemail, the widest command, takes six arguments.
    std::array<Arg, 6> args;
};

// Short names for the three common roles keep each table row on one line.
constexpr Arg T = Arg::Target, X = Arg::Text, N = Arg::Number;

// Looked up by exact word. Order matters only for Suggestion, where the earliest of equally close
// commands wins.
const Signature kSignatures[] = {
    {"label", 1, 1, {Arg::Label}},
    {"goto", 1, 1, {Arg::Label}},
    {"gotoif", 5, 5, {Arg::Compared, Arg::Operator, Arg::Kind, Arg::Compared, Arg::Label}},
    {"runscript", 1, 1, {Arg::Script}},
    {"exit", 0, 0, {}},
    {"assign", 2, 2, {T, X}},
    {"append", 2, 2, {T, X}},
    {"prefix", 2, 2, {T, X}},
    {"copy", 3, 3, {T, N, N}},
    {"delete", 3, 3, {T, N, N}},
    {"length", 1, 1, {T}},
    {"position", 2, 2, {T, X}},
    {"lowercase", 1, 1, {T}},
    {"uppercase", 1, 1, {T}},
    {"padleft", 2, 2, {T, N}},
    {"padright", 2, 2, {T, N}},
    {"increment", 2, 2, {T, N}},
    {"decrement", 2, 2, {T, N}},
    {"multiply", 2, 2, {T, N}},
    {"divide", 2, 2, {T, N}},
    {"modulo", 2, 2, {T, N}},
    {"power", 2, 2, {T, N}},
    {"ln", 1, 1, {T}},
    {"log", 1, 1, {T}},
    {"round", 2, 2, {T, N}},
    {"truncate", 2, 2, {T, N}},
    {"systemclock", 2, 2, {T, Arg::ClockWord}},
    {"creditcardchecksum", 1, 1, {T}},
    {"getcomponent", 2, 2, {T, Arg::GetProperty}},
    {"setcomponent", 1, 2, {Arg::SetProperty, Arg::Raw}},
    {"pagenumber", 1, 1, {T}},
    {"reportaddline", 1, 1, {X}},
    {"reportaddlist", 1, 1, {Arg::ListName}},
    {"reportclear", 0, 0, {}},
    {"message", 1, 1, {X}},
    {"messageokcancel", 1, 1, {T}},
    {"reporttolistbox", 1, 1, {Arg::ListName}},
    {"reporttoprinter", 0, 0, {}},
    {"reporttoclipboard", 0, 0, {}},
    {"reporttofile", 1, 1, {X}},
    {"defaultemailprogram", 3, 3, {X, X, X}},
    {"reporttoemail", 6, 6, {X, X, X, X, X, X}},
    {"reportencryptstart", 1, 1, {Arg::SellerValue}},
    {"reportencryptstop", 0, 0, {}},
};

// The lengths of a seller's public value, in hexadecimal digits: a sealed key, then the
// legacy groups of 512, 768, 1024 and 1536 bits.
constexpr std::size_t kSellerValueDigits[] = {64, 128, 192, 256, 384};

// read holds the words getcomponent accepts and write the words setcomponent accepts, for one
// control kind.
struct PropertyTable {
    ControlKind kind;
    std::vector<std::string> read, write;
};

// Built once, on the first call.
const std::vector<PropertyTable>& Properties() {
    static const std::vector<PropertyTable> table = {
        {ControlKind::Label, {"caption"}, {"caption"}},
        {ControlKind::Edit, {"text"}, {"text"}},
        {ControlKind::Memo, {"text"}, {"text"}},
        {ControlKind::Button, {"caption"}, {"caption"}},
        {ControlKind::CheckBox, {"caption", "checked"}, {"caption", "checked"}},
        {ControlKind::ListBox,
         {"count", "item", "itemindex", "selecteditem", "savetofile"},
         {"add", "clear", "delete", "itemindex", "loadfromfile"}},
        {ControlKind::ComboBox,
         {"count", "item", "itemindex", "selecteditem", "savetofile"},
         {"add", "clear", "delete", "itemindex", "loadfromfile"}},
        {ControlKind::RadioGroup, {"itemindex", "selecteditem"}, {"itemindex"}},
        {ControlKind::SpinEdit, {"value"}, {"value"}},
    };
    return table;
}

// A kind missing from the table falls back to the first entry, so such a control is checked
// against the label's caption only.
const PropertyTable& PropertiesOf(ControlKind kind) {
    for (const auto& p : Properties())
        if (p.kind == kind) return p;
    return Properties().front();
}

// Joins the words with ", "; no words give an empty string.
std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : ", ") + w;
    return out;
}

// Exact, case-sensitive match on the command word; null when no command has it.
const Signature* FindSignature(std::string_view word) {
    for (const auto& s : kSignatures)
        if (word == s.word) return &s;
    return nullptr;
}

// Returns a hint that starts with a blank, or an empty string. The tests run in a fixed order: a
// misplaced comment first, then blanks around a real command word, then the nearest command by
// edit distance.
std::string Suggestion(std::string_view word) {
    std::string trimmed(word);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
    if (!trimmed.empty() && trimmed[0] == ';')
        return " (a comment's ';' must stand in the first column)";
    // Differing after trimming means blanks surrounded the word, as when a blank stands between
    // the command and its '('.
    if (trimmed != word && FindSignature(trimmed))
        return " (a blank before the '(' makes it another word: write '" + trimmed + "')";
    const Signature* best = nullptr;
    // Starting at 3 accepts distances of at most 2, and the strict comparison below keeps the
    // first of equally close commands.
    std::size_t bestDistance = 3;
    for (const auto& s : kSignatures) {
        const std::size_t d = EditDistance(trimmed, s.word);
        // A short word is a few edits from many commands: suggest only a close match.
        if (d < bestDistance && 2 * d < trimmed.size()) {
            bestDistance = d;
            best = &s;
        }
    }
    return best ? std::string(" (did you mean '") + best->word + "'?)" : "";
}

// The comparison texts GoToIf accepts, matched exactly.
constexpr const char* kOperators[] = {"=", "<>", ">", ">=", "<", "<="};

// Holds references to the reading, its model and the caller's findings for the length of one Run,
// and collects the script names that something runs.
class ScriptChecker {
  public:
    ScriptChecker(const DefinitionReading& reading, std::vector<Finding>& findings)
        : r_(reading), model_(reading.model), out_(findings) {}

    // Unreferenced must come last: it reads the names that Events and the RunScript arguments in
    // Script record.
    void Run() {
        Names();
        Events();
        for (std::size_t i = 0; i < model_.scripts.size(); ++i) Script(i);
        Unreferenced();
    }

  private:
    // Appends in the order the checks run; nothing is sorted or merged.
    void Add(int line, Severity severity, std::string message) {
        out_.push_back({line, severity, std::move(message)});
    }

    // Prefers the line of the script's 'name' key, where 0 means there is none, and falls back to
    // the line where the script starts. This member hides the type of the same name, which is why
    // Script writes ::ScriptLine.
    int ScriptLine(std::size_t script) const {
        const int named = r_.scriptNameLines[script];
        return named ? named : r_.scriptLines[script];
    }

    // Control names come first, then script names. In both maps, emplace keeps the first index, so
    // a repeat is reported against the line of the first.
    void Names() {
        std::map<std::string, std::size_t> seen;
        for (std::size_t i = 0; i < model_.controls.size(); ++i) {
            const auto& c = model_.controls[i];
            if (c.name.empty()) continue;
            const auto [it, fresh] = seen.emplace(c.name, i);
            // Reported at the duplicate's 'name' line when known, else at its control line.
            if (!fresh)
                Add(r_.nameLines[i] ? r_.nameLines[i] : r_.controlLines[i], Severity::Warning,
                    "a second control named '" + c.name +
                        "': scripts always reach the first (line " +
                        std::to_string(r_.controlLines[it->second]) + ")");
        }
        std::map<std::string, std::size_t> scripts;
        for (std::size_t i = 0; i < model_.scripts.size(); ++i) {
            const auto& s = model_.scripts[i];
            // A nameless script is warned of here and skipped by Unreferenced, so it gets one
            // warning.
            if (s.name.empty()) {
                Add(r_.scriptLines[i], Severity::Warning,
                    "script without a 'name' line can never run");
                continue;
            }
            const auto [it, fresh] = scripts.emplace(s.name, i);
            if (!fresh)
                Add(ScriptLine(i), Severity::Warning,
                    "a second script named '" + s.name + "' never runs: the first (line " +
                        std::to_string(ScriptLine(it->second)) + ") always does");
        }
    }

    bool ScriptExists(std::string_view name) const { return FindScript(model_, name).has_value(); }

    // An empty name means nothing is named. A missing script's name is still recorded, so
    // Unreferenced does not warn of it a second time.
    void Reference(int line, const std::string& name, const std::string& who) {
        if (name.empty()) return;
        referenced_.insert(name);
        if (!ScriptExists(name))
            Add(line, Severity::Error,
                who + " names script '" + name + "', which does not exist" + CaseHint(name));
    }

    // A script that differs only in letter case: names are matched exactly.
    std::string CaseHint(const std::string& name) const {
        for (const auto& s : model_.scripts)
            if (AsciiLower(s.name) == AsciiLower(name))
                return " (there is '" + s.name + "': script names are matched case-sensitively)";
        return "";
    }

    void Events() {
        const std::pair<const char*, const std::string*> form[] = {
            {"startevent", &model_.startEvent},
            {"exitevent", &model_.exitEvent},
            {"pageevent", &model_.pageEvent}};
        for (const auto& [key, name] : form) {
            const auto found = r_.formKeyLines.find(key);
            Reference(found == r_.formKeyLines.end() ? 0 : found->second, *name, key);
        }
        for (std::size_t i = 0; i < model_.controls.size(); ++i) {
            const auto& c = model_.controls[i];
            if (c.event.empty()) continue;
            // A label's event is warned of and not recorded, so its script can also be warned of
            // as never run.
            if (c.kind == ControlKind::Label) {
                Add(r_.eventLines[i], Severity::Warning,
                    "a label fires no event: its 'event' never runs '" + c.event + "'");
                continue;
            }
            Reference(r_.eventLines[i] ? r_.eventLines[i] : r_.controlLines[i], c.event,
                      std::string("the 'event' of ") + ControlKindWord(c.kind) +
                          (c.name.empty() ? "" : " '" + c.name + "'"));
        }
    }

    // The warned set keeps scripts that share a name down to one warning.
    void Unreferenced() {
        std::set<std::string> warned;
        for (std::size_t i = 0; i < model_.scripts.size(); ++i) {
            const auto& s = model_.scripts[i];
            if (s.name.empty() || referenced_.count(s.name) || !warned.insert(s.name).second)
                continue;
            Add(ScriptLine(i), Severity::Warning,
                "script '" + s.name +
                    "' is never run: no event, page, start or exit key and no "
                    "RunScript names it");
        }
    }

    // Returns the first control with the name, as the duplicate warning in Names says scripts do.
    const tctrl* Control(std::string_view name) const {
        for (const auto& c : model_.controls)
            if (c.name == name) return &c;
        return nullptr;
    }

    // The case hint is tried before the quote hint, so a name with a quote gets at most the case
    // hint.
    std::string NoControl(std::string_view name) const {
        std::string message = "no control is named '" + std::string(name) + "'";
        for (const auto& c : model_.controls)
            if (!c.name.empty() && AsciiLower(c.name) == AsciiLower(name))
                return message + " (there is '" + c.name +
                       "': control names are matched case-sensitively)";
        if (!name.empty() && name[0] == '"')
            return message + " (a property reference is written without quotes)";
        return message;
    }

    // True when the control has the property.
    bool Property(int line, std::string_view reference, bool write) {
        const std::size_t dot = reference.find('.');
        if (dot == std::string_view::npos) {
            Add(line, Severity::Error,
                "'" + std::string(reference) + "' is no property reference: write NAME.property");
            return false;
        }
        const std::string_view name = reference.substr(0, dot),
                               property = reference.substr(dot + 1);
        const tctrl* c = Control(name);
        if (!c) {
            Add(line, Severity::Error, NoControl(name) + ": the command does nothing");
            return false;
        }
        const auto& table = PropertiesOf(c->kind);
        const auto& words = write ? table.write : table.read;
        if (std::find(words.begin(), words.end(), property) != words.end()) return true;
        Add(line, Severity::Error,
            std::string("a ") + ControlKindWord(c->kind) + " has no property '" +
                std::string(property) + "' to " + (write ? "set" : "read") +
                " (it has: " + Join(words) + ")");
        return false;
    }

    // A missing control is an error, while a control of another kind is only a warning.
    void List(int line, std::string_view name) {
        const tctrl* c = Control(name);
        if (!c)
            Add(line, Severity::Error, NoControl(name) + ": the command does nothing");
        else if (c->kind != ControlKind::ListBox && c->kind != ControlKind::ComboBox)
            Add(line, Severity::Warning,
                "'" + std::string(name) + "' is a " + ControlKindWord(c->kind) +
                    ", not a list box or combo box: the command does nothing");
    }

    // A variable reference with a bad number fails at run time; true when `arg` is one.
    bool BadVariable(int line, int n, std::string_view arg) {
        if (!IsVariableReference(arg)) return false;
        const auto number = ParseInteger(arg.substr(1));
        if (!number || *number < 0 || *number > 99) {
            Add(line, Severity::Error,
                "argument " + std::to_string(n) + " '" + std::string(arg) +
                    "' reads as a variable with a bad number (v00 to v99): a run-time error");
            return true;
        }
        return false;
    }

    // Any three characters starting with 'v' count, valid or not; BadVariable decides which are
    // valid.
    static bool IsVariableReference(std::string_view arg) {
        return arg.size() == 3 && arg[0] == 'v';
    }

    // "v5", "v100", "V05": meant as a variable, read as a bare word.
    static bool LooksLikeVariable(std::string_view arg) {
        if (arg.size() < 2 || (arg[0] != 'v' && arg[0] != 'V') || IsVariableReference(arg))
            return false;
        return arg.find_first_not_of("0123456789", 1) == std::string_view::npos;
    }

    // The quote test comes first, so a quoted word gets only that hint.
    static std::string VariableHint(std::string_view arg) {
        if (arg.empty()) return "";
        if (arg[0] == '"') return " (a variable is written without quotes)";
        if (!LooksLikeVariable(arg)) return "";
        if (arg[0] == 'V') return " (variables are written with a lower-case v)";
        return " (variables are v00 to v99, with two digits)";
    }

    // first is 0 when there is no leading blank and npos when the argument is all blanks or empty;
    // both give no warning.
    void BlankBeforeQuote(int line, int n, std::string_view arg) {
        const std::size_t first = arg.find_first_not_of(' ');
        if (first != 0 && first != std::string_view::npos && arg[first] == '"')
            Add(line, Severity::Warning,
                "argument " + std::to_string(n) +
                    " has a blank before its quote: the text keeps "
                    "the blank and the quotes");
    }

    // The result of the command: anything but a variable makes it write v00.
    void Target(int line, int n, std::string_view arg) {
        if (BadVariable(line, n, arg) || IsVariableReference(arg)) return;
        Add(line, Severity::Warning,
            (arg.empty()
                 ? "argument " + std::to_string(n) + " is empty"
                 : "argument " + std::to_string(n) + " '" + std::string(arg) + "' is no variable") +
                ": the command writes its result to v00" + VariableHint(arg));
    }

    // Any text is acceptable; only a bad variable, a blank before a quote, or a word that looks
    // like a variable is reported.
    void Text(int line, int n, std::string_view arg) {
        if (BadVariable(line, n, arg)) return;
        BlankBeforeQuote(line, n, arg);
        if (LooksLikeVariable(arg))
            Add(line, Severity::Warning,
                "argument " + std::to_string(n) + " '" + std::string(arg) +
                    "' is no variable: it is read as that text itself" + VariableHint(arg));
    }

    // Only a quoted number or a variable is read as a number; any bare word counts as 0.
    void Number(int line, int n, std::string_view arg) {
        if (BadVariable(line, n, arg) || IsVariableReference(arg)) return;
        BlankBeforeQuote(line, n, arg);
        if (arg.empty() || arg.find('"') != std::string_view::npos) return;
        const std::string where = "argument " + std::to_string(n);
        if (LooksLikeVariable(arg)) {
            Add(line, Severity::Warning,
                where + " '" + std::string(arg) +
                    "' is no variable: as a bare word it counts as 0" + VariableHint(arg));
        } else if (ReadNumber(arg, '.') != 0 || ReadNumber(arg, ',') != 0) {
            std::string number(arg);
            number.erase(0, number.find_first_not_of(' '));
            Add(line, Severity::Warning,
                where + " is " + number + " without quotes, which counts as 0: write \"" + number +
                    "\"");
        } else if (arg.find_first_not_of(" +-.,0") != std::string_view::npos) {
            Add(line, Severity::Warning,
                where + " '" + std::string(arg) +
                    "' is a bare word, which counts as 0 where a number is read: write a "
                    "variable or a quoted number");
        }
    }

    // The character test runs first, so a quote is reported as a stray character and the length is
    // checked only on clean digits. An empty value has no stray character and fails the length
    // test with 0 digits.
    void SellerValue(int line, std::string_view value) {
        const std::size_t stray = value.find_first_not_of("0123456789abcdefABCDEF");
        if (stray != std::string_view::npos) {
            Add(line, Severity::Error,
                "the seller's public value holds '" + std::string(1, value[stray]) +
                    "', which is no hexadecimal digit" +
                    (value.find('"') != std::string_view::npos
                         ? " (the value is taken as written: leave out the quotes)"
                         : "") +
                    ": the section cannot start and the customer gets an error box");
            return;
        }
        for (const std::size_t digits : kSellerValueDigits)
            if (value.size() == digits) return;
        Add(line, Severity::Error,
            "the seller's public value has " + std::to_string(value.size()) +
                " hexadecimal digits; it needs 64 (a sealed key) or 128, 192, 256 or 384 (a "
                "legacy key): copy it whole from `orderform-tool keygen`");
    }

    // The first pass collects the script's labels, lower-cased, up to Interpreter::kMaxLabels.
    // Labels past that cap are treated as absent, and jumps to them are reported. The second pass
    // checks each line.
    void Script(std::size_t index) {
        const tscript& script = model_.scripts[index];
        std::vector<std::string> labels;
        for (const auto& text : script.lines) {
            const ::ScriptLine cut = SplitScriptLine(text);
            if (cut.command == "label" && labels.size() < Interpreter::kMaxLabels)
                labels.push_back(AsciiLower(cut.Arg(1)));
        }
        for (std::size_t i = 0; i < script.lines.size(); ++i) {
            const std::string& text = script.lines[i];
            const int line = r_.scriptLineNumbers[index][i];
            // Empty lines and comment lines are skipped without a finding.
            if (text.empty()) continue;
            const ::ScriptLine cut = SplitScriptLine(text);
            if (cut.command == ";") continue;
            if (cut.openQuote)
                Add(line, Severity::Warning,
                    "a quote is never closed: the rest of the line, ')' included, is one text "
                    "argument");
            else if (cut.missingParen)
                Add(line, Severity::Warning,
                    "no closing ')': the arguments run to the end of the line");
            const Signature* sig = FindSignature(cut.command);
            if (!sig) {
                Add(line, Severity::Error,
                    "unknown command '" + cut.command + "'" + Suggestion(cut.command));
                continue;
            }
            // A wrong count is reported, but the arguments up to the smaller of the given count
            // and maxArgs are still checked below.
            if (cut.argCount < sig->minArgs || cut.argCount > sig->maxArgs) {
                const std::string want =
                    sig->minArgs == sig->maxArgs
                        ? std::to_string(sig->minArgs)
                        : std::to_string(sig->minArgs) + " or " + std::to_string(sig->maxArgs);
                // The plural follows maxArgs: setcomponent, taking 1 or 2, gives "takes 1 or 2
                // arguments".
                Add(line, Severity::Error,
                    cut.command + " takes " + want + " argument" + (sig->maxArgs == 1 ? "" : "s") +
                        ", not " + std::to_string(cut.argCount));
            }
            for (int n = 1; n <= std::min(cut.argCount, sig->maxArgs); ++n)
                Argument(line, n, sig->args[static_cast<std::size_t>(n - 1)], cut, labels,
                         sig->word);
        }
    }

    void Argument(int line, int n, Arg role, const ::ScriptLine& cut,
                  const std::vector<std::string>& labels, const char* word) {
        const std::string_view arg = cut.Arg(n);
        switch (role) {
            case Arg::Target:
                Target(line, n, arg);
                return;
            case Arg::Text:
                Text(line, n, arg);
                return;
            case Arg::Number:
                Number(line, n, arg);
                return;
            case Arg::Compared:
                // The kind is compared exactly, so "String" checks the operands as numbers, and
                // the Kind role warns of the word.
                if (cut.Arg(3) == "string")
                    Text(line, n, arg);
                else
                    Number(line, n, arg);
                return;
            case Arg::SellerValue:
                SellerValue(line, arg);
                return;
            case Arg::Raw:
                return;
            case Arg::Label:
                // The label command's own argument defines a label rather than jumping to one.
                if (std::string_view(word) == "label") return;
                if (std::find(labels.begin(), labels.end(), AsciiLower(arg)) == labels.end())
                    Add(line, Severity::Error,
                        "no label '" + std::string(arg) +
                            "' in this script: the jump goes nowhere");
                return;
            case Arg::Script:
                Reference(line, std::string(arg), "RunScript");
                return;
            case Arg::Operator:
                if (std::find(std::begin(kOperators), std::end(kOperators), arg) ==
                    std::end(kOperators))
                    Add(line, Severity::Error,
                        "'" + std::string(arg) +
                            "' is no comparison (use =, <>, >, >=, <, <=): the test is always "
                            "false");
                return;
            case Arg::Kind:
                if (arg != "string" && arg != "number")
                    Add(line, Severity::Warning,
                        "comparison kind '" + std::string(arg) +
                            "' compares as numbers; write string or number");
                return;
            case Arg::ClockWord: {
                if (!IsClockPart(AsciiLower(arg)))
                    Add(line, Severity::Error,
                        "SystemClock knows year, month, day, hour, minute and second, written "
                        "without quotes, not '" +
                            std::string(arg) + "': the target keeps its value");
                return;
            }
            case Arg::GetProperty:
                Property(line, arg, false);
                return;
            case Arg::SetProperty:
            {
                // The item number of a list is read as a number; other values as text.
                const bool known = Property(line, arg, true);
                // Without a value argument there is nothing more to check.
                if (cut.argCount < 2) return;
                // Without a dot, find gives npos and adding one gives 0, so property is the whole
                // argument. Property already returned false then, so the value is checked as text.
                const std::string_view property = arg.substr(arg.find('.') + 1);
                // A list's item number and the item to delete are read as numbers; every other
                // value is read as text.
                if (known && (property == "itemindex" || property == "delete"))
                    Number(line, 2, cut.Arg(2));
                else
                    Text(line, 2, cut.Arg(2));
                return;
            }
            case Arg::ListName:
                List(line, arg);
                return;
        }
    }

    const DefinitionReading& r_;
    const FormModel& model_;
    std::vector<Finding>& out_;
    // Names of scripts that an event, a form key or a RunScript argument names; read by
    // Unreferenced.
    std::set<std::string> referenced_;
};

}  // namespace

// Findings come in the order the checks run, not sorted by line.
std::vector<Finding> CheckScripts(const DefinitionReading& reading) {
    std::vector<Finding> findings;
    ScriptChecker(reading, findings).Run();
    return findings;
}
