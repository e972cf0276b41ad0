/*
 * Registers the script commands getcomponent, setcomponent and pagenumber, which read and write
 * properties of the form's controls. A reference such as Name.property is split, and the control
 * is looked up by name in the form model. Read or Write then switches on the control's kind and
 * casts the widget to the matching class. An unknown control, or a property its kind lacks, does
 * nothing. List items can also be saved to and loaded from files through ProgramRelativePath.
 */
#include "component_commands.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <optional>

#include "atomic_file.h"
#include "controls.h"
#include "interpreter.h"
#include "item_lists.h"
#include "text_codec.h"
#include "text_rules.h"
#include "unicode_text.h"

namespace {

// Views into the reference text, valid only as long as that text is.
struct PropertyRef {
    std::string_view control;
    std::string_view property;
};

// Name.property, split at the first ".". Without a ".", the name is empty.
PropertyRef SplitReference(std::string_view ref) {
    const auto dot = ref.find('.');
    // "Edit1.text" gives "Edit1" and "text"; "a.b.c" gives "a" and "b.c"; "text" gives an empty
    // name and "text".
    if (dot == std::string_view::npos) return {{}, ref};
    return {ref.substr(0, dot), ref.substr(dot + 1)};
}

// An index WholeNumber cannot make into an int32 raises kInvalidOperation as a script error.
std::int32_t Whole(Number value) {
    const auto whole = WholeNumber(value);
    if (!whole) throw ScriptError(kInvalidOperation);
    return *whole;
}

// Each item is followed by CRLF, so items a and b give "a\r\nb\r\n", and an empty list writes an
// empty file.
void SaveItems(const FormContext& context, QWidget* list, const std::string& name) {
    std::string bytes;
    for (const QString& item : item_lists::Items(list)) bytes += FromQt(item) + "\r\n";
    // Written whole or not at all: a failure keeps the old file as it was.
    std::string reason;
    if (!WriteFileAtomically(QFile::encodeName(ProgramRelativePath(context, name)).toStdString(),
                             bytes, reason))
        throw ScriptError("Cannot create file " + name);
}

// A list draws every item whole: an item of millions of characters takes the window seconds
// and hundreds of megabytes to lay out. A file line longer than this is refused, before the
// list changes.
constexpr std::size_t kMostFileItemChars = 65536;

// The bytes are decoded by DecodeTextFile, which may fill `decoded` and return a view into it, so
// `decoded` must outlive `text`. The result is then split into lines.
void LoadItems(const FormContext& context, QWidget* list, const std::string& name) {
    QFile file(ProgramRelativePath(context, name));
    if (!file.open(QIODevice::ReadOnly)) throw ScriptError("Cannot open file " + name);
    const QByteArray bytes = file.readAll();
    std::string decoded;
    const std::string_view text = DecodeTextFile(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), decoded);
    const std::vector<std::string> lines = SplitLines(text);
    // Every line is checked before the list is touched, so a refused file leaves the list as it
    // was. Lengths count characters, not bytes, and lines count from 1 in the message.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t chars = CharacterCount(lines[i]);
        if (chars > kMostFileItemChars)
            throw ScriptError("Line " + std::to_string(i + 1) + " of " + name + " has " +
                              std::to_string(chars) + " characters; a list item may hold at most " +
                              std::to_string(kMostFileItemChars));
    }
    QStringList items;
    items.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& line : lines) items << ToQt(line);
    // The old items are replaced all at once by the file's lines.
    item_lists::Replace(list, items);
}

// The text GetComponent writes, or none when the kind has no such property.
std::optional<std::string> Read(Interpreter& in, const FormContext& context, const tctrl& entry,
                                std::string_view property, std::string_view targetArg) {
    // The widget is cast by entry.kind.
    QWidget* w = static_cast<QWidget*>(entry.control);
    switch (entry.kind) {
        case ControlKind::Label:
            if (property == "caption") return FromQt(static_cast<OfLabel*>(w)->Caption());
            break;
        case ControlKind::Edit:
            if (property == "text") return FromQt(static_cast<OfEdit*>(w)->text());
            break;
        case ControlKind::Memo:
            if (property == "text")
                return FromQt(static_cast<OfMemo*>(w)->DisplayedLines().join("\r\n"));
            break;
        case ControlKind::Button:
            if (property == "caption") return FromQt(static_cast<QPushButton*>(w)->text());
            break;
        case ControlKind::CheckBox:
            if (property == "caption") return FromQt(static_cast<QCheckBox*>(w)->text());
            // A check box reads as "1" or "0".
            if (property == "checked") return static_cast<QCheckBox*>(w)->isChecked() ? "1" : "0";
            break;
        case ControlKind::ListBox:
        case ControlKind::ComboBox: {
            if (property == "count") return FormatInteger(item_lists::Count(w));
            if (property == "item") {
                // The index is the target variable's current value, and the result then overwrites
                // that variable. An index outside 0..count-1 gives empty text, not an error.
                const int index = Whole(in.ArgumentNumber(targetArg));
                if (index < 0 || index >= item_lists::Count(w)) return std::string();
                return FromQt(item_lists::Item(w, index));
            }
            if (property == "itemindex") return FormatInteger(item_lists::Selected(w));
            if (property == "selecteditem") {
                // No selection (index below 0) gives empty text.
                const int index = item_lists::Selected(w);
                return index < 0 ? std::string() : FromQt(item_lists::Item(w, index));
            }
            if (property == "savetofile") {
                // The file name comes from the target variable. nullopt leaves that variable
                // unchanged.
                SaveItems(context, w, in.Variable(in.TargetIndex(targetArg)));
                return std::nullopt;
            }
            break;
        }
        case ControlKind::RadioGroup: {
            auto* group = static_cast<OfRadioGroup*>(w);
            if (property == "itemindex") return FormatInteger(group->ItemIndex());
            if (property == "selecteditem")
                return group->ItemIndex() < 0 ? std::string()
                                              : FromQt(group->Item(group->ItemIndex()));
            break;
        }
        case ControlKind::SpinEdit:
            if (property == "value")
                return FormatInteger(static_cast<OfSpinEdit*>(w)->CurrentValue());
            break;
    }
    // A property the kind lacks gives nullopt, so the target variable keeps its value.
    return std::nullopt;
}

