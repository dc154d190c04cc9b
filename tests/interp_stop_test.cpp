// A script that loops over lines that wait for nothing (GoTo back, While 1 = 1) and one stop
// signal from outside: the run ends at once, between two lines, through the exit clean-up (the
// work directory removed, the exit snapshot written), and then by the signal itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "library_support.h"
#include "test_support.h"

namespace {

using namespace library_test;

struct LoopCase {
    const char* name;
    const char* loop;  // the script's lines after the set-up
    int sig;
};

// The names in `dir` but the files that catch the engine's output.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.rfind(".run.", 0) != 0) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

size_t snapshots_in(const std::string& log) {
    size_t n = 0;
    for (size_t at = log.find(std::string(80, '=')); at != std::string::npos; at = log.find(std::string(80, '='), at + 80))
        ++n;
    return n;
}

// Kills the engine if the test stops before it has ended.
struct Reaper {
    pid_t pid;
    ~Reaper() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

class LoopStopTiming : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopStopTiming, OneSignalEndsTheLoop) {
    const LoopCase& c = GetParam();
    Product p;
    // TEMPDIRECTORY makes the work directory, which the exit clean-up removes; the pop-up takes
    // the one key, and LOOPING.TXT says the loop has begun.
    std::string script = std::string("PopUp T=TEMPDIRECTORY 1\r\nCreateFile C:\\LOOPING.TXT\r\n") + c.loop +
                         "CreateFile C:\\AFTER.TXT\r\nSoLong Quietly\r\n";
    Started run = p.start_engine(script, "x");
    Reaper reaper{run.pid};
    for (int i = 0; i < 1000 && !fs::exists(p.target("LOOPING.TXT")); ++i) usleep(10000);
    ASSERT_TRUE(fs::exists(p.target("LOOPING.TXT"))) << finish(run, 5).err;
    usleep(100000);
    int status = 0;
    ASSERT_EQ(waitpid(run.pid, &status, WNOHANG), 0) << "the loop ended by itself";
    ASSERT_EQ(names_in(p.c).size(), 2u);  // the work directory and LOOPING.TXT
    size_t before = snapshots_in(p.screen_text());

    ASSERT_EQ(kill(run.pid, c.sig), 0);
    auto signalled = std::chrono::steady_clock::now();
    RunResult r = finish(run, 5, &status);
    reaper.pid = -1;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    ASSERT_NE(r.err, "timed out") << "the loop went on after the signal";
    EXPECT_LT(seconds, test_support::kSanitized ? 1.0 : 0.3);
    ASSERT_TRUE(WIFSIGNALED(status)) << r.code << r.out << r.err;
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(names_in(p.c), std::vector<std::string>{"LOOPING.TXT"});  // the work directory has gone
    EXPECT_EQ(snapshots_in(p.screen_text()), before + 1);             // the exit snapshot
}

const LoopCase kLoops[] = {
    {"GoToTerm", ":again\r\nGoTo again\r\n", SIGTERM},
    {"GoToInt", ":again\r\nGoTo again\r\n", SIGINT},
    {"GoToHup", ":again\r\nGoTo again\r\n", SIGHUP},
    {"WhileTerm", "While 1 = 1\r\n[QUILLSETExitCode] := 5\r\nEndWhile\r\n", SIGTERM},
    {"WhileInt", "While 1 = 1\r\n[QUILLSETExitCode] := 5\r\nEndWhile\r\n", SIGINT},
    {"WhileHup", "While 1 = 1\r\n[QUILLSETExitCode] := 5\r\nEndWhile\r\n", SIGHUP},
};

INSTANTIATE_TEST_SUITE_P(Loops, LoopStopTiming, ::testing::ValuesIn(kLoops),
                         [](const ::testing::TestParamInfo<LoopCase>& i) { return std::string(i.param.name); });

}  // namespace
