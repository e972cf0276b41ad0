// The small per-kind interface each desktop layer maps onto its toolkit's controls. The form's
// behaviour (which kind answers which property, the conversions, the setting rules, the events a
// change raises) is written once over it, in this folder; a layer only says how its widgets
// hold a caption, a list of items or a value. Text is UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ControlBounds {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const ControlBounds&) const = default;
};

enum class LabelAlign { Left, Right, Center };

// What a control raises by itself when a program changes it (the layer keeps these promises,
// through its toolkit's own signals or by raising the event itself):
// - SetChecked: the control's event when the check state changes;
// - SetItemIndex of a radio group: the event when the selection moves to another choice (see
//   RadioGroupRaises);
// - SetValue of a spin edit: the event when the text it shows changes, once it has been on
//   screen.
// Every other setter raises nothing.
class ControlPeer {
  public:
    virtual ~ControlPeer() = default;

    // Every kind.
    virtual ControlBounds Bounds() const = 0;
    virtual void SetBounds(const ControlBounds& bounds) = 0;

    // Label, button, check box: the caption as written ("&" marks included); radio group: the
    // frame's title. Edit: the text. Memo: the lines it shows joined with CR LF (Text), the whole
    // text with CR LF starting a new line (SetText), one more line (AppendLine).
    virtual std::string Caption() const { return {}; }
    virtual void SetCaption(const std::string&) {}
    virtual std::string Text() const { return {}; }
    virtual void SetText(const std::string&) {}
    virtual void AppendLine(const std::string&) {}
    virtual void SetReadOnly(bool) {}
    virtual void SetScrollBars(bool /*horizontal*/, bool /*vertical*/) {}

    // Check box.
    virtual bool Checked() const { return false; }
    virtual void SetChecked(bool) {}

    // List box, combo box, radio group: the items and the selected index (-1: none). SetItemIndex
    // gets an index in range or -1.
    virtual int Count() const { return 0; }
    virtual std::string Item(int) const { return {}; }
    virtual int ItemIndex() const { return -1; }
    virtual void SetItemIndex(int) {}
    virtual void AddItem(const std::string&) {}
    virtual void RemoveItem(int) {}
    // Nothing selected afterwards; a list shows its first items.
    virtual void ReplaceItems(const std::vector<std::string>&) {}
    virtual void SetColumns(int) {}
    virtual void LeaveTabOrder() {}

    // Spin edit. Value: what its text reads as an integer, or none when the customer typed
    // something else; SetValue shows a value already limited.
    virtual std::optional<int> Value() const { return std::nullopt; }
    virtual void SetValue(int) {}
    virtual int MinValue() const { return 0; }
    virtual int MaxValue() const { return 0; }
    virtual void SetMinValue(int) {}
    virtual void SetMaxValue(int) {}

    // Label appearance. A label fits itself to its caption whenever caption or font change
    // (FitLabel).
    virtual void SetFontName(const std::string&) {}
    virtual void SetFontHeight(int) {}
    virtual void SetBold() {}
    virtual void SetColour(int) {}
    virtual void SetAlign(LabelAlign) {}

    // Characters the items hold, counted by the list rules the first time a script changes
    // the list (-1: not counted yet).
    std::int64_t itemChars = -1;
};
