#pragma once
// The commands of screen, windows, dialogs, drive and directory choice, and their registrar.

#include "core/session.h"

void cmd_DetermineInstallationDirectory(Session& session, Line& line);
void cmd_DetermineInstallationDrive(Session& session, Line& line);
void cmd_Dialog(Session& session, Line& line);
void cmd_TextBox(Session& session, Line& line);

// Registers this folder's rows in the command registry (start-up calls it once).
void register_ui_commands();
