// The composition root's wiring: every subsystem's command rows and rows of built-in values and
// condition words, and the providers and hooks through which the lower layers reach the upper
// ones. Called once, before anything else runs.
#include "startup/startup.h"

#include "core/commands.h"
#include "core/line.h"
#include "core/report.h"
#include "exec/command_table.h"
#include "exec/exec.h"
#include "interp/control.h"
#include "interp/handlers.h"
#include "interp/interpreter.h"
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

std::string library_default_directory_name(Session& session) { return library_of(session).default_directory; }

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
    ReportSink sink;
    sink.error_window = show_error_window;
    sink.continue_box = show_continue_box;
    sink.status_message = show_status_message;
    sink.support_box = show_support_box;
    sink.in_nested_run = in_nested_run;
    sink.end_nested_run = end_nested_run;
    sink.closing_messages = show_closing_messages;
    sink.files_still_queued = files_still_queued;
    set_report_sink(sink);

    set_argument_expander(expand_arguments);

    BuiltinProviders b;
    b.library_file_list = queue_file_list;
    b.full_path_search_status = show_full_path_search_status;
    b.text_file_value_form = sysfiles::text_file_value;
    b.call_level = call_level;
    g_builtin_providers = b;

    BoxHooks boxes;
    boxes.key_filter = run_key_procedure;
    boxes.quit = quit_installation;
    set_box_hooks(boxes);

    set_default_directory_provider(library_default_directory_name);
    set_main_pass_hook(init_key_table);
}

}  // namespace

void create_session_states(Session& session) {
    // The subsystems that keep a state record in the session, in layer order.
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
