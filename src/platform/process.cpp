// Process exit, console output, the clock, child programs and the bell.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/host_internal.h"

namespace host {
using namespace detail;

// ---- exit -------------------------------------------------------------------------------------
void set_exit_hook(void (*hook)()) { g.exit_hook = hook; }

// The handler gets the code in finish() just before the process would end, so it can leave by
// another route, such as throwing. An empty function turns interception off.
void set_exit_interceptor(std::function<void(int code)> handler) { g.interceptor = std::move(handler); }

namespace {
// SIGTERM, SIGHUP or SIGINT that came in and has not been acted on yet (0: none). The handler
// only records it; the next host service ends the process through exit_process.
volatile sig_atomic_t g_stop_signal = 0;
// The stop signal exit_process is ending the process for: after the clean-up the process ends
// by that signal, so a parent sees how it ended.
int g_ending_signal = 0;
// Set once the terminal was found gone: the run is ending for a hang-up.
volatile sig_atomic_t g_terminal_lost = 0;

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

void on_stop_signal(int sig) {
    if (g_stop_signal == 0) {
        g_stop_signal = sig;
        return;
    }
    // A hang-up while one is already being acted on is the same event: a closed terminal window
    // may send one to the process group as well as the kernel's to the session leader.
    if (sig == SIGHUP && (g_stop_signal == SIGHUP || g_terminal_lost)) return;
    // A second one: the clean-up has not started or does not finish. Give the terminal back
    // and end at once, as the signal's default action would.
    terminal_restore_from_signal();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when this handler returns
}

}  // namespace

namespace detail {
int recorded_stop_signal() { return g_stop_signal; }
[[noreturn]] void finish_process(int code);
}  // namespace detail

namespace {
[[noreturn]] void finish(int code) {
    discard_created_files();
    sync_batch_directory();
    terminal_restore_for_exit();
    std::fflush(stdout);
    std::fflush(stderr);
    if (g.interceptor) {
        g.exiting = false;
        g_ending_signal = 0;
        g_stop_signal = 0;
        g_terminal_lost = 0;
        auto handler = g.interceptor;
        handler(code);
        // The interceptor must not return; end anyway rather than run on.
    }
    if (g_ending_signal) {
        int sig = g_ending_signal;
        signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(sig);
    }
    _exit(code & 0xFF);
}
}  // namespace

namespace detail {
void install_stop_signal_handlers() {
    for (int sig : kStopSignals) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        for (int other : kStopSignals) sigaddset(&sa.sa_mask, other);
        // Reads and writes go on after the handler; the layer's own waits (poll, nanosleep) return
        // early all the same and look at the signal.
        sa.sa_flags = SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
}

void remove_stop_signal_handlers() {
    for (int sig : kStopSignals) signal(sig, SIG_DFL);
    g_stop_signal = 0;
    g_ending_signal = 0;
    g_terminal_lost = 0;
}

bool stop_signal_pending() { return g_stop_signal != 0 && !g.exiting; }

void stop_for_lost_terminal() {
    g_terminal_lost = 1;
    if (g.exiting) return;
    if (g_stop_signal == 0) g_stop_signal = SIGHUP;
    act_on_stop_signal();
}
}  // namespace detail

void act_on_stop_signal() {
    if (!stop_signal_pending()) return;
    g_ending_signal = g_stop_signal;
    exit_process(128 + g_ending_signal);
}

void exit_process(int code) {
    if (!g.exiting) {
        g.exiting = true;
        snapshot_screen();
        discard_created_files();  // a file being rewritten keeps its old version
        sync_batch_directory();
        if (g.exit_hook && !g.exit_hook_ran) {
            g.exit_hook_ran = true;
            g.exit_hook();  // may itself end the process; the guard keeps it to one run
        }
    }
    finish(code);
}

namespace detail {
void finish_process(int code) { finish(code); }
}  // namespace detail

void exit_into_child(const ChildRequest& request, std::string_view banner, int not_started_code) {
    if (!g.exiting) {
        g.exiting = true;
        snapshot_screen();
        discard_created_files();
        sync_batch_directory();
        if (g.exit_hook && !g.exit_hook_ran) {
            g.exit_hook_ran = true;
            g.exit_hook();
        }
    }
    terminal_restore_for_exit();
    console_write(banner);
    std::fflush(stdout);
    int code = 0;
    ChildStart started = start_child(request, code);
    finish(started == CHILD_RAN ? code : not_started_code);
}

void request_restart(bool warm) {
    std::fflush(stdout);
    sync();
    std::fprintf(stderr, "restart requested (%s)\n", warm ? "warm" : "cold");
    std::fflush(stderr);
    exit_process(253);
}

void abort_process(int code) {
    if (!g.exiting) {
        snapshot_screen();
        discard_created_files();
    }
    g.exiting = true;
    finish(code);
}

// ---- console ----------------------------------------------------------------------------------
void console_write(std::string_view text) {
    console_output(cp437_to_utf8(text, false));
}

void console_printf(const char* fmt, ...) {
    char small[512];
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    // The first vsnprintf uses up ap, so a second formatting pass needs its own copy.
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(copy);
        return;
    }
    // n leaves out the terminator, so 511 characters still fit in small, while 512 take the heap
    // path.
    if (static_cast<size_t>(n) < sizeof small) {
        console_write(std::string_view(small, static_cast<size_t>(n)));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), fmt, copy);
        big.resize(static_cast<size_t>(n));
        console_write(big);
    }
    va_end(copy);
}

