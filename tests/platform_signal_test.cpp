// SIGTERM, SIGHUP and SIGINT from outside: the engine notices them at its next host service and
// ends through its exit clean-up (open temporaries removed, the log's lines kept, the work
// directory removed), then by the signal itself. In-process for the services, end to end for a
// headless install, and on a private tmux server for the terminal's modes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "library_support.h"
#include "platform_test_support.h"
#include "tmux_support.h"

namespace {

// ---- in-process: which services act on a recorded signal ------------------------------------------

bool g_hook_ran = false;

// The names in host directory `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

struct ServiceCase {
    const char* name;
    int sig;
    std::function<void()> call;
};

class StopSignal : public platform_test::HostTest, public ::testing::WithParamInterface<ServiceCase> {};

// A file being rewritten when the signal comes keeps its old version; the exit hook runs once.
TEST_P(StopSignal, NextServiceEndsThroughTheExitHook) {
    const ServiceCase& c = GetParam();
    platform_test::spit(path("c/OLD.TXT"), "old version");
    start({"--keys-text=ab", "--drive=C:" + path("c")});
    g_hook_ran = false;
    host::set_exit_hook([] { g_hook_ran = true; });
    host::Handle h = -1;
    ASSERT_EQ(host::create_file("C:\\OLD.TXT", 0, h), host::E_OK);
    size_t put = 0;
    ASSERT_EQ(host::write_file(h, "new", 3, put), host::E_OK);
    ASSERT_EQ(names_in(path("c")).size(), 2u);  // the file and its temporary

    ASSERT_EQ(raise(c.sig), 0);  // recorded only: the process goes on
    try {
        c.call();
        FAIL() << c.name << " did not end the process";
    } catch (const test_support::Ended& e) {
        EXPECT_EQ(e.code, 128 + c.sig);
    }
    EXPECT_TRUE(g_hook_ran);
    EXPECT_EQ(names_in(path("c")), std::vector<std::string>{"OLD.TXT"});
    EXPECT_EQ(platform_test::slurp(path("c/OLD.TXT")), "old version");
    // Acted on once: the services work again (as after any intercepted exit).
    EXPECT_NO_THROW(host::delay_ms(1));
}

const ServiceCase kServices[] = {
    {"ReadKey", SIGTERM, [] { host::read_key(); }},
    {"KeyPending", SIGHUP, [] { host::key_pending(); }},
    {"WriteFile", SIGINT, [] {
         host::Handle h = -1;
         size_t put = 0;
         host::create_file("C:\\OTHER.TXT", 0, h);
         host::write_file(h, "x", 1, put);
     }},
    {"ReadFile", SIGTERM, [] {
         host::Handle h = -1;
         char b[4];
         size_t got = 0;
         host::open_file("C:\\OLD.TXT", host::OPEN_READ, h);
         host::read_file(h, b, sizeof b, got);
     }},
    {"Delay", SIGHUP, [] { host::delay_ms(10); }},
    {"Ticks", SIGINT, [] { host::ticks_ms(); }},
    {"FlushScreen", SIGTERM, [] { host::flush_screen(); }},
};

INSTANTIATE_TEST_SUITE_P(Services, StopSignal, ::testing::ValuesIn(kServices),
                         [](const ::testing::TestParamInfo<ServiceCase>& i) { return std::string(i.param.name); });

void one_signal_then_a_service() {
    platform_test::start_real_host();
    raise(SIGTERM);
    host::delay_ms(1);
    std::_Exit(0);
}

void two_signals() {
    platform_test::start_real_host();
    raise(SIGINT);
    raise(SIGINT);
    std::fputs("went on\n", stderr);
    std::_Exit(0);
}

// Without the test's interceptor the process ends by the signal itself, after the hook.
TEST(StopSignalDeath, EndsByTheSignalAfterTheHook) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(one_signal_then_a_service(), ::testing::KilledBySignal(SIGTERM), "hook ran");
}

// A second signal before the first was acted on ends at once, without the clean-up.
TEST(StopSignalDeath, SecondSignalEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(two_signals(), ::testing::KilledBySignal(SIGINT), "^$");
}

// ---- end to end: a headless install interrupted -------------------------------------------------------

using namespace library_test;

constexpr size_t kBigSize = 24u << 20;
constexpr int kSmallMembers = 210;  // more than 200: the library's directory goes to a work directory

// Text with some noise: it deflates, and takes a while to unpack.
std::string big_contents() {
    std::string s(kBigSize, '\0');
    uint32_t x = 12345;
    for (size_t k = 0; k < s.size(); ++k) {
        x = x * 1103515245u + 12345u;
        s[k] = (k & 7) < 6 ? static_cast<char>('a' + (x >> 16) % 20) : static_cast<char>(x >> 24);
    }
    return s;
}

class HeadlessStop : public ::testing::TestWithParam<int> {
  protected:
    static void SetUpTestSuite() {
        product_ = new Product;
        std::string manifest = "product Big\nversion 1\ndefault-directory BIG\nmethod deflate\nlevel 1\n";
        for (int i = 0; i < kSmallMembers; ++i) {
            std::string name = "S" + std::to_string(i) + ".TXT";
            product_->source(name, "small " + std::to_string(i) + "\r\n");
            manifest += "file src/" + name + " method=stored\n";
        }
        product_->source("BIG.DAT", big_contents());
        manifest += "file src/BIG.DAT\n";
        built_ = product_->library(manifest).code == 0;
        fs::remove_all(product_->src);
    }
    static void TearDownTestSuite() {
        delete product_;
        product_ = nullptr;
    }
    static Product* product_;
    static bool built_;
};
Product* HeadlessStop::product_ = nullptr;
bool HeadlessStop::built_ = false;

