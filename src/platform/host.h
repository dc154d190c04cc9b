#pragma once
// The host layer: the one place that talks to Linux. Everything above it sees DOS-like services:
// drives A: to Z: backed by mounts, DOS error codes, BIOS key words, an 80 x 25 cell buffer,
// a simulated machine and a DOS environment block. See README.md in this folder.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using Handle = int;

// ---- DOS error codes returned by file services (0 = success) -------------------------------
enum DosError : int {
    E_OK = 0,
    E_INVALID_FUNCTION = 1,
    E_FILE_NOT_FOUND = 2,
    E_PATH_NOT_FOUND = 3,
    E_TOO_MANY_OPEN = 4,
    E_ACCESS_DENIED = 5,
    E_INVALID_HANDLE = 6,
    E_INVALID_DRIVE = 15,
    E_CURRENT_DIRECTORY = 16,
    E_NOT_SAME_DEVICE = 17,
    E_NO_MORE_FILES = 18,
    E_WRITE_PROTECT = 19,
    E_NOT_READY = 21,
    E_WRITE_FAULT = 29,
    E_READ_FAULT = 30,
    E_GENERAL_FAILURE = 31,
    E_DISK_FULL = 39,      // reported by writes that put fewer bytes than asked as well
    E_FILE_EXISTS = 80,
    E_CANNOT_MAKE = 82,
    E_FAIL_ON_INT24 = 83,  // the critical-error path answered Fail/Ignore
};

// ---- options and start --------------------------------------------------------------------
// Takes the "--" host options out of argv (they never reach the engine's own parse), sets up
// mounts, machine facts, the environment, headless mode and the clock. Returns the remaining
// arguments, argv[0] first; argv[0] is replaced by installer_dos_path() (the program path as DOS
// passes it) when a drive holds the engine directory. With --help the host help text is printed
// here and "-?" is added to the arguments, so the engine's own help follows.
// On a bad host option prints a message on stderr and exits with code 2.
std::vector<std::string> init(int argc, char** argv);
// Text printed for --help before the engine's own help.
std::string host_help_text();
// The project's version ("1.0.0"), printed by --version and by the builder.
const char* project_version();
// Resets every piece of host state (for tests); then init may be called again.
void reset_for_tests();

// ---- the installer file and the engine directory ----------------------------------------------
// Host path of the installer file (--installer, else the running executable).
std::string installer_host_path();
// DOS path of the installer file, e.g. "A:\QUILLSET" or "D:\SETUP\QUILLSET" (with --source=DIR,
// the path it would have if copied into DIR). "" when no mounted drive holds the engine directory.
std::string installer_dos_path();
// Drive that holds the engine directory (0 = A:), -1 when none: the install-from drive.
int engine_drive();
// DOS directory of the engine, ending in '\' ("A:\", "C:\BUILD\"); "" when no drive holds it.
std::string engine_dos_directory();
// Opens the installer file for reading, wherever it lies on the host (also with --source).
int open_installer(Handle& out);
// Opens read-only a data file the program carries (a plain file name such as "listerrs.idx"),
// looked for beside the running program, then in the share directory of an installation
// (PREFIX/share/quillset beside the program's bin/, then the one it was installed to).
int open_program_data(std::string_view name, Handle& out);
// For tests: the directories open_program_data looks in, in order (none: it finds nothing).
// reset_for_tests goes back to the program's own places.
void set_program_data_places_for_tests(std::vector<std::string> directories);

// ---- code page 437 ---------------------------------------------------------------------------
uint32_t cp437_glyph(uint8_t c);                  // Unicode glyph of a cell character (0 -> blank)
int cp437_from_unicode(uint32_t code_point);      // -1 when code page 437 has no such character
// glyphs=false keeps bytes 0x00-0x1F and 0x7F as control characters (console text);
// glyphs=true shows them as their pictures (screen cells).
std::string cp437_to_utf8(std::string_view text, bool glyphs = false);
// Characters without a code page 437 form become '?'; *exact tells whether all converted.
std::string utf8_to_cp437(std::string_view text, bool* exact = nullptr);

