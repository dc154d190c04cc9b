// The engine on a pseudo-terminal whose other side closes (its window shut), while it waits for
// the user to enlarge a small terminal or for a key: it ends at once, through its exit clean-up,
// as on a hang-up signal, and does not spin. Once as the terminal's session leader (the kernel
// sends it the hang-up) and once on a terminal that is not its controlling one (no signal comes;
// reads end, polls say hung up). And a stop signal in the wait for a larger terminal, which stays:
// the exit does not wait for it either, and gives the terminal back. A window that closes may send
// its hang-up twice (the terminal's own and the kernel's): that is one hang-up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "library_support.h"
#include "platform_test_support.h"
#include "test_support.h"

namespace {

using namespace library_test;

struct LostCase {
    const char* name;
    int cols, rows;       // the terminal's size
    const char* shown;    // on the terminal once the engine waits
    bool controlling;     // the terminal is the engine's controlling terminal
    int sig;              // 0: the terminal goes; else this signal is sent and the terminal stays
    const char* term;     // TERM: a full description, or the plain rendering
};

double seconds_of(const struct timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

class LostTerminalTiming : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostTerminalTiming, EndsAsOnAHangUp) {
    const LostCase& c = GetParam();
    Product p;
    // On a terminal large enough the pop-up waits for a key with the work directory made.
    spit(p.a + "/SETUP.INF", "PopUp T=TEMPDIRECTORY\r\nCreateFile C:\\AFTER.TXT\r\nSoLong Quietly\r\n");
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master))
        GTEST_SKIP() << "no pseudo-terminal";
    std::string slave = ptsname(master);
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(c.rows);
    ws.ws_col = static_cast<unsigned short>(c.cols);
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);

    std::string program = p.a + "/quillset";
    std::vector<std::string> args{program, "--drive=C:" + p.c, "--floppy=A:" + p.a, "--screen-log=" + p.screen};
    std::string err_file = p.tmp / "err";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int fd = open(slave.c_str(), O_RDWR | (c.controlling ? 0 : O_NOCTTY));
        if (fd < 0) _exit(120);
        if (c.controlling && ioctl(fd, TIOCSCTTY, 0) != 0) _exit(121);
        int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(err, 2);
        if (chdir(p.c.c_str()) != 0) _exit(122);
        setenv("TERM", c.term, 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);

    // Drain the terminal until the engine waits.
    std::string seen;
    auto t0 = std::chrono::steady_clock::now();
    while (seen.find(c.shown) == std::string::npos && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) {
        struct pollfd pfd = {master, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) seen.append(buf, static_cast<size_t>(n));
    }
    bool waiting = seen.find(c.shown) != std::string::npos;
    if (waiting) usleep(200000);  // well inside its wait

    if (c.sig) kill(pid, c.sig);
    else close(master);  // the window is shut
    auto closed = std::chrono::steady_clock::now();
    int status = 0;
    struct rusage usage {};
    pid_t got = 0;
    std::string after;  // what the terminal got after the signal
    while ((got = wait4(pid, &status, WNOHANG, &usage)) == 0 && std::chrono::steady_clock::now() - closed < std::chrono::seconds(3)) {
        usleep(5000);
        struct pollfd pfd = {master, POLLIN, 0};
        char buf[4096];
        ssize_t n = 0;
        while (c.sig && poll(&pfd, 1, 0) > 0 && (n = read(master, buf, sizeof buf)) > 0) after.append(buf, static_cast<size_t>(n));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    if (got == 0) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
    }
    double cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    ASSERT_TRUE(waiting) << "the engine never showed \"" << c.shown << "\"; stderr: " << slurp(err_file);
    ASSERT_NE(got, 0) << "still running " << seconds << " s later, " << cpu << " s of CPU";
    EXPECT_LT(seconds, test_support::kSanitized ? 2.0 : 0.5);
    EXPECT_LT(cpu, test_support::kSanitized ? 2.0 : 0.5) << "CPU seconds of the whole run";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << "; stderr: " << slurp(err_file);
    EXPECT_EQ(WTERMSIG(status), c.sig ? c.sig : SIGHUP);
    if (c.sig) {
        struct pollfd pfd = {master, POLLIN, 0};
        char buf[4096];
        ssize_t n = 0;
        while (poll(&pfd, 1, 0) > 0 && (n = read(master, buf, sizeof buf)) > 0) after.append(buf, static_cast<size_t>(n));
        EXPECT_NE(after.find("\x1b[?1049l"), std::string::npos) << "the alternate screen was not left";
        close(master);
    }
    // Through the exit clean-up: the exit snapshot written, the work directory (when the script
    // got as far as making it) removed, and the script went no further.
    EXPECT_NE(p.screen_text().find(std::string(80, '=')), std::string::npos);
    for (const auto& e : fs::directory_iterator(p.c)) ADD_FAILURE() << "left in C: " << e.path().filename();
}

const LostCase kCases[] = {
    {"SizeWaitSessionLeader", 60, 20, "enlarge", true, 0, "xterm"},
    {"SizeWaitNoSignal", 60, 20, "enlarge", false, 0, "xterm"},
    {"KeyWaitSessionLeader", 80, 25, "T=C:", true, 0, "xterm"},
    {"KeyWaitNoSignal", 80, 25, "T=C:", false, 0, "xterm"},
    {"PlainKeyWaitNoSignal", 80, 25, "T=C:", false, 0, "dumb"},
    {"SizeWaitTerminate", 60, 20, "enlarge", true, SIGTERM, "xterm"},
};

INSTANTIATE_TEST_SUITE_P(Waits, LostTerminalTiming, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LostCase>& i) { return std::string(i.param.name); });

// Two hang-ups before the engine acts on the first: it still ends through its clean-up (a second
// stop signal of another kind ends at once, without it).
void two_hang_ups() {
    platform_test::start_real_host();
    raise(SIGHUP);
    raise(SIGHUP);
    host::delay_ms(1);
    std::_Exit(0);
}

TEST(LostTerminalDeath, RepeatedHangUpIsOneHangUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(two_hang_ups(), ::testing::KilledBySignal(SIGHUP), "hook ran");
}

}  // namespace
