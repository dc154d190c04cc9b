#pragma once
// The commands of screen, windows, dialogs, drive and directory choice, and this folder's module.

#include "core/session.h"

void cmd_DetermineInstallationDirectory(Session& session, Line& line);
void cmd_DetermineInstallationDrive(Session& session, Line& line);
void cmd_Dialog(Session& session, Line& line);
void cmd_TextBox(Session& session, Line& line);

// The module: the rows above and the state record (start-up lists it).
extern const Module kUiModule;
