/*
 * Reads a definition text line by line as key=value pairs. A "control=" line opens a record (the
 * form, a control kind or a script), and each following key applies to that record, mostly through
 * calls into the FormBuilder and by filling the FormModel. Reader carries the current record, its
 * kind and the page count from line to line, so lines must come in file order. Failures are
 * DefinitionErrors carrying line and key. ParseDefinition either lets them end the read or, when
 * the listener asks, reads on and leaves the model not ready; lines passed over are reported to
 * the listener instead.
 */
#include "parser.h"

#include <array>
#include <optional>

#include "text_rules.h"
#include "unicode_text.h"

namespace {

// None is the state before the first "control" line and after one that names no known word; keys
// in that state are ignored.
enum class Record { None, Form, Control, Script };

struct RecordKind {
    const char* word;
    Record record;
    ControlKind kind;
};

// Only control rows carry a real kind; the form and script rows hold Label as a filler, which
// ControlKindWord filters out by record.
constexpr std::array<RecordKind, 11> kRecordKinds{{
    {"form", Record::Form, ControlKind::Label},
    {"label", Record::Control, ControlKind::Label},
    {"edit", Record::Control, ControlKind::Edit},
    {"memo", Record::Control, ControlKind::Memo},
    {"button", Record::Control, ControlKind::Button},
    {"checkbox", Record::Control, ControlKind::CheckBox},
    {"listbox", Record::Control, ControlKind::ListBox},
    {"combobox", Record::Control, ControlKind::ComboBox},
    {"radiogroup", Record::Control, ControlKind::RadioGroup},
    {"spinedit", Record::Control, ControlKind::SpinEdit},
    {"script", Record::Script, ControlKind::Label},
}};

// LowerText lower-cases the value, and Switch is true only for "true" in any case. AnyFlag is true
// whatever the value, so "bold=no" still sets bold.
enum class ValueType { Text, LowerText, Integer, Switch, AnyFlag };

struct KeyRule {
    const char* key;
    ControlKey control;
    ValueType type;
};

// Keys that every control kind takes besides "page", "name" and "event".
constexpr std::array<KeyRule, 4> kBoundsKeys{{
    {"left", ControlKey::Left, ValueType::Integer},
    {"top", ControlKey::Top, ValueType::Integer},
    {"width", ControlKey::Width, ValueType::Integer},
    {"height", ControlKey::Height, ValueType::Integer},
}};

struct KindKey {
    ControlKind kind;
    KeyRule rule;
};

// The same word can map per kind: "caption" works on a label, button, check box or radio group,
// while an edit takes "text", and a memo, list box, combo box or radio group takes "line".
constexpr std::array<KindKey, 22> kKindKeys{{
    {ControlKind::Label, {"caption", ControlKey::Caption, ValueType::Text}},
    {ControlKind::Label, {"fontname", ControlKey::FontName, ValueType::Text}},
    {ControlKind::Label, {"fontheight", ControlKey::FontHeight, ValueType::Integer}},
    {ControlKind::Label, {"color", ControlKey::Color, ValueType::Integer}},
    {ControlKind::Label, {"bold", ControlKey::Bold, ValueType::AnyFlag}},
    {ControlKind::Label, {"align", ControlKey::Align, ValueType::LowerText}},
    {ControlKind::Edit, {"readonly", ControlKey::ReadOnly, ValueType::Switch}},
    {ControlKind::Edit, {"text", ControlKey::Text, ValueType::Text}},
    {ControlKind::Memo, {"readonly", ControlKey::ReadOnly, ValueType::Switch}},
    {ControlKind::Memo, {"line", ControlKey::Line, ValueType::Text}},
    {ControlKind::Memo, {"scrollbars", ControlKey::ScrollBars, ValueType::LowerText}},
    {ControlKind::Button, {"caption", ControlKey::Caption, ValueType::Text}},
    {ControlKind::CheckBox, {"caption", ControlKey::Caption, ValueType::Text}},
    {ControlKind::CheckBox, {"checked", ControlKey::Checked, ValueType::Switch}},
    {ControlKind::ListBox, {"line", ControlKey::Line, ValueType::Text}},
    {ControlKind::ComboBox, {"line", ControlKey::Line, ValueType::Text}},
    {ControlKind::RadioGroup, {"caption", ControlKey::Caption, ValueType::Text}},
    {ControlKind::RadioGroup, {"columns", ControlKey::Columns, ValueType::Integer}},
    {ControlKind::RadioGroup, {"line", ControlKey::Line, ValueType::Text}},
    {ControlKind::SpinEdit, {"value", ControlKey::Value, ValueType::Integer}},
    {ControlKind::SpinEdit, {"minvalue", ControlKey::MinValue, ValueType::Integer}},
    {ControlKind::SpinEdit, {"maxvalue", ControlKey::MaxValue, ValueType::Integer}},
}};

// The error carries no line yet: Reader::Line adds the line number and key before passing it on.
int RequireInteger(const std::string& value) {
    if (auto number = ParseInteger(value)) return *number;
    throw DefinitionError("'" + value + "' is not a valid integer value");
}

class Reader {
  public:
    Reader(FormModel& model, FormBuilder& builder, DefinitionListener* listener)
        : model_(model), builder_(builder), listener_(listener) {}

