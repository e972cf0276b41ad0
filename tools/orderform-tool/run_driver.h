// Plays the customer's part on a loaded form: sets controls, clicks, changes pages, closes.
#pragma once

#include <string>

#include "run_actions.h"

class TForm1;

class RunDriver {
  public:
    explicit RunDriver(TForm1& form) : form_(form) {}

    // One of --set, --click, --page, --close with its value; throws RunError.
    void Apply(const std::string& flag, const std::string& value);

  private:
    void Set(const std::string& assignment);
    void Click(const std::string& name);
    void Page(const std::string& number);
    void Close();

    TForm1& form_;
};
