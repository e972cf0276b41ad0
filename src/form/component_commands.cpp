/*
 * Script commands that read and change form controls through "Name.property" references. Each
 * command splits the reference, finds the control's entry in the form model and its peer in the
 * window, and quietly does nothing when either is missing. Read and Write then switch on the
 * control's kind and act only on the properties that kind answers; any other property is ignored.
 * GetComponent stores Read's text in the target variable, while SetComponent runs Write inside an
 * EventWait so an error parked by an event script is raised once the write is done. List items go
 * to and from files through SaveItems and LoadItems, with names taken relative to the program.
 */
#include "component_commands.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "atomic_file.h"
#include "control_rules.h"
#include "interpreter.h"
#include "text_rules.h"
#include "unicode_text.h"
#include "utf8_path.h"

namespace {

// Both views point into the text given to SplitReference, so they are valid only while that text
// lives.
struct PropertyRef {
    std::string_view control;
    std::string_view property;
};

// Name.property, split at the first ".". Without a ".", the name is empty.
PropertyRef SplitReference(std::string_view ref) {
    const auto dot = ref.find('.');
    // The split is at the first dot only: "List1.item" gives "List1" and "item", and "a.b.c" gives
    // "a" and "b.c".
    if (dot == std::string_view::npos) return {{}, ref};
    return {ref.substr(0, dot), ref.substr(dot + 1)};
}

// A number that is not whole fails the script with an invalid-operation error instead of being
// rounded.
std::int32_t Whole(Number value) {
    const auto whole = WholeNumber(value);
    if (!whole) throw ScriptError(kInvalidOperation);
    return *whole;
}

bool IsList(ControlKind kind) {
    return kind == ControlKind::ListBox || kind == ControlKind::ComboBox;
}

// Each item is followed by CR LF, so items "a" and "b" give "a\r\nb\r\n", and an empty list writes
// an empty file. The system's reason is dropped; the script error names only the file.
void SaveItems(const FormContext& context, const ControlPeer& list, const std::string& name) {
    std::string bytes;
    for (const std::string& item : ListItems(list)) bytes += item + "\r\n";
    // Written whole or not at all: a failure keeps the old file as it was.
    std::string reason;
    if (!WriteFileAtomically(ProgramRelativePath(context, name), bytes, reason))
        throw ScriptError("Cannot create file " + name);
}

// A list draws every item whole: an item of millions of characters takes the window seconds
// and hundreds of megabytes to lay out. A file line longer than this is refused, before the
// list changes.
constexpr std::size_t kMostFileItemChars = 65536;

void LoadItems(const FormContext& context, ControlPeer& list, const std::string& name) {
    const std::filesystem::path path = Utf8Path(ProgramRelativePath(context, name));
    std::error_code ec;
    std::ifstream file;
    // A folder is never opened, so it ends in the same "Cannot open" error as a missing file;
    // passing ec keeps is_directory from throwing, and on its failure the open is simply tried.
    if (!std::filesystem::is_directory(path, ec)) file.open(path, std::ios::binary);
    if (!file) throw ScriptError("Cannot open file " + name);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // bad() catches a read that failed part-way, after the open had succeeded.
    if (file.bad()) throw ScriptError("Cannot open file " + name);
    std::string decoded;
    const std::string_view text = DecodeTextFile(bytes, decoded);
    const std::vector<std::string> lines = SplitLines(text);
    // Every line is checked before ReplaceListItems, so a line that is too long leaves the list
    // unchanged; the error counts lines from 1.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t chars = CharacterCount(lines[i]);
        if (chars > kMostFileItemChars)
            throw ScriptError("Line " + std::to_string(i + 1) + " of " + name + " has " +
                              std::to_string(chars) + " characters; a list item may hold at most " +
                              std::to_string(kMostFileItemChars));
    }
    ReplaceListItems(list, lines);
}

// The text GetComponent writes, or none when the kind has no such property.
std::optional<std::string> Read(Interpreter& in, const FormContext& context, const tctrl& entry,
                                ControlPeer& peer, std::string_view property,
                                std::string_view targetArg) {
    switch (entry.kind) {
        case ControlKind::Label:
        case ControlKind::Button:
            if (property == "caption") return peer.Caption();
            break;
        case ControlKind::Edit:
        case ControlKind::Memo:
            if (property == "text") return peer.Text();
            break;
        case ControlKind::CheckBox:
            if (property == "caption") return peer.Caption();
            if (property == "checked") return peer.Checked() ? "1" : "0";
            break;
        case ControlKind::ListBox:
        case ControlKind::ComboBox: {
            if (property == "count") return FormatInteger(peer.Count());
            if (property == "item") {
                const int index = Whole(in.ArgumentNumber(targetArg));
                // An index outside the list reads as empty text rather than failing, but an index
                // that is not whole still fails through Whole.
                if (index < 0 || index >= peer.Count()) return std::string();
                return peer.Item(index);
            }
            if (property == "itemindex") return FormatInteger(peer.ItemIndex());
            if (property == "selecteditem") {
                const int index = peer.ItemIndex();
                // With nothing selected (index -1) the result is empty text.
                return index < 0 ? std::string() : peer.Item(index);
            }
            if (property == "savetofile") {
                // The file name is the current text of the target variable; returning no text then
                // leaves that variable as it was.
                SaveItems(context, peer, in.Variable(in.TargetIndex(targetArg)));
                return std::nullopt;
            }
            break;
        }
        case ControlKind::RadioGroup: {
            if (property == "itemindex") return FormatInteger(peer.ItemIndex());
            if (property == "selecteditem")
                return peer.ItemIndex() < 0 ? std::string() : peer.Item(peer.ItemIndex());
            break;
        }
        case ControlKind::SpinEdit:
            // Text that is no integer (the customer may type anything) reads as the lower limit.
            if (property == "value") return FormatInteger(peer.Value().value_or(peer.MinValue()));
            break;
    }
    return std::nullopt;
}

