// Process exit, console output, the clock, child programs and the bell.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/host_internal.h"

namespace host {
using namespace detail;

// ---- exit -------------------------------------------------------------------------------------
void set_exit_hook(void (*hook)()) { g.exit_hook = hook; }

void set_exit_interceptor(std::function<void(int code)> handler) { g.interceptor = std::move(handler); }

namespace {
[[noreturn]] void finish(int code) {
    discard_open_temporaries();
    terminal_restore_for_exit();
    std::fflush(stdout);
    std::fflush(stderr);
    if (g.interceptor) {
        g.exiting = false;
        auto handler = g.interceptor;
        handler(code);
        // The interceptor must not return; end anyway rather than run on.
    }
    _exit(code & 0xFF);
}
}  // namespace

void exit_process(int code) {
    if (!g.exiting) {
        g.exiting = true;
        snapshot_screen();
        if (g.exit_hook && !g.exit_hook_ran) {
            g.exit_hook_ran = true;
            g.exit_hook();  // may itself end the process; the guard keeps it to one run
        }
    }
    finish(code);
}

void abort_process(int code) {
    if (!g.exiting) snapshot_screen();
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
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(copy);
        return;
    }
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
    static bool started = false;
    static struct timespec start;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!started) {
        start = now;
        started = true;
    }
    // Whole nanoseconds first: a negative nanosecond difference divided on its own rounds up.
    int64_t ns = (static_cast<int64_t>(now.tv_sec) - start.tv_sec) * 1000000000LL +
                 (static_cast<int64_t>(now.tv_nsec) - start.tv_nsec);
    return static_cast<uint64_t>(ns / 1000000);
}
}  // namespace detail

void delay_ms(uint32_t ms) {
    if (g.clock == ClockMode::Virtual) {
        g.virtual_ms += ms;
        return;
    }
    flush_screen();
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
}

uint64_t ticks_ms() {
    if (g.clock == ClockMode::Virtual) return ++g.virtual_ms;  // a polling loop always moves on
    return real_ms();
}

DateTime now() {
    uint64_t elapsed = g.clock == ClockMode::Virtual ? g.virtual_ms : real_ms();
    int64_t start = g.clock_start_epoch;
    if (!g.initialised) {
        struct tm tm {};
        time_t t = time(nullptr);
        localtime_r(&t, &tm);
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
    dt.hundredths = static_cast<int>((elapsed % 1000) / 10);
    dt.weekday = tm.tm_wday;
    return dt;
}

// ---- printers ----------------------------------------------------------------------------------
namespace {
constexpr uint8_t kPrinterReady = 0x90, kPrinterIoError = 0x08;
bool printer_attached(int port) {
    return port >= 1 && port <= 4 && port <= machine_fact_int("lpt", 1) && !g.printer_file[port - 1].empty();
}
}  // namespace

uint8_t printer_status(int port) { return printer_attached(port) ? kPrinterReady : kPrinterIoError; }

uint8_t printer_write(int port, uint8_t byte) {
    if (!printer_attached(port)) return kPrinterIoError;
    int& fd = g.printer_fd[port - 1];
    if (fd < 0) fd = open(g.printer_file[port - 1].c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return kPrinterIoError;
    while (write(fd, &byte, 1) != 1)
        if (errno != EINTR) return kPrinterIoError;
    return kPrinterReady;
}

// ---- child programs ---------------------------------------------------------------------------
bool run_program(std::string_view command_line, int& exit_code) {
    exit_code = 0;
    if (g.exec == ExecMode::Off) return false;
    std::string dir = host_path_of(".");
    if (dir.empty()) return false;
    std::string command(command_line);
    bool had_screen = !g.headless;
    if (had_screen) release_screen();
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        if (had_screen) take_over_screen();
        return false;
    }
    if (pid == 0) {
        signal(SIGXFSZ, SIG_DFL);  // ignored by the engine only
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (g.headless) {
            int null_fd = open("/dev/null", O_RDONLY);
            if (null_fd >= 0) {
                dup2(null_fd, STDIN_FILENO);
                close(null_fd);
            }
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (had_screen) take_over_screen();
    if (WIFEXITED(status)) {
        exit_code = WEXITSTATUS(status);
        if (exit_code == 127) return false;  // the shell could not find or start the program
        return true;
    }
    exit_code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
    return true;
}

}  // namespace host
