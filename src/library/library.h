#pragma once
// The file library: the library context, the reader, the member window, the file queue and the
// extraction engine. One context per run (library_of(session)). The byte layout is library_format.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "library/library_format.h"
#include "platform/host.h"
#include "vars/vars.h"
#include "core/session.h"

// ---- the member window and installation sizes --------------------------------------------------
constexpr int kWindowEntries = 200;         // member window
constexpr uint32_t kRound = 2048;           // installation sizes count whole 2048-byte units

inline uint32_t round_up_2048(uint32_t n) { return n % kRound ? (n / kRound + 1) * kRound : n; }

using PatchApplier = void (*)(Session& session, const std::string& target);

struct PayloadLibrary {
    bool present = false;
    uint32_t trailer_position = 0;
    uint32_t position = 0;            // the "[PVL]" tag
    uint32_t directory_position = 0;  // the "[PVM]" tag
};

// ---- context ---------------------------------------------------------------------------------
struct LibraryContext {
    std::string path;                   // up to 80
    host::Handle handle = -1;
    bool embedded = false, named = false, available = false, loaded = false;
    bool preview_notice_shown = false;
    bool first_load_done = false;
    uint32_t trailer = 0, directory = 0, base = 0;   // T, D, B
    int entry_size = 0;
    uint16_t count = 0;
    uint32_t directory_length = 0;
    std::string product, version, spare;
    uint8_t disk_id_mode = 0, drive_choice = 0;
    std::string default_directory;
    std::vector<std::string> directories;            // directory table, record n at n - 1
    std::vector<DiskRecord> disks;                   // at least one record once loaded
    std::vector<uint16_t> saved_index;               // every member's own field 15
    int current_disk = 1;
    uint32_t volume_limit = 0x7FFFFFFF;
    uint32_t position = 0;                           // read position in the current volume file
    // Library reads go through this buffer, filled kLibraryReadAhead bytes at a time (whatever the
    // decoder asks for); it holds the volume's bytes from ahead_base, of which ahead_at are used.
    std::vector<uint8_t> ahead;
    uint32_t ahead_base = 0;
    size_t ahead_at = 0, ahead_end = 0;
    bool switched = false;                           // a volume switch has been made
    // expected identity of the disk asked for
    std::string expect_label, expect_product, expect_version, expect_disk;
    // member window
    std::vector<uint8_t> window;
    uint32_t window_start = 0;
    bool window_dirty = false;
    bool swapped = false;                            // the directory lives in the swap file
    host::Handle swap = -1;
    // One entry outside the window, read from the swap file on its own when an access jumps away
    // from the window; the window itself moves only when the next jump lands just after the last
    // one (a pass over the directory).
    std::vector<uint8_t> lone;
    int32_t lone_index = -1;
    bool lone_dirty = false;
    int32_t last_jump = -1;
    uint64_t pages_read = 0;                         // window reads from the swap file (measured)
};

// ---- reader ----------------------------------------------------------------------------------
bool find_library_file(Session& session);
void load_library(Session& session);
// Loads when a library can be found; false when there is none (nothing reported).
bool ensure_library_loaded(Session& session);
void release_library_tables(Session& session);
bool switch_to_disk(Session& session, int n);
// SetCurrentMediaTo: disk `n` is in the drive (nothing is opened or asked; the next read opens
// that disk's volume).
void set_current_disk(Session& session, int n);
// InstallSeries: the library at `path` replaces the current one; the old queue is dropped.
void use_series_library(Session& session, const std::string& path);
// Opens the current volume when no handle is open (first read of a run).
size_t read_library_data(Session& session, void* buffer, size_t count);
// Seeks the open library to member data offset `offset` of the current volume.
bool seek_library(Session& session, uint32_t offset);
void close_library(Session& session);
void list_library(Session& session);
void dump_library_header(Session& session);
void write_test_library(Session& session);
uint32_t crc_of_library_member(Session& session, const std::string& name);

