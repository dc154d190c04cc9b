// Menus and the line editor under random option texts, items and key scripts. The key script
// running out ends the run (caught); nothing may crash, hang or overrun.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "interp/interpreter.h"
#include "interp/report.h"
#include "platform/host.h"
#include "startup/hooks.h"
#include "ui/boxes.h"
#include "ui/dialog.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {
struct Ended {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Parts separated by 0x01: option text, items (0x02 between them), key script, line text.
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= input.size(); ++i)
        if (i == input.size() || input[i] == '\x01') {
            parts.push_back(input.substr(start, i - start));
            start = i + 1;
        }
    while (parts.size() < 4) parts.emplace_back();
    std::string keys = parts[2].substr(0, 200), error;
    std::vector<host::KeyEvent> parsed;
    if (!host::parse_key_script(keys, parsed, error)) keys.clear();

    host::reset_for_tests();
    std::string a0 = "quillset", a1 = "--keys-text=" + keys;
    char* argv[] = {a0.data(), a1.data(), nullptr};
    host::init(2, argv);
    host::set_exit_interceptor([](int) { throw Ended{}; });
    reset_ui_for_tests();
    g_windows_open = false;
    initialise_screen();
    g_startup_flag = false;
    g_prompts.exit_confirmation_prompt = false;
    g_prompts.allow_escape = !parts[0].empty() && (parts[0][0] & 1);

    MenuOptions options;
    options.script = true;
    std::string title;
    parse_menu_options(parts[0], options, title);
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
        if (items.size() <= 255) run_menu(items, options, g_choice_table);
        std::string buffer = parts[3].substr(0, 100);
        LineList lines;
        wrap_dialog_line(parts[3], lines);
        if (lines.size() > 20) lines.resize(20);
        input_line(-1, -1, "NONE", lines, buffer, 1 + static_cast<int>(size % 70), size & 2);
    } catch (const Ended&) {
    }
    close_all_windows();
    return 0;
}
