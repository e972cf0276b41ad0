// Where each control of a definition will stand once the whole text has been read, known before
// the first control is made: a toolkit whose windows are costly to move (Win32) makes each window
// there at once instead of at a default place and moving it when the reading ends.
#pragma once

#include <string>
#include <vector>

#include "control_peer.h"
#include "form_model.h"

struct PlannedControl {
    ControlKind kind = ControlKind::Label;
    ControlBounds bounds;  // after every position key of the control's record
    int items = 0;         // the items its record adds (radio groups lay their buttons out by it)
    int columns = 1;       // a radio group's columns
};

// One entry per control, in the order the reader makes them (an entry's index is the control's
// tag less one). A text the reader refuses gives the controls made before the refusal. A label
// fits itself to its caption with the toolkit's fonts: its planned size is the default one.
std::vector<PlannedControl> PlanControls(const std::string& text);
