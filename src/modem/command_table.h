#pragma once
// The command of the modem database, and its registrar.

// PromptForModemType: the user picks a modem from MODEM.DAT; its settings are kept and the whole
// record is written to MODEMSEL.LOG in the current directory.
void cmd_PromptForModemType();

// Registers this folder's rows in the command registry (start-up calls it once).
void register_modem_commands();
