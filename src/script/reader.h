#pragma once
// Script reader and compile pass.
#include <cstddef>
#include <cstdint>
#include "platform/host.h"
#include "core/node.h"
#include "core/session.h"
#include "script/compile.h"

// Reads `length` bytes from `start` of the open file into the session's current script slot's list.
// register_variables is set for the main script, clear for LoadScript. The logical line
// counter starts at 0 on every call; the progress display (scripts over 10000 bytes) is shown
// for the main script only. A line of 512 characters or more, or a logical line that cannot be
// completed inside one 4095-byte block, ends the process with code 2189; an InCase balance
// other than 0 at the end ends it with 2242.
void read_script_text(Session& session, host::Handle file, uint32_t start, uint32_t length, bool scrambled,
                      bool register_variables = true);
// The same reader over a script held in memory: `data` holds the whole file, the script is
// `length` bytes from `start` (cut at the end of `data`). Used by tests, fuzzing and builders.
void read_script_memory(Session& session, const void* data, size_t size, uint32_t start, uint32_t length,
                        bool scrambled, bool register_variables = true);
// What a compile pass found in its list that other subsystems act on.
struct CompileResult {
    // Bit 0: an EndModifyAutoexecBat line; bit 1: EndModifyConfigSys; bit 2: EndModifyStartupCmd.
    uint8_t system_files = 0;
};
// Gives every node of the list its token and checks the block structure; ends the run on errors.
// The first call (the main script) also sets up the global key table and lets the variable
// store process DefineVariables; later calls (ExecuteScript) run the pass alone.
CompileResult compile_script(Session& session, LineNode* head);
// The pass alone over a loaded script's list (what compile_script does after its first call).
CompileResult compile_loaded_script(Session& session, LineNode* head);
// The descrambling key byte (the builder uses the same).
extern const uint8_t kScriptKey;

// Allocates a zero-filled node (through allocate_zeroed), links it after `tail` (or makes it
// the head) and makes it the new tail. Returns it.
LineNode* append_node(Session& session, LineNode*& head, LineNode*& tail);
// Frees a list built by the reader: every node and every text block its owner nodes hold.
void release_script_list(LineNode*& head);

// Reader state left by the last read (tests and the compile pass's progress display).
struct ReaderState {
    LineNode* head = nullptr;
    LineNode* tail = nullptr;
    int32_t line_counter = 0;        // logical lines read
    uint32_t consumed = 0;           // bytes of the script consumed
    int16_t incase_balance = 0;
    bool progress = false;           // the progress display is on (main script over 10000 bytes)
};

// The script subsystem's record in the session: the reader's and the compile pass's state, the
// console progress bar and the reader's block buffer.
class ScriptState : public ModuleState {
public:
    static constexpr int kModuleSlot = 4;   // script's place in the layer order
    ReaderState reader;
    CompileState compile;
    bool test_mode = false;                 // a line whose first word is TestMode switched it on
    bool delay_screen_draw = false;         // a DelayScreenDraw line: the screen start leaves the screen as it is
    bool bar_shown = false;                 // the progress bar is on the console and not yet cleared
    uint8_t buffer[4096] = {};              // one block read (4095 bytes) and one byte more
};
// Makes the record (the create function of script's module).
void create_script_state(Session& session);
// The script folder's module: no rows, its state record (start-up lists it).
extern const Module kScriptModule;
