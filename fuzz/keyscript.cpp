// Key scripts come from test authors and files: any byte string must parse or be refused with a
// message, never crash. Parsed scripts are checked for well-formed events.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        host::set_exit_interceptor([](int) { throw 0; });
        return true;
    }();
    (void)once;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<host::KeyEvent> events;
    std::string error;
    bool ok = host::parse_key_script(text, events, error);
    if (ok != error.empty()) __builtin_trap();
    if (!ok && !events.empty()) __builtin_trap();
    for (const auto& e : events) {
        if (e.disk_drive >= 26 || e.disk_drive < -1) __builtin_trap();
        if (e.disk_drive >= 0 && (e.disk_medium < 0 || e.disk_medium > 999)) __builtin_trap();
        if (e.disk_drive < 0 && e.key == 0) __builtin_trap();
    }
    // The UTF-8 and code page conversions the parser leans on must round-trip what they accept.
    bool exact = false;
    std::string cp = host::utf8_to_cp437(text, &exact);
    if (exact && host::utf8_to_cp437(host::cp437_to_utf8(cp, true)) != cp) {
        // Control characters map to their glyphs and back to the same bytes; NUL maps to blank.
        if (cp.find('\0') == std::string::npos) __builtin_trap();
    }
    return 0;
}
