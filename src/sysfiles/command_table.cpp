// The command table of text-file editing, boot files and examination: keyword, handler, flags.
#include "sysfiles/command_table.h"

#include "core/module.h"
#include "sysfiles/sysfiles.h"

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

const Module kSysfilesModule = {"sysfiles", kRows, {}, {}, nullptr, {}, {}, sysfiles::create_sysfiles_state};
