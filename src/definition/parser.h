// Reads a form definition line by line, building the window through a FormBuilder as it goes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "form_builder.h"
#include "form_model.h"

// Stops the reading; its text is shown in the standard error box.
class DefinitionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    int line = 0;     // the definition line that stopped the reading, from 1
    std::string key;  // that line's key, lower-cased
};

// Told what the reader passes over without a word, so a seller's check can name it.
class DefinitionListener {
  public:
    enum class Ignored {
        NoEquals,      // a line without "="
        NoRecord,      // a key before the first "control" line, or in an ignored record
        UnknownKey,    // a key the record's kind does not take
        NoControlYet,  // a control key before any control exists
    };
    virtual ~DefinitionListener() = default;
    // A "control" line; `known` is false for a word that names no record kind.
    virtual void Record(int line, std::string_view word, bool known) = 0;
    virtual void IgnoredLine(int line, Ignored why, std::string_view key) = 0;
    // A key that took effect (after its record's kind was known), "page" lines included, with
    // its value as written.
    virtual void Applied(int line, std::string_view key, std::string_view value) = 0;
    // A line that stops the reading. True reads on past it (the line does nothing), so a
    // check finds every such line; false stops as the customer's program does.
    virtual bool ReadOn(const DefinitionError& error) = 0;
};

// `text` is the definition as stored: UTF-8 (a byte-order mark before it is skipped) or, when it
// is not valid UTF-8, Windows-1252. Resets the model, reads every line and switches the ready flag
// on. Throws DefinitionError at the first failing line; what was built until then stays. A
// listener that reads on past failing lines leaves the ready flag off when there were any.
void ParseDefinition(std::string_view text, FormModel& model, FormBuilder& builder,
                     DefinitionListener* listener = nullptr);

// The words that begin a record, as a definition writes them: "form", "label" ... "script".
std::vector<std::string_view> RecordWords();

// The lower-case word a definition uses for a kind ("combobox").
const char* ControlKindWord(ControlKind kind);
