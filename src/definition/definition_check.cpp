/*
 * Checks a definition text for the seller by listening to the parser. CheckDefinition runs
 * ParseDefinition with a CheckListener, which turns record starts, applied keys, ignored lines and
 * parse errors into findings and line numbers in the DefinitionReading it holds by reference.
 * While the parse runs, the listener keeps per-control state, keys written before a record's page
 * line, and the form's tabs. RecordsWithoutControl and ControlsAsRead need every record, page line
 * and error, so they run only after the parse. CheckDefinition returns findings in the order
 * found; SortFindings orders them.
 */
#include "definition_check.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "parser.h"
#include "text_rules.h"

void SortFindings(std::vector<Finding>& findings) {
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.line != b.line) return a.line < b.line;
        // True only for an error placed before a warning, so findings of one line and one severity
        // compare equal and stable_sort keeps them as added.
        return a.severity == Severity::Error && b.severity != Severity::Error;
    });
}

namespace {

// Control indexes here are positions in r_.model.controls; the callbacks treat its last entry as
// the control that the current keys change.
class CheckListener : public DefinitionListener {
  public:
    explicit CheckListener(DefinitionReading& reading) : r_(reading) {}

    void Record(int line, std::string_view word, bool known) override {
        // Unknown records are kept too, so RecordsWithoutControl can end each record at the next
        // one's line and NoRecord can tell whether any record has begun.
        records_.push_back({line, AsciiLower(word), known});
        // Keys of a record that never gets a "page" line are named by the record's warning.
        early_.clear();
        // A new record has no page line yet, so its keys count as early until KeysBeforePage runs.
        pageSeen_ = false;
        if (known && records_.back().word == "script") {
            // Each known script record gets its line and an empty list, to which that record's
            // "line" keys are appended.
            r_.scriptLines.push_back(line);
            r_.scriptLineNumbers.emplace_back();
        }
        if (known) return;
        std::string message = "unknown control kind '" + std::string(word) + "'";
        const std::string lower = AsciiLower(word);
        // Hints when the unknown word contains a listed record word without being it; the first
        // such word in list order is named.
        for (const std::string_view k : RecordWords()) {
            if (lower.find(k) != std::string::npos && lower != k) {
                message += " (a blank or other character around '" + std::string(k) + "'?)";
                break;
            }
        }
        Add(line, Severity::Warning, message + ": the record and all its keys are ignored");
    }

    void IgnoredLine(int line, Ignored why, std::string_view key) override {
        const std::string k(key);
        switch (why) {
            case Ignored::NoEquals:
                Add(line, Severity::Warning, "line without '=' is ignored");
                return;
            case Ignored::NoRecord:
                // Inside an unknown record the record's own warning says it all.
                if (records_.empty())
                    Add(line, Severity::Warning,
                        "'" + k + "' before the first 'control=' line is ignored");
                return;
            case Ignored::UnknownKey:
                Add(line, Severity::Warning,
                    "unknown key '" + k + "' for a " + CurrentWord() + " record is ignored");
                return;
            case Ignored::NoControlYet:
                Add(line, Severity::Warning,
                    "'" + k + "' comes before any control's 'page' line and is ignored");
                return;
        }
    }

