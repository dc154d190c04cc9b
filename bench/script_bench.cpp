// Reading and compiling scripts of 10,000 and 100,000 lines (from memory, so that only the
// reader and the compile pass are measured).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/session.h"
#include "core/report.h"
#include "platform/host.h"
#include "script/compile.h"
#include "core/keywords.h"
#include "script/reader.h"
#include "script/sample.h"
#include "vars/vars.h"

namespace {

struct Exit {
    int code;
};

// The compile pass's reports, dropped.
struct NoReports final : CompileReports {
    // Satisfies the port the compile pass reports through and discards every call, so no report
    // output enters the timing.
    void report(Session&, int, int) override {}
};

// Each iteration rebuilds the compile and variable state, reads the script from memory and
// compiles the list hanging from the reader's head. The resets are inside the timed part; making
// the sample text is not.
void read_and_compile(benchmark::State& state) {
    host::set_exit_interceptor([](int code) { throw Exit{code}; });
    const std::string text = sample_script(static_cast<int>(state.range(0)));
    Session session;
    create_vars_state(session);
    create_script_state(session);
    session.set_port<CompileReports>(std::make_unique<NoReports>());
    for (auto _ : state) {
        // Both resets come before the read, so each pass starts from fresh state instead of what
        // the previous pass compiled.
        reset_compile_state(session);
        create_vars_state(session);
        read_script_memory(session, text.data(), text.size(), 0, static_cast<uint32_t>(text.size()), false, false);
        compile_loaded_script(session, session.state<ScriptState>().reader.head);
        benchmark::DoNotOptimize(session.state<ScriptState>().reader.head);
        // Freeing the list is kept out of the figure, yet has to happen in every iteration, or the
        // lists would pile up.
        state.PauseTiming();
        release_script_list(session.state<ScriptState>().reader.head);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(read_and_compile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void keyword_lookup(benchmark::State& state) {
    static const char* const kWords[] = {"Beep", "SetPopupAttrTo", "ZmodemSendFiles", ".C", "NoSuchWord",
                                         "endif", "[InstallationDirectory]", "GetQuedFiles"};
    size_t i = 0;
    for (auto _ : state) {
        // The mask works because the table has exactly eight words: i = 9 gives index 1,
        // "SetPopupAttrTo". Adding or removing a word means changing it.
        const char* w = kWords[i++ & 7];
        benchmark::DoNotOptimize(find_keyword(w, __builtin_strlen(w)));
    }
}
BENCHMARK(keyword_lookup);

}  // namespace
