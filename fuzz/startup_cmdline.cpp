// Fuzzes the command-line parse: the input is split at NUL bytes into arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "startup/startup.h"

// Parses the arguments into a new session and traps if a stored name or path is longer than its
// limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    // The bytes "a", NUL, NUL, "b" give "a", "" and "b". Opening the 64th argument ends the loop,
    // so that one stays empty.
    for (size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) args.emplace_back();
        else args.back() += static_cast<char>(data[i]);
    }
    Session session;
    parse_command_line(session, args);
    if (session.startup.script_name.size() > 80 || session.startup.library_name.size() > 80 ||
        session.startup.module_name.size() > 80 || session.startup.swap_dir.size() > 16 ||
        session.startup.installer_path.size() > 80)
        __builtin_trap();
    return 0;
}
