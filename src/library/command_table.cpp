// The command table of the file queue and installation: keyword, handler, preparation flags.
#include "library/command_table.h"

#include "core/commands.h"

namespace {

constexpr CommandRow kRows[] = {
    {"GetQuedFiles",   cmd_GetQuedFiles, CMD_CLEARS_ESCAPED},
    {"QueAllFiles",    cmd_QueAllFiles, 0},
    {"QueFileGroup",   cmd_QueFileGroup, 0},
    {"QueFiles",       cmd_QueFiles, 0},
    {"UnQueAllFiles",  cmd_UnQueAllFiles, 0},
    {"UnQueFileGroup", cmd_UnQueFileGroup, 0},
    {"UnQueFiles",     cmd_UnQueFiles, 0},
};

}  // namespace

void register_library_commands() { register_commands(kRows); }
