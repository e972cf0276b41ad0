// --dump's lines, read through the controls' peers, whatever toolkit draws them.
#pragma once

#include <ostream>

#include "form_context.h"
#include "form_model.h"

// One line a control: kind, name, page, geometry and current value.
void DumpControlPeers(const FormModel& model, FormWindow& window, std::ostream& out);
