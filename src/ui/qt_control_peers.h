// The form's controls as the toolkit-free rules see them: one peer per Qt control, mapping the
// per-kind interface onto the widget.
#pragma once

#include <memory>

#include "control_peer.h"
#include "form_model.h"

class QWidget;

// A peer for a widget the form builder made for `kind`.
std::unique_ptr<ControlPeer> MakeQtControlPeer(ControlKind kind, QWidget* widget);
