// What each key of a control record does to the control the builder just made, on any toolkit.
#pragma once

#include "control_peer.h"
#include "form_builder.h"

void ApplyControlSetting(ControlPeer& peer, ControlKind kind, ControlKey key,
                         const ControlValue& value);
