// The interpreter's answers to the ports of the folders below, each a thin pass to the folder
// that holds the answer (the interpreter's nested runs and key table, the library's queue and
// product record, the system files' value forms, the screen's status line).
#include "interp/ports.h"

#include "interp/control.h"
#include "library/library.h"
#include "sysfiles/sysfiles.h"
#include "ui/report_ui.h"

namespace {

class RunReports final : public ReportRun {
public:
    bool in_nested_run(Session& session) override { return ::in_nested_run(session); }
    void end_nested_run(Session& session) override { ::end_nested_run(session); }
    void closing_messages(Session& session) override { show_closing_messages(session); }
    bool files_still_queued(Session& session) override { return ::files_still_queued(session); }
};

class RunScreen final : public ScreenRun {
public:
    uint16_t key_filter(Session& session, uint16_t key) override { return run_key_procedure(session, key); }
    void quit(Session& session, bool quiet) override { quit_installation(session, quiet); }
    std::string default_directory(Session& session) override { return library_of(session).default_directory; }
};

class RunValues final : public ValueSources {
public:
    std::vector<std::string> library_file_list(Session& session) override { return queue_file_list(session); }
    bool text_file_value_form(Session& session, std::string& text) override {
        return sysfiles::text_file_value(session, text);
    }
    void full_path_search_status(Session& session, const std::string& directory) override {
        show_full_path_search_status(session, directory);
    }
    int call_level(Session& session) override { return ::call_level(session); }
};

class RunCompile final : public CompileRun {
public:
    void before_main_pass(Session& session) override { init_key_table(session); }
};

}  // namespace

std::unique_ptr<ReportRun> make_report_run() { return std::make_unique<RunReports>(); }
std::unique_ptr<ScreenRun> make_screen_run() { return std::make_unique<RunScreen>(); }
std::unique_ptr<ValueSources> make_value_sources() { return std::make_unique<RunValues>(); }
std::unique_ptr<CompileRun> make_compile_run() { return std::make_unique<RunCompile>(); }