// ---- member window ---------------------------------------------------------------------------
uint16_t member_count(Session& session);
uint8_t member_byte(Session& session, int i, int field);
uint16_t member_word(Session& session, int i, int field);
uint32_t member_long(Session& session, int i, int field);
std::string member_name(Session& session, int i);
void member_groups(Session& session, int i, int field, uint16_t out[3]);
void set_member_byte(Session& session, int i, int field, uint8_t value);
void set_member_word(Session& session, int i, int field, uint16_t value);

// ---- file queue ------------------------------------------------------------------------------
struct QueueState {
    uint16_t queued = 0;
    bool all_queued = false;
    uint32_t quesize = 0;
    int target_slot = 1;
    std::vector<std::string> targets;      // slot k at k - 1 (texts as written, before expansion)
    int current_member = 0;
    std::string work_directory;
    bool work_directory_made = false;     // chosen and present for this run
    bool work_directory_created = false;  // made by this run (not there before): removed at exit
    bool work_directory_own_name = false;  // the engine's "_:\ISFYZQVO.TWJ", not a SwapDir= one
};

// ---- this folder's record in the session ------------------------------------------------------
// Created by create_library_state (start-up), gone with the session.
struct LibraryState : ModuleState {
    static constexpr int kModuleSlot = 7;   // library's place in the layer order
    // The log stays open from command to command (the file commands write to it too) until a run
    // or a report closes it.
    host::Handle log = -1;
    PatchApplier patch_applier = nullptr;   // filled in by the patcher
    PayloadLibrary payload;                 // the library inside the installer file
    LibraryContext library;                 // the loaded library and its member window
    QueueState queue;                       // the file queue and the work directory
};
void create_library_state(Session& session);
inline LibraryContext& library_of(Session& session) { return session.state<LibraryState>().library; }
inline QueueState& queue_of(Session& session) { return session.state<LibraryState>().queue; }

struct NamePattern { std::string name, ext; };
NamePattern parse_name_pattern(const std::string& text);
bool name_matches(const NamePattern& p, const std::string& member);
uint32_t size_of_groups(Session& session, const std::string& list, int* error);
std::string make_work_directory(Session& session, uint32_t bytes);
void close_swap_file(Session& session);
void recompute_quesize(Session& session);
// The additional space requirement changed by `delta` (assignment to [AdditionalSpaceRequired]).
void additional_space_changed(Session& session, int32_t delta);

// ---- extraction --------------------------------------------------------------------------------
void install_queue(Session& session);
uint32_t required_space(Session& session);
void uninstall_queue(Session& session);
// Reset of every piece of library state (tests, InstallSeries keeps the queue alone).
void reset_library_state(Session& session);

// ---- log -------------------------------------------------------------------------------------
bool log_is_open(Session& session);
void open_log(Session& session);
void log_write(Session& session, const std::string& text);
void log_error_line(Session& session, const std::string& text);
void close_log(Session& session);

// ---- the queue's answers to the interpreter, the reporter and FileListFromLibrary -----------
bool files_still_queued(Session& session);
// [AdditionalSpaceRequired] changed by `delta`: the size total follows.
void adjust_queue_size(Session& session, int32_t delta);
// "&NOLOAD.DAT": pre-read the library directory.
void preload_library_directory(Session& session);
// The quit procedure: closing notices, the log closed, then the exit code.
[[noreturn]] void quit_installation(Session& session, bool quiet);
std::vector<std::string> queue_file_list(Session& session);

// ---- patch members -----------------------------------------------------------------------------
// Applies the patch member just written to `target` to the installed file it names. The patcher
// registers itself; without one a patch member reports error 134.
void set_patch_applier(Session& session, PatchApplier applier);
void apply_patch_member(Session& session, const std::string& target);

// ---- the library inside the installer file ---------------------------------------------------
// Start-up fills this in from the payload trailer before the library is loaded.


// ---- start-up and exit steps -------------------------------------------------------------------
void list_library_map(Session& session);         // map mode listing of the named library
void release_library_buffers(Session& session);
void remove_work_directory(Session& session);    // exit clean-up: the work directory and its swap file
void preview_exit_cleanup(Session& session);     // exit clean-up: the preview's test library
