// Script texts reaching the screen: colour specifications, GoToXY, text lines, frame and line
// settings, window line lists, titles and the teletype writer. Nothing may crash or overrun.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "ui/commands.h"
#include "ui/screen.h"
#include "ui/window.h"

#include "fuzz_support.h"

namespace {
using fuzz_support::Ended;

// Later inputs reuse the host started by the first one; the session is new for each input.
void setup() {
    static bool done = false;
    if (done) return;
    done = true;
    fuzz_support::start_host({"quillset", "--keys-text="});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::FuzzSession session;
    setup();
    std::vector<std::string> parts = fuzz_support::split_input(data, size, '\n');
    // All lines of one input act on the same session, so windows and settings left by one line are
    // met by the next. Ended drops the remaining lines.
    try {
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string& p = parts[i];
            // The first byte modulo 12 picks the operation and the rest is its text: 'A' is 65,
            // and 65 % 12 = 5 sets the main border. An empty line takes case 0 with empty text.
            uint8_t sel = p.empty() ? 0 : static_cast<uint8_t>(p[0]);
            std::string rest = p.empty() ? "" : p.substr(1);
            uint16_t attr = 0;
            switch (sel % 12) {
                case 0: parse_colour_spec(session, rest, attr); colour_spec_prefix(rest); break;
                case 1: cmd_go_to_xy(session, rest); break;
                case 2: cmd_text_line(session, rest); break;
                case 3: cmd_set_background_char(session, rest); break;
                case 4: cmd_set_top_line(session, rest); cmd_set_bottom_line(session, rest); break;
                case 5: cmd_set_main_border(session, rest); break;
                case 6: cmd_set_popup_border(session, rest); break;
                case 7: {
                    LineList lines;
                    // The slices overlap, starting every 7 bytes and holding up to 90: a 20-byte
                    // text gives lines of 20, 13 and 6 bytes. An empty text gives a window with no
                    // lines.
                    for (size_t j = 0; j < rest.size(); j += 7) lines.push_back(rest.substr(j, 90));
                    // The bytes are taken as signed, so rows range from -26 to 26 and columns from
                    // -81 to 81, which includes negative positions.
                    int row = rest.empty() ? -1 : static_cast<int8_t>(rest[0]) % 27;
                    int col = rest.size() < 2 ? -1 : static_cast<int8_t>(rest[1]) % 82;
                    open_window(session, row, col, lines, 0x3F00);
                    break;
                }
                case 8: draw_title(session, rest); draw_indicator(session, rest); break;
                case 9: teletype_write(session, rest); break;
                // Nothing ensures that a window is open here; closing with none open is one of the
                // cases tried.
                case 10: close_window(session); break;
                case 11: cmd_set_shadows(session, rest); cmd_open_copy_window(session, rest); break;
            }
        }
    } catch (const Ended&) {
    }
    close_all_windows(session);
    return 0;
}
