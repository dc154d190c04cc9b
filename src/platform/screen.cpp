// The 80 x 25 cell screen: snapshots, and the terminal renderer over ncursesw.
#define _XOPEN_SOURCE_EXTENDED 1
#include <ncursesw/curses.h>
#include <langinfo.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/host_internal.h"

#undef timeout  // ncurses macros that clash with ordinary names
#undef clear
#undef erase

namespace host {
using namespace detail;

namespace detail {
// Declared here because this file needs it: map_curses_key asks it for the key code that goes with
// a character.
uint16_t char_key(uint8_t c);  // keys.cpp
}

namespace {

// What gives the terminal back from a signal handler, where no ncurses call may be made: whether
// the cell screen is shown, where it is drawn (standard output when that is a terminal, otherwise
// the controlling terminal, opened by find_draw_terminal), the terminal's modes from before the
// take-over, and the escape strings that undo what ncurses set. `in_signal` keeps it to one restore.
struct TerminalRestore {
    volatile sig_atomic_t in_signal = 0;
    bool active = false;             // the alternate screen is in use now
    int draw_fd = STDOUT_FILENO;
    bool termios_saved = false;
    struct termios saved_termios;
    char seq[256];
    size_t len = 0;
};
TerminalRestore g_restore;

ScreenState& screen() { return g.screen; }
TerminalState& terminal() { return g.terminal; }

FILE* draw_stream() { return terminal().draw_file ? terminal().draw_file : stdout; }

void write_deferred() {
    if (screen().deferred.empty()) return;
    std::fwrite(screen().deferred.data(), 1, screen().deferred.size(), stdout);
    screen().deferred.clear();
    std::fflush(stdout);
}

void append_cap(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (!s || s == reinterpret_cast<char*>(-1)) return;
    size_t n = std::strlen(s);
    if (g_restore.len + n >= sizeof g_restore.seq) return;
    std::memcpy(g_restore.seq + g_restore.len, s, n);
    g_restore.len += n;
}

// A fatal signal: the terminal back, then the signal's default action.
void on_fatal_signal(int sig) {
    terminal_restore_from_signal();
    signal(sig, SIG_DFL);
    raise(sig);
}

// DOS colour numbers have blue in bit 0 and red in bit 2, while curses numbers them the other way
// round; indexing by the DOS number gives the curses colour.
constexpr short kDosToCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Luminance of the 16 colours (VGA palette), for the monochrome rendering.
constexpr int kLuma[16] = {0, 20, 98, 118, 49, 69, 102, 170, 85, 105, 183, 203, 134, 154, 226, 255};

void cell_style(uint8_t attr, attr_t& a, short& pair) {
    int fg = attr & 15, bg = (attr >> 4) & 15;
    a = A_NORMAL;
    pair = 0;
    if (terminal().colour_mode == 0) {
        if (kLuma[bg] > kLuma[fg]) a |= A_REVERSE;
        else if (fg >= 8) a |= A_BOLD;
        return;
    }
    if (terminal().colour_mode == 2) {
        pair = static_cast<short>(1 + fg + bg * 16);
        if (!terminal().pairs_made[pair]) {
            short cf = static_cast<short>(kDosToCurses[fg & 7] + (fg >= 8 ? 8 : 0));
            short cb = static_cast<short>(kDosToCurses[bg & 7] + (bg >= 8 ? 8 : 0));
            init_pair(pair, cf, cb);
            terminal().pairs_made[pair] = true;
        }
        return;
    }
    pair = static_cast<short>(1 + (fg & 7) + (bg & 7) * 8);
    if (!terminal().pairs_made[pair]) {
        init_pair(pair, kDosToCurses[fg & 7], kDosToCurses[bg & 7]);
        terminal().pairs_made[pair] = true;
    }
    if (fg >= 8) a |= A_BOLD;
    if (bg >= 8) a |= A_BLINK;
}

bool too_small() {
    int h, w;
    getmaxyx(stdscr, h, w);
    return h < kRows || w < kCols;
}

void show_enlarge_request() {
    int h, w;
    getmaxyx(stdscr, h, w);
    ::erase();
    char size[48];
    std::snprintf(size, sizeof size, "(it is %d x %d now).", w, h);
    const char* lines[] = {"Please enlarge the terminal", "to at least 80 x 25", size,
                           "The installer goes on", "when it is large enough."};
    // Centres the five lines: in a 20-row terminal they start at row 8. In a very low or narrow
    // one the text starts at the edge and what does not fit is cut.
    int y = h / 2 - 2;
    if (y < 0) y = 0;
    for (const char* line : lines) {
        if (y >= h) break;
        int len = static_cast<int>(std::strlen(line));
        mvaddnstr(y++, len < w ? (w - len) / 2 : 0, line, w);
    }
    ::refresh();
}

uint16_t map_curses_key(int r, wint_t ch);

// The terminal has gone: the run ends as on a hang-up. Returns only while an exit is already
// under way, which then goes on without the terminal.
void lose_terminal() {
    screen().term_lost = true;
    stop_for_lost_terminal();
}

constexpr short kGone = POLLHUP | POLLERR | POLLNVAL;

// Looks, without waiting, whether standard input's terminal has hung up; loses it if so.
void check_input_gone() {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & kGone)) lose_terminal();
}

