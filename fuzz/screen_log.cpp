// Screen logs reach quillset-pack screens from authors' CI: any byte string must be read as
// snapshots or refused with a line number, never crash, and every snapshot read is whole.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "../tools/pack/screen_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    screen_log::LogReader reader(in, "log");
    screen_log::Snapshot s;
    for (int got; (got = reader.next(s)) != 0;) {
        if (got < 0) {
            if (reader.error().rfind("log:", 0) != 0) __builtin_trap();
            break;
        }
        if (s.cells.size() != 2000 || s.attrs.size() != 2000) __builtin_trap();
    }
    return 0;
}
