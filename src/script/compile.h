#pragma once
// The compile pass: tokens, block data lines, If levels, InCase cases, balance checks and the
// directives found while compiling. compile_script and compile_loaded_script are in reader.h.
#include <cstdint>

#include "core/node.h"
#include "core/session.h"

// Compile state (in the session's ScriptState, reader.h). Kept between passes (a loaded script is compiled again by ExecuteScript);
// after a pass without errors everything is back at its initial value.
struct CompileState {
    uint8_t pending_block = 0x20;    // flag byte of the open block's opener, 0x20 for none
    uint8_t if_depth = 0;
    uint8_t procedure_depth = 0;
    int16_t incase_depth = 0;
    uint8_t current_case = 0;
    int32_t last_incase_line = 0;    // 1-based
    int unknown_lines = 0;           // lines reported with error 8 or 25
    bool error = false;
    int last_token = 0;
    int32_t last_line = 0;           // 0-based line of the last token other than data line
    bool main_compiled = false;      // the main script's pass (key table, DefineVariables) ran
};

// Directive flags. (The boot files a pass finds closed are in its CompileResult, reader.h.)
// TestMode lines switch on ScriptState::test_mode (reader.h).
// The directory assignment checking flag is VarsState::directory_checking (vars/vars.h), the delay
// screen draw flag ScriptState::delay_screen_draw (reader.h); the global key table is the
// interpreter's (in its session record), set up through the main-pass hook before the main
// script's pass.

// The token of one node's text; sets the node's case and flags, the pending block and the
// directive flags. A null or blank text gives TK_Nothing (TK_DataLine while a block is open).
int keyword_of_line(Session& session, LineNode* node);
// The case number of a case label, on the text after its '=': 1..254 for a literal number,
// 255 for a label computed at run time (a variable reference before the ':'), 0 when invalid.
int case_label_value(Session& session, const char* text);

// A seam for tests and tools, held by the session as script's second port: when set, the pass's
// error reports (number, 1-based line) go here instead of the error reporter, which would print
// and wait for a key. The pass still ends the process where it would (through end_program; tests
// intercept the exit).
class CompileReports : public SessionPort {
public:
    static constexpr int kPortSlot = 2 * 4 + 1;  // script's second port
    virtual void report(Session& session, int number, int line) = 0;
};

// Puts the compile state and directive flags back to their initial values (tests).
void reset_compile_state(Session& session);

// What the compile pass asks of the layers above, a port the session holds: before the main
// script's pass the interpreter sets up its global key table. Without it nothing runs there.
class CompileRun : public SessionPort {
public:
    static constexpr int kPortSlot = 2 * 4;      // script's first port
    virtual void before_main_pass(Session& session) = 0;
};
