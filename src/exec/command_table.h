#pragma once
// The commands that run programs, the DOS shell and the restart, and their registrar.

#include "core/session.h"

void cmd_OSCommand(Session& session, Line& line);   // OSCommand and DOSCommand
void cmd_Run(Session& session, Line& line);
void cmd_ExitToDOS(Session& session, Line& line);   // ExitToDOS and ExitToOS
void cmd_Reboot(Session& session, Line& line);

// Registers this folder's rows in the command registry (start-up calls it once).
void register_exec_commands();
