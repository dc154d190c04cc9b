// Do-nothing stand-ins for the command handlers and hooks of folders not built yet. Each
// folder's own (strong) definition replaces its stand-in at link time.
#include "interp/handlers.h"


#define QS_WEAK __attribute__((weak))

QS_WEAK void cmd_DefineDrive() {}
QS_WEAK void cmd_GetQuedFiles() {}
QS_WEAK void cmd_QueAllFiles() {}
QS_WEAK void cmd_QueFileGroup() {}
QS_WEAK void cmd_QueFiles() {}
QS_WEAK void cmd_UnQueAllFiles() {}
QS_WEAK void cmd_UnQueFileGroup() {}
QS_WEAK void cmd_UnQueFiles() {}
QS_WEAK void cmd_AppendFile() {}
QS_WEAK void cmd_BrowseFile() {}
QS_WEAK void cmd_ConcatenateFile() {}
QS_WEAK void cmd_CopyFiles() {}
QS_WEAK void cmd_CopyTree() {}
QS_WEAK void cmd_DeleteDirectory() {}
QS_WEAK void cmd_DeleteFiles() {}
QS_WEAK void cmd_InstallSeries() {}
QS_WEAK void cmd_SetCurrentMediaTo() {}
QS_WEAK void cmd_VerifyCorrectMedia() {}
QS_WEAK void cmd_ModifyTextFile() {}
QS_WEAK void cmd_ModifyAutoexecBat() {}
QS_WEAK void cmd_ModifyConfigSys() {}
QS_WEAK void cmd_ModifyStartupCmd() {}
QS_WEAK void cmd_RejectActiveDevices() {}
QS_WEAK void cmd_SetModifyModeTo() {}
QS_WEAK void cmd_ExamineTextFile() {}
QS_WEAK void cmd_ForgetTextFile() {}
QS_WEAK void cmd_GetMenuChoice() {}
QS_WEAK void cmd_Dialog() {}
QS_WEAK void cmd_TextBox() {}
QS_WEAK void cmd_DetermineInstallationDirectory() {}
QS_WEAK void cmd_DetermineInstallationDrive() {}
QS_WEAK void cmd_OSCommand() {}
QS_WEAK void cmd_ExitToOS() {}
QS_WEAK void cmd_Reboot() {}
QS_WEAK void cmd_Run() {}
QS_WEAK void cmd_PromptForModemType() {}

QS_WEAK void trace_script_line(const char*, int) {}
QS_WEAK bool files_still_queued() { return false; }
QS_WEAK bool reboot_needed() { return false; }
QS_WEAK LineNode* build_extract_script() { return nullptr; }
QS_WEAK void preload_library_directory() {}
QS_WEAK void adjust_queue_size(int32_t) {}
