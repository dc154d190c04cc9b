// Weak stand-ins for entry points the interpreter calls whose owners have not landed yet.
// Each owner's own (strong) definition replaces its stand-in at link time.
#include "platform/host.h"
#include "script/node.h"
#include "script/reader.h"

#define QS_WEAK __attribute__((weak))

// Script reader and compile pass.
QS_WEAK void read_script_text(host::Handle, uint32_t, uint32_t, bool, bool) {}
QS_WEAK void compile_script(LineNode*) {}
QS_WEAK extern const uint8_t kScriptKey = 0;
QS_WEAK ScriptSlot g_script_table[kScriptSlots];
QS_WEAK int g_current_script_slot = 0;
