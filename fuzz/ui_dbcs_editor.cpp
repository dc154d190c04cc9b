// The line editor in double-byte mode under random lead-byte tables, texts, widths and key
// scripts. A bad table ends host set-up (caught); the key script running out ends the run
// (caught); nothing may crash, hang or overrun, and the result never passes the field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "startup/startup.h"
#include "ui/boxes.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui/window.h"

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::FuzzSession session;
    // Parts separated by 0x01: the lead-bytes fact, a width byte and the text, the keys.
    std::vector<std::string> parts = fuzz_support::split_input(data, size, '\x01');
    while (parts.size() < 3) parts.emplace_back();
    std::string table = parts[0].substr(0, 40);
    for (char c : table)
        if (c == '\0') return 0;
    std::string keys = parts[2].substr(0, 300);
    std::vector<host::KeyEvent> parsed;
    std::string error;
    if (!host::parse_key_script(keys, parsed, error)) keys.clear();

    host::reset_for_tests();
    host::set_exit_interceptor([](int) { throw fuzz_support::Ended{}; });
    try {
        fuzz_support::start_host({"quillset", "--keys-text=" + keys, "--machine=lead-bytes=" + table});
    } catch (const fuzz_support::Ended&) {
        return 0;  // the table was refused
    }
    initialise_screen(session);
    ui_of(session).startup_flag = false;
    g_startup = StartupState{};
    g_startup.dbcs_mode = 1;
    ui_of(session).prompts.exit_confirmation_prompt = false;
    ui_of(session).prompts.allow_escape = true;

    int width = parts[1].empty() ? 1 : 1 + static_cast<uint8_t>(parts[1][0]) % 76;
    std::string buffer = parts[1].empty() ? std::string() : parts[1].substr(1, 200);
    bool upper = !parts[1].empty() && (parts[1][0] & 0x80);
    try {
        input_line(session, -1, -1, "NONE", {"Name?"}, buffer, width, upper);
        if (static_cast<int>(buffer.size()) > width) std::abort();
    } catch (const fuzz_support::Ended&) {
    }
    close_all_windows(session);
    return 0;
}
