// What `run` reads from the seller's --set, --click and --page values, the same on every
// toolkit.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "form_model.h"

// An action that names something the form does not have.
class RunError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A whole number the seller typed after `option`; `wanted` says what it stands for.
int WholeNumber(const std::string& text, const std::string& option, const std::string& wanted);

// NAME.PROPERTY=VALUE, the value as typed in a shell made UTF-8.
struct Assignment {
    std::string name, property, value;
};
Assignment ParseAssignment(const std::string& text);

// The control named `name`.
const tctrl& NamedControl(const FormModel& model, const std::string& name);

// The item an "itemindex" or "selecteditem" assignment names, checked against the list.
int ChosenItem(const Assignment& set, int count, const std::function<std::string(int)>& item);

RunError NoSuchProperty(const std::string& name, const std::string& property);
// A script may write a read-only box; the customer cannot type into it.
RunError ReadOnlyControl(const std::string& name);
