#pragma once
// State shared by the host layer's own files. Nothing outside src/platform/ includes this.
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/system.h"

struct screen;  // ncurses' SCREEN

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

// The real system calls, and what they have found out about the kernel they run on.
class LinuxSystem final : public System {
public:
    bool has(Capability what) override;
    int open(const char* path, int flags, mode_t mode) override;
    int openat(int dirfd, const char* path, int flags, mode_t mode) override;
    int openat2(int dirfd, const char* path, const struct open_how* how) override;
    int dup(int fd) override;
    int close(int fd) override;
    ssize_t read(int fd, void* buffer, size_t count) override;
    ssize_t pread(int fd, void* buffer, size_t count, off_t offset) override;
    ssize_t write(int fd, const void* buffer, size_t count) override;
    ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) override;
    ssize_t copy_file_range(int in, int out, size_t count) override;
    off_t lseek(int fd, off_t offset, int whence) override;
    int ftruncate(int fd, off_t length) override;
    int fsync(int fd) override;
    int fstat(int fd, struct stat* st) override;
    int fstatat(int dirfd, const char* path, struct stat* st, int flags) override;
    ssize_t readlinkat(int dirfd, const char* path, char* buffer, size_t size) override;
    int statvfs(const char* path, struct statvfs* out) override;
    int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) override;
    int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) override;
    int unlinkat(int dirfd, const char* path, int flags) override;
    int mkdirat(int dirfd, const char* path, mode_t mode) override;
    DirStream* fdopendir(int fd) override;
    struct dirent* readdir(DirStream* dir) override;
    int closedir(DirStream* dir) override;
    int chmod(const char* path, mode_t mode) override;
    int fchmod(int fd, mode_t mode) override;
    int futimens(int fd, const struct timespec times[2]) override;
    int utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) override;
    int lock(int fd, int command, struct flock* lock) override;
    ssize_t getxattr(const char* path, const char* name, void* value, size_t size) override;
    ssize_t getxattrat(int dirfd, const char* path, const char* name, void* value, size_t size) override;
    int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) override;
    int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) override;

private:
    int openat2_state_ = 0;     // 0 unknown, 1 works, -1 missing
    int getxattrat_state_ = 0;  // 0 unknown, 1 works, -1 missing (or refused by a system-call filter)
};

// ---- the file services' state (files.cpp) ----------------------------------------------------------
struct DirNode;  // a directory met while resolving, kept open (files.cpp)
using DirRef = std::shared_ptr<DirNode>;

constexpr int kFirstHandle = 5;    // 0 to 4 are the standard devices under DOS
constexpr int kMaxHandles = 64;

struct OpenFile {
    bool used = false;
    int fd = -1;
    int drive = -1;
    bool writable = false;
    bool created = false;       // made by create_file: lives under tmp_name until closed
    DirRef parent;              // created files: the directory they go in
    std::string tmp_name, real_name;
    uint8_t attributes = 0;
    mode_t mode = 0666;
    bool keep_mode = false;
    bool time_set = false;
    uint16_t date = 0, time = 0;
};

// The local midnight of a recent DOS date, for days whose offset from UTC holds all day.
struct DayStart {
    uint16_t date = 0;
    bool usable = false;
    time_t midnight = 0;
};

struct FileState {
    OpenFile open[kMaxHandles];
    std::map<std::string, int> root_fds;                     // drive roots, O_PATH
    std::map<std::pair<dev_t, ino_t>, uint8_t> attr_memory;  // where user.DOSATTRIB cannot be kept
    unsigned temp_counter = 0;
    std::set<std::pair<dev_t, ino_t>> swept_dirs;            // directories cleared of stale temporaries
    // Directories met while resolving: root -> host path below it; at most kMaxKeptDirectories.
    std::map<std::string, std::unordered_map<std::string, DirRef>> dir_cache;
    size_t dir_cache_size = 0;
    uint64_t service_call = 0;   // counts the file services that resolve paths
    int batch_depth = 0;         // file batches open (begin_file_batch)
    DirRef batch_directory;      // files were put in it during a batch since it was last synced
    DayStart day_starts[16];
    std::string day_starts_zone; // TZ when they were taken: another zone takes them again
    long own_pid = 0;            // the process id in temporary names (0: ask again, after a fork)
    int proc_fds = -1;           // this process's /proc/self/fd, kept open
    long proc_fds_pid = 0;       // the process that opened it
};

// ---- the screen's state (screen.cpp) ----------------------------------------------------------------
enum class Term { None, Curses, Dumb };

// The terminal as the first take-over set it up. It is kept to the end of the process, through
// reset_for_tests: ncurses keeps one screen for the terminal, made once.
struct TerminalState {
    Term kind = Term::None;
    ::screen* curses = nullptr;    // ncurses' screen, once made
    int colour_mode = 0;           // 0 monochrome, 1 eight colours, 2 sixteen colours
    bool pairs_made[257] = {};     // colour pairs given to ncurses
    // The controlling terminal's stream when the screen is drawn there (standard output piped to
    // a file or `tee`; find_draw_terminal opens it). Console text still goes to standard output.
    FILE* draw_file = nullptr;
    bool signals_installed = false;  // the fatal-signal handlers
};

// The cell screen and what the renderer holds of one run.
struct ScreenState {
    uint16_t cells[kCols * kRows];
    uint16_t shadow[kCols * kRows];  // the cells as last drawn
    bool shadow_valid = false;
    int cur_row = 0, cur_col = 0;
    bool cursor_on = true;
    uint64_t last_flush = 0;
    bool ever_flushed = false;
    std::deque<uint16_t> pending;    // keys read while looking whether one is pending
    std::string dumb_last;           // the text a dumb terminal was last given
    std::string deferred;            // console output while the terminal shows the cell screen
    // The terminal has gone (hung up, its reads at their end): nothing more is drawn or waited for.
    bool term_lost = false;
    ScreenState() {
        for (auto& c : cells) c = 0x0720;
    }
};

// What is found out once for the whole process; kept through reset_for_tests.
struct ProcessFacts {
    bool real_started = false;       // real_ms counts from its first call
    struct timespec real_start {};
    bool umask_known = false;        // the process's file-creation mask, asked at the first create
    mode_t umask = 0;
    int fork_watch = 0;              // 1: a fork makes the temporaries' process id be asked again
                                     // (pthread_atfork), -1: that could not be set up, 0: not tried
};

enum class ClockMode { Virtual, Real };
enum class ExecMode { Dosbox, Host, Off };

struct State {
    LinuxSystem real;                // the system init installs
    System* installed = nullptr;     // one put in its place (install_system); nullptr: `real`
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
    void* critical_context = nullptr;   // given back to the handler

    std::string printer_file[4];   // --printer=N:FILE, host files the ports print into
    int printer_fd[4] = {-1, -1, -1, -1};

    uint64_t virtual_ms = 0;
    int64_t clock_start_epoch = 0;   // seconds (local wall clock as the machine shows it)
    bool clock_start_fixed = false;
    ScreenState screen;
    TerminalState terminal;   // kept through reset_for_tests
    ProcessFacts process;     // kept through reset_for_tests

    FileState files;   // last: its kept directories close through the system above
};

extern State g;

// The system the file services call.
inline System& os() { return g.installed ? *g.installed : g.real; }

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
