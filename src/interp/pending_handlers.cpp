// Do-nothing stand-ins for the command handlers and hooks of folders not built yet. Each
// folder's own (strong) definition replaces its stand-in at link time.
#include "interp/handlers.h"


#define QS_WEAK __attribute__((weak))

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
QS_WEAK void cmd_OSCommand() {}
QS_WEAK void cmd_ExitToOS() {}
QS_WEAK void cmd_Reboot() {}
QS_WEAK void cmd_Run() {}
QS_WEAK void cmd_PromptForModemType() {}

QS_WEAK bool reboot_needed() { return false; }
QS_WEAK LineNode* build_extract_script() { return nullptr; }
