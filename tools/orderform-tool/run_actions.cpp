/*
 * Turns the seller's `run` arguments into checked values, throwing RunError with a message for the
 * seller whenever a value names nothing the form has. ParseAssignment splits a --set into its
 * parts. NamedControl finds the control, and ChosenItem then resolves a list choice against that
 * control's items.
 */
#include "run_actions.h"

#include "text_rules.h"
#include "unicode_text.h"

int WholeNumber(const std::string& text, const std::string& option, const std::string& wanted) {
    const auto n = ParseInteger(text);
    if (!n) throw RunError(option + " wants " + wanted + ", not '" + text + "'");
    return *n;
}

Assignment ParseAssignment(const std::string& text) {
    const auto eq = text.find('=');
    const auto dot = text.find('.');
    // The first dot must come before the first '='. "Name.text=a.b" gives name "Name", property
    // "text" and value "a.b", while "Name=a.b" is rejected because its first dot lies after the
    // '='.
    if (eq == std::string::npos || dot == std::string::npos || dot > eq)
        throw RunError("--set wants NAME.PROPERTY=VALUE, not '" + text + "'");
    return {text.substr(0, dot), text.substr(dot + 1, eq - dot - 1),
            TextAsUtf8(text.substr(eq + 1))};
}

const tctrl& NamedControl(const FormModel& model, const std::string& name) {
    for (const auto& entry : model.controls)
        if (entry.name == name) return entry;
    throw RunError("no control named '" + name + "'");
}

// `item(i)` supplies the toolkit's text of item i, so the same check works on every toolkit.
int ChosenItem(const Assignment& set, int count, const std::function<std::string(int)>& item) {
    int index = -1;
    if (set.property == "itemindex") {
        index = WholeNumber(set.value, "--set " + set.name + ".itemindex",
                            "an item number counted from 0");
    } else if (set.property == "selecteditem") {
        // The first item whose text matches exactly wins. When none matches, the index stays -1
        // and the range check below reports it.
        for (int i = 0; i < count && index < 0; ++i)
            if (item(i) == set.value) index = i;
    } else {
        throw NoSuchProperty(set.name, set.property);
    }
    // This check also catches an itemindex that is out of range, such as 5 in a list of 3 items.
    if (index < 0 || index >= count) throw RunError("'" + set.name + "' has no item " + set.value);
    return index;
}

RunError NoSuchProperty(const std::string& name, const std::string& property) {
    return RunError("control '" + name + "' has no property '" + property + "' to set");
}

RunError ReadOnlyControl(const std::string& name) {
    return RunError("control '" + name + "' is read-only: a customer cannot type into it");
}
