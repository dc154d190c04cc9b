// The composition root's wiring: the table of the subsystems' modules (command rows, rows of
// built-in values and condition words, state records) a session is made from, and the objects
// through which the lower layers reach the upper ones (handed to each session with its states).
#include "startup/startup.h"
#include "startup/payload.h"

#include "core/module.h"
#include "core/line.h"
#include "core/report.h"
#include "exec/command_table.h"
#include "exec/exec.h"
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

// Every subsystem's module, in layer order: the state records are made in this order, and the
// condition words are looked for in it.
constinit const Module* const kModules[] = {
    &kVarsModule, &kScriptModule, &kSysinfoModule, &kUiModule,    &kLibraryModule,
    &kPatchModule, &kSysfilesModule, &kExecModule, &kModemModule, &kInterpModule,
};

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

void use_engine_modules(Session& session) {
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
}

void create_session_states(Session& session) {
    use_engine_modules(session);
    // The state records, in layer order (the patcher fills in the library's patch applier).
    for (const Module* module : kModules)
        if (module->create_state) module->create_state(session);
    set_extract_script_builder(session, extract_mode_script);
    hand_ports_to(session);
    create_startup_state(session);
}
