// The command table of the drive map: keyword, handler, preparation flags.
#include "sysinfo/command_table.h"

#include "core/commands.h"

namespace {

constexpr CommandRow kRows[] = {
    {"DefineDrive", cmd_DefineDrive, 0},
};

}  // namespace

void register_sysinfo_commands() { register_commands(kRows); }
