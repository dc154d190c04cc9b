// A member installed over an old version on a system that fails a write of the new version, a
// sync or a rename: the engine runs as the program does (in a child process of the test, so the
// failing system is the one it calls), the first call of the kind failing, then the second, and
// so on. Each time the old version stays whole under its name with no temporary left and the
// member is reported as not extracted, or (for a failure the install need not stop for, such as a
// directory's sync) the whole new version is in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/messages.h"
#include "faulty_system.h"
#include "library_support.h"
#include "startup/startup.h"
#include "test_support.h"

using namespace library_test;
using test_support::Call;
using test_support::FaultySystem;

namespace {

constexpr int kFired = 100;   // written by the child when the failure happened

struct FaultyRun {
    RunResult result;
    bool fired = false;
};

// The engine on `p` with the `nth` call of `kind` failing (and every one after it), in a child.
FaultyRun install_with_failure(const Product& p, Call kind, int nth) {
    int report[2];
    if (pipe(report) != 0) return {};
    Started s;
    s.out_file = p.tmp / "run.out";
    s.err_file = p.tmp / "run.err";
    fs::remove(p.screen);
    s.pid = fork();
    if (s.pid == 0) {
        close(report[0]);
        int in = open("/dev/null", O_RDONLY);
        int out = open(s.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(s.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(p.c.c_str()) != 0) _exit(120);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        unsetenv("TERM");
        std::vector<std::string> args = test_support::start_host(
            {"quillset", "--installer=" + p.a + "/quillset", "--floppy=A:" + p.a, "--drive=C:" + p.c,
             "--keys-text=YYYY", "--screen-log=" + p.screen, "--exec=off"},
            {.intercept_exit = false});
        FaultySystem system;
        system.fail_from(kind, nth);
        host::set_exit_interceptor([&](int code) {
            char fired = system.fired() ? kFired : 0;
            if (write(report[1], &fired, 1) != 1) _exit(121);
            _exit(code);
        });
        host::exit_process(engine_main(args));
    }
    close(report[1]);
    FaultyRun run;
    run.result = finish(s);
    char fired = 0;
    run.fired = read(report[0], &fired, 1) == 1 && fired == kFired;
    close(report[0]);
    return run;
}

class LibraryFaults : public ::testing::TestWithParam<Call> {};

TEST_P(LibraryFaults, LeaveTheOldVersionWhole) {
    Product p;
    const std::string old_version = "the old version\r\n";
    const std::string new_version = pattern_bytes(300000, 7);   // written in several pieces
    p.source("prog.exe", new_version);
    ASSERT_EQ(p.library("product P\nversion 1\nfile src/prog.exe mode=always\n").code, 0);
    spit(p.a + "/SETUP.INF", "[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong Quietly\r\n");
    fs::create_directories(p.target("DEST"));
    int failures = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 60) << "the install never ran without the failure";
        SCOPED_TRACE("call " + std::to_string(n));
        spit(p.target("DEST/PROG.EXE"), old_version);
        FaultyRun run = install_with_failure(p, GetParam(), n);
        EXPECT_EQ(run.result.code, 31) << run.result.out << run.result.err;

        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(p.target("DEST"))) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"PROG.EXE"});   // no temporary left
        std::string screen = p.screen_text();
        bool reported = screen.find("Couldn't fully extract file C:\\DEST\\PROG.EXE") != std::string::npos;
        std::string result = slurp(p.target("DEST/PROG.EXE"));
        if (!run.fired || !reported) {
            EXPECT_FALSE(reported) << screen;
            EXPECT_TRUE(result == new_version);
            if (!run.fired) break;
            continue;
        }
        ++failures;
        EXPECT_TRUE(result == old_version) << "the old version is damaged";
    }
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, LibraryFaults, ::testing::Values(Call::Write, Call::Sync, Call::Rename),
                         [](const ::testing::TestParamInfo<Call>& info) {
                             switch (info.param) {
                             case Call::Write: return std::string("Write");
                             case Call::Sync: return std::string("Sync");
                             case Call::Rename: return std::string("Rename");
                             default: return std::string("Other");
                             }
                         });

}  // namespace
