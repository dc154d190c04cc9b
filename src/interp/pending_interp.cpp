// Weak stand-ins for entry points the interpreter calls whose owners have not landed yet.
// Each owner's own (strong) definition replaces its stand-in at link time.
#include <cstdlib>
#include <string>

#include "interp/messages.h"
#include "interp/report.h"
#include "platform/host.h"
#include "script/node.h"
#include "script/reader.h"
#include "startup/startup.h"

#define QS_WEAK __attribute__((weak))

// Error reporting.
QS_WEAK void report_error(int number, int, bool fatal) {
    if (fatal) end_program();
    (void)number;
}
QS_WEAK void ask_continue(const std::string&, int) {}
QS_WEAK void report_and_end(int, const std::string&, int) { end_program(); }
QS_WEAK int g_call_level = 0;
QS_WEAK uint16_t g_script_error_code = 0;
QS_WEAK uint16_t g_compile_error_count = 0;

// Language module.
QS_WEAK void load_language_module(host::Handle, bool) {}
QS_WEAK uint8_t upper_case_char(uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
QS_WEAK void upper_case_text(std::string& text) {
    for (char& c : text) c = static_cast<char>(upper_case_char(static_cast<uint8_t>(c)));
}

// Script reader and compile pass.
QS_WEAK void read_script_text(host::Handle, uint32_t, uint32_t, bool, bool) {}
QS_WEAK void compile_script(LineNode*) {}
QS_WEAK extern const uint8_t kScriptKey = 0;
QS_WEAK ScriptSlot g_script_table[kScriptSlots];
QS_WEAK int g_current_script_slot = 0;

// Start-up state.
QS_WEAK uint8_t g_install_mode = 0;

// Memory.
QS_WEAK void* allocate_zeroed(size_t size) { return std::calloc(1, size ? size : 1); }
QS_WEAK void release_block(void* p) { std::free(p); }