void Write(Interpreter& in, const FormContext& context, const tctrl& entry, ControlPeer& peer,
           std::string_view property, std::string_view valueArg) {
    // The value is read as text before the switch, for every kind, even when a property later
    // reads the same argument as a number.
    const std::string value(in.ArgumentText(valueArg));
    switch (entry.kind) {
        case ControlKind::Label:
        case ControlKind::Button:
            if (property == "caption") peer.SetCaption(value);
            return;
        case ControlKind::Edit:
        case ControlKind::Memo:
            if (property == "text") peer.SetText(value);
            return;
        case ControlKind::CheckBox:
            if (property == "caption") peer.SetCaption(value);
            // Any text other than "0" checks the box, so "no" checks it as well.
            if (property == "checked") peer.SetChecked(value != "0");
            return;
        case ControlKind::ListBox:
        case ControlKind::ComboBox:
            if (property == "add")
                AddListItem(peer, value);
            else if (property == "clear")
                ReplaceListItems(peer, {});
            else if (property == "delete") {
                const int index = Whole(in.ArgumentNumber(valueArg));
                // An index outside the list is ignored without an error.
                if (index >= 0 && index < peer.Count()) RemoveListItem(peer, index);
            } else if (property == "itemindex")
                SelectListItem(peer, Whole(in.ArgumentNumber(valueArg)));
            else if (property == "loadfromfile")
                LoadItems(context, peer, value);
            return;
        case ControlKind::RadioGroup:
            if (property == "itemindex")
                peer.SetItemIndex(RadioIndex(Whole(in.ArgumentNumber(valueArg)), peer.Count()));
            return;
        case ControlKind::SpinEdit:
            if (property == "value")
                peer.SetValue(
                    SpinLimit(ParseInteger(value).value_or(0), peer.MinValue(), peer.MaxValue()));
            return;
    }
}

ControlPeer* ListPeer(FormContext& context, std::string_view name) {
    const tctrl* entry = LookupControl(context.model, name);
    // A missing control and one that is not a list box or combo box both give null, and the report
    // commands then do nothing.
    if (!entry || !IsList(entry->kind)) return nullptr;
    return context.window.Peer(*entry);
}

}  // namespace

void RegisterComponentCommands(CommandTable& table, FormContext& context) {
    table.Register("getcomponent", [&context](Interpreter& in, const ScriptLine& line) {
        // The target is resolved before the lookup, so a bad target variable fails even when the
        // control does not exist.
        const int target = in.TargetIndex(line.Arg(1));
        const PropertyRef ref = SplitReference(line.Arg(2));
        const tctrl* entry = LookupControl(context.model, ref.control);
        if (!entry) return;
        ControlPeer* peer = context.window.Peer(*entry);
        if (!peer) return;
        // The target argument doubles as the item index, so for "item" the variable's current
        // value picks the item, which then overwrites that same variable.
        if (auto text = Read(in, context, *entry, *peer, ref.property, line.Arg(1)))
            in.SetVariable(target, std::move(*text));
    });
    table.Register("setcomponent", [&context](Interpreter& in, const ScriptLine& line) {
        const PropertyRef ref = SplitReference(line.Arg(1));
        in.ArgumentText(line.Arg(2));  // a bad variable number fails even without a control
        const tctrl* entry = LookupControl(context.model, ref.control);
        if (!entry) return;
        ControlPeer* peer = context.window.Peer(*entry);
        if (!peer) return;
        // A control whose event ran a script during the write hands its error back here.
        Interpreter::EventWait wait(in);
        Write(in, context, *entry, *peer, ref.property, line.Arg(2));
        // The parked error is raised only after Write has returned, so the control's change is
        // complete before the script fails.
        wait.RaiseParkedError();
    });
    table.Register("pagenumber", [&context](Interpreter& in, const ScriptLine& line) {
        const int target = in.TargetIndex(line.Arg(1));
        // A window without pages reads as page 0, and so does a negative current page.
        const int page = context.window.PageCount() > 0 ? context.window.CurrentPage() : 0;
        in.SetVariable(target, FormatInteger(page < 0 ? 0 : page));
    });
}

void RegisterListReportCommands(CommandTable& table, FormContext& context) {
    table.Register("reportaddlist", [&context](Interpreter&, const ScriptLine& line) {
        ControlPeer* list = ListPeer(context, line.Arg(1));
        if (!list) return;
        // Each item becomes a report line of its own, added after those already there.
        for (const std::string& item : ListItems(*list)) context.report.AppendReportLine(item);
    });
    table.Register("reporttolistbox", [&context](Interpreter&, const ScriptLine& line) {
        ControlPeer* list = ListPeer(context, line.Arg(1));
        if (!list) return;
        ReplaceListItems(*list, SplitLines(context.report.Text()));
    });
}
