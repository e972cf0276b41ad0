// The interface through which the definition reader builds the window, one key at a time.
#pragma once

#include <string>

#include "form_model.h"

// Control settings the reader hands over, already converted to their value type.
enum class ControlKey {
    Left,
    Top,
    Width,
    Height,
    Caption,     // label, button, check box, radio group title
    Text,        // edit
    Line,        // memo, list box, combo box, radio group: append one line or item
    ReadOnly,    // edit, memo
    ScrollBars,  // memo: text is "horizontal", "vertical", "both" or anything else
    Checked,     // check box
    Columns,     // radio group
    Value,       // spin edit
    MinValue,
    MaxValue,
    FontName,  // label
    FontHeight,
    Color,
    Bold,
    Align,  // label: text is "right", "center" or anything else
};

struct ControlValue {
    int number = 0;     // integer and colour keys
    bool flag = false;  // switch keys
    std::string text;   // text keys (lower-cased for scrollbars and align)
};

class FormBuilder {
  public:
    virtual ~FormBuilder() = default;

    virtual void SetWindowWidth(int width) = 0;
    virtual void SetWindowHeight(int height) = 0;
    virtual void SetWindowCaption(const std::string& caption) = 0;
    virtual void SetTabWidth(int width) = 0;  // never negative: the reader refuses that
    virtual void AddPage(const std::string& caption) = 0;

    // Creates a control on page `page` (negative: on the window itself). The reader has
    // checked the page exists. `tag` is the control's table entry number.
    virtual void* CreateControl(ControlKind kind, int page, int tag) = 0;
    virtual void SetControl(void* control, ControlKind kind, ControlKey key,
                            const ControlValue& value) = 0;
};
