// A FormBuilder that writes down every call, so tests can compare what the reader asked for.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "definition_check.h"
#include "form_builder.h"

// Turns each FormBuilder call into one line of text in `calls`, in call order. Each control it
// creates is represented by a pointer to an int holding the control's tag, and that is what
// SetControl later receives.
class RecordingBuilder : public FormBuilder {
  public:
    // Window calls, page additions, creations and per-control settings appear here in the order
    // the reader made them.
    std::vector<std::string> calls;

    void SetWindowWidth(int width) override { calls.push_back("width " + std::to_string(width)); }
    void SetWindowHeight(int height) override {
        calls.push_back("height " + std::to_string(height));
    }
    void SetWindowCaption(const std::string& caption) override {
        calls.push_back("caption [" + caption + "]");
    }
    void SetTabWidth(int width) override { calls.push_back("tabwidth " + std::to_string(width)); }
    void AddPage(const std::string& caption) override { calls.push_back("page [" + caption + "]"); }

    void* CreateControl(ControlKind kind, int page, int tag) override {
        calls.push_back("create " + std::string(ControlKindWord(kind)) + " on " +
                        std::to_string(page) + " tag " + std::to_string(tag));
        // A deque keeps the addresses of its existing elements when it grows at the back; a vector
        // could reallocate and leave earlier handles dangling. Tests read a tag back with
        // *static_cast<int*>(control).
        ids_.push_back(tag);
        return &ids_.back();
    }

    // "#tag kind key=value", the value written as the reader converted it.
    void SetControl(void* control, ControlKind kind, ControlKey key,
                    const ControlValue& value) override {
        // Only handles returned by this builder's CreateControl may arrive here, since the pointer
        // is read as an int.
        const int tag = *static_cast<int*>(control);
        std::string text =
            "#" + std::to_string(tag) + " " + ControlKindWord(kind) + " " + KeyName(key) + "=";
        // Keys are grouped by which member of ControlValue the reader filled in: numbers are
        // printed in decimal (color $000080 prints as 128), switches as on/off, and all other keys
        // as text.
        switch (key) {
            case ControlKey::Left:
            case ControlKey::Top:
            case ControlKey::Width:
            case ControlKey::Height:
            case ControlKey::Columns:
            case ControlKey::Value:
            case ControlKey::MinValue:
            case ControlKey::MaxValue:
            case ControlKey::FontHeight:
            case ControlKey::Color:
                text += std::to_string(value.number);
                break;
            case ControlKey::ReadOnly:
            case ControlKey::Checked:
            case ControlKey::Bold:
                text += value.flag ? "on" : "off";
                break;
            default:
                // Brackets make leading and trailing blanks and empty values visible, such as
                // "line=[]" or "align=[ center]".
                text += "[" + value.text + "]";
                break;
        }
        calls.push_back(text);
    }

    static const char* KeyName(ControlKey key) {
        switch (key) {
            case ControlKey::Left:
                return "left";
            case ControlKey::Top:
                return "top";
            case ControlKey::Width:
                return "width";
            case ControlKey::Height:
                return "height";
            case ControlKey::Caption:
                return "caption";
            case ControlKey::Text:
                return "text";
            case ControlKey::Line:
                return "line";
            case ControlKey::ReadOnly:
                return "readonly";
            case ControlKey::ScrollBars:
                return "scrollbars";
            case ControlKey::Checked:
                return "checked";
            case ControlKey::Columns:
                return "columns";
            case ControlKey::Value:
                return "value";
            case ControlKey::MinValue:
                return "minvalue";
            case ControlKey::MaxValue:
                return "maxvalue";
            case ControlKey::FontName:
                return "fontname";
            case ControlKey::FontHeight:
                return "fontheight";
            case ControlKey::Color:
                return "color";
            case ControlKey::Bold:
                return "bold";
            case ControlKey::Align:
                return "align";
        }
        // Reached only for a value outside the listed enumerators, since each named key returns
        // from the switch.
        return "?";
    }

  private:
    std::deque<int> ids_;  // stable addresses stand in for the live controls
};