    // Key and value split at the first '='. The key is lower-cased, but the value is kept as
    // written, blanks included, so "Caption= Total" gives the caption " Total". An empty line is
    // dropped without a report.
    void Line(int number, std::string_view line) {
        line_ = number;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            if (!line.empty()) Ignore(DefinitionListener::Ignored::NoEquals, line);
            return;
        }
        const std::string key = AsciiLower(line.substr(0, eq));
        const std::string value(line.substr(eq + 1));

        try {
            if (key == "control") {
                // The record word is matched lower-cased, but the listener gets it as written.
                StartRecord(AsciiLower(value));
                if (listener_) listener_->Record(line_, value, record_ != Record::None);
                return;
            }
            // The listener hears only keys that took effect; ignored ones were already reported
            // through Ignore.
            if (Key(key, value) && listener_) listener_->Applied(line_, key, value);
        } catch (DefinitionError& error) {
            // Filled in here, so every throw below, however deep, names its line and its
            // lower-cased key.
            error.line = line_;
            error.key = key;
            throw;
        }
    }

  private:
    void Ignore(DefinitionListener::Ignored why, std::string_view key) {
        if (listener_) listener_->IgnoredLine(line_, why, key);
    }

    // True when the key took effect.
    bool Key(const std::string& key, const std::string& value) {
        switch (record_) {
            case Record::None:
                Ignore(DefinitionListener::Ignored::NoRecord, key);
                return false;
            case Record::Form:
                return FormKey(key, value);
            case Record::Control:
                return ControlKeyLine(key, value);
            case Record::Script:
                return ScriptKey(key, value);
        }
        return false;
    }

    void StartRecord(const std::string& word) {
        // Cleared first, so an unknown word leaves keys ignored until the next known record; kind_
        // keeps its old value in that case.
        record_ = Record::None;
        for (const auto& kind : kRecordKinds) {
            if (word != kind.word) continue;
            record_ = kind.record;
            kind_ = kind.kind;
        }
        // A script entry is made when its record opens, so ScriptKey has a back() to fill.
        if (record_ == Record::Script) {
            if (model_.scripts.size() >= FormModel::kMaxScripts)
                throw DefinitionError("Too many scripts: a form holds at most 100 scripts");
            model_.scripts.emplace_back();
        }
    }

    bool FormKey(const std::string& key, const std::string& value) {
        if (key == "page") {
            builder_.AddPage(value);
            ++pages_;
        } else if (key == "name") {
            // "name" in the form record names the last control made, if there is one.
            if (!model_.controls.empty()) model_.controls.back().name = value;
        } else if (key == "width") {
            builder_.SetWindowWidth(RequireInteger(value));
        } else if (key == "height") {
            builder_.SetWindowHeight(RequireInteger(value));
        } else if (key == "caption") {
            builder_.SetWindowCaption(value);
        } else if (key == "tabwidth") {
            // Example: "tabwidth=$FFFF" parses as 65535 and is refused, as is "tabwidth=-1".
            int width = RequireInteger(value);
            // The tab strip holds the width in 16 bits.
            if (width < 0 || width > 32767)
                throw DefinitionError("Tab width " + std::to_string(width) +
                                      " is out of range (0 to 32767)");
            builder_.SetTabWidth(width);
        } else if (key == "startevent") {
            model_.startEvent = value;
        } else if (key == "exitevent") {
            model_.exitEvent = value;
        } else if (key == "pageevent") {
            model_.pageEvent = value;
        } else if (key == "decimal") {
            // Any other value leaves the separator as it was, yet the key still counts as applied.
            if (value == "0") model_.decimalSeparator = '.';
            if (value == "1") model_.decimalSeparator = ',';
        } else {
            Ignore(DefinitionListener::Ignored::UnknownKey, key);
            return false;
        }
        return true;
    }

