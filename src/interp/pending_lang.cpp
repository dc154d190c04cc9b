// Weak stand-ins for entry points the messages and the error reporter call whose owners have not
// landed yet. Each owner's own definition replaces the stand-in at link time.
#include <cstdlib>
#include <string>
#include <vector>

#include "interp/report.h"
#include "platform/host.h"
#include "startup/startup.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "ui/window.h"

#define QS_WEAK __attribute__((weak))

// Interpreter.
QS_WEAK int g_call_level = 0;
QS_WEAK void end_nested_run() {}
QS_WEAK void show_closing_messages() {}

// File queue.
QS_WEAK bool files_still_queued() { return false; }

// Screen code: the window forms of the reports.
QS_WEAK void ui_report_error_window(const std::vector<std::string>& lines) {
    open_window(-1, -1, lines, g_attrs.attention);
    while (next_key() == 0) {
    }
    close_window();
}
QS_WEAK bool ui_continue_box(const std::vector<std::string>& lines) { return attention_yes_no_box(lines) == 1; }
QS_WEAK void show_status_line(const char*) {}
QS_WEAK void ui_show_support_info() {}

// Start-up: memory and the way out.
QS_WEAK void* allocate_zeroed(size_t size) {
    void* p = std::calloc(size ? size : 1, 1);
    if (!p) host::exit_process(255);
    return p;
}
QS_WEAK void release_block(void* p) { std::free(p); }
QS_WEAK void end_program(int code) { host::exit_process(code); }
