// Everything a script reaches outside the engine that every command may need.
#pragma once

#include <string>

enum class BoxKind { Information, Confirm, Warning, Error };

// Titles of the message boxes, by kind.
inline const char* BoxTitle(BoxKind kind) {
    switch (kind) {
        case BoxKind::Information:
            return "Information";
        case BoxKind::Confirm:
            return "Confirm";
        case BoxKind::Warning:
            return "Warning";
        case BoxKind::Error:
            return "Error";
    }
    return "";
}

// The icon a box of each kind shows.
enum class BoxIcon { Information, Question, Warning, Error };

inline BoxIcon BoxIconFor(BoxKind kind) {
    switch (kind) {
        case BoxKind::Information:
            return BoxIcon::Information;
        case BoxKind::Confirm:
            return BoxIcon::Question;
        case BoxKind::Warning:
            return BoxIcon::Warning;
        case BoxKind::Error:
            return BoxIcon::Error;
    }
    return BoxIcon::Information;
}

class ScriptHost {
  public:
    virtual ~ScriptHost() = default;
    // Shows a modal box titled by its kind. Confirm boxes offer OK and Cancel; the result is
    // true for OK. Once the program is ending, boxes close at once with Cancel.
    virtual bool ShowBox(BoxKind kind, const std::string& text) = 0;
    // Asks the program to end once control returns to the event loop.
    virtual void RequestExit() = 0;
};