    // "page" creates the control, so it must come before the record's other keys; a second "page"
    // line creates another control of the same kind.
    bool ControlKeyLine(const std::string& key, const std::string& value) {
        if (key == "page") {
            CreateControl(RequireInteger(value));
            return true;
        }
        // Every other key acts on the control created last, whichever record created it.
        if (model_.controls.empty()) {
            Ignore(DefinitionListener::Ignored::NoControlYet, key);
            return false;
        }
        tctrl& entry = model_.controls.back();
        if (key == "name") {
            entry.name = value;
            return true;
        }
        if (key == "event") {
            entry.event = value;
            return true;
        }
        // The key is looked up under the current record's kind, while the builder gets the entry's
        // own kind; the two differ only when a record's keys come before its "page" line.
        const KeyRule* rule = FindKey(key);
        if (!rule) {
            Ignore(DefinitionListener::Ignored::UnknownKey, key);
            return false;
        }
        ControlValue converted;
        switch (rule->type) {
            case ValueType::Text:
                converted.text = value;
                break;
            case ValueType::LowerText:
                converted.text = AsciiLower(value);
                break;
            case ValueType::Integer:
                converted.number = RequireInteger(value);
                break;
            case ValueType::Switch:
                // Example: "readonly=TRUE" sets the switch, while "readonly=yes" clears it.
                converted.flag = AsciiLower(value) == "true";
                break;
            case ValueType::AnyFlag:
                converted.flag = true;
                break;
        }
        builder_.SetControl(entry.control, entry.kind, rule->control, converted);
        return true;
    }

    const KeyRule* FindKey(const std::string& key) const {
        for (const auto& rule : kBoundsKeys)
            if (key == rule.key) return &rule;
        for (const auto& k : kKindKeys)
            if (k.kind == kind_ && key == k.rule.key) return &k.rule;
        return nullptr;
    }

    void CreateControl(int page) {
        // A negative page puts the control on the window. Any other page must have been added by
        // an earlier form "page" line, so even page 0 needs one such line.
        if (page >= 0 && page >= pages_)
            throw DefinitionError("List index out of bounds (" + std::to_string(page) + ")");
        if (model_.controls.size() >= FormModel::kMaxControls)
            throw DefinitionError("Too many controls: a form holds at most 256 controls");
        // Tags count from 1, matching "entry n is controls[n - 1]"; the limit check before this
        // makes 256 the highest tag.
        const int tag = static_cast<int>(model_.controls.size()) + 1;
        tctrl entry;
        entry.page = page;
        entry.kind = kind_;
        // The builder is called before the entry is stored, so if it throws, no table entry is
        // left behind.
        entry.control = builder_.CreateControl(kind_, page, tag);
        model_.controls.push_back(std::move(entry));
    }

    bool ScriptKey(const std::string& key, const std::string& value) {
        // Never empty here, because StartRecord added an entry for every script record it opened.
        tscript& script = model_.scripts.back();
        if (key == "name") {
            script.name = value;
        } else if (key == "line") {
            script.lines.push_back(value);
        } else {
            Ignore(DefinitionListener::Ignored::UnknownKey, key);
            return false;
        }
        return true;
    }

    FormModel& model_;
    FormBuilder& builder_;
    DefinitionListener* listener_;
    int line_ = 0;
    Record record_ = Record::None;
    ControlKind kind_ = ControlKind::Label;
    // Counts the "page" keys of the form record; CreateControl tests page numbers against it.
    int pages_ = 0;
};

}  // namespace

// In table order, with form first and script last.
std::vector<std::string_view> RecordWords() {
    std::vector<std::string_view> words;
    for (const auto& kind : kRecordKinds) words.push_back(kind.word);
    return words;
}

// Matches only control rows, so Label yields "label" and never "form"; a kind with no row gives
// "?".
const char* ControlKindWord(ControlKind kind) {
    for (const auto& k : kRecordKinds)
        if (k.record == Record::Control && k.kind == kind) return k.word;
    return "?";
}

void ParseDefinition(std::string_view text, FormModel& model, FormBuilder& builder,
                     DefinitionListener* listener) {
    // Reset sets ready to false, so a read ended by a throw leaves the model not ready.
    model.Reset();
    // A NUL byte ends the text. What comes before it is UTF-8, or Windows-1252 as the forms
    // written for the older program are.
    std::string decoded;
    // Without a NUL, find returns npos and substr keeps the whole text. decoded owns the converted
    // bytes when a conversion is needed, and text may then point into it, so it must live until
    // every line has been read.
    text = DecodeTextFile(text.substr(0, text.find('\0')), decoded);
    Reader reader(model, builder, listener);
    int number = 0;
    bool failed = false;
    ForEachLine(text, [&](std::string_view line) {
        try {
            // Lines count from 1, one per piece that ForEachLine cuts, so a CR LF pair ends a
            // single line.
            reader.Line(++number, line);
        } catch (const DefinitionError& error) {
            // Without a listener, or when the listener declines, the error leaves through
            // ForEachLine and ends the whole read.
            if (!listener || !listener->ReadOn(error)) throw;
            failed = true;
        }
    });
    model.ready = !failed;
}
