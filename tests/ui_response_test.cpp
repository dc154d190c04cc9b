// Responsiveness: a 255-item menu and a 2000-line scrolling viewer driven by long key scripts
// (result and run time), and a long piece of drawing work on a real terminal (a pseudo-terminal
// in a child process) that must not turn every cell change into a terminal update.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "interp/interpreter.h"
#include "core/report.h"
#include "core/settings.h"
#include "platform/host.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "ui/boxes.h"
#include "ui/menu.h"
#include "ui/screen.h"

#include "ui_test_support.h"
#include "startup/startup.h"

#if defined(__SANITIZE_ADDRESS__)
#define QS_RESPONSE_SLOW 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QS_RESPONSE_SLOW 1
#endif
#endif
#ifndef QS_RESPONSE_SLOW
#define QS_RESPONSE_SLOW 0
#endif

namespace {

using test_support::Ended;

// Sanitizer builds run everything about ten times slower.
constexpr double kSlowdown = QS_RESPONSE_SLOW ? 10.0 : 1.0;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string repeat(const std::string& key, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += key;
    return out;
}

// Item i (from 1) starts with letter 'A' + (i - 1) % 26.
std::vector<MenuItem> lettered_items(int n) {
    std::vector<MenuItem> out;
    for (int i = 1; i <= n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%c item %03d", 'A' + (i - 1) % 26, i);
        out.push_back(MenuItem{name, {}, {}});
    }
    return out;
}

LineList numbered_lines(int n) {
    LineList out;
    for (int i = 1; i <= n; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %04d of the text", i);
        out.push_back(line);
    }
    return out;
}

class UiResponse : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the test works in
    void TearDown() override {
        test_support::stop_host();
    }
    // Headless host typing `keys`, the window system started.
    void start(const std::string& keys) {
        test_support::start_host({"quillset", "--keys-text=" + keys});
        create_ui_state(session);  // a fresh screen
        session.settings = EngineSettings{};
        vars_state(session).builtin_state.escaped = false;
        ui_of(session).windows.pending_title.clear();
        start_windowing(session);
    }
    // Number of the first "line NNNN" on the screen, -1 when none shows.
    static int top_line_shown() {
        std::string text = host::screen_text();
        size_t p = text.find("line ");
        return p == std::string::npos ? -1 : std::atoi(text.c_str() + p + 5);
    }
};

TEST_F(UiResponse, LongMenuAnswersEveryKey) {
    // 255 items, 8 rows; the last page starts at item 248. 'C' items: 3, 29, ..., 237 (10);
    // 'Z' items: 26, 52, ..., 234 (9); type-ahead steps through them and wraps.
    struct Case {
        const char* what;
        std::string keys;
        int chosen;
    } cases[] = {
        {"Down past the end", repeat("{Down}", 500), 255},
        {"PgDn to the last page, then up", repeat("{PgDn}", 40) + repeat("{Up}", 450), 1},
        {"PgDn keeps the row", "{Down}{Down}" + repeat("{PgDn}", 20), 163},
        {"End and Home", repeat("{End}{Home}", 249) + "{End}{Down}{Down}", 250},
        {"type-ahead C", repeat("c", 500), 237},
        {"type-ahead Z", repeat("z", 500), 130},
        {"type-ahead after End", "{End}" + repeat("a", 499), 209},
    };
    const auto items = lettered_items(255);
    for (const Case& c : cases) {
        start(c.keys + "{Enter}");
        auto t0 = std::chrono::steady_clock::now();
        int chosen = show_menu(session, -1, -1, "NONE", items, 1);
        double s = seconds_since(t0);
        EXPECT_EQ(chosen, c.chosen) << c.what;
        EXPECT_LT(s, 1.0 * kSlowdown) << c.what;
    }
}

TEST_F(UiResponse, LongViewerAnswersEveryKey) {
    // 2000 lines in a framed viewer of 23 text rows: the last top line is 1978, PgDn moves by 23.
    struct Case {
        const char* what;
        std::string keys;
        int top;
    } cases[] = {
        {"Down", repeat("{Down}", 500), 501},
        {"PgDn, then Up", repeat("{PgDn}", 80) + repeat("{Up}", 400), 1441},
        {"PgDn past the end", repeat("{PgDn}", 500), 1978},
        {"End and Home", repeat("{End}{Home}", 250), 1},
        {"End, then Up", "{End}" + repeat("{Up}", 499), 1479},
    };
    const LineList lines = numbered_lines(2000);
    for (const Case& c : cases) {
        // No Esc at the end: the script runs out while the viewer still shows its lines.
        start(c.keys);
        testing::internal::CaptureStderr();
        auto t0 = std::chrono::steady_clock::now();
        int code = -1;
        try {
            scrolling_viewer(session, -1, -1, "NONE", lines, 0);
        } catch (const Ended& e) {
            code = e.code;
        }
        double s = seconds_since(t0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 254) << c.what;
        EXPECT_EQ(top_line_shown(), c.top) << c.what;
        EXPECT_LT(s, 1.0 * kSlowdown) << c.what;
    }
}

