// Plays the customer's part on a loaded form: sets controls, clicks, changes pages, closes.
#pragma once

#include <stdexcept>
#include <string>

class TForm1;
class QueuedAnswers;
struct tctrl;

// An action that names something the form does not have.
class RunError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class RunDriver {
  public:
    explicit RunDriver(TForm1& form) : form_(form) {}

    // One of --set, --click, --page, --close with its value; throws RunError.
    void Apply(const std::string& flag, const std::string& value);

  private:
    const tctrl& Control(const std::string& name);
    void Set(const std::string& assignment);
    void Click(const std::string& name);
    void Page(const std::string& number);
    void Close();

    TForm1& form_;
};
