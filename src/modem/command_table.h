#pragma once
// The command of the modem database, its built-in values, and this folder's module.

#include "core/session.h"

// PromptForModemType: the user picks a modem from MODEM.DAT; its settings are kept and the whole
// record is written to MODEMSEL.LOG in the current directory.
void cmd_PromptForModemType(Session& session, Line& line);

// The rows of the modem built-in values (builtins.cpp; a row added there counts here).
extern const BuiltinValueRow kModemValues[7];
// The module: the command row, the rows above and the state record (start-up lists it).
extern const Module kModemModule;
