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

void headless() {
    static bool done = false;
    if (done) return;
    done = true;
    host::reset_for_tests();
    std::string a0 = "quillset", a1 = "--keys-text=";
    char* argv[] = {a0.data(), a1.data(), nullptr};
    host::init(2, argv);
    register_subsystems();
    reset_ui_for_tests();
    clear_screen();
}

void BM_LongAndShortBars(benchmark::State& state) {
    headless();
    int32_t total = 1 << 20, done = 0;
    for (auto _ : state) {
        done = (done + 4096) % total;
        draw_long_bar(done, total, 12, 10);
        draw_short_bar(done, total, 14, 20);
    }
}
BENCHMARK(BM_LongAndShortBars);

void BM_OpenCloseWindow(benchmark::State& state) {
    headless();
    LineList lines;
    for (int i = 0; i < 10; ++i) lines.push_back(".c Line number " + std::to_string(i) + " of the window text");
    Session session;
    for (auto _ : state) {
        open_window(session, -1, -1, lines, g_attrs.popup);
        close_window();
    }
}
BENCHMARK(BM_OpenCloseWindow);

void BM_TeletypeCopyWindow(benchmark::State& state) {
    headless();
    Session session;
    open_window(session, 14, -1, {std::string(69, ' '), "", "", "", "", "", ""}, 0x0700);
    for (auto _ : state) teletype_write("C:\\PRODUCT\\SUBDIR\\FILENAME.EXT\n");
    close_window();
}
BENCHMARK(BM_TeletypeCopyWindow);

}  // namespace
