// Screen hot paths: the progress bars drawn from the extraction's write callback, window
// opening and closing, and the teletype writer used by the copy window.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/session.h"
#include "platform/host.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "startup/startup.h"

namespace {

// The headless host (started once), then the session's state records and a cleared screen.
void headless(Session& session) {
    static bool done = false;
    if (!done) {
        done = true;
        host::reset_for_tests();
        std::string a0 = "quillset", a1 = "--keys-text=";
        char* argv[] = {a0.data(), a1.data(), nullptr};
        host::init(2, argv);
    }
    create_session_states(session);
    clear_screen(session);
}

void BM_LongAndShortBars(benchmark::State& state) {
    Session session;
    headless(session);
    int32_t total = 1 << 20, done = 0;
    for (auto _ : state) {
        done = (done + 4096) % total;
        draw_long_bar(session, done, total, 12, 10);
        draw_short_bar(session, done, total, 14, 20);
    }
}
BENCHMARK(BM_LongAndShortBars);

void BM_OpenCloseWindow(benchmark::State& state) {
    Session session;
    headless(session);
    LineList lines;
    for (int i = 0; i < 10; ++i) lines.push_back(".c Line number " + std::to_string(i) + " of the window text");
    for (auto _ : state) {
        open_window(session, -1, -1, lines, ui_of(session).attrs.popup);
        close_window(session);
    }
}
BENCHMARK(BM_OpenCloseWindow);

void BM_TeletypeCopyWindow(benchmark::State& state) {
    Session session;
    headless(session);
    open_window(session, 14, -1, {std::string(69, ' '), "", "", "", "", "", ""}, 0x0700);
    for (auto _ : state) teletype_write(session, "C:\\PRODUCT\\SUBDIR\\FILENAME.EXT\n");
    close_window(session);
}
BENCHMARK(BM_TeletypeCopyWindow);

}  // namespace
