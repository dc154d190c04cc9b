#pragma once
// Facts of the run every layer reads (the start-up options' record, the critical-error state),
// the memory helpers and the one way out of the process.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Session;

// ---- exit --------------------------------------------------------------------------------
// Ends the process with `code` through the host layer; the exit clean-up runs first.
[[noreturn]] void end_program(int code);
// Ends with the session's exit code (run.exit_code).
[[noreturn]] void end_program(Session& session);

// ---- memory ------------------------------------------------------------------------------
// Zero-filled block of `size` bytes (at most 65535). Refused when the simulated largest free
// block is smaller, or the allocation fails: sets the out-of-memory flag and ends the program
// with the session's exit code.
void* allocate_zeroed(Session& session, size_t size);
template <class T> void release(T*& p) {
    void* v = p;
    extern void release_block(void*);
    if (v) { release_block(v); p = nullptr; }
}
// The memory accounting: one object for the process. Blocks are given back where no session is
// at hand (the language module's, the script lists'), and the exit clean-up reports the
// out-of-memory flags.
struct MemoryUse {
    uint8_t out_of_memory[2] = {0, 0};  // [0] an allocation was refused, [1] the window stack is full
    size_t bytes_in_use = 0;            // handed out by allocate_zeroed and not yet released
};
extern MemoryUse g_memory;
// DOS's largest free block (the simulated machine's; what -DG3 shows).
uint32_t free_memory();

// ---- option flags and start-up state ---------------------------------------------------------
struct StartupState {
    std::string installer_path;           // up to 80
    std::string engine_directory;         // ends in '\'
    std::string engine_directory_fixed;   // never changed; where listerrs.idx is looked for
    char install_from_drive = 'A';
    std::string script_name;              // upper-cased, empty unless named
    std::string library_name;             // upper-cased
    std::string module_name;              // SPEAK name, ends in ".LRM"
    std::string swap_dir;                 // SwapDir= (at most 16)
    bool swap_dir_given = false;
    char forced_drive = 0;
    bool forced_drive_given = false;
    char invalid_drive_char = 0;
    std::string command_line[10];         // [CommandLine0]..[CommandLine9], up to 255 each
    std::string base_name;                // program base name, upper-cased

    uint8_t help = 0, version = 0, explicit_path = 0, module_given = 0;
    uint8_t no_direct_video = 0, plain_frames = 0, monochrome = 0;
    uint8_t extract_mode = 0, map_mode = 0, block_keyword_warning = 0;
    uint8_t drive_probe_diag = 0, preview = 0, script_viewer = 0;
    uint8_t debug_flags = 0;              // bit n-1 for -DGn
    std::string debug_trace_file;         // -DG2 file
    uint8_t dbcs_mode = 0;
    uint8_t clear_screen_on_exit = 0;
    uint8_t direct_video = 1;

    int dos_major = 6, dos_minor = 22;
    bool dos_below_310 = false;
};
// The session holds the run's StartupState (Session::startup) and its install mode.

// -DGn given (n 1..5).
inline bool debug_flag(const StartupState& startup, int n) { return (startup.debug_flags >> (n - 1)) & 1; }

// ---- critical-error state -------------------------------------------------------------------
struct CriticalState {
    uint8_t retry_counter = 0;
    uint8_t retry_limit = 3;
    uint8_t box_allowed = 1;
    uint8_t happened = 0;
    uint8_t extended_info = 0;
    // Prepared by the windowing start-up (or by layout_critical_box): row 1 for a drive that is
    // not ready (message 25, the letter goes at drive_column), row 2 (message 112); both padded
    // to one length. Other errors show the fixed text in row 1, fitted to that length.
    std::string box_line1_fixed;
    std::string box_line2;
    int box_width = 0, box_left = 0, drive_column = 0;
    // Box look, set by the windowing start-up (popup frame style, attention attribute).
    // Frame characters: top-left, top-right, bottom-left, bottom-right, horizontal, vertical;
    // all blank (or box_framed false) for plain boxes.
    uint8_t box_attr = 0x4F;
    bool box_framed = true;
    uint8_t box_frame[6] = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
};
// The critical-error handler (host::CriticalHandler), registered with its session as context
// (`host::set_critical_handler(critical_error_handler, &session)`): it counts in the session's
// `critical` and ends with its exit code. 0 ignore, 1 retry, 2 abort (it ends the process itself
// without the exit clean-up), never 3.
int critical_error_handler(void* session, int error_code, int drive, bool is_write);
// Lays out the session's two box texts from its module (messages 25 and 112) or their fixed
// forms; the windowing start-up calls it once the module is loaded (the handler calls it when
// needed).
void layout_critical_box(Session& session);
