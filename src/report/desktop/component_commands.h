// GetComponent, SetComponent and PageNumber: how scripts read and change the form's controls.
#pragma once

#include "command_table.h"
#include "form_context.h"

// The context must outlive the table.
void RegisterComponentCommands(CommandTable& table, FormContext& context);
