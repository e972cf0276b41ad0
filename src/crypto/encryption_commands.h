// The script commands reportencryptstart and reportencryptstop.
#pragma once

#include "command_table.h"
#include "encrypted_section.h"
#include "entropy_pool.h"
#include "report_buffer.h"

// Registers both commands over a section the caller owns; it must outlive the report's use
// of it.
void RegisterEncryptionCommands(CommandTable& table, EncryptedSection& section);

// Registers both commands over a section that the two handlers own together, so it lives as
// long as the command table does. The table must outlive every use of the report buffer.
void RegisterEncryptionCommands(CommandTable& table, ReportBuffer& report, EntropyPool& pool);
