#pragma once
// Running DOS commands and programs: the option words of OSCommand, DOSCommand and Run, the
// program search, the start of a child with or without swapping the engine out, the DOS shell
// and the restart. See README.md in this folder.

#include <cstdint>
#include <string>
#include <vector>

#include "core/session.h"

// ---- options of OSCommand, DOSCommand and Run --------------------------------------------------
struct RunOptions {
    bool quietly = false, noprompt = false, usesecond = false, swapout = false, noreturn = false;
    bool colour_given = false;
    uint16_t attr = 0x0700;          // the screen's attribute word while the child runs
    int positions = 0;               // "@xy(" positions found (0 to 2)
    int column[2] = {0, 0}, row[2] = {0, 0};
};
// Takes the trailing option words off `text` (whitespace runs reduced to one blank first), one at a
// time from the end; the first word that is no option ends the scan. The rest is cleaned: blanks
// reduced, enclosing quotes removed, doubled '\' collapsed. Returns 0, or 12 for one window
// position without the second.
int parse_run_options(Session& session, std::string& text, RunOptions& out);

// ---- starting a child --------------------------------------------------------------------------
constexpr int kRunNotFound = 512;        // program not found (also: the runner starts nothing)
constexpr int kRunNoMemory = 1024;       // no memory for the command data
constexpr int kRunSwapPlace = 256;       // the swap place could not be prepared
constexpr int kRunSwapWrite = 1280;      // the engine could not be written to its swap place
constexpr int kRunRunnerFailed = 256 + 31;  // the runner brought no exit code back (general failure)
constexpr size_t kMaxCommandTail = 127;
constexpr uint16_t kSwapAlways = 0xFFFF;

// One start: the program (empty: COMSPEC), its command tail, the spawn flag (0 replaces the
// engine, 1 starts and waits) and the memory needed in paragraphs (0 never swaps, 0xFFFF always).
// `command` is the text the command interpreter runs (for COMSPEC; "" for a plain shell).
struct SwapRequest {
    std::string program;
    std::string tail;
    int spawn = 1;
    uint16_t memory_needed = 0;
    bool interpreter = false;
    std::string command;
    std::string banner;              // spawn 0: printed after the exit clean-up
};
// The child's exit code (0 to 255) or a start failure (256 and above).
int run_child(Session& session, const SwapRequest& request);
// Completes a program path in place: with an extension the file must exist; without one, ".COM"
// then ".EXE"; without drive and directory every directory of PATH is tried too. An empty path
// means COMSPEC.
bool find_program(std::string& path);

// Where the engine goes while a child runs, decided for `request` against the machine.
enum class SwapPlace { None, Expanded, File };
SwapPlace swap_place_for(Session& session, uint16_t memory_needed, uint32_t bytes);
// The swap file's directory: TMP, else TEMP, without a trailing '\' or '/', when its drive is
// valid; otherwise the current directory ("" then).
std::string swap_directory(Session& session);
// The next DOS 2 swap file name after `name` ("$$AAAAAA.AAA" is the first): the letters count up
// from the end, the dot skipped, a Z carrying one place left. False after the last one.
bool next_dos2_swap_name(std::string& name);

// ---- state -------------------------------------------------------------------------------------
// This folder's record in the session (created by create_exec_state, gone with the session).
struct ExecState : ModuleState {
    static constexpr int kModuleSlot = 10;   // exec's place in the layer order
    bool command_run = false;        // set by every OSCommand and Run
    std::string swap_file;           // the swap file while a child runs ("" otherwise)
    SwapPlace last_swap = SwapPlace::None;  // where the last child's start put the engine
    // The engine's screen as it was before the child: what a swap moves out and brings back.
    std::vector<uint16_t> saved_cells;
};
void create_exec_state(Session& session);
// The exit clean-up's part: a swap file still there (the engine ended while a child ran) goes.
void remove_exec_swap_file(Session& session);

// ---- handlers ----------------------------------------------------------------------------------
void run_command(Session& session, const Line& line, bool is_run);   // OSCommand and DOSCommand (false), Run (true)
void shell_to_dos(Session& session, const Line& line);               // ExitToDOS, ExitToOS
void reboot_machine(Session& session, const Line& line);             // Reboot
