// Reads a form definition line by line, building the window through a FormBuilder as it goes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "form_builder.h"
#include "form_model.h"

// Stops the reading; its text is shown in the standard error box.
class DefinitionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `text` is the definition as stored: UTF-8 (a byte-order mark before it is skipped) or, when it
// is not valid UTF-8, Windows-1252. Resets the model, reads every line and switches the ready flag
// on. Throws DefinitionError at the first failing line; what was built until then stays.
void ParseDefinition(std::string_view text, FormModel& model, FormBuilder& builder);
