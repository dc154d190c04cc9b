// The command table of the modem database: keyword, handler, preparation flags. The other
// communication keywords take the dispatcher's default path and do nothing.
#include "modem/command_table.h"

#include "core/commands.h"

namespace {

constexpr CommandRow kRows[] = {
    {"PromptForModemType", cmd_PromptForModemType, 0},
};

}  // namespace

void register_modem_commands() { register_commands(kRows); }
