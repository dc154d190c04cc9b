// Menus and the line editor under random option texts, items and key scripts. The key script
// running out ends the run (caught); nothing may crash, hang or overrun.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "interp/interpreter.h"
#include "core/report.h"
#include "platform/host.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "ui/boxes.h"
#include "ui/dialog.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/window.h"

#include "fuzz_support.h"

namespace {
using fuzz_support::Ended;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::FuzzSession session;
    // Parts separated by 0x01: option text, items (0x02 between them), key script, line text.
    std::vector<std::string> parts = fuzz_support::split_input(data, size, '\x01');
    while (parts.size() < 4) parts.emplace_back();

    fuzz_support::start_screen(session, parts[2].substr(0, 200));
    ui_of(session).prompts.exit_confirmation_prompt = false;
    ui_of(session).prompts.allow_escape = !parts[0].empty() && (parts[0][0] & 1);

    MenuOptions options;
    options.script = true;
    std::string title;
    parse_menu_options(session, parts[0], options, title);
    std::vector<MenuItem> items;
    size_t s = 0;
    for (size_t i = 0; i <= parts[1].size() && items.size() < 300; ++i)
        if (i == parts[1].size() || parts[1][i] == '\x02') {
            std::string text = parts[1].substr(s, i - s).substr(0, 90);
            if (!text.empty() && text[0] == ';' && !items.empty()) items.back().descriptions.push_back(text.substr(1));
            else items.push_back(MenuItem{text, {}, {}});
            s = i + 1;
        }
    try {
        uint8_t selection[kMenuChoices] = {};
        if (items.size() <= 255) run_menu(session, items, options, selection);
        std::string buffer = parts[3].substr(0, 100);
        LineList lines;
        wrap_dialog_line(session, parts[3], lines);
        if (lines.size() > 20) lines.resize(20);
        input_line(session, -1, -1, "NONE", lines, buffer, 1 + static_cast<int>(size % 70), size & 2);
    } catch (const Ended&) {
    }
    close_all_windows(session);
    return 0;
}
