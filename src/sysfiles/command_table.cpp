// The command table of text-file editing, boot files and examination: keyword, handler, flags.
#include "sysfiles/command_table.h"

#include "core/commands.h"

namespace {

constexpr CommandRow kRows[] = {
    {"ExamineTextFile",     cmd_ExamineTextFile, 0},
    {"ForgetTextFile",      cmd_ForgetTextFile, 0},
    {"ModifyAutoexecBat",   cmd_ModifyAutoexecBat, 0},
    {"ModifyConfigSys",     cmd_ModifyConfigSys, 0},
    {"ModifyStartupCmd",    cmd_ModifyStartupCmd, 0},
    {"ModifyTextFile",      cmd_ModifyTextFile, 0},
    {"RejectActiveDevices", cmd_RejectActiveDevices, 0},
    {"SetModifyModeTo",     cmd_SetModifyModeTo, 0},
};

}  // namespace

void register_sysfiles_commands() { register_commands(kRows); }
