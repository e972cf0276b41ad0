// The script layer of the seller's check: every script line against the command words, their
// arguments, the form's labels, scripts and controls, with the definition line it came from.
#pragma once

#include <vector>

#include "check_finding.h"
#include "definition_check.h"

// Findings for the scripts, the event names and the names of the read definition.
std::vector<Finding> CheckScripts(const DefinitionReading& reading);