// The signal comes while BIG.DAT is being unpacked (the moment its temporary appears). The run
// ends within moments; nothing of the run is left but the whole members and the log's lines.
TEST_P(HeadlessStop, InstallEndsThroughTheCleanUp) {
    ASSERT_TRUE(built_);
    const int sig = GetParam();
    Product& p = *product_;
    fs::remove_all(p.c);
    fs::create_directories(p.c + "/BIG");
    spit(p.c + "/BIG/LOGFILE", "an earlier run\r\n");

    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (p.c + "/BIG").c_str(), IN_CREATE), 0);
    Started run = p.start_engine("[InstallationDirectory] := C:\\BIG\r\nLogging ON\r\nQueFiles\r\nBIG.DAT\r\n"
                                 "EndQueFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n",
                                 "", {"--free=C:500000000"});
    // Waits for BIG.DAT's temporary (at most 30 seconds), then signals.
    bool seen = false;
    auto t0 = std::chrono::steady_clock::now();
    while (!seen && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30)) {
        struct pollfd pfd = {watch, POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        alignas(inotify_event) char buf[4096];
        ssize_t n = read(watch, buf, sizeof buf);
        for (char* at = buf; n > 0 && at < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(at);
            if (ev->len && std::string(ev->name) != "LOGFILE") seen = true;
            at += sizeof(inotify_event) + ev->len;
        }
    }
    close(watch);
    ASSERT_TRUE(seen) << "no temporary appeared";
    ASSERT_EQ(kill(run.pid, sig), 0);
    auto signalled = std::chrono::steady_clock::now();
    int status = 0;
    RunResult r = finish(run, 60, &status);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();

    ASSERT_TRUE(WIFSIGNALED(status)) << r.code << r.out << r.err;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_LT(seconds, 5.0);
    // No temporary and no half-written member; the work directory has gone.
    EXPECT_EQ(names_in(p.c + "/BIG"), std::vector<std::string>{"LOGFILE"});
    EXPECT_EQ(names_in(p.c), std::vector<std::string>{"BIG"});
    std::string log = slurp(p.c + "/BIG/LOGFILE");
    EXPECT_EQ(log.rfind("an earlier run\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("Extracting Files:\r\n"), std::string::npos) << log;
    // The exit snapshot was written.
    EXPECT_FALSE(p.screen_text().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessStop, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(sigabbrev_np(i.param)); });

// ---- on a terminal: the modes come back --------------------------------------------------------------

class TerminalStop : public ::testing::TestWithParam<int> {};

// The engine waits for a key in a tmux pane with the work directory made. After the signal the
// pane is out of the alternate screen, the keypad is back in its normal mode (cursor keys and
// numeric keypad), and the line settings are back. The stop signals also remove the work
// directory; SIGQUIT only gives the terminal back.
TEST_P(TerminalStop, TerminalModesAreRestored) {
    if (!tmux_test::installed()) GTEST_SKIP() << "tmux is not installed";
    std::string term = tmux_test::terminal();
    if (term.empty()) GTEST_SKIP() << "no 256-colour terminal description for tmux";
    const int sig = GetParam();
    startup_e2e::TempDir tmp;
    tmux_test::Server server("stop-" + std::string(sigabbrev_np(sig)));
    const std::string& tmux = server.prefix;
    std::string a = tmp / "A", c = tmp / "C";
    fs::create_directories(a);
    fs::create_directories(c);
    fs::copy_file(bin("quillset"), a + "/quillset");
    spit(a + "/SETUP.INF", "PopUp T=TEMPDIRECTORY 1000\r\nSoLong Quietly\r\n");
    std::string engine = a + "/quillset --drive=C:" + c + " --floppy=A:" + a + " 2>/dev/null";
    std::string cmd = tmux + "new-session -d -x 80 -y 25 \"cd " + c + "; export TERM=" + term + "; sh -c 'echo \\$\\$ > " +
                      tmp.path + "/pid; exec " + engine + "'; echo \\$? > " + tmp.path + "/code; stty -a > " + tmp.path +
                      "/stty; sleep 30\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto flags = [&] {
        return tmux_test::capture(tmux + "display-message -p '#{keypad_cursor_flag} #{keypad_flag} #{alternate_on}'");
    };
    std::string screen;
    for (int i = 0; i < 200 && screen.find("T=C:\\ISFYZQVO.TWJ") == std::string::npos; ++i) {
        usleep(50000);
        screen = tmux_test::capture(tmux + "capture-pane -p");
    }
    ASSERT_NE(screen.find("T=C:\\ISFYZQVO.TWJ"), std::string::npos) << screen;
    ASSERT_TRUE(fs::exists(c + "/ISFYZQVO.TWJ"));
    usleep(100000);
    ASSERT_EQ(flags(), "1 1 1\n");  // the engine has the keypad in application mode

    pid_t pid = std::atoi(slurp(tmp / "pid").c_str());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, sig), 0);
    std::string stty;
    for (int i = 0; i < 200 && stty.empty(); ++i) {
        usleep(50000);
        stty = slurp(tmp / "stty");
    }
    ASSERT_FALSE(stty.empty()) << tmux_test::capture(tmux + "capture-pane -p");
    EXPECT_EQ(std::atoi(slurp(tmp / "code").c_str()), 128 + sig);
    EXPECT_EQ(flags(), "0 0 0\n");
    EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
    EXPECT_NE(stty.find(" icanon "), std::string::npos) << stty;
    EXPECT_EQ(fs::exists(c + "/ISFYZQVO.TWJ"), sig == SIGQUIT);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalStop, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(sigabbrev_np(i.param)); });

}  // namespace
