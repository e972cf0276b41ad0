// The rules of the controls that do not depend on a toolkit: the spin edit's limits, the radio
// group's index and events, a label fitting its caption, the size a list may grow to. Both
// desktop layers call these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "control_peer.h"
#include "form_model.h"

// The main window's client area before a definition sizes it, and the frame a fixed
// single-border window adds to it (the definition's window width and height count the frame).
inline constexpr int kDefaultClientWidth = 431;
inline constexpr int kDefaultClientHeight = 293;
inline constexpr int kWindowFrameWidth = 8;
inline constexpr int kWindowFrameHeight = 27;

// The spin edit's limits hold only while they differ.
int SpinLimit(int value, int min, int max);

// A radio group's index as a script or the builder asks for it: below -1 counts as -1, past the
// last choice as the last.
int RadioIndex(int index, int count);
// A radio group raises its click for a move to another choice only, never for selecting none.
bool RadioGroupRaises(int before, int after);

// "&x" shows x (the accelerator), "&&" shows one "&".
std::string WithoutAccelerator(std::string_view caption);

// A label fitted to its text (`width` × `height`): a right-aligned one keeps its right edge, any
// other its left edge.
ControlBounds FitLabel(const ControlBounds& before, int width, int height, LabelAlign align);

// The size a control has before any key gives one.
ControlBounds DefaultBounds(ControlKind kind);

// Item lists grow only so far: a script adding items without end stops at 64 M characters
// (counted as UTF-16 units, as the desktop's lists hold them). These check and count, and throw
// the script error before the list changes.
void AddListItem(ControlPeer& list, const std::string& item);
void RemoveListItem(ControlPeer& list, int index);
void ReplaceListItems(ControlPeer& list, const std::vector<std::string>& items);
std::vector<std::string> ListItems(const ControlPeer& list);
// A list box's or combo box's selection as a script sets it: out of range selects nothing.
void SelectListItem(ControlPeer& list, int index);
