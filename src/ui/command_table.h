#pragma once
// The commands of screen, windows, dialogs, drive and directory choice, and their registrar.

void cmd_DetermineInstallationDirectory();
void cmd_DetermineInstallationDrive();
void cmd_Dialog();
void cmd_TextBox();

// Registers this folder's rows in the command registry (start-up calls it once).
void register_ui_commands();