// ---- process exit -------------------------------------------------------------------------
// The engine's exit clean-up; run once by exit_process (and on fatal signals, terminal part).
void set_exit_hook(void (*hook)());
// Ends the process with `code`: runs the exit hook, restores the terminal, flushes stdout.
[[noreturn]] void exit_process(int code);
// Ends without the exit hook (critical-error Abort): terminal restored, nothing else.
[[noreturn]] void abort_process(int code);
// For tests: exit_process/abort_process call this instead of ending the process. The handler
// must not return (throw from it).
void set_exit_interceptor(std::function<void(int code)> handler);
// When a stop signal (SIGTERM, SIGHUP, SIGINT) came in and has not been acted on, ends the
// process through exit_process with 128 + the signal (afterwards the process ends by the signal
// itself); otherwise returns at once. The services that wait or move data look at it first; a
// loop that may call none of them (the interpreter's walk over the lines) calls it on each step.
void act_on_stop_signal();

// ---- console (standard output) --------------------------------------------------------------
void console_write(std::string_view text);      // code page 437 bytes, shown as UTF-8
void console_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void console_flush();

// ---- files on mounted drives --------------------------------------------------------------
// Paths are DOS paths: "C:\DIR\FILE.EXT", "\DIR\FILE", "FILE" (current drive and directory).
enum OpenMode : int { OPEN_READ = 0, OPEN_WRITE = 1, OPEN_READWRITE = 2 };
enum SeekFrom : int { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

// Opens an existing regular file. A directory, named pipe, device or socket is refused at once
// (never waited on) with E_ACCESS_DENIED. Opened for writing, a name that is a symbolic link, or
// a file with other names (hard links, wherever they are), is first given a file of its own: a
// synced copy renamed over the name, as create_file would put it there. Writes in place then
// reach that name alone; a link that leads off the drive is refused as for reading.
// What open_file saw of a file as it opened it.
struct FileFacts {
    uint32_t length = 0;
    uint16_t date = 0, time = 0;  // DOS packed, as get_file_datetime gives them
};
int open_file(std::string_view path, OpenMode mode, Handle& out, FileFacts* facts = nullptr);
// Creates or truncates. Written under a temporary name and, on close, synced and renamed over the
// real one, so the real name holds the old version or the complete new one at every moment. An
// existing read-only file is refused (E_ACCESS_DENIED) unless `over_read_only` (the caller asked
// to replace it); anything but a regular file under the name always is.
int create_file(std::string_view path, uint8_t attributes, Handle& out, bool over_read_only = false);
// Creates a file that does not exist yet under its real name at once (E_FILE_EXISTS when it
// does), for files that grow by appending, such as logs: a kill keeps what was written.
int create_new_file(std::string_view path, uint8_t attributes, Handle& out);
int read_file(Handle h, void* buffer, size_t count, size_t& got);
int write_file(Handle h, const void* buffer, size_t count, size_t& put);
// Moves up to `count` bytes from `in`'s position to `out`'s (both advance), inside the kernel
// where the host can, else through a buffer. `copied` is what arrived; less than `count` only at
// the end of `in`. Errors are those of write_file (a read that fails is E_READ_FAULT).
int copy_file_data(Handle in, Handle out, size_t count, size_t& copied);
int seek_file(Handle h, int64_t offset, SeekFrom from, uint32_t& position);
// Reads or writes `count` bytes at `offset` in one call, leaving the file position where it was.
int read_at(Handle h, uint32_t offset, void* buffer, size_t count, size_t& got);
int write_at(Handle h, uint32_t offset, const void* buffer, size_t count, size_t& put);
int close_file(Handle h);
// A batch of files made by create_file (batches nest): while one is open, close_file syncs the
// directory a file was put in once for its run of files there, when the next file goes to another
// directory or the outermost batch ends, instead of after every file. For commands that write
// many files.
void begin_file_batch();
void end_file_batch();
// Close a file made by create_file without putting it in place (the temporary is removed).
int discard_file(Handle h);
int file_length(Handle h, uint32_t& length);
// file_length and get_file_datetime in one look at the open file.
int file_length_and_datetime(Handle h, uint32_t& length, uint16_t& date, uint16_t& time);

// A symbolic link is deleted as the link itself, wherever it leads (its target is untouched).
int delete_file(std::string_view path);
int rename_file(std::string_view from, std::string_view to);
// Gives the file `from` the second name `to` on the same drive (E_ACCESS_DENIED when `to` exists):
// a hard link where the file system has them, otherwise a complete, synced copy with the same
// date, permissions and attributes. Meant for keeping an old version under a backup name just
// before `from` is replaced by create_file, so `from` is never missing.
int duplicate_file(std::string_view from, std::string_view to);
int make_directory(std::string_view path);
// Removes now, without waiting for the first file made there, the temporaries that writers which
// are gone left in the directory `path` (each directory is swept once per run: create_file and
// create_new_file sweep the directories not named here before their first file). A temporary
// whose writer holds its lock stays. Nothing is asked and nothing is made: a drive without a
// medium or one that cannot be written, or a directory that does not exist, is left as it is
// (E_PATH_NOT_FOUND, E_ACCESS_DENIED).
int remove_stale_temporaries(std::string_view path);
// A symbolic link that leads to a directory is removed as the link; the directory stays.
int remove_directory(std::string_view path);
// True when the last name of the path is a symbolic link, wherever it leads.
bool is_link(std::string_view path);
int change_directory(std::string_view path);           // on the path's drive
int get_current_directory(int drive, std::string& out); // drive 0 = current, 1 = A:; no drive, no leading '\'
int current_drive();                                    // 0 = A:
int set_current_drive(int drive);                       // 0 = A:

enum Attr : uint8_t {
    ATTR_READONLY = 0x01, ATTR_HIDDEN = 0x02, ATTR_SYSTEM = 0x04,
    ATTR_VOLUME = 0x08, ATTR_DIRECTORY = 0x10, ATTR_ARCHIVE = 0x20,
};
int get_attributes(std::string_view path, uint8_t& attr);
int set_attributes(std::string_view path, uint8_t attr);
// DOS packed date and time (date: (year-1980)<<9 | month<<5 | day; time: h<<11 | m<<5 | s/2).
int get_file_datetime(Handle h, uint16_t& date, uint16_t& time);
int set_file_datetime(Handle h, uint16_t date, uint16_t time);
int get_path_datetime(std::string_view path, uint16_t& date, uint16_t& time);
int set_path_datetime(std::string_view path, uint16_t date, uint16_t time);

struct FindEntry {
    std::string name;     // as the host spells it (DOS-valid names in their own case)
    uint8_t attr = 0;
    uint32_t size = 0;
    uint16_t date = 0, time = 0;
    // The name is a symbolic link: attr, size and date are those of what it leads to. A walk
    // over a tree never descends into it, and removes it with delete_file (the link alone).
    bool link = false;
};
enum FindOptions : unsigned {
    // Also list links that lead out of the drive, nowhere, or to something that is neither a
    // file nor a directory: link set, attributes 0, size 0, the link's own date. For removal.
    FIND_EVERY_LINK = 1,
};
// Enumerates a DOS pattern ("C:\DIR\*.EXE"); entries whose attributes are not allowed by
// `attr_mask` (hidden, system, directory, volume) are left out, as DOS find-first does.
int find_files(std::string_view pattern, uint8_t attr_mask, std::vector<FindEntry>& out, unsigned options = 0);

// DOS find-first matching of one name: '*' ends a part, '?' matches one character or none at
// the end; name and extension (after the last '.') match separately; "*" matches no extension.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// Host path of a DOS path (for diagnostics and tests); empty when it cannot resolve.
std::string host_path_of(std::string_view dos_path);

// ---- drives (IOCTL-style answers derived from the mounts) ----------------------------------
enum DriveKind : int { DRV_ABSENT = 0, DRV_FIXED, DRV_REMOVABLE, DRV_CDROM, DRV_NETWORK, DRV_RAMDRIVE };
struct DriveInfo {
    DriveKind kind = DRV_ABSENT;
    bool medium_present = false;
    bool read_only = false;
    int medium_index = 0;           // 1-based medium of a set, 0 ejected
    int medium_count = 0;
    std::string label;              // volume label of the current medium, empty if none
};
DriveInfo drive_info(int drive);    // 0 = A:
// Free and total bytes; E_NOT_READY for an empty removable drive.
int disk_space(int drive, uint64_t& free_bytes, uint64_t& total_bytes);
int insert_medium(int drive, int index);  // 0 ejects

// ---- critical errors -------------------------------------------------------------------------
// Called for DOS-style critical errors (drive not ready, write protect). Returns 0 ignore,
// 1 retry, 2 abort (the handler ends the process itself), 3 fail. Installed by start-up.
// error_code is the INT 24h code: 0 write protect, 2 drive not ready. Retry repeats the
// operation (a medium inserted meanwhile, e.g. by a key script's {Disk} event, is seen);
// Ignore and Fail make the service return E_FAIL_ON_INT24 (disk_space: E_NOT_READY).
// Without a handler the service returns E_WRITE_PROTECT or E_NOT_READY at once. The handler
// gets back the context it was registered with.
using CriticalHandler = int (*)(void* context, int error_code, int drive, bool is_write);
void set_critical_handler(CriticalHandler handler, void* context);

// ---- simulated machine and DOS environment ---------------------------------------------------
// A fact given with --machine or its default ("" when unknown).
std::string machine_fact(std::string_view key);
int machine_fact_int(std::string_view key, int fallback);
// Lead bytes of the double-byte character set, from the lead-bytes fact ("81-9F,E0-FC"; none by
// default): the table DOS keeps for function 6300h.
bool is_dbcs_lead_byte(uint8_t byte);
// DOS environment block: NAME=VALUE entries in order.
const std::vector<std::string>& environment();
std::string env_value(std::string_view name);  // "" when absent
uint32_t largest_free_block();                  // bytes, from conventional memory in use
void set_largest_free_block_for_tests(uint32_t bytes);

// ---- clock -----------------------------------------------------------------------------------
void delay_ms(uint32_t ms);              // virtual in headless mode
uint64_t ticks_ms();                     // monotonic, virtual or real
// Wall clock as the machine shows it (with --machine date/time, running from that start).
struct DateTime { int year, month, day, hour, minute, second, hundredths, weekday; };
DateTime now();

// ---- screen ----------------------------------------------------------------------------------
constexpr int kCols = 80, kRows = 25;
// 2000 cells, each char | attr << 8, row-major. Writers change cells; flush_screen draws.
uint16_t* screen_cells();
int screen_rows();                       // BIOS row count (25 unless --machine rows=N)
void set_cursor(int row, int col);
void get_cursor(int& row, int& col);
void show_cursor(bool on);
bool cursor_visible();
void flush_screen();                     // draws changed cells (terminal) - cheap when unchanged
void flush_screen_throttled();           // at most about 20 times a second
void take_over_screen();                 // enter alternate screen (terminal mode)
void release_screen();                   // leave it; restores the terminal
bool headless();
// Appends a snapshot (25 lines, then 80 '=') to the --screen-log file, if any.
void snapshot_screen();
std::string screen_text();               // the 25 lines as UTF-8, '\n' after each
void sound_bell();

// ---- keyboard --------------------------------------------------------------------------------
// BIOS key words: low byte ASCII (0 for extended), high byte scan code.
namespace key {
constexpr uint16_t Enter = 0x1C0D, Esc = 0x011B, Tab = 0x0F09, Backspace = 0x0E08;
constexpr uint16_t CtrlEnter = 0x1C0A, CtrlX = 0x2D18, Space = 0x3920;
constexpr uint16_t F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00;
constexpr uint16_t F6 = 0x4000, F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400;
constexpr uint16_t Home = 0x4700, Up = 0x4800, PgUp = 0x4900, Left = 0x4B00, Right = 0x4D00;
constexpr uint16_t End = 0x4F00, Down = 0x5000, PgDn = 0x5100, Ins = 0x5200, Del = 0x5300;
}  // namespace key
// Waits for a key (flushes the screen and snapshots it first). Key script exhausted:
// "no more keys" on stderr and exit_process(254).
uint16_t read_key();
bool key_pending();                      // polls without waiting
void flush_keys();                       // discards pending keys (never waits)
// Parses a key script; {Disk L n} events become negative entries handled by the reader.
struct KeyEvent { uint16_t key = 0; int disk_drive = -1; int disk_medium = 0; };
bool parse_key_script(std::string_view text, std::vector<KeyEvent>& out, std::string& error);

// ---- printers (BIOS printer service) -------------------------------------------------------------
// Status byte of parallel port 1-4 as the BIOS answers it: 0x90 ready (not busy, selected),
// 0x08 I/O error (no printer attached: no --printer for the port, or past the lpt count),
// 0x01 time-out.
uint8_t printer_status(int port);
// Sends one byte when the printer is ready; returns the status (0x90 when the byte went out).
uint8_t printer_write(int port, uint8_t byte);

// ---- child programs --------------------------------------------------------------------------
// Runs a command line through /bin/sh in the host directory of the current DOS directory.
// Returns false when execution is off or the program cannot start; exit_code gets its status.
bool run_program(std::string_view command_line, int& exit_code);

// How child programs run (--exec): in DOSBox with the same drives, as host processes, or not.
enum class ChildRunner { Dosbox, Host, Off };
ChildRunner child_runner();

// One child to start. `program` is the complete DOS path of a file that exists ("C:\T\X.COM");
// for the command interpreter it is the value of COMSPEC and `interpreter` is set: `command` is
// the text it runs ("" gives the user an interactive shell). `tail` is the command tail DOS
// passes (at most 127 characters).
struct ChildRequest {
    std::string program;
    std::string tail;
    bool interpreter = false;
    std::string command;
};
enum ChildStart : int {
    CHILD_RAN = 0,          // exit_code holds the child's code (0 to 255)
    CHILD_NOT_STARTED,      // runner off or missing, or not a program the runner can start
    CHILD_NO_MEMORY,        // the runner's process could not be made
    CHILD_FAILED,           // the runner started but brought no exit code back
};
// Leaves the engine's screen (terminal: alternate screen off, cursor shown), runs the child in
// the runner and waits, takes the screen over again and drops the keys typed meanwhile. A runner
// that cannot start prints one line on standard error naming what is missing. Headless, an
// interactive shell returns at once (CHILD_RAN, code 0).
ChildStart run_child_program(const ChildRequest& request, int& exit_code);
// The child replaces the engine: the exit clean-up runs, `banner` is printed, the child runs and
// the process ends with its exit code; with `not_started_code` when it cannot be started.
[[noreturn]] void exit_into_child(const ChildRequest& request, std::string_view banner, int not_started_code);
// Reboot: flushes, prints "restart requested (warm)" or "(cold)" on standard error and ends the
// process through the exit clean-up with code 253.
[[noreturn]] void request_restart(bool warm);
// Sets (or with an empty value removes) a variable of the DOS environment block.
void set_env_value(std::string_view name, std::string_view value);

}  // namespace host
