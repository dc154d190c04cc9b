// Fuzzes the command-line parse: the input is split at NUL bytes into arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "startup/startup.h"

// Parses up to 64 arguments from a reset startup state and traps when a stored name exceeds its
// limit, 16 characters for swap_dir and 80 for the others.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Starting with one empty argument keeps back() valid.
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) args.emplace_back();
        else args.back() += static_cast<char>(data[i]);
    }
    reset_startup_for_tests();
    parse_command_line(args);
    if (g_startup.script_name.size() > 80 || g_startup.library_name.size() > 80 ||
        g_startup.module_name.size() > 80 || g_startup.swap_dir.size() > 16 ||
        g_startup.installer_path.size() > 80)
        __builtin_trap();
    return 0;
}
