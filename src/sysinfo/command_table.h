#pragma once
// The commands of the drive map, the built-in values and condition words of the survey and the
// drive map, and their registrars.

#include "core/session.h"

void cmd_DefineDrive(Session& session, Line& line);

// Registers this folder's rows in the command registry (start-up calls it once).
void register_sysinfo_commands();
// Registers the rows of built-in values and condition words (builtins.cpp) with the variable
// store (start-up calls it once).
void register_sysinfo_builtins();
