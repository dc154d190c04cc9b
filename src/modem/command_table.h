#pragma once
// The command of the modem database, its built-in values, and their registrars.

#include "core/session.h"

// PromptForModemType: the user picks a modem from MODEM.DAT; its settings are kept and the whole
// record is written to MODEMSEL.LOG in the current directory.
void cmd_PromptForModemType(Session& session, Line& line);

// Registers this folder's rows in the command registry (start-up calls it once).
void register_modem_commands();
// Registers the rows of the modem built-in values (builtins.cpp) with the variable store
// (start-up calls it once).
void register_modem_builtins();
