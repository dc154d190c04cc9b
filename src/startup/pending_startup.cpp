// Weak stand-ins for entry points that start-up calls and whose owners have not landed yet.
// Each owner's strong definition replaces the stand-in at link time.
#include <string>
#include <vector>

#include "interp/messages.h"
#include "library/crc32.h"
#include "platform/host.h"
#include "script/node.h"
#include "script/reader.h"
#include "startup/hooks.h"
#include "startup/payload.h"
#include "startup/startup_internal.h"

#define QS_WEAK __attribute__((weak))


// Language module and messages.
QS_WEAK void load_language_module(host::Handle, uint32_t, bool) {}
QS_WEAK void release_language_module() {}
QS_WEAK std::vector<std::string> fetch_message(int number, MessageArgs) {
    return {"message " + std::to_string(number)};
}
QS_WEAK std::string fetch_message_line(int number, MessageArgs) { return "message " + std::to_string(number); }
QS_WEAK bool language_module_loaded() { return false; }
QS_WEAK void prepare_case_conversion() {}

// Script reader and compile pass.
QS_WEAK void read_script_text(host::Handle, uint32_t, uint32_t, bool, bool) {}
QS_WEAK void compile_script(LineNode*) {}
QS_WEAK extern const uint8_t kScriptKey = 0xA5;
QS_WEAK ScriptSlot g_script_table[kScriptSlots];
QS_WEAK int g_current_script_slot = 0;

// CRC-32 table.
QS_WEAK void build_crc_table() {}

// Drive map: ON DRIVE's answer.
QS_WEAK void set_forced_drive_entry(char, int) {}
