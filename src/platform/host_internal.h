#pragma once
// State shared by the host layer's own files. Nothing outside src/platform/ includes this.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace host::detail {

struct Medium {
    std::string root;      // canonical host directory (realpath)
    std::string label;
};

struct Drive {
    DriveKind kind = DRV_ABSENT;
    std::vector<Medium> media;
    int current = 0;                 // 1-based index into media, 0 = no medium
    bool read_only = false;          // --readonly (and CD-ROMs, which cannot be written)
    bool free_given = false;
    uint64_t free_bytes = 0;
    bool by_option = false;          // mounted by an option, not a default mount
    std::vector<std::string> labels; // --label, one per medium
    std::string cwd;                 // DOS directory below the root, no leading '\', upper case
    const Medium* medium() const {
        return current >= 1 && current <= static_cast<int>(media.size()) ? &media[current - 1] : nullptr;
    }
};

enum class ClockMode { Virtual, Real };
enum class ExecMode { Dosbox, Host, Off };

struct State {
    bool initialised = false;
    Drive drives[26];
    int current_drive = 2;

    std::map<std::string, std::string> machine;   // facts given with --machine
    std::vector<std::string> env;                  // DOS environment block
    std::vector<KeyEvent> keys;
    size_t key_pos = 0;
    bool headless = true;      // until init finds a terminal: code that never ran init draws nothing
    std::string screen_log;
    bool screen_log_attributes = false;  // snapshots carry an attribute block
    std::vector<std::string> program_data_places;  // set by tests; otherwise found from the program
    bool program_data_places_set = false;
    ClockMode clock = ClockMode::Virtual;
    bool clock_given = false;
    ExecMode exec = ExecMode::Dosbox;

    std::string installer_host;    // host path of the installer file
    std::string engine_dir_host;   // canonical host directory of the engine ("as if" with --source)
    bool source_mode = false;
    int engine_drive = -1;
    std::string engine_dos_dir;    // "A:\" or "D:\SETUP\"
    std::string installer_dos;     // engine_dos_dir + upper-cased file name

    bool largest_free_override = false;
    uint32_t largest_free = 0;

    void (*exit_hook)() = nullptr;
    bool exit_hook_ran = false;
    bool exiting = false;
    std::function<void(int)> interceptor;
    CriticalHandler critical = nullptr;

    std::string printer_file[4];   // --printer=N:FILE, host files the ports print into
    int printer_fd[4] = {-1, -1, -1, -1};

    uint64_t virtual_ms = 0;
    int64_t clock_start_epoch = 0;   // seconds (local wall clock as the machine shows it)
    bool clock_start_fixed = false;
};

extern State g;

// ---- shared helpers ----------------------------------------------------------------------
[[noreturn]] void option_error(const std::string& message);  // prints and exits with 2
int decode_utf8(std::string_view text, size_t& pos, uint32_t& code_point);  // bytes used, -1 bad, 0 end
void append_utf8_code_point(std::string& out, uint32_t code_point);
// ASCII letters and their case, the same in every locale (the renderer sets the user's). The
// engine above has its own; this layer cannot reach it.
constexpr bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string upper_ascii(std::string_view s);
bool equal_nocase(std::string_view a, std::string_view b);

// Files: closes every handle and forgets the in-memory attribute table.
void reset_files();
// Files: removes the temporary of every file made by create_file and still open (the old
// version stays under its name). Run on the way out, before the exit hook.
void discard_created_files();
// Files: syncs the directory a file batch put files in and has not synced yet. Run on the way out.
void sync_batch_directory();
// Drives: runs the critical-error path for `drive`; returns E_OK to retry, otherwise the error
// the service must return. `error_code` is the INT 24h code (0 write protect, 2 not ready).
int critical_error(int drive, int error_code, bool is_write, int fail_error);

// Screen and keys.
void reset_screen();
void reset_keys();
void terminal_restore_for_exit();   // safe to call more than once
// Whether there is a terminal to draw on and type at: standard input a terminal, and standard
// output one too, or else the controlling terminal (opened then, and drawn on from then on).
bool find_draw_terminal();
// Console text (UTF-8): held back while the terminal shows the cell screen, written when the
// terminal is given back (release_screen, exit), so it is not lost with the alternate screen.
void console_output(std::string_view utf8);
void install_terminal_signal_handlers();
// From a signal handler: gives the terminal back (escape strings and saved modes, nothing else).
void terminal_restore_from_signal();

// Stop signals (SIGTERM, SIGHUP, SIGINT): the handler only records the signal. The services that
// run all the time (read_key, key_pending, read_file, write_file, delay_ms, ticks_ms and the
// screen flushes) call act_on_stop_signal (host.h), which ends the process through exit_process
// with 128 + the signal, so the clean-up runs; afterwards the process ends by the signal itself.
// A second signal before that ends at once (a hang-up while one is being acted on excepted).
// Installed by init, removed by reset_for_tests.
void install_stop_signal_handlers();
void remove_stop_signal_handlers();
bool stop_signal_pending();   // recorded and not yet acted on (and no exit under way)
// The terminal has gone (hung up, its reads at their end): the run ends as on a hang-up signal,
// through exit_process. Returns only when an exit is already under way; the caller then goes on
// without the terminal.
void stop_for_lost_terminal();
uint64_t real_ms();

// Children: the exit code of one child run in the runner (no screen handling); used by
// run_child_program and exit_into_child.
ChildStart start_child(const ChildRequest& request, int& exit_code);
// Stop-signal number recorded and not yet acted on (0: none), for passing it on to a child.
int recorded_stop_signal();
// Ends the process after the clean-up (terminal restored, streams flushed) with `code`.
[[noreturn]] void finish_process(int code);

}  // namespace host::detail