    void Applied(int line, std::string_view key, std::string_view value) override {
        const std::string word = CurrentWord();
        if (word == "form") {
            // Assignment keeps the last line when an event key is written more than once.
            if (key == "startevent" || key == "exitevent" || key == "pageevent")
                r_.formKeyLines[std::string(key)] = line;
            if (key == "name")
                Add(line, Severity::Warning,
                    "'name' in the form record names the control created last");
            // A tab's index in tabs_ is the number a control's page=N refers to, as the
            // out-of-bounds message below counts them.
            if (key == "page") tabs_.push_back({line, std::string(value)});
            if (key == "decimal" && value != "0" && value != "1")
                Add(line, Severity::Warning,
                    "'decimal=" + std::string(value) +
                        "' changes nothing: 0 makes the decimal separator '.', 1 makes it ','; "
                        "any other value leaves the customer's own setting");
        } else if (word == "script") {
            // Resize sizes the list to the scripts read so far and returns the last slot, so the
            // current script's last name line wins.
            if (key == "name") Resize(r_.scriptNameLines, r_.model.scripts.size()) = line;
            if (key == "line") r_.scriptLineNumbers.back().push_back(line);
        } else if (!r_.model.controls.empty()) {
            if (key == "page") {
                r_.controlLines.push_back(line);
                KeysBeforePage(line);
                return;
            }
            // Before this record's page line the last control is still the previous record's, so
            // these lines land at the index of the control the key actually changes.
            if (key == "event") Resize(r_.eventLines, r_.model.controls.size()) = line;
            if (key == "name") Resize(r_.nameLines, r_.model.controls.size()) = line;
            // Held with the index of the control they change, until a page line or its failure
            // reports them.
            if (!pageSeen_)
                early_.push_back({line, std::string(key) + "=" + std::string(value),
                                  r_.model.controls.size() - 1});
            ControlKeyValue(line, key, value);
        }
    }

    bool ReadOn(const DefinitionError& error) override {
        // Lets RecordsWithoutControl count a failed page line as the record's page line.
        errorLines_.push_back(error.line);
        const std::string bounds = "List index out of bounds (";
        if (error.key == "page" && std::string_view(error.what()).rfind(bounds, 0) == 0) {
            // A failed page line in a control record still ends that record's early keys, so they
            // get their warnings here.
            if (!records_.empty() && records_.back().word != "form") KeysBeforePage(error.line);
            const std::string what = error.what();
            // Takes the text between the parenthesis and the first ')': "List index out of bounds
            // (5)" gives "5".
            const std::string number = what.substr(bounds.size(), what.find(')') - bounds.size());
            // With two tabs this reads "the form has 2 pages, numbered 0 to 1".
            Add(error.line, Severity::Error,
                "page=" + number + " names no page: " +
                    (tabs_.empty() ? std::string("no page has been added yet")
                                   : "the form has " + std::to_string(tabs_.size()) + " page" +
                                         (tabs_.size() == 1 ? "" : "s") + ", numbered 0 to " +
                                         std::to_string(tabs_.size() - 1)) +
                    " (pages are the form record's 'page' lines, which come first); the "
                    "customer's program stops reading the form here with \"" + what + "\"");
            return true;
        }
        Add(error.line, Severity::Error,
            error.key + ": " + ErrorText(error.what()) +
                "; the customer's program stops reading "
                "the form here");
        return true;
    }

    // Control records that never reached a "page" line create no control.
    void RecordsWithoutControl() {
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const auto& rec = records_[i];
            // Unknown records already have their own warning, and form and script records create
            // no control.
            if (!rec.known || rec.word == "form" || rec.word == "script") continue;
            // A record ends at the next record's start line; the last record ends at 1 << 30, past
            // any real line.
            const int end = i + 1 < records_.size() ? records_[i + 1].line : 1 << 30;
            auto inRecord = [&](int line) { return line > rec.line && line < end; };
            // A "page" line that failed has its own error already.
            const bool created =
                std::any_of(r_.controlLines.begin(), r_.controlLines.end(), inRecord) ||
                std::any_of(errorLines_.begin(), errorLines_.end(), inRecord);
            if (!created)
                Add(rec.line, Severity::Warning,
                    rec.word +
                        " record without a 'page' line creates no control; its keys "
                        "change the control before it");
        }
        if (records_.empty())
            Add(1, Severity::Error, "no 'control=' line: the text holds no order form");
    }

    // The checks that need the whole reading: spin edit limits, right-aligned labels and
    // keyboard accelerators.
    void ControlsAsRead() {
        // states_ grows only when ControlKeyValue sees a key, so it may be shorter than the
        // control list; controls past its end had no keys.
        for (std::size_t i = 0; i < states_.size() && i < r_.model.controls.size(); ++i) {
            const ControlState& c = states_[i];
            const ControlKind kind = r_.model.controls[i].kind;
            if (kind == ControlKind::SpinEdit) SpinLimits(c);
            if (kind == ControlKind::Label && c.lateRight && c.alignRightLine > c.lastBoundsLine)
                r_.lateRightAligns.push_back(
                    {i, c.alignRightLine, c.fitLineAtAlign,
                     c.widthWritten ? std::optional<int>(c.left + c.width) : std::nullopt});
        }
        Accelerators();
    }

