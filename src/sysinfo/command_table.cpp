// The command table of the drive map: keyword, handler, preparation flags.
#include "sysinfo/command_table.h"

#include "core/module.h"
#include "sysinfo/sysinfo.h"

namespace {

constexpr CommandRow kRows[] = {
    {"DefineDrive", cmd_DefineDrive, 0},
};

}  // namespace

const Module kSysinfoModule = {"sysinfo", kRows, {}, {}, nullptr, kSysinfoValues, kSysinfoWords, create_sysinfo_state};
