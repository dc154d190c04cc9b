#pragma once
// The commands of the file queue and installation, and their registrar.

void cmd_GetQuedFiles();
void cmd_QueAllFiles();
void cmd_QueFileGroup();
void cmd_QueFiles();
void cmd_UnQueAllFiles();
void cmd_UnQueFileGroup();
void cmd_UnQueFiles();

// Registers this folder's rows in the command registry (start-up calls it once).
void register_library_commands();