  private:
    struct ControlState {
        int left = 0, width = 0;
        bool widthWritten = false;
        int lastBoundsLine = 0;  // the last "left" or "width" line
        int lastFitLine = 0;     // the last line that fitted a label to its text
        int alignRightLine = 0;
        int fitLineAtAlign = 0;
        bool lateRight = false;  // "align=right" came after the text was fitted
        int min = 0, max = 0, minLine = 0, maxLine = 0;
        std::optional<int> shown;  // a spin edit's value as a "value" line left it
        int valueLine = 0;
        std::string caption;
        int captionLine = 0;
    };

    struct EarlyKey {
        int line;
        std::string text;  // key=value
        // The control created before the record's page line.
        std::size_t control;
    };

    // A form page line; its position in tabs_ is its page number.
    struct Tab {
        int line;
        std::string caption;
    };

    // Grows states_ to the number of controls and returns the last one's state, so at least one
    // control must exist.
    ControlState& State() {
        const std::size_t count = r_.model.controls.size();
        if (states_.size() < count) states_.resize(count);
        return states_[count - 1];
    }

    // Keys written before their record's "page" line act on the control created before it.
    void KeysBeforePage(int pageLine) {
        for (const auto& k : early_) {
            const tctrl& other = r_.model.controls[k.control];
            const int otherLine =
                k.control < r_.controlLines.size() ? r_.controlLines[k.control] : 0;
            Add(k.line, Severity::Warning,
                "'" + k.text + "' comes before this record's 'page' line (line " +
                    std::to_string(pageLine) + "): it changes the " + ControlKindWord(other.kind) +
                    (other.name.empty() || k.text.rfind("name=", 0) == 0
                         ? ""
                         : " '" + other.name + "'") +
                    " created before it (line " + std::to_string(otherLine) +
                    "); write 'page' first");
        }
        early_.clear();
        // Later keys of the record follow its page line and are no longer early.
        pageSeen_ = true;
    }

    void ControlKeyValue(int line, std::string_view key, std::string_view value) {
        ControlState& c = State();
        const ControlKind kind = r_.model.controls.back().kind;
        const std::string lower = AsciiLower(value);
        const std::string written = std::string(key) + "=" + std::string(value);
        // A value that does not parse as an integer counts as 0, which is also where both limits
        // start.
        const int number = ParseInteger(value).value_or(0);
        if (key == "left" || key == "width") {
            (key == "left" ? c.left : c.width) = number;
            c.widthWritten |= key == "width";
            c.lastBoundsLine = line;
        } else if (key == "caption") {
            c.caption = value;
            c.captionLine = line;
        }
        // Caption and font keys refit a label to its text, so they move lastFitLine.
        if (kind == ControlKind::Label &&
            (key == "caption" || key == "fontname" || key == "fontheight" || key == "bold"))
            c.lastFitLine = line;
        if (key == "readonly" || key == "checked") {
            // Compared case-insensitively; values such as yes or 1 draw a warning.
            if (lower != "true" && lower != "false")
                Add(line, Severity::Warning,
                    "'" + written + "' switches " + std::string(key) +
                        " off: only true switches it on (write true or false)");
        } else if (key == "bold") {
            if (lower != "true")
                Add(line, Severity::Warning,
                    "'" + written + "' makes the label bold, as any value of 'bold' does" +
                        (lower == "false" || lower == "no" || lower == "0"
                             ? ": leave the line out for normal text"
                             : ": write bold=true"));
        } else if (key == "align") {
            // Right alignment is late when the text was fitted after the last left or width line;
            // any other align value clears the flag.
            if (lower == "right") {
                c.alignRightLine = line;
                c.fitLineAtAlign = c.lastFitLine;
                c.lateRight = c.lastFitLine > c.lastBoundsLine;
            } else {
                c.lateRight = false;
            }
            if (lower != "right" && lower != "center" && lower != "left")
                Add(line, Severity::Warning,
                    "'" + written +
                        "' is no alignment (right, center or left): the label stays "
                        "left-aligned" +
                        Nearest(lower, {"right", "center", "left"}));
        } else if (key == "scrollbars") {
            if (lower != "horizontal" && lower != "vertical" && lower != "both" && lower != "none")
                Add(line, Severity::Warning,
                    "'" + written +
                        "' is none of horizontal, vertical or both: the memo gets no scroll "
                        "bars" +
                        Nearest(lower, {"horizontal", "vertical", "both"}));
        } else if (kind == ControlKind::SpinEdit) {
            if (key == "minvalue") {
                c.min = number;
                c.minLine = line;
            } else if (key == "maxvalue") {
                c.max = number;
                c.maxLine = line;
            } else if (key == "value") {
                // As the spin edit limits it: only while the two limits differ.
                c.shown = c.min == c.max   ? number
                          : number < c.min ? c.min
                          : number > c.max ? c.max
                                           : number;
                c.valueLine = line;
            }
        }
    }

