// The command table of screen, windows, dialogs, drive and directory choice: keyword, handler,
// preparation flags. (GetMenuChoice is the interpreter's row: it hands its choice table to
// get_menu_choice.)
#include "ui/command_table.h"

#include "core/module.h"
#include "ui/state.h"

namespace {

constexpr CommandRow kRows[] = {
    {"DetermineInstallationDirectory", cmd_DetermineInstallationDirectory, CMD_CLEARS_ESCAPED},
    {"DetermineInstallationDrive",     cmd_DetermineInstallationDrive, CMD_CLEARS_ESCAPED},
    {"Dialog",                         cmd_Dialog, CMD_EXPANDS_ITSELF | CMD_CLEARS_ESCAPED},
    {"TextBox",                        cmd_TextBox, 0},
};

}  // namespace

const Module kUiModule = {"ui", kRows, {}, {}, nullptr, {}, {}, create_ui_state, save_ui_level, restore_ui_level};
