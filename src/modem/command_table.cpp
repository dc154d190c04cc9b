// The command table of the modem database: keyword, handler, preparation flags. The other
// communication keywords take the dispatcher's default path and do nothing.
#include "modem/command_table.h"

#include "core/module.h"
#include "modem/modem.h"

namespace {

constexpr CommandRow kRows[] = {
    {"PromptForModemType", cmd_PromptForModemType, 0},
};

}  // namespace

const Module kModemModule = {"modem", kRows, {}, {}, nullptr, kModemValues, {}, create_modem_state};
