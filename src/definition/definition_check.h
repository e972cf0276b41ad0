// The definition layer of the seller's check: reads a definition as the customer's program
// does, but reads on past a failing line and names every line the reader passes over.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check_finding.h"
#include "form_builder.h"
#include "form_model.h"
#include "parser.h"

// A right-aligned label whose caption (or font) was set before "align=right": it keeps the
// right edge that caption gave it, which only its measured width tells.
struct LateRightAlign {
    std::size_t control = 0;  // index into the control table
    int alignLine = 0;
    int captionLine = 0;
    std::optional<int> writtenRight;  // left + width as the record writes them, when it does
};

struct DefinitionReading {
    FormModel model;
    std::vector<Finding> findings;
    // The definition line (from 1) each entry came from: a control's "page" line, a
    // script's "control=script" line and each of its "line" lines.
    std::vector<int> controlLines;
    std::vector<int> scriptLines;
    std::vector<std::vector<int>> scriptLineNumbers;
    // Where the keys the script layer checks were written (0: not written).
    std::map<std::string, int> formKeyLines;  // "startevent", "exitevent", "pageevent"
    std::vector<int> eventLines;              // per control entry: its last "event" line
    std::vector<int> nameLines;               // per control entry: its last "name" line
    std::vector<int> scriptNameLines;         // per script entry
    std::vector<LateRightAlign> lateRightAligns;
};

// `builder` receives the same calls as when the customer's program reads the text.
DefinitionReading CheckDefinition(std::string_view text, FormBuilder& builder);

// A builder that builds nothing, for a check without a window.
class NullFormBuilder : public FormBuilder {
  public:
    void SetWindowWidth(int) override {}
    void SetWindowHeight(int) override {}
    void SetWindowCaption(const std::string&) override {}
    void SetTabWidth(int) override {}
    void AddPage(const std::string&) override {}
    void* CreateControl(ControlKind, int, int) override { return this; }
    void SetControl(void*, ControlKind, ControlKey, const ControlValue&) override {}
};
