// OSCommand, DOSCommand and Run; the DOS shell (ExitToDOS, ExitToOS); Reboot.
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii.h"
#include "core/cursor.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/runtime.h"
#include "exec/exec.h"
#include "platform/host.h"
#include "sysinfo/sysinfo.h"
#include "ui/boxes.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "vars/vars.h"

namespace {

// Runs child programs for a script line and puts the engine's screen back afterwards. run_command
// strips the trailing option words, saves the screen with leave_screen, fills a SwapRequest for
// run_child, records the result and finishes with back_to_screen. The screen cells wait in
// ExecState::saved_cells, which a swap writes out and reads back, so leave_screen has to precede
// run_child and back_to_screen has to follow it. shell_to_dos takes the same path but records no
// result, and reboot_machine only checks its word before asking the host for a restart.
struct OptionWord {
    const char* word;
    bool RunOptions::*flag;          // nullptr: accepted, no effect
};
constexpr OptionWord kOptionWords[] = {
    {"quietly", &RunOptions::quietly},     {"noprompt", &RunOptions::noprompt},
    {"usesecond", &RunOptions::usesecond}, {"swapout", &RunOptions::swapout},
    {"NoFrame", nullptr},                  {"noreturn", &RunOptions::noreturn},
};

// A trailing window position: the last "@xy(" of the text when its position runs to the end.
bool take_position(Session& session, std::string& text, size_t& start, RunOptions& out) {
    // With two positions already held, a third is refused and so ends the option scan, unless the
    // text matches another kind of option.
    if (out.positions >= 2 || text.empty() || text.back() != ')') return false;
    std::string upper = ascii_upper(text);
    size_t at = upper.rfind("@XY(");
    if (at == std::string::npos || (at > 0 && text[at - 1] != ' ')) return false;
    int column = 0, row = 0;
    size_t len = parse_xy_position(session, std::string_view(text).substr(at), column, row);
    // The position has to reach the end of the text; otherwise "@xy(" belongs to the command
    // itself and stays there.
    if (len == 0 || at + len != text.size()) return false;
    // The scan runs backwards, so index 0 holds the position written last and index 1 the one
    // before it.
    out.column[out.positions] = column;
    out.row[out.positions] = row;
    ++out.positions;
    start = at;
    return true;
}

// The screen as it was before the child, and its background character and attribute.
struct SavedScreen {
    uint8_t background_char = ' ';
    uint16_t screen_attr = 0;
};

SavedScreen leave_screen(Session& session, ExecState& exec, uint16_t attr, bool clear) {
    UiState& ui = ui_of(session);
    SavedScreen s{ui.frames.background_char, ui.attrs.screen};
    ui.frames.background_char = ' ';
    ui.attrs.screen = attr;
    const uint16_t* cells = host::screen_cells();
    // The cells are copied before the fill below; the other way round, back_to_screen would
    // restore a blank screen.
    exec.saved_cells.assign(cells, cells + kScreenCells);
    if (clear) {
        fill_range(session, 0, kScreenCells, ' ', attr);
        show_cursor();
    }
    host::set_cursor(0, 0);
    flush_output(session);
    return s;
}

void back_to_screen(Session& session, ExecState& exec, const SavedScreen& s, bool hide) {
    if (hide) hide_cursor();
    // A buffer of another size is not written, because write_cells is told to take kScreenCells
    // cells from it.
    if (exec.saved_cells.size() == static_cast<size_t>(kScreenCells))
        write_cells(session, 0, kScreenCells, exec.saved_cells.data());
    exec.saved_cells.clear();
    ui_of(session).frames.background_char = s.background_char;
    ui_of(session).attrs.screen = s.screen_attr;
    flush_output(session);
}

// The video state after a child: the blink mode the engine had set.
void restore_video_state(Session& session) {
    int blink_mode = session.state<SysinfoState>().machine.blink_mode;
    // A negative mode means there is nothing to restore, and the video state is left as the child
    // set it.
    if (blink_mode >= 0) set_blink_mode(session, blink_mode == 1);
}

// Message 81 and its key: LetButton keys work (next_key); Ctrl-X asks whether to quit.
void wait_for_return_key(Session& session) {
    teletype_write(session, "\n");
    teletype_write(session, fetch_message_line(session, 81));
    wait_any_key(session);
}

// The size is the present environment plus 512 to spare: 300 gives "/e:812".
std::string environment_tail(const StartupState& startup) { return "/e:" + std::to_string(environment_size(startup) + 512); }

void record_result(Session& session, int result) {
    BuiltinState& codes = vars_state(session).builtin_state;
    if (result < 256) {
        codes.dos_exit_code = result;
        codes.dos_error_code = 0;
        return;
    }
    // Start failures become error codes: the four named ones map to 128 to 131, others keep their
    // low byte, so kRunRunnerFailed (287) gives 31. One of the two codes is zeroed each time, so a
    // script can tell a failed start from a child's exit code.
    int error = result == 256 ? 128 : result == 512 ? 129 : result == 1024 ? 130 : result == 1280 ? 131 : (result & 0xFF);
    codes.dos_error_code = error;
    codes.dos_exit_code = 0;
}

[[noreturn]] void run_without_return(Session& session, const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size() && words.size() < 20) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    SwapRequest r;
    r.spawn = 0;
    if (!words.empty()) r.program = words[0];
    // The first word is the program and the others are joined by single blanks: "A B C" gives
    // program "A" and tail "B C". The split above stops at 20 words.
    for (size_t w = 1; w < words.size(); ++w) r.tail += (w > 1 ? " " : "") + words[w];
    r.banner = "\nLoading " + r.program + "...";
    run_child(session, r);
    end_program(session);  // not reached: a start without return ends the process
}

}  // namespace

