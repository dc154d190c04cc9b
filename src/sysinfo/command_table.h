#pragma once
// The commands of the drive map, and their registrar.

void cmd_DefineDrive();

// Registers this folder's rows in the command registry (start-up calls it once).
void register_sysinfo_commands();
