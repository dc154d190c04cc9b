// The composition root's wiring: the table of the subsystems' modules (command rows, rows of
// built-in values and condition words, state records) a session is made from, and the providers
// and hooks through which the lower layers reach the upper ones.
#include "startup/startup.h"

#include "core/module.h"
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

// Every subsystem's module, in layer order: the state records are made in this order, and the
// condition words are looked for in it.
constinit const Module* const kModules[] = {
    &kVarsModule, &kScriptModule, &kSysinfoModule, &kUiModule,    &kLibraryModule,
    &kPatchModule, &kSysfilesModule, &kExecModule, &kModemModule, &kInterpModule,
};

void register_providers() {
    ReportSink sink;
    sink.windows_open = windows_open;
    sink.error_window = show_error_window;
    sink.continue_box = show_continue_box;
    sink.status_message = show_status_message;
    sink.support_box = show_support_box;
    sink.message_width = message_wrap_width;
    sink.in_nested_run = in_nested_run;
    sink.end_nested_run = end_nested_run;
    sink.closing_messages = show_closing_messages;
    sink.files_still_queued = files_still_queued;
    set_report_sink(sink);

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
    session.use_modules(kModules);
    // Every keyword must have been given its fate by some module, and every place of the
    // built-in values' search order its row.
    std::vector<std::string> unclaimed = session.modules().unclaimed_keywords();
    std::vector<int> unfilled = session.modules().unfilled_places();
    if (!unclaimed.empty() || !unfilled.empty()) {
        for (const std::string& k : unclaimed) host::console_printf("\ncommand table: no fate for \"%s\"", k.c_str());
        for (int place : unfilled) host::console_printf("\nbuilt-in values: no row for place %d", place);
        host::console_printf("\n");
        host::exit_process(255);
    }
    session.argument_expander = expand_arguments;
    // The state records, in layer order (the patcher fills in the library's patch applier).
    for (const Module* module : kModules)
        if (module->create_state) module->create_state(session);
    set_extract_script_builder(session, extract_mode_script);
}

void register_subsystems() { register_providers(); }
