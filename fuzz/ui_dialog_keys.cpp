// Dialog blocks (every kind, forms included) and text boxes under random lines and key scripts.
// The key script running out ends the run (caught); nothing may crash, hang or overrun.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interp/interpreter.h"
#include "core/line.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/keywords.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "ui/boxes.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui/window.h"

#include "fuzz_support.h"

namespace {
using fuzz_support::Ended;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::FuzzSession session;
    // Parts separated by 0x01: the Dialog line's words, the block lines (0x02 between), keys.
    std::vector<std::string> parts = fuzz_support::split_input(data, size, '\x01');
    while (parts.size() < 3) parts.emplace_back();
    // The words and block lines are handed on as NUL-terminated text, so an embedded NUL would
    // silently cut them short.
    for (char c : parts[0] + parts[1])
        if (c == '\0') return 0;

    fuzz_support::start_screen(session, parts[2].substr(0, 300));
    ui_of(session).prompts = PromptSettings{};
    ui_of(session).prompts.exit_confirmation_prompt = false;
    ui_of(session).prompts.allow_escape = true;

    // The low bit of the first byte picks the block kind, and the byte also stays in the line: 'a'
    // (0x61) gives a TextBox, 'b' (0x62) a Dialog.
    bool textbox = !parts[0].empty() && (parts[0][0] & 1);
    std::vector<std::string> lines{(textbox ? "TextBox " : "Dialog ") + parts[0].substr(0, 200)};
    size_t s = 0;
    // The loop runs one step past the last byte so that the piece after the final separator is
    // kept; an empty part yields one empty line. The limit of 40 includes the opening line.
    for (size_t i = 0; i <= parts[1].size() && lines.size() < 40; ++i)
        if (i == parts[1].size() || parts[1][i] == '\x02') {
            lines.push_back(parts[1].substr(s, i - s).substr(0, 200));
            s = i + 1;
        }
    lines.push_back(textbox ? "EndTextBox" : "EndDialog");
    // Each text has its own allocation of exactly its length plus the terminator, so a memory
    // checker can notice a read just one byte too far.
    std::vector<std::unique_ptr<char[]>> texts;
    // Sized once and not resized afterwards, because the `next` links hold addresses of elements.
    std::vector<LineNode> nodes(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        texts.emplace_back(new char[lines[i].size() + 1]);
        std::memcpy(texts.back().get(), lines[i].c_str(), lines[i].size() + 1);
        // An empty line is represented by a null text pointer, not by an empty string.
        nodes[i].text = lines[i].empty() ? nullptr : texts.back().get();
        nodes[i].token = TK_DataLine;
        nodes[i].line = static_cast<int16_t>(i);
        nodes[i].next = i + 1 < lines.size() ? &nodes[i + 1] : nullptr;
    }
    // Done after the loop, which marks every node as a data line, the first and last included.
    nodes.front().token = textbox ? TK_TextBox : TK_Dialog;
    nodes.back().token = textbox ? TK_EndTextBox : TK_EndDialog;
    try {
        session.node = &nodes[0];
        prepare_line(session, session.line, &nodes[0]);
        if (textbox) cmd_TextBox(session, session.line);
        else cmd_Dialog(session, session.line);
    } catch (const Ended&) {
    }
    // Ended can leave the command with its windows still open.
    close_all_windows(session);
    ui_of(session).viewer_height_limit = 0;
    return 0;
}
