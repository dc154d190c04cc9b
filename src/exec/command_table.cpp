// The command table of running programs: keyword, handler, preparation flags.
#include "exec/command_table.h"

#include "core/module.h"
#include "exec/exec.h"

// Connects script keywords to the routines that do the work: each handler forwards its line,
// run_command learns from its boolean whether Run called it, and the module record hands the rows
// and the state creator to start-up.
void cmd_OSCommand(Session& session, Line& line) { run_command(session, line, false); }
void cmd_Run(Session& session, Line& line) { run_command(session, line, true); }
void cmd_ExitToDOS(Session& session, Line& line) { shell_to_dos(session, line); }
void cmd_Reboot(Session& session, Line& line) { reboot_machine(session, line); }

namespace {

// Several keywords may share one handler: ExitToOS and ExitToDOS run the same code.
constexpr CommandRow kRows[] = {
    {"DOSCommand", cmd_OSCommand, 0},
    {"ExitToDOS",  cmd_ExitToDOS, 0},
    {"ExitToOS",   cmd_ExitToDOS, 0},
    {"OSCommand",  cmd_OSCommand, 0},
    {"Reboot",     cmd_Reboot, 0},
    {"Run",        cmd_Run, 0},
};

}  // namespace

const Module kExecModule = {"exec", kRows, {}, {}, nullptr, {}, {}, create_exec_state};