// What the child reports about its run on the pseudo-terminal.
struct TerminalRun {
    double flushed_each = 0;   // seconds per bar update when every update is flushed
    double throttled = 0;      // seconds for all updates of the throttled run
    size_t bytes = 0;          // terminal output during the throttled run and the exit
    bool have_terminal = false;  // a pseudo-terminal could be made
    int status = -1;           // the child's wait status
    bool ok = false;
};

constexpr int kCalibrationUpdates = 2000;
constexpr int kUpdates = 100000;

// In the child: the engine's screen on the pseudo-terminal `slave`, the short bar drawn with an
// update flushed each time, then kUpdates times as the extraction draws it. Never returns.
[[noreturn]] void terminal_child(const char* slave, int report_fd, int mark_fd) {
    setsid();
    int fd = ::open(slave, O_RDWR);
    if (fd < 0) _exit(3);
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(fd, TIOCSWINSZ, &ws);
    dup2(fd, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    if (fd > STDOUT_FILENO) ::close(fd);
    setenv("TERM", "xterm", 1);
    test_support::start_host({"quillset"}, {.intercept_exit = false});
    if (host::headless()) _exit(4);
    test_support::TestSession session;   // the run the screen belongs to
    start_windowing(session);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalibrationUpdates; ++i) {
        draw_short_bar(session, i % 101, 100, 12, 20);
        host::flush_screen();
    }
    double each = seconds_since(t0) / kCalibrationUpdates;
    // Tell the parent where the throttled run starts, so that it counts only that output.
    char m = 'm';
    if (::write(mark_fd, &m, 1) != 1) _exit(5);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kUpdates; ++i) draw_short_bar(session, i % 101, 100, 12, 20);
    double all = seconds_since(t0);
    host::flush_screen();
    host::release_screen();
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.9f %.9f", each, all);
    if (::write(report_fd, buf, static_cast<size_t>(n)) != n) _exit(6);
    _exit(0);
}

TerminalRun run_on_terminal() {
    TerminalRun r;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master)) return r;
    std::string slave = ptsname(master);
    int report[2], mark[2];
    if (pipe(report) != 0 || pipe(mark) != 0) return r;
    r.have_terminal = true;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        ::close(master);
        ::close(report[0]);
        ::close(mark[0]);
        terminal_child(slave.c_str(), report[1], mark[1]);
    }
    ::close(report[1]);
    ::close(mark[1]);
    // Drain the terminal (the child blocks on a full one); count from the mark on.
    bool marked = false, child_done = false;
    std::string answer;
    auto t0 = std::chrono::steady_clock::now();
    while (seconds_since(t0) < 60.0 * kSlowdown) {
        pollfd fds[3] = {{master, POLLIN, 0}, {mark[0], POLLIN, 0}, {report[0], POLLIN, 0}};
        if (poll(fds, 3, 100) < 0) break;
        char buf[4096];
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            if (::read(mark[0], buf, 1) == 1) marked = true;
            else fds[1].fd = -1;
        }
        if (fds[0].revents & POLLIN) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0 && marked) r.bytes += static_cast<size_t>(n);
        }
        if (fds[2].revents & (POLLIN | POLLHUP)) {
            ssize_t n = ::read(report[0], buf, sizeof buf);
            if (n > 0) answer.append(buf, static_cast<size_t>(n));
            else child_done = true;
        }
        if (child_done && !(fds[0].revents & POLLIN)) break;
    }
    int status = 0;
    if (!child_done) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ::close(master);
    ::close(report[0]);
    ::close(mark[0]);
    r.status = status;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::sscanf(answer.c_str(), "%lf %lf", &r.flushed_each, &r.throttled) == 2;
    return r;
}

// The extraction redraws its bar after every piece it writes. On a real terminal those draws
// reach the terminal at most about 20 times a second: measured against the same updates each
// followed by a flush, and by the bytes the terminal receives.
TEST_F(UiResponse, DrawingWorkIsNotFlushedPerUpdateTiming) {
    TerminalRun r = run_on_terminal();
    if (!r.have_terminal) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_TRUE(r.ok) << "the terminal run failed, wait status " << r.status;
    const double per_update_flushing = r.flushed_each * kUpdates;
    // Flushing every update would take per_update_flushing; the throttled run must be far below.
    EXPECT_LT(r.throttled, per_update_flushing / 10) << "flushed: " << r.flushed_each * 1e6
                                                      << " us per update; throttled run " << r.throttled << " s";
    EXPECT_LT(r.throttled, 1.0 * kSlowdown);
    // At most ~20 updates a second reach the terminal, each well under 2 KB for a 40-cell bar
    // (a few extra for the last flush and the exit).
    const double flushes = 20 * r.throttled + 5;
    EXPECT_LT(static_cast<double>(r.bytes), flushes * 2048) << r.bytes << " bytes in " << r.throttled << " s";
    std::printf("[ bar x %d ] flushed each: %.2f us/update; throttled: %.1f ms total; %zu bytes out\n", kUpdates,
                r.flushed_each * 1e6, r.throttled * 1e3, r.bytes);
}

}  // namespace