void Write(Interpreter& in, const FormContext& context, const tctrl& entry,
           std::string_view property, std::string_view valueArg) {
    QWidget* w = static_cast<QWidget*>(entry.control);
    // The value is read before the switch, so a bad value argument fails even for a property the
    // kind ignores.
    const std::string value(in.ArgumentText(valueArg));
    const QString text = ToQt(value);
    switch (entry.kind) {
        case ControlKind::Label:
            if (property == "caption") static_cast<OfLabel*>(w)->SetCaption(text);
            return;
        case ControlKind::Edit:
            if (property == "text") static_cast<OfEdit*>(w)->setText(text);
            return;
        case ControlKind::Memo:
            if (property == "text")
                static_cast<OfMemo*>(w)->setPlainText(QString(text).replace("\r\n", "\n"));
            return;
        case ControlKind::Button:
            if (property == "caption") static_cast<QPushButton*>(w)->setText(text);
            return;
        case ControlKind::CheckBox:
            if (property == "caption") static_cast<QCheckBox*>(w)->setText(text);
            // Any value other than exactly "0" checks the box: "1", "yes" and "" all do.
            if (property == "checked") static_cast<QCheckBox*>(w)->setChecked(value != "0");
            return;
        case ControlKind::ListBox:
        case ControlKind::ComboBox:
            if (property == "add")
                item_lists::Add(w, text);
            else if (property == "clear")
                item_lists::Replace(w, {});
            else if (property == "delete") {
                const int index = Whole(in.ArgumentNumber(valueArg));
                // Deleting an index outside the list does nothing.
                if (index >= 0 && index < item_lists::Count(w)) item_lists::Remove(w, index);
            } else if (property == "itemindex")
                item_lists::Select(w, Whole(in.ArgumentNumber(valueArg)));
            else if (property == "loadfromfile")
                LoadItems(context, w, value);
            return;
        case ControlKind::RadioGroup:
            if (property == "itemindex")
                static_cast<OfRadioGroup*>(w)->SetItemIndex(Whole(in.ArgumentNumber(valueArg)));
            return;
        case ControlKind::SpinEdit:
            if (property == "value")
                static_cast<OfSpinEdit*>(w)->SetLimitedValue(ParseInteger(value).value_or(0));
            return;
    }
}

}  // namespace

void RegisterComponentCommands(CommandTable& table, FormContext& context) {
    table.Register("getcomponent", [&context](Interpreter& in, const ScriptLine& line) {
        // The target is resolved before the lookup, so a bad target fails even when the control is
        // missing. A missing control leaves the variable unchanged.
        const int target = in.TargetIndex(line.Arg(1));
        const PropertyRef ref = SplitReference(line.Arg(2));
        const tctrl* entry = LookupControl(context.model, ref.control);
        if (!entry) return;
        if (auto text = Read(in, context, *entry, ref.property, line.Arg(1)))
            in.SetVariable(target, std::move(*text));
    });
    table.Register("setcomponent", [&context](Interpreter& in, const ScriptLine& line) {
        const PropertyRef ref = SplitReference(line.Arg(1));
        in.ArgumentText(line.Arg(2));  // a bad variable number fails even without a control
        const tctrl* entry = LookupControl(context.model, ref.control);
        if (!entry) return;
        // A control whose event ran a script during the write hands its error back here.
        Interpreter::EventWait wait(in);
        Write(in, context, *entry, ref.property, line.Arg(2));
        // A parked error is raised only after Write has returned.
        wait.RaiseParkedError();
    });
    table.Register("pagenumber", [&context](Interpreter& in, const ScriptLine& line) {
        const int target = in.TargetIndex(line.Arg(1));
        // With no pages the number is 0, and a currentIndex of -1 is also written as 0.
        const int page = context.pages->count() > 0 ? context.pages->currentIndex() : 0;
        in.SetVariable(target, FormatInteger(page < 0 ? 0 : page));
    });
}
