// The command table of screen, windows, menus, dialogs, drive and directory choice: keyword, handler, preparation flags.
#include "ui/command_table.h"

#include "core/commands.h"

namespace {

constexpr CommandRow kRows[] = {
    {"DetermineInstallationDirectory", cmd_DetermineInstallationDirectory, CMD_CLEARS_ESCAPED},
    {"DetermineInstallationDrive",     cmd_DetermineInstallationDrive, CMD_CLEARS_ESCAPED},
    {"Dialog",                         cmd_Dialog, CMD_EXPANDS_ITSELF | CMD_CLEARS_ESCAPED},
    {"GetMenuChoice",                  cmd_GetMenuChoice, CMD_CLEARS_ESCAPED},
    {"TextBox",                        cmd_TextBox, 0},
};

}  // namespace

void register_ui_commands() { register_commands(kRows); }
