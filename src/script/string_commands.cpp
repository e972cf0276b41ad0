#include "string_commands.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "interpreter.h"
#include "text_rules.h"
#include "unicode_text.h"

namespace {

// A variable may grow to this many bytes. Far beyond any order form, and it turns a runaway
// Append loop or a giant PadLeft width into a clear error instead of exhausting the memory.
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 28;

// Positions, counts and widths: the number rounded halves-to-even, within 32 bits.
std::int64_t Whole(const Interpreter& in, std::string_view arg) {
    const auto whole = WholeNumber(in.ArgumentNumber(arg));
    if (!whole) throw ScriptError(kInvalidOperation);
    return *whole;
}

void CheckLength(std::size_t length) {
    if (length > kMaxTextBytes) throw ScriptError("Out of memory");
}

void Assign(Interpreter& in, const ScriptLine& line) {
    const int target = in.TargetIndex(line.Arg(1));
    in.AssignVariable(target, in.ArgumentText(line.Arg(2)));
}

void Append(Interpreter& in, const ScriptLine& line) {
    const int target = in.TargetIndex(line.Arg(1));
    const std::string_view tail = in.ArgumentText(line.Arg(2));
    std::string value = in.Variable(target);
    CheckLength(value.size() + tail.size());
    value.append(tail);
    in.SetVariable(target, std::move(value));
}

void Prefix(Interpreter& in, const ScriptLine& line) {
    const int target = in.TargetIndex(line.Arg(1));
    const std::string_view head = in.ArgumentText(line.Arg(2));
    CheckLength(head.size() + in.Variable(target).size());
    std::string value;
    value.reserve(head.size() + in.Variable(target).size());
    value.append(head).append(in.Variable(target));
    in.SetVariable(target, std::move(value));
}

// The bytes of the `count` characters from character `start` on (both from 0), cut short at
// the text's end. Only the part up to the end of the piece is walked.
std::string_view CharacterRange(std::string_view text, std::size_t start, std::size_t count) {
    const std::size_t begin = CharacterOffset(text, start);
    const std::string_view rest = text.substr(begin);
    return rest.substr(0, CharacterOffset(rest, count));
}

void Copy(Interpreter& in, const ScriptLine& line) {
    const int target = in.TargetIndex(line.Arg(1));
    const std::string_view text = in.ArgumentText(line.Arg(1));
    std::int64_t start = Whole(in, line.Arg(2));
    const std::int64_t count = Whole(in, line.Arg(3));
    std::string part;
    // A start before the text moves to its first character; the count stays as asked. A start
    // beyond the text or a negative count gives empty text.
    if (start < 1) start = 1;
    if (count >= 0)
        part.assign(CharacterRange(text, static_cast<std::size_t>(start - 1),
                                   static_cast<std::size_t>(count)));
    in.SetVariable(target, std::move(part));
}

void Delete(Interpreter& in, const ScriptLine& line) {
    const int target = in.TargetIndex(line.Arg(1));
    const std::int64_t start = Whole(in, line.Arg(2));
    const std::int64_t count = Whole(in, line.Arg(3));
    const std::string& value = in.Variable(target);
    // Unlike Copy, a start outside the text removes nothing.
    if (start < 1 || count <= 0) return;
    const std::string_view gone =
        CharacterRange(value, static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
    if (gone.empty()) return;
    const auto from = static_cast<std::size_t>(gone.data() - value.data());
    std::string kept = value;
    kept.erase(from, gone.size());
    in.SetVariable(target, std::move(kept));
}

void Length(Interpreter& in, const ScriptLine& line) {
    const int target = in.TargetIndex(line.Arg(1));
    const std::size_t length = CharacterCount(in.ArgumentText(line.Arg(1)));
    in.SetVariable(target, FormatInteger(static_cast<std::int64_t>(length)));
}

void Position(Interpreter& in, const ScriptLine& line) {
    const int target = in.TargetIndex(line.Arg(1));
    const std::string_view text = in.ArgumentText(line.Arg(1));
    const std::string_view sought = in.ArgumentText(line.Arg(2));
    std::int64_t position = 0;
    if (!text.empty() && !sought.empty()) {
        const std::size_t found = text.find(sought);
        if (found != std::string_view::npos)
            position = static_cast<std::int64_t>(CharacterCount(text.substr(0, found))) + 1;
    }
    in.SetVariable(target, FormatInteger(position));
}

void LowerCase(Interpreter& in, const ScriptLine& line) {
    const int target = in.TargetIndex(line.Arg(1));
    in.SetVariable(target, AsciiLower(in.Variable(target)));
}

void UpperCase(Interpreter& in, const ScriptLine& line) {
    const int target = in.TargetIndex(line.Arg(1));
    in.SetVariable(target, AsciiUpper(in.Variable(target)));
}

// Pads with blanks to the width in characters, in front or behind; never shortens.
void Pad(Interpreter& in, const ScriptLine& line, bool inFront) {
    const int target = in.TargetIndex(line.Arg(1));
    const std::int64_t width = Whole(in, line.Arg(2));
    const std::string& value = in.Variable(target);
    const std::size_t length = CharacterCount(value);
    if (width <= static_cast<std::int64_t>(length)) return;
    const std::size_t blanks = static_cast<std::size_t>(width) - length;
    CheckLength(value.size() + blanks);
    std::string padded;
    padded.reserve(value.size() + blanks);
    if (inFront) padded.append(blanks, ' ');
    padded.append(value);
    if (!inFront) padded.append(blanks, ' ');
    in.SetVariable(target, std::move(padded));
}

}  // namespace

void RegisterStringCommands(CommandTable& table) {
    table.Register("assign", Assign);
    table.Register("append", Append);
    table.Register("prefix", Prefix);
    table.Register("copy", Copy);
    table.Register("delete", Delete);
    table.Register("length", Length);
    table.Register("position", Position);
    table.Register("lowercase", LowerCase);
    table.Register("uppercase", UpperCase);
    table.Register("padleft", [](Interpreter& in, const ScriptLine& line) { Pad(in, line, true); });
    table.Register("padright",
                   [](Interpreter& in, const ScriptLine& line) { Pad(in, line, false); });
}
