// Expansion of typical script lines: without any reference, with references, with built-ins,
// and a condition.
#include <benchmark/benchmark.h>

#include <string>

#include "core/session.h"
#include "startup/startup.h"
#include "sysinfo/sysinfo.h"
#include "vars/register.h"
#include "vars/vars.h"

namespace {

// The session the expansions run in.
Session& bench_session() {
    static Session session;
    return session;
}

void set_up() {
    static bool done = false;
    if (done) return;
    done = true;
    Session& session = bench_session();
    use_engine_modules(session);     // the rows of built-in values and condition words
    create_sysinfo_state(session);   // the machine facts the condition words read
    create_vars_state(session);      // the store the expansions read
    register_line_variables(session, "[Number1] [String1] [Dir1] [YesOrNo1]", 1);
    static char l0[] = "DefineVariables", l1[] = "Text [Title] := Quill Product", l2[] = "EndDefineVariables";
    static LineNode n2{l2}, n1{l1}, n0{l0};
    n0.next = &n1;
    n1.next = &n2;
    define_variables(session, &n0, false);
    set_variable_from_text(session, "[Number1]", "42");
    set_variable_from_text(session, "[String1]", "C:\\QUILL");
}

void run(benchmark::State& state, const char* line) {
    set_up();
    for (auto _ : state) {
        std::string t = line;
        expand_text(bench_session(), t);
        benchmark::DoNotOptimize(t);
    }
}

void BM_PlainLine(benchmark::State& s) {
    run(s, "PopUp \"Please insert the disk labelled Program Files and press Enter to go on\" 10 5");
}
void BM_References(benchmark::State& s) { run(s, "CopyFiles [String1]\\*.* [Dir1] [Title] [Number1] [Nothing]"); }
void BM_BuiltIns(benchmark::State& s) { run(s, "Text DOSVERSION YESWORD TEXTFORNUMBER 342 INSTALLMODE"); }
void BM_Condition(benchmark::State& s) {
    set_up();
    for (auto _ : s) benchmark::DoNotOptimize(evaluate_condition(bench_session(), "([Number1] + 1 > 40 .AND. VGA) .OR. [Title] contains quill"));
}

BENCHMARK(BM_PlainLine);
BENCHMARK(BM_References);
BENCHMARK(BM_BuiltIns);
BENCHMARK(BM_Condition);

}  // namespace