void console_flush() { std::fflush(stdout); }

// ---- clock ------------------------------------------------------------------------------------
namespace detail {
uint64_t real_ms() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    ProcessFacts& p = g.process;
    if (!p.real_started) {
        p.real_start = now;
        p.real_started = true;
    }
    const struct timespec& start = p.real_start;
    // Whole nanoseconds first: a negative nanosecond difference divided on its own rounds up.
    int64_t ns = (static_cast<int64_t>(now.tv_sec) - start.tv_sec) * 1000000000LL +
                 (static_cast<int64_t>(now.tv_nsec) - start.tv_nsec);
    return static_cast<uint64_t>(ns / 1000000);
}
}  // namespace detail

void delay_ms(uint32_t ms) {
    act_on_stop_signal();
    if (g.clock == ClockMode::Virtual) {
        g.virtual_ms += ms;
        return;
    }
    flush_screen();
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) act_on_stop_signal();  // a signal cuts the sleep short
}

uint64_t ticks_ms() {
    act_on_stop_signal();
    if (g.clock == ClockMode::Virtual) return ++g.virtual_ms;  // a polling loop always moves on
    return real_ms();
}

DateTime now() {
    // Reading the date leaves virtual time alone, whereas ticks_ms() advances it.
    uint64_t elapsed = g.clock == ClockMode::Virtual ? g.virtual_ms : real_ms();
    int64_t start = g.clock_start_epoch;
    if (!g.initialised) {
        struct tm tm {};
        time_t t = time(nullptr);
        localtime_r(&t, &tm);
        // Local fields are packed as if they were UTC, so gmtime_r below unpacks the same local
        // time with no second zone shift.
        start = static_cast<int64_t>(timegm(&tm));
    }
    time_t t = static_cast<time_t>(start + static_cast<int64_t>(elapsed / 1000));
    struct tm tm {};
    gmtime_r(&t, &tm);
    DateTime dt;
    dt.year = tm.tm_year + 1900;
    dt.month = tm.tm_mon + 1;
    dt.day = tm.tm_mday;
    dt.hour = tm.tm_hour;
    dt.minute = tm.tm_min;
    dt.second = tm.tm_sec;
    // An elapsed 1239 ms leaves 239, which gives 23 hundredths.
    dt.hundredths = static_cast<int>((elapsed % 1000) / 10);
    dt.weekday = tm.tm_wday;
    return dt;
}

// ---- printers ----------------------------------------------------------------------------------
namespace {
constexpr uint8_t kPrinterReady = 0x90, kPrinterIoError = 0x08;
bool printer_attached(int port) {
    // Ports count from 1; the range tests must come first because they guard the array index.
    return port >= 1 && port <= 4 && port <= machine_fact_int("lpt", 1) && !g.printer_file[port - 1].empty();
}
}  // namespace

uint8_t printer_status(int port) { return printer_attached(port) ? kPrinterReady : kPrinterIoError; }

uint8_t printer_write(int port, uint8_t byte) {
    if (!printer_attached(port)) return kPrinterIoError;
    // A reference, so the descriptor opened for the first byte is kept for later ones. A failed
    // open leaves it negative and the next byte tries again.
    int& fd = g.printer_fd[port - 1];
    if (fd < 0) fd = open(g.printer_file[port - 1].c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return kPrinterIoError;
    while (write(fd, &byte, 1) != 1)
        if (errno != EINTR) return kPrinterIoError;
    return kPrinterReady;
}

}  // namespace host