// What a read of standard input that brought nothing tells (`n` its result, errno as it left
// it): the end of input or an I/O error means the terminal has gone; it is lost then.
void check_read_result(ssize_t n) {
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) lose_terminal();
}

// One step of waiting for a key: true when standard input has something to read (or cannot be
// polled, or the terminal has gone), false after a short time or a signal. Steps are short so
// that a stop signal is acted on soon.
bool input_step() {
    act_on_stop_signal();
    if (screen().term_lost) return true;
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int n = poll(&p, 1, 100);
    if (n > 0 && (p.revents & kGone)) {
        lose_terminal();
        return true;
    }
    return n > 0 || (n < 0 && errno != EINTR);
}

// ncurses' key read. A waiting read takes what ncurses holds first, then waits in steps outside
// ncurses, and reads as ncurses would once input is there. A resize (SIGWINCH cuts a step short)
// comes back as KEY_RESIZE from the next look. A terminal found gone gives ERR at once.
int curses_get(wint_t& ch, bool wait) {
    for (;;) {
        if (screen().term_lost) return ERR;
        wtimeout(stdscr, 0);
        int r = wget_wch(stdscr, &ch);
        if (r != ERR) return r;
        if (!wait) {
            check_input_gone();
            return ERR;
        }
        if (input_step()) {
            if (screen().term_lost) return ERR;
            wtimeout(stdscr, -1);
            errno = 0;
            r = wget_wch(stdscr, &ch);
            // Input was there, yet the read brought nothing: its end, or an error.
            if (r == ERR && errno != EINTR) {
                if (errno == EIO) lose_terminal();
                else check_input_gone();
            }
            return r;
        }
    }
}

// Waits while the terminal is smaller than the cells; false when the cells cannot be drawn:
// the terminal has gone, or it is still too small as the process ends (an exit does not wait
// for the user, and the screen is given back at once anyway).
bool wait_until_large_enough() {
    if (!too_small()) return true;
    if (g.exiting) return false;
    while (too_small()) {
        show_enlarge_request();
        wint_t ch;
        curses_get(ch, true);
        if (screen().term_lost) return false;
        // Keys typed over the request are dropped: the user cannot see what they would answer.
    }
    ::erase();
    clearok(stdscr, TRUE);
    screen().shadow_valid = false;
    return true;
}

