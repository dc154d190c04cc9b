// Time per key in a 255-item menu and a 2000-line scrolling viewer, typed by a headless key
// script in process. Each iteration types one script of a few hundred keys (the host is set up
// outside the timing); "per_key" is the time of one key: reading it, moving, redrawing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/session.h"
#include "interp/interpreter.h"
#include "platform/host.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "vars/vars.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "ui/boxes.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "startup/startup.h"

namespace {

struct ExitCalled {
    int code;
};

// Headless host typing `keys`, the window system started in `session` (given its records).
void start(Session& session, const std::string& keys) {
    host::reset_for_tests();
    std::string a0 = "quillset", a1 = "--keys-text=" + keys;
    char* argv[] = {a0.data(), a1.data(), nullptr};
    host::init(2, argv);
    host::set_exit_interceptor([](int code) { throw ExitCalled{code}; });
    create_session_states(session);  // fresh state records
    vars_state(session).builtin_state.escaped = false;
    start_windowing(session);
}

std::string repeat(const std::string& keys, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += keys;
    return out;
}

int count_keys(const std::string& script) {
    std::vector<host::KeyEvent> events;
    std::string error;
    host::parse_key_script(script, events, error);
    return static_cast<int>(events.size());
}

const std::vector<MenuItem>& menu_items() {
    static const std::vector<MenuItem> items = [] {
        std::vector<MenuItem> out;
        for (int i = 1; i <= 255; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%c item %03d", 'A' + (i - 1) % 26, i);
            out.push_back(MenuItem{name, {}, {}});
        }
        return out;
    }();
    return items;
}

const LineList& viewer_lines() {
    static const LineList lines = [] {
        LineList out;
        for (int i = 1; i <= 2000; ++i) {
            char line[48];
            std::snprintf(line, sizeof line, "line %04d of the text in the scrolling box", i);
            out.push_back(line);
        }
        return out;
    }();
    return lines;
}

void per_key(benchmark::State& state, int keys) {
    state.counters["per_key"] =
        benchmark::Counter(keys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * keys);
}

// Every key of `keys` moves the highlight or redraws the menu; Enter ends it.
void BM_Menu255(benchmark::State& state, std::string keys) {
    keys += "{Enter}";
    const int n = count_keys(keys);
    Session session;
    create_vars_state(session);
    for (auto _ : state) {
        state.PauseTiming();
        start(session, keys);
        state.ResumeTiming();
        benchmark::DoNotOptimize(show_menu(session, -1, -1, "NONE", menu_items(), 1));
    }
    per_key(state, n);
    host::set_exit_interceptor(nullptr);
}
BENCHMARK_CAPTURE(BM_Menu255, Down, repeat("{Down}", 254));
BENCHMARK_CAPTURE(BM_Menu255, PgDn_PgUp, repeat(repeat("{PgDn}", 31) + repeat("{PgUp}", 31), 4));
BENCHMARK_CAPTURE(BM_Menu255, End, repeat("{End}", 250));
BENCHMARK_CAPTURE(BM_Menu255, Home, "{End}" + repeat("{Home}", 249));
BENCHMARK_CAPTURE(BM_Menu255, TypeAhead, repeat("c", 125) + repeat("z", 125));

// Every key of `keys` scrolls or redraws the 23 rows; Esc ends the viewer.
void BM_Viewer2000(benchmark::State& state, std::string keys) {
    keys += "{Esc}";
    const int n = count_keys(keys);
    Session session;
    create_vars_state(session);
    for (auto _ : state) {
        state.PauseTiming();
        start(session, keys);
        state.ResumeTiming();
        scrolling_viewer(session, -1, -1, "NONE", viewer_lines(), 0);
    }
    per_key(state, n);
    host::set_exit_interceptor(nullptr);
}
BENCHMARK_CAPTURE(BM_Viewer2000, Down, repeat("{Down}", 500));
BENCHMARK_CAPTURE(BM_Viewer2000, PgDn_PgUp, repeat(repeat("{PgDn}", 86) + repeat("{PgUp}", 86), 3));
BENCHMARK_CAPTURE(BM_Viewer2000, End, repeat("{End}", 500));

}  // namespace
