// Weak stand-ins for entry points the screen and prompts call whose owners have not landed yet.
// Each owner's own definition replaces the stand-in at link time.
#include <string>
#include <vector>

#include "interp/messages.h"
#include "interp/report.h"
#include "platform/host.h"
#include "startup/startup.h"
#include "ui/boxes.h"

#define QS_WEAK __attribute__((weak))

// Interpreter: the LetButton key table.
QS_WEAK uint16_t run_key_procedure(uint16_t key) { return key; }

// Extraction engine: the quit procedure.
QS_WEAK void quit_installation(bool) { end_program(); }

// Messages and error reporting (their owners replace these).
QS_WEAK std::vector<std::string> fetch_message(int number, MessageArgs) {
    return {"message " + std::to_string(number)};
}
QS_WEAK std::string fetch_message_line(int number, MessageArgs) { return "message " + std::to_string(number); }
QS_WEAK char yes_char() { return 'Y'; }
QS_WEAK char no_char() { return 'N'; }
QS_WEAK bool g_main_border_drawn = false;
QS_WEAK bool g_popup_border_drawn = false;
QS_WEAK bool g_windows_open = false;
