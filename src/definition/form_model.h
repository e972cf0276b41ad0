// The form model: what reading a definition leaves behind for the interpreter and the window.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class ControlKind {
    Label = 1,
    Edit = 2,
    Memo = 3,
    Button = 4,
    CheckBox = 5,
    ListBox = 6,
    ComboBox = 7,
    RadioGroup = 8,
    SpinEdit = 9,
};

// One entry of the control table. `control` is the live widget, owned by its parent window;
// the engine never looks inside it.
struct tctrl {
    int page = 0;
    ControlKind kind = ControlKind::Label;
    void* control = nullptr;
    std::string name;
    std::string event;
};

struct tscript {
    std::string name;
    std::vector<std::string> lines;
};

struct FormModel {
    static constexpr int kMaxControls = 256;
    static constexpr int kMaxScripts = 100;

    std::vector<tctrl> controls;  // entry n is controls[n - 1]
    std::vector<tscript> scripts;
    std::string startEvent;
    std::string exitEvent;
    std::string pageEvent;
    std::optional<char> decimalSeparator;  // set by a "decimal" line; else the user's setting
    bool ready = false;

    void Reset() {
        controls.clear();
        scripts.clear();
        startEvent.clear();
        exitEvent.clear();
        pageEvent.clear();
        ready = false;
    }
};
