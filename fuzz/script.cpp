// Fuzzes the script reader and the compile pass: the first byte chooses scrambling and the -L
// warning, the rest is the script text. Exits are turned into exceptions.
#include <cstddef>
#include <cstdint>

#include "core/report.h"
#include "core/session.h"
#include "platform/host.h"
#include "script/compile.h"
#include "script/reader.h"
#include "startup/startup.h"
#include "vars/vars.h"

namespace {
struct Exit {
    int code;
};
// The compile pass's reports, dropped.
struct NoReports final : CompileReports {
    void report(Session&, int, int) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session session;
    create_vars_state(session);
    create_script_state(session);
    session.set_port<CompileReports>(std::make_unique<NoReports>());
    static bool ready = [] {
        host::set_exit_interceptor([](int code) { throw Exit{code}; });
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    const uint8_t options = data[0];
    ++data;
    --size;

    reset_compile_state(session);

    session.run.compile_error_count = 0;
    g_startup.block_keyword_warning = options & 2;
    g_startup.no_direct_video = options & 4;
    try {
        read_script_memory(session, data, size, 0, static_cast<uint32_t>(size), options & 1, true);
        compile_script(session, session.state<ScriptState>().reader.head);
        // A loaded script compiled after it goes through the same pass.
        compile_loaded_script(session, session.state<ScriptState>().reader.head);
    } catch (const Exit&) {
    }
    release_script_list(session.state<ScriptState>().reader.head);
    session.state<ScriptState>().reader = ReaderState{};
    return 0;
}
