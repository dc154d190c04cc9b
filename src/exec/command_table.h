#pragma once
// The commands that run programs, the DOS shell and the restart, and this folder's module.

#include "core/session.h"

void cmd_OSCommand(Session& session, Line& line);   // OSCommand and DOSCommand
void cmd_Run(Session& session, Line& line);
void cmd_ExitToDOS(Session& session, Line& line);   // ExitToDOS and ExitToOS
void cmd_Reboot(Session& session, Line& line);

// The module: the rows above and the state record (start-up lists it).
extern const Module kExecModule;
