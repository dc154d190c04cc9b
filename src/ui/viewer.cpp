// The script viewer: the per-line hook that shows free memory, appends to the trace file and
// opens the ScriptView window with the line about to run and the variables.
#include "ui/viewer.h"

#include <cstdio>
#include <string>

#include "core/cursor.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "vars/vars.h"

namespace {

void append_trace(Session& session, const char* text, int line_no) {
    const std::string& name = g_startup.debug_trace_file;
    if (name.empty()) return;
    uint8_t attr = 0;
    host::Handle h = -1;
    if (host::get_attributes(name, attr) != host::E_OK) {
        if (host::create_file(name, 0, h) != host::E_OK) {
            ask_continue(session, "Unable to create " + name, session.report_line());
            return;
        }
        host::close_file(h);
    }
    if (host::open_file(name, host::OPEN_READWRITE, h) != host::E_OK) {
        ask_continue(session, "Unable to open " + name, session.report_line());
        return;
    }
    uint32_t position = 0;
    host::seek_file(h, 0, host::SEEK_FROM_END, position);
    std::string line = std::to_string(line_no + 1) + ". " + text + "\r\n";
    size_t put = 0;
    int e = host::write_file(h, line.data(), line.size(), put);
    host::close_file(h);
    if (e != host::E_OK || put != line.size()) ask_continue(session, "Unable to write to " + name, session.report_line());
}

std::string view_title() {
    std::string title = " ScriptView " + std::string(30, '\xC4') + " ";
    title += '\x18';
    title += " ";
    title += '\x19';
    title += " PgUp PgDn Home End Esc CtrlX ";
    return title;
}

}  // namespace

void trace_line(Session& session, const char* text, int line_no) {
    UiState& ui = ui_of(session);
    if (debug_flag(3)) {
        char memory[16];
        std::snprintf(memory, sizeof memory, "%6ld", static_cast<long>(host::largest_free_block()));
        host::set_cursor(0, 0);
        write_text(session, 0, memory, ui.attrs.screen);
    }
    if (!text) return;
    if (debug_flag(2)) append_trace(session, text, line_no);
    if (!g_startup.script_viewer) return;

    uint8_t style = ui.frames.popup_style;
    bool shadows = ui.frames.shadows;
    ui.frames.popup_style = FRAME_DOUBLE;  // the frame characters stay as they are
    ui.frames.shadows = false;
    LineList lines;
    char first[96];
    std::snprintf(first, sizeof first, "%5i %-70.70s", line_no + 1, text);
    lines.emplace_back(first);
    for (std::string& entry : list_variables(session)) lines.push_back(entry.substr(0, 78));
    ui_of(session).viewer_height_limit = 5;
    ui_of(session).windows.pending_title = view_title();
    scrolling_viewer(session, 1, 1, "NONE", lines, 80);
    ui.frames.popup_style = style;
    ui.frames.shadows = shadows;
    ui.windows.pending_title.clear();
}

