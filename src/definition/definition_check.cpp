#include "definition_check.h"

#include <algorithm>

#include "parser.h"
#include "text_rules.h"

void SortFindings(std::vector<Finding>& findings) {
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.line != b.line) return a.line < b.line;
        return a.severity == Severity::Error && b.severity != Severity::Error;
    });
}

namespace {

class CheckListener : public DefinitionListener {
  public:
    explicit CheckListener(DefinitionReading& reading) : r_(reading) {}

    void Record(int line, std::string_view word, bool known) override {
        records_.push_back({line, AsciiLower(word), known});
        if (known && records_.back().word == "script") {
            r_.scriptLines.push_back(line);
            r_.scriptLineNumbers.emplace_back();
        }
        if (known) return;
        std::string message = "unknown control kind '" + std::string(word) + "'";
        const std::string lower = AsciiLower(word);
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

    void Applied(int line, std::string_view key) override {
        const std::string word = CurrentWord();
        if (word == "form") {
            if (key == "startevent" || key == "exitevent" || key == "pageevent")
                r_.formKeyLines[std::string(key)] = line;
            if (key == "name")
                Add(line, Severity::Warning,
                    "'name' in the form record names the control created last");
        } else if (word == "script") {
            if (key == "name") Resize(r_.scriptNameLines, r_.model.scripts.size()) = line;
            if (key == "line") r_.scriptLineNumbers.back().push_back(line);
        } else if (!r_.model.controls.empty()) {
            if (key == "page") r_.controlLines.push_back(line);
            if (key == "event") Resize(r_.eventLines, r_.model.controls.size()) = line;
            if (key == "name") Resize(r_.nameLines, r_.model.controls.size()) = line;
        }
    }

    bool ReadOn(const DefinitionError& error) override {
        errorLines_.push_back(error.line);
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
            if (!rec.known || rec.word == "form" || rec.word == "script") continue;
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

  private:
    struct RecordStart {
        int line;
        std::string word;
        bool known;
    };

    // A value with a blank after its digits looks right in an editor; say where the fault is.
    static std::string ErrorText(const std::string& message) {
        const std::string tail = "' is not a valid integer value";
        if (message.size() > tail.size() + 1 &&
            message.compare(message.size() - tail.size(), tail.size(), tail) == 0 &&
            message[message.size() - tail.size() - 1] == ' ')
            return message + " (nothing may follow the digits, not even a blank)";
        return message;
    }

    static int& Resize(std::vector<int>& lines, std::size_t count) {
        if (lines.size() < count) lines.resize(count, 0);
        return lines[count - 1];
    }

    std::string CurrentWord() const { return records_.empty() ? "" : records_.back().word; }

    void Add(int line, Severity severity, std::string message) {
        r_.findings.push_back({line, severity, std::move(message)});
    }

    DefinitionReading& r_;
    std::vector<RecordStart> records_;
    std::vector<int> errorLines_;
};

}  // namespace

DefinitionReading CheckDefinition(std::string_view text, FormBuilder& builder) {
    DefinitionReading reading;
    CheckListener listener(reading);
    ParseDefinition(text, reading.model, builder, &listener);
    listener.RecordsWithoutControl();
    reading.eventLines.resize(reading.model.controls.size(), 0);
    reading.nameLines.resize(reading.model.controls.size(), 0);
    reading.scriptNameLines.resize(reading.model.scripts.size(), 0);
    return reading;
}