    // " (did you mean 'right'?)" for a value a letter or two away from a known one.
    static std::string Nearest(const std::string& value, std::initializer_list<const char*> words) {
        // Returns for the first word, in list order, within edit distance 2: "rigth" is two edits
        // from "right".
        for (const char* word : words)
            if (EditDistance(value, word) <= 2)
                return std::string(" (did you mean '") + word + "'?)";
        return "";
    }

    void SpinLimits(const ControlState& c) {
        if (c.min > c.max) {
            // Crossed limits are reported at the later of the two limit lines.
            const int line = std::max(c.minLine, c.maxLine);
            Add(line, Severity::Warning,
                "the limits are crossed: minvalue " + std::to_string(c.min) +
                    " is above maxvalue " + std::to_string(c.max) +
                    ", so the spin edit shows only " + std::to_string(c.min) + " or " +
                    std::to_string(c.max));
            return;
        }
        // Nothing to report when the limits are equal, no value was written, or the shown value
        // lies inside the final limits.
        if (c.min == c.max || !c.shown || (*c.shown >= c.min && *c.shown <= c.max)) return;
        // value=50 written while both limits were 0 kept 50. Limits 1 and 10 written afterwards
        // leave 50 outside them, so the warning names 50.
        Add(c.valueLine, Severity::Warning,
            "'value=" + std::to_string(*c.shown) + "' comes before the limits " +
                std::to_string(c.min) + " to " + std::to_string(c.max) + " (line " +
                std::to_string(std::max(c.minLine, c.maxLine)) +
                "), which do not hold it: the spin edit shows " + std::to_string(*c.shown) +
                "; write minvalue and maxvalue first");
    }