// Notices a resize that happened while no key was read (ncurses only reports it to a read).
void check_resize() {
    struct winsize ws;
    if (ioctl(g_restore.draw_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row == LINES && ws.ws_col == COLS) return;
    resize_term(ws.ws_row, ws.ws_col);
    ::erase();
    clearok(stdscr, TRUE);
    screen().shadow_valid = false;
}

void curses_draw() {
    if (screen().term_lost) return;
    check_resize();
    if (!wait_until_large_enough()) return;
    bool any = false;
    for (int i = 0; i < kCols * kRows; ++i) {
        if (screen().shadow_valid && screen().shadow[i] == screen().cells[i]) continue;
        uint16_t cell = screen().cells[i];
        attr_t a;
        short pair;
        cell_style(static_cast<uint8_t>(cell >> 8), a, pair);
        wchar_t wc[2] = {static_cast<wchar_t>(cp437_glyph(static_cast<uint8_t>(cell & 0xFF))), 0};
        cchar_t cc;
        setcchar(&cc, wc, a, pair, nullptr);
        mvadd_wch(i / kCols, i % kCols, &cc);
        screen().shadow[i] = cell;
        any = true;
    }
    screen().shadow_valid = true;
    curs_set(screen().cursor_on ? 1 : 0);
    move(screen().cur_row, screen().cur_col);
    (void)any;
    ::refresh();
}

void dumb_draw() {
    if (screen().term_lost) return;
    std::string text = screen_text();
    if (text == screen().dumb_last) return;
    screen().dumb_last = text;
    std::string out = text + std::string(kCols, '=') + "\n";
    ssize_t r = write(g_restore.draw_fd, out.data(), out.size());
    (void)r;
}

void handle_resize() {
    if (terminal().kind != Term::Curses) return;
    ::erase();
    clearok(stdscr, TRUE);
    screen().shadow_valid = false;
    curses_draw();
}

// Turns a curses key code (r is KEY_CODE_YES) or a plain character into a key value with the scan
// code in the high byte and the character in the low byte. The dumb terminal path uses it too,
// passing OK and a code point. 0 means the key has no equivalent.
uint16_t map_curses_key(int r, wint_t ch) {
    if (r == KEY_CODE_YES) {
        switch (ch) {
            case KEY_UP: return key::Up;
            case KEY_DOWN: return key::Down;
            case KEY_LEFT: return key::Left;
            case KEY_RIGHT: return key::Right;
            case KEY_HOME: return key::Home;
            case KEY_END: return key::End;
            case KEY_PPAGE: return key::PgUp;
            case KEY_NPAGE: return key::PgDn;
            case KEY_IC: return key::Ins;
            case KEY_DC: return key::Del;
            case KEY_BACKSPACE: return key::Backspace;
            case KEY_ENTER: return key::Enter;
            case KEY_BTAB: return 0x0F00;  // Shift-Tab
            default: break;
        }
        // F1 gives 0x3B00 and F10 gives 0x4400.
        for (int f = 1; f <= 10; ++f)
            if (static_cast<int>(ch) == KEY_F(f)) return static_cast<uint16_t>((0x3A + f) << 8);
        return 0;
    }
    switch (ch) {
        case 13: return key::Enter;
        // Enter arrives as 13 because input translation of carriage return is off in both terminal
        // modes; a 10 is therefore a separate key.
        case 10: return key::CtrlEnter;
        case 9: return key::Tab;
        case 8: case 127: return key::Backspace;
        case 27: return key::Esc;
        default: break;
    }
    if (ch >= 1 && ch <= 26) {  // Ctrl and a letter: the letter's scan code, the control character
        // Codes 8, 9, 10 and 13 were answered above, so Ctrl-H, I, J and M never get here. Ctrl-A
        // (1) takes the high byte of the key for 'a' and 1 as its low byte.
        uint16_t letter = char_key(static_cast<uint8_t>('a' + ch - 1));
        return static_cast<uint16_t>((letter & 0xFF00) | ch);
    }
    if (ch < 32) return 0;
    int c = cp437_from_unicode(static_cast<uint32_t>(ch));
    if (c < 32 || c > 230) return 0;
    return char_key(static_cast<uint8_t>(c));
}

// Reads one key from the terminal; `wait` blocks. 0 when nothing usable came.
uint16_t term_get(bool wait) {
    if (terminal().kind == Term::Curses) {
        for (;;) {
            wint_t ch;
            int r = curses_get(ch, wait);
            if (r == ERR) return 0;
            if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
                handle_resize();
                if (!wait) return 0;
                continue;
            }
            uint16_t k = map_curses_key(r, ch);
            if (k || !wait) return k;
        }
    }
    if (terminal().kind == Term::Dumb) {
        for (;;) {
            if (screen().term_lost) return 0;
            if (wait)
                while (!input_step()) {
                }
            if (screen().term_lost) return 0;
            struct pollfd p = {STDIN_FILENO, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return 0;
            if (p.revents & kGone) {
                lose_terminal();
                return 0;
            }
            unsigned char buf[4];
            ssize_t got = read(STDIN_FILENO, buf, 1);
            if (got != 1) {
                check_read_result(got);
                return 0;
            }
            uint32_t cp = buf[0];
            int len = buf[0] < 0x80 ? 1 : (buf[0] >> 5) == 6 ? 2 : (buf[0] >> 4) == 14 ? 3 : (buf[0] >> 3) == 30 ? 4 : 1;
            if (len > 1) {
                if (read(STDIN_FILENO, buf + 1, static_cast<size_t>(len - 1)) != len - 1) return 0;
                size_t pos = 0;
                if (decode_utf8(std::string_view(reinterpret_cast<char*>(buf), static_cast<size_t>(len)), pos, cp) <= 0)
                    cp = 0;
            }
            uint16_t k = map_curses_key(OK, static_cast<wint_t>(cp));
            if (k || !wait) return k;
        }
    }
    return 0;
}

}  // namespace