// Works backwards from the last word: "TOOL X quietly noprompt" loses "noprompt", then "quietly",
// and stops at "X", leaving "TOOL X". An option word further left, before an ordinary word,
// therefore stays part of the command.
int parse_run_options(Session& session, std::string& text, RunOptions& out) {
    out = RunOptions{};
    collapse_blanks(text);
    while (!text.empty()) {
        size_t blank = text.rfind(' ');
        size_t start = blank == std::string::npos ? 0 : blank + 1;
        std::string_view word = std::string_view(text).substr(start);
        bool taken = false;
        for (const OptionWord& w : kOptionWords)
            if (starts_with_nocase(word, w.word)) {
                if (w.flag) out.*(w.flag) = true;
                taken = true;
                break;
            }
        if (!taken) taken = take_position(session, text, start, out);
        // The whole word has to be a colour specification; a mere prefix leaves it in the command.
        if (!taken && !word.empty() && colour_spec_prefix(word) == word.size()) {
            uint16_t attr = 0;
            if (parse_colour_spec(session, word, attr) == 0) {
                // Being read from the end, the rightmost colour wins; further ones are removed
                // without effect.
                if (!out.colour_given) out.attr = attr;
                out.colour_given = true;
                taken = true;
            }
        }
        if (!taken) break;
        // The blank before the option goes with it, so the next rfind meets a word and not an
        // empty tail. For a position, start was moved to its '@', since the position may itself
        // contain blanks.
        text.erase(start > 0 ? start - 1 : 0);
    }
    if (out.positions == 1) return 12;
    collapse_blanks(text);
    strip_quotes(text);
    collapse_backslashes(text);
    return 0;
}

void run_command(Session& session, const Line& line, bool is_run) {
    ExecState& exec = session.state<ExecState>();
    if (!has_argument(line, 1)) {
        report_error(session, 166, session.report_line(), true);
        return;
    }
    std::string text = argument_rest(line, 1);
    RunOptions o;
    if (int e = parse_run_options(session, text, o)) {
        report_error(session, e, session.report_line(), true);
        return;
    }
    exec.command_run = true;
    // This start does not come back, so no screen is saved and no result recorded.
    if (o.noreturn) run_without_return(session, text);
    expand_text(session, text);

    uint16_t attr = o.colour_given ? o.attr : 0x0700;
    SavedScreen saved = leave_screen(session, exec, attr, !o.quietly);
    SwapRequest r;
    if (!is_run || o.usesecond) {
        r.interpreter = true;
        r.command = text;
        r.tail = environment_tail(session.startup) + " /c " + text;
    } else {
        // Without a blank, substr takes the whole text as the program and the tail is empty; "TOOL
        // /a b" gives "TOOL" and "/a b".
        size_t blank = text.find(' ');
        r.program = text.substr(0, blank);
        r.tail = blank == std::string::npos ? "" : text.substr(blank + 1);
    }
    r.spawn = 1;
    // Only Run can ask for a swap; a need of 0 keeps the engine in memory.
    r.memory_needed = is_run && o.swapout ? kSwapAlways : 0;
    int result = run_child(session, r);
    restore_video_state(session);
    record_result(session, result);
    if (!o.noprompt && !o.quietly) wait_for_return_key(session);
    // The cursor is hidden only if leave_screen showed it, which it does only when it clears the
    // screen.
    back_to_screen(session, exec, saved, !o.quietly);
}

void shell_to_dos(Session& session, const Line& line) {
    ExecState& exec = session.state<ExecState>();
    std::string rest = has_argument(line, 1) ? argument_rest(line, 1) : "";
    trim_leading(rest);
    trim_trailing(rest);
    bool swap = equal_nocase(rest, "swapout");
    SavedScreen saved = leave_screen(session, exec, 0x0700, true);
    host::set_env_value("PROMPT", fetch_message_line(session, 113));
    SwapRequest r;
    r.interpreter = true;
    r.tail = environment_tail(session.startup);
    r.spawn = 1;
    if (swap) {
        teletype_write(session, "\n");  // a line break first, then the notice on a line of its own
        teletype_write(session, fetch_message_line(session, 32));
        // Flushed here so that the notice is on the screen before the swap starts.
        flush_output(session);
        r.memory_needed = kSwapAlways;
    }
    // The result is dropped, so the exit and error codes of the last OSCommand or Run stay
    // readable.
    run_child(session, r);
    restore_video_state(session);
    back_to_screen(session, exec, saved, true);
}

void reboot_machine(Session& session, const Line& line) {
    if (dos_version_figure(session.startup) >= 1000) {
        report_error(session, 134, session.report_line(), true);
        return;
    }
    if (!has_argument(line, 1)) {
        report_error(session, 163, session.report_line(), true);
        return;
    }
    host::console_flush();
    std::string word = argument_rest(line, 1);
    trim_leading(word);
    trim_trailing(word);
    bool warm = equal_nocase(word, "warm");
    // Anything but exactly "warm" or "cold", in either case of letters, is refused with 116, so a
    // restart needs an explicit choice.
    if (!warm && !equal_nocase(word, "cold")) {
        report_error(session, 116, session.report_line(), true);
        return;
    }
    host::request_restart(warm);
}
