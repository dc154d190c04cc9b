// The composition root's wiring: every subsystem's command rows and rows of built-in values and
// condition words, and the objects through which the lower layers reach the upper ones (handed
// to each session with its states).
#include "startup/startup.h"
#include "startup/payload.h"

#include "core/commands.h"
#include "core/line.h"
#include "core/report.h"
#include "exec/command_table.h"
#include "exec/exec.h"
#include "interp/control.h"
#include "interp/handlers.h"
#include "interp/interpreter.h"
#include "interp/ports.h"
#include "library/command_table.h"
#include "platform/host.h"
#include "library/library.h"
#include "modem/command_table.h"
#include "modem/modem.h"
#include "script/reader.h"
#include "patch/command_table.h"
#include "script/compile.h"
#include "sysfiles/command_table.h"
#include "sysinfo/sysinfo.h"
#include "sysfiles/sysfiles.h"
#include "sysinfo/command_table.h"
#include "ui/boxes.h"
#include "ui/command_table.h"
#include "ui/drives.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "vars/vars.h"

namespace {

void expand_arguments(Session& session, std::string& text) { expand_segment(session, text); }

void register_commands_in_order() {
    reset_command_registry();
    register_interp_commands();
    register_sysinfo_commands();
    register_ui_commands();
    register_library_commands();
    register_sysfiles_commands();
    register_exec_commands();
    register_modem_commands();
}

void register_builtins_in_order() {
    reset_builtin_rows();
    register_vars_builtins();
    register_sysinfo_builtins();
    register_library_builtins();
    register_modem_builtins();
}

void register_providers() {
    set_argument_expander(expand_arguments);
    BuiltinProviders b;
    b.call_level = call_level;
    g_builtin_providers = b;
}

// The objects that answer the lower folders' ports: the windows answer the reporter's screen,
// the interpreter the rest.
void hand_ports_to(Session& session) {
    session.set_port<ReportScreen>(make_report_screen());
    session.set_port<ReportRun>(make_report_run());
    session.set_port<ScreenRun>(make_screen_run());
    session.set_port<ValueSources>(make_value_sources());
    session.set_port<CompileRun>(make_compile_run());
}

}  // namespace

void create_session_states(Session& session) {
    // The subsystems that keep a state record in the session, in layer order.
    create_vars_state(session);
    create_script_state(session);
    create_sysinfo_state(session);
    create_ui_state(session);
    create_library_state(session);
    // The patcher fills in the library's patch applier in its record.
    register_patch_commands(session);
    sysfiles::create_sysfiles_state(session);
    create_exec_state(session);
    create_modem_state(session);
    create_interp_state(session);
    set_extract_script_builder(session, extract_mode_script);
    hand_ports_to(session);
    create_startup_state(session);
}

void register_subsystems() {
    register_commands_in_order();
    register_builtins_in_order();
    register_providers();
    // Every keyword must have been given its fate by some table above, and every place of the
    // built-in values' search order its row.
    std::vector<std::string> unclaimed = unclaimed_keywords();
    std::vector<int> unfilled = unfilled_builtin_places();
    if (!unclaimed.empty() || !unfilled.empty()) {
        for (const std::string& k : unclaimed) host::console_printf("\ncommand table: no fate for \"%s\"", k.c_str());
        for (int place : unfilled) host::console_printf("\nbuilt-in values: no row for place %d", place);
        host::console_printf("\n");
        host::exit_process(255);
    }
}