namespace detail {
bool find_draw_terminal() {
    if (!isatty(STDIN_FILENO)) return false;
    if (isatty(STDOUT_FILENO)) return true;
    if (terminal().draw_file) return true;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    FILE* f = isatty(fd) ? fdopen(fd, "w") : nullptr;
    if (!f) {
        close(fd);
        return false;
    }
    terminal().draw_file = f;
    g_restore.draw_fd = fd;
    return true;
}

void reset_screen() {
    terminal_restore_for_exit();
    if (terminal().draw_file && !terminal().curses) {  // ncurses keeps using its stream once it has one
        std::fclose(terminal().draw_file);
        terminal().draw_file = nullptr;
        g_restore.draw_fd = STDOUT_FILENO;
    }
    g.screen = ScreenState{};
}

void terminal_restore_for_exit() {
    if (!g_restore.active) return;
    if (terminal().kind == Term::Curses) {
        curs_set(1);
        endwin();
    }
    if (g_restore.termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.saved_termios);
    std::fflush(draw_stream());
    std::fflush(stdout);
    g_restore.active = false;
    write_deferred();
}

void console_output(std::string_view utf8) {
    if (g_restore.active && terminal().kind == Term::Curses) {
        screen().deferred.append(utf8);  // shown when the terminal is given back
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

void terminal_restore_from_signal() {
    if (g_restore.in_signal || !g_restore.active) return;
    g_restore.in_signal = 1;
    if (g_restore.len) {
        ssize_t r = write(g_restore.draw_fd, g_restore.seq, g_restore.len);
        (void)r;
    }
    if (g_restore.termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.saved_termios);
}

// SIGTERM, SIGHUP and SIGINT are the stop signals, caught from the start (process.cpp).
void install_terminal_signal_handlers() {
    if (terminal().signals_installed) return;
    terminal().signals_installed = true;
    for (int sig : {SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(sig, &sa, nullptr);
    }
}

uint16_t terminal_read_key() {
    if (!screen().pending.empty()) {
        uint16_t k = screen().pending.front();
        screen().pending.pop_front();
        return k;
    }
    if (!g_restore.active) {  // waiting for a key needs the terminal: take it over and draw
        take_over_screen();
        flush_screen();
    }
    if (terminal().kind == Term::None) {  // no terminal after all: behave as an exhausted key script
        std::fputs("no more keys\n", stderr);
        exit_process(254);
    }
    uint16_t k = term_get(true);
    // Gone while an exit was under way (else the run has ended already): no key will come, and
    // nothing that waits for one may go on.
    if (screen().term_lost) exit_process(128 + SIGHUP);
    return k;
}

bool terminal_key_pending() {
    if (!screen().pending.empty()) return true;
    if (!g_restore.active) return false;
    uint16_t k = term_get(false);
    if (k) screen().pending.push_back(k);
    return k != 0;
}

void terminal_flush_keys() {
    screen().pending.clear();
    if (!g_restore.active) return;
    while (term_get(false)) {
    }
}
}  // namespace detail

// ---- cells -----------------------------------------------------------------------------------
uint16_t* screen_cells() { return screen().cells; }
int screen_rows() { return machine_fact_int("rows", 25); }

void set_cursor(int row, int col) {
    screen().cur_row = row < 0 ? 0 : row >= kRows ? kRows - 1 : row;
    screen().cur_col = col < 0 ? 0 : col >= kCols ? kCols - 1 : col;
}
void get_cursor(int& row, int& col) {
    row = screen().cur_row;
    col = screen().cur_col;
}
void show_cursor(bool on) { screen().cursor_on = on; }
bool cursor_visible() { return screen().cursor_on; }
bool headless() { return g.headless; }

void take_over_screen() {
    if (g.headless || g_restore.active) return;
    if (terminal().kind == Term::None) {
        if (tcgetattr(STDIN_FILENO, &g_restore.saved_termios) == 0) g_restore.termios_saved = true;
        const char* term = std::getenv("TERM");
        const char* no_colour = std::getenv("NO_COLOR");
        bool dumb = !term || !*term || std::strcmp(term, "dumb") == 0;
        bool mono = dumb || (no_colour && *no_colour);
        if (!dumb) {
            // The glyphs go out as UTF-8: take the user's locale, or a UTF-8 one when that is not.
            setlocale(LC_CTYPE, "");
            if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
            std::fflush(stdout);
            terminal().curses = newterm(nullptr, draw_stream(), stdin);
            if (terminal().curses) {
                terminal().kind = Term::Curses;
                // What endwin puts back: attributes and colours, the cursor, the keypad's
                // normal mode, the normal screen.
                g_restore.len = 0;
                append_cap("sgr0");
                append_cap("op");
                append_cap("cnorm");
                append_cap("rmkx");
                append_cap("rmcup");
            }
        }
        if (terminal().kind == Term::None) {
            if (!g_restore.termios_saved) return;  // not a terminal at all
            terminal().kind = Term::Dumb;
        }
        if (terminal().kind == Term::Curses) {
            raw();
            noecho();
            nonl();
            keypad(stdscr, TRUE);
            set_escdelay(50);
            terminal().colour_mode = 0;
            if (!mono && has_colors() && start_color() == OK) {
                terminal().colour_mode = (COLORS >= 16 && COLOR_PAIRS > 256) ? 2 : 1;
            }
            std::memset(terminal().pairs_made, 0, sizeof terminal().pairs_made);
        } else {
            struct termios raw_mode = g_restore.saved_termios;
            cfmakeraw(&raw_mode);
            raw_mode.c_oflag |= OPOST | ONLCR;
            tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
            g_restore.len = 0;
        }
    } else if (terminal().kind == Term::Curses) {
        reset_prog_mode();
        ::refresh();
    } else if (terminal().kind == Term::Dumb) {
        struct termios raw_mode = g_restore.saved_termios;
        cfmakeraw(&raw_mode);
        raw_mode.c_oflag |= OPOST | ONLCR;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
    }
    g_restore.active = true;
    screen().shadow_valid = false;
    screen().dumb_last.clear();
    install_terminal_signal_handlers();
}

void release_screen() {
    if (!g_restore.active) return;
    if (terminal().kind == Term::Curses) {
        curs_set(1);
        endwin();
    }
    if (g_restore.termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.saved_termios);
    std::fflush(draw_stream());
    std::fflush(stdout);
    g_restore.active = false;
    write_deferred();
}

void flush_screen() {
    act_on_stop_signal();
    screen().ever_flushed = true;
    if (g.headless || !g_restore.active) return;  // nothing is drawn before the screen is taken over
    if (terminal().kind == Term::Curses) curses_draw();
    else dumb_draw();
    screen().last_flush = real_ms();
}

void flush_screen_throttled() {
    act_on_stop_signal();
    if (g.headless) return;
    uint64_t t = real_ms();
    if (screen().ever_flushed && t - screen().last_flush < 50) return;
    flush_screen();
}

std::string screen_text() {
    std::string out;
    out.reserve(kRows * (kCols + 1) * 2);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c)
            append_utf8_code_point(out, cp437_glyph(static_cast<uint8_t>(screen().cells[r * kCols + c] & 0xFF)));
        out += '\n';
    }
    return out;
}

void snapshot_screen() {
    if (g.screen_log.empty()) return;
    FILE* f = std::fopen(g.screen_log.c_str(), "a");
    if (!f) return;
    std::string text = screen_text();
    if (g.screen_log_attributes) {
        // The attribute block: one line per row, two upper-case hex digits per cell.
        static const char kHex[] = "0123456789ABCDEF";
        text.reserve(text.size() + kRows * (2 * kCols + 1));
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                uint8_t attr = static_cast<uint8_t>(screen().cells[r * kCols + c] >> 8);
                text += kHex[attr >> 4];
                text += kHex[attr & 0xF];
            }
            text += '\n';
        }
    }
    text += std::string(kCols, '=') + "\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void sound_bell() {
    if (g.headless || !g_restore.active) return;
    if (terminal().kind == Term::Curses) beep();
    else {
        ssize_t r = write(g_restore.draw_fd, "\a", 1);
        (void)r;
    }
}

}  // namespace host
