#pragma once
// The commands that run programs, the DOS shell and the restart, and their registrar.

void cmd_OSCommand();   // OSCommand and DOSCommand
void cmd_Run();
void cmd_ExitToDOS();   // ExitToDOS and ExitToOS
void cmd_Reboot();

// Registers this folder's rows in the command registry (start-up calls it once).
void register_exec_commands();