    // The letter after a single "&" of a caption, upper-cased; 0 when there is none.
    static char Accelerator(const std::string& caption) {
        // The loop stops before the last character, so a trailing "&" names no letter. "&&" is a
        // literal ampersand and is skipped, and "& " gives 0: "Save && &Exit" gives 'E'.
        for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
            if (caption[i] != '&') continue;
            if (caption[i + 1] == '&') {
                ++i;
                continue;
            }
            const char c = caption[i + 1];
            return c == ' ' ? 0 : AsciiUpper(std::string(1, c))[0];
        }
        return 0;
    }

    // Two controls the customer can reach with the same Alt key at one time: the tabs and the
    // window's own controls are always there; a page's controls only while it shows.
    void Accelerators() {
        struct Key {
            int line;
            int page;  // -2: a tab; -1: the window itself
            std::string what;
            char letter;
        };
        std::vector<Key> keys;
        for (const auto& t : tabs_)
            if (const char a = Accelerator(t.caption))
                keys.push_back({t.line, -2, "the tab '" + t.caption + "'", a});
        // Only buttons, check boxes and radio groups take part; a negative page counts as the
        // window itself.
        for (std::size_t i = 0; i < states_.size() && i < r_.model.controls.size(); ++i) {
            const tctrl& entry = r_.model.controls[i];
            if (entry.kind != ControlKind::Button && entry.kind != ControlKind::CheckBox &&
                entry.kind != ControlKind::RadioGroup)
                continue;
            if (const char a = Accelerator(states_[i].caption))
                keys.push_back(
                    {states_[i].captionLine, entry.page < 0 ? -1 : entry.page,
                     std::string(ControlKindWord(entry.kind)) + " '" + states_[i].caption + "'",
                     a});
        }
        // Sorting by line makes the later of two clashing captions the one reported, pointing back
        // to the earlier one.
        std::sort(keys.begin(), keys.end(),
                  [](const Key& a, const Key& b) { return a.line < b.line; });
        for (std::size_t j = 0; j < keys.size(); ++j) {
            for (std::size_t i = 0; i < j; ++i) {
                const Key &a = keys[i], &b = keys[j];
                if (a.letter != b.letter) continue;
                // Keys on two different pages never clash, but tabs (-2) and window controls (-1)
                // clash with any key. "&Ok" on page 0 and "&Open" on page 1 share O without a
                // warning, while an earlier tab "&Options" draws one on each.
                if (a.page >= 0 && b.page >= 0 && a.page != b.page) continue;
                Add(b.line, Severity::Warning,
                    "Alt+" + std::string(1, b.letter) + " belongs to " + b.what + " and to " +
                        a.what + " (line " + std::to_string(a.line) +
                        ") alike: the key cannot reach both; give one of them another letter");
                // Each key is reported once, against the first earlier key it clashes with.
                break;
            }
        }
    }

    struct RecordStart {
        int line;
        std::string word;
        bool known;
    };

    // A value with a blank after its digits looks right in an editor; say where the fault is.
    static std::string ErrorText(const std::string& message) {
        // Adds the hint when this text follows a blank, as in "'12 ' is not a valid integer
        // value"; the size check keeps that blank's index inside the message.
        const std::string tail = "' is not a valid integer value";
        if (message.size() > tail.size() + 1 &&
            message.compare(message.size() - tail.size(), tail.size(), tail) == 0 &&
            message[message.size() - tail.size() - 1] == ' ')
            return message + " (nothing may follow the digits, not even a blank)";
        return message;
    }

    static int& Resize(std::vector<int>& lines, std::size_t count) {
        // Pads with zeros and returns the latest entry, count - 1, so count must be at least 1.
        if (lines.size() < count) lines.resize(count, 0);
        return lines[count - 1];
    }

    std::string CurrentWord() const { return records_.empty() ? "" : records_.back().word; }

    void Add(int line, Severity severity, std::string message) {
        r_.findings.push_back({line, severity, std::move(message)});
    }

    // The caller's reading, which must outlive the listener.
    DefinitionReading& r_;
    std::vector<RecordStart> records_;
    std::vector<int> errorLines_;
    std::vector<ControlState> states_;
    // Keys of the current record written before its page line; each record start and
    // KeysBeforePage clear them.
    std::vector<EarlyKey> early_;
    bool pageSeen_ = false;
    std::vector<Tab> tabs_;
};

}  // namespace

DefinitionReading CheckDefinition(std::string_view text, FormBuilder& builder) {
    DefinitionReading reading;
    CheckListener listener(reading);
    ParseDefinition(text, reading.model, builder, &listener);
    // Run only after the parse, since both need every record, page line and error.
    listener.RecordsWithoutControl();
    listener.ControlsAsRead();
    // Pads the per-control and per-script lists to one entry per item, 0 where no such line was
    // written.
    reading.eventLines.resize(reading.model.controls.size(), 0);
    reading.nameLines.resize(reading.model.controls.size(), 0);
    reading.scriptNameLines.resize(reading.model.scripts.size(), 0);
    return reading;
}
