#pragma once
// The commands of text-file editing, boot files and text-file examination, and their registrar.

void cmd_ExamineTextFile();
void cmd_ForgetTextFile();
void cmd_ModifyAutoexecBat();
void cmd_ModifyConfigSys();
void cmd_ModifyStartupCmd();
void cmd_ModifyTextFile();
void cmd_RejectActiveDevices();
void cmd_SetModifyModeTo();

// Registers this folder's rows in the command registry (start-up calls it once).
void register_sysfiles_commands();
