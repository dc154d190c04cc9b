// Running programs through the real engine: tiny DOS programs made here run in DOSBox, host
// programs with --exec=host, nothing with --exec=off; the exit and error codes the script sees,
// the screens, the swap file, noreturn and Reboot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "library_support.h"
#include "test_support.h"

namespace {

using namespace library_test;

bool dosbox_installed() { return std::system("command -v dosbox >/dev/null 2>&1") == 0; }

#define REQUIRE_DOSBOX() \
    if (!dosbox_installed()) GTEST_SKIP() << "dosbox is not installed (scripts/deps.sh installs it)"

// mov ax,4C00h+N; int 21h: a program that ends with exit code N.
std::string exit_program(uint8_t code) { return std::string("\xB8", 1) + static_cast<char>(code) + "\x4C\xCD\x21"; }

// Creates OUT.TXT in the current directory, writes "hi" into it and ends with exit code 7.
// A machine-code literal with its zero bytes.
template <size_t N> std::string bytes(const char (&literal)[N]) { return std::string(literal, N - 1); }

std::string writing_program() {
    std::string code = bytes("\xB4\x3C\x31\xC9\xBA\x1E\x01\xCD\x21"  // create OUT.TXT (name at 011Eh)
                       "\x89\xC3\xB4\x40\xB9\x02\x00\xBA\x26\x01\xCD\x21"  // write 2 bytes from 0126h
                       "\xB4\x3E\xCD\x21"                                  // close
                       "\xB8\x07\x4C\xCD\x21");                            // exit 7
    code += std::string("OUT.TXT\0", 8) + "hi";
    return code;
}

// Finds the volume label of D: (find first with the label attribute) and writes its 11 bytes
// from the disk transfer area into LABEL.TXT in the current directory; exit code 1 without one.
std::string label_program() {
    std::string code = bytes("\xB4\x4E\xB9\x08\x00\xBA\x2F\x01\xCD\x21\x72\x1E"  // find first D:\*.* (0Fh)
                       "\xB4\x3C\x31\xC9\xBA\x36\x01\xCD\x21\x89\xC3"          // create LABEL.TXT
                       "\xB4\x40\xB9\x0B\x00\xBA\x9E\x00\xCD\x21"              // write the found name
                       "\xB4\x3E\xCD\x21\xB8\x00\x4C\xCD\x21"                  // close, exit 0
                       "\xB8\x01\x4C\xCD\x21");                                  // exit 1
    code += std::string("D:\\*.*\0", 7) + std::string("LABEL.TXT\0", 10);
    return code;
}

const char* kCodes = "SetExitMessageTo exit DOSEXITCODE error OSERRORCODE\r\n";

std::string codes_of(const RunResult& r) {
    size_t at = r.out.find("exit ");
    return at == std::string::npos ? "(no exit message) " + r.out + r.err : r.out.substr(at, r.out.find('\n', at) - at);
}

std::string script(std::initializer_list<std::string> lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s + kCodes + "SoLong Quietly\r\n";
}

class ExecE2E : public ::testing::Test {
protected:
    Product p;
    void put(const std::string& rel, const std::string& data) {
        fs::create_directories(fs::path(p.target(rel)).parent_path());
        spit(p.target(rel), data);
    }
    void put_script(const std::string& rel, const std::string& body) {
        put(rel, "#!/bin/sh\n" + body);
        chmod(p.target(rel).c_str(), 0755);
    }
};

// ---- DOSBox --------------------------------------------------------------------------------

TEST_F(ExecE2E, DosProgramsExitCodeComesBackFromDosbox) {
    REQUIRE_DOSBOX();
    put("EXIT3.COM", exit_program(3));
    put("EXIT200.COM", exit_program(200));
    RunResult r = p.engine(script({"Run C:\\EXIT3 noprompt"}), "");
    EXPECT_EQ(codes_of(r), "exit 3 error 0");
    r = p.engine(script({"Run C:\\EXIT200.COM noprompt"}), "");
    EXPECT_EQ(codes_of(r), "exit 200 error 0");
    r = p.engine(script({"OSCommand C:\\EXIT3 noprompt"}), "");
    EXPECT_EQ(codes_of(r), "exit 3 error 0");
}

TEST_F(ExecE2E, NoreturnDosProgramEndsTheEngineWithItsCode) {
    REQUIRE_DOSBOX();
    put("EXIT3.COM", exit_program(3));
    RunResult r = p.engine(script({"Run C:\\EXIT3 noreturn", "CreateFile C:\\AFTER.TXT"}), "");
    EXPECT_EQ(r.code, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("\nLoading C:\\EXIT3..."), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(p.target("AFTER.TXT")));
}

TEST_F(ExecE2E, DosProgramWritesIntoTheCurrentDirectoryOfTheMountedDrive) {
    REQUIRE_DOSBOX();
    put("TOOLS/WRITE.COM", writing_program());
    fs::create_directories(p.target("WORK"));
    RunResult r = p.engine(script({"ChangeDirectoryTo C:\\WORK", "Run C:\\TOOLS\\WRITE noprompt"}), "");
    EXPECT_EQ(codes_of(r), "exit 7 error 0");
    EXPECT_EQ(slurp(p.target("WORK/OUT.TXT")), "hi");
}

TEST_F(ExecE2E, InterpreterCommandsWorkOnMountedDrivesAndRunNeedsUsesecondForThem) {
    REQUIRE_DOSBOX();
    put("OLD.TXT", "old");
    put("A.TXT", "copied");
    RunResult r = p.engine(script({"OSCommand COPY C:\\A.TXT C:\\B.TXT noprompt", "DOSCommand MD C:\\NEWDIR noprompt",
                                   "Run DEL C:\\OLD.TXT usesecond noprompt"}),
                           "");
    EXPECT_EQ(codes_of(r), "exit 0 error 0");
    EXPECT_EQ(slurp(p.target("B.TXT")), "copied");
    EXPECT_TRUE(fs::is_directory(p.target("NEWDIR")));
    EXPECT_FALSE(fs::exists(p.target("OLD.TXT")));
    r = p.engine(script({"Run MD C:\\NOTMADE noprompt"}), "");
    EXPECT_EQ(codes_of(r), "exit 0 error 129");
    EXPECT_FALSE(fs::exists(p.target("NOTMADE")));
}

TEST_F(ExecE2E, ComBeforeExeAndPathOnlyForABareName) {
    REQUIRE_DOSBOX();
    put("TOOLS/PROG.COM", exit_program(1));
    put("TOOLS/PROG.EXE", "not a program DOSBox could run");
    put("TOOLS/EXIT5.COM", exit_program(5));
    std::vector<std::string> path{"--env=PATH=C:\\TOOLS"};
    EXPECT_EQ(codes_of(p.engine(script({"Run C:\\TOOLS\\PROG noprompt"}), "")), "exit 1 error 0");
    EXPECT_EQ(codes_of(p.engine(script({"Run EXIT5 noprompt"}), "", path)), "exit 5 error 0");
    EXPECT_EQ(codes_of(p.engine(script({"Run C:\\EXIT5 noprompt"}), "", path)), "exit 0 error 129");
}

TEST_F(ExecE2E, DriveLabelsAndReadOnlyMediaAreKeptInsideDosbox) {
    REQUIRE_DOSBOX();
    TempDir d;
    spit(d.path + "/DATA.TXT", "data");
    put("LABEL.COM", label_program());
    RunResult r = p.engine(script({"OSCommand DIR D:\\ >C:\\DIR.TXT noprompt", "Run C:\\LABEL.COM noprompt",
                                   "OSCommand COPY C:\\DIR.TXT D:\\COPY.TXT noprompt"}),
                           "", {"--drive=D:" + d.path, "--label=D:PRODUCT", "--readonly=D"});
    EXPECT_EQ(codes_of(r), "exit 0 error 0");
    std::string dir = slurp(p.target("DIR.TXT"));
    EXPECT_EQ(slurp(p.target("LABEL.TXT")).substr(0, 7), "PRODUCT");
    EXPECT_NE(dir.find("DATA"), std::string::npos) << dir;
    EXPECT_FALSE(fs::exists(d.path + "/COPY.TXT"));
}

TEST_F(ExecE2E, NothingInsideDosboxReachesOutsideTheMountedDrives) {
    REQUIRE_DOSBOX();
    TempDir outside;
    spit(outside.path + "/SECRET.TXT", "secret");
    put("LEAK.BAT", "Z:\\MOUNT E \"" + outside.path + "\"\r\nCOPY E:\\SECRET.TXT C:\\LEAKED.TXT\r\nMD E:\\MADE\r\n"
        "DIR E:\\ >C:\\DIRE.TXT\r\n");
    RunResult r = p.engine(script({"OSCommand C:\\LEAK.BAT noprompt"}), "");
    EXPECT_EQ(codes_of(r), "exit 0 error 0");
    EXPECT_NE(slurp(p.target("LEAKED.TXT")), "secret");
    EXPECT_FALSE(fs::exists(outside.path + "/MADE"));
    std::string listing = slurp(p.target("DIRE.TXT"));  // the mount itself is made, and shows nothing
    EXPECT_NE(listing.find("E:\\"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("SECRET"), std::string::npos) << listing;
}

TEST_F(ExecE2E, ShellSetsThePromptAndReturnsAtOnceHeadless) {
    REQUIRE_DOSBOX();
    RunResult r = p.engine(script({"ExitToDOS", "ExitToOS swapout", "OSCommand SET >C:\\ENV.TXT noprompt"}), "",
                           {"--env=TMP=C:\\"});
    EXPECT_EQ(codes_of(r), "exit 0 error 0");
    std::string env = slurp(p.target("ENV.TXT"));
    EXPECT_NE(env.find("PROMPT=Type EXIT to return to the installer...$_$P$G"), std::string::npos) << env;
    EXPECT_NE(env.find("TMP=C:\\"), std::string::npos) << env;
}

TEST_F(ExecE2E, MissingDosboxIsAStartFailureWithOneLine) {
    put("EXIT3.COM", exit_program(3));
    TempDir empty;
    std::string keys;
    Started s = p.start_engine(script({"Run C:\\EXIT3 noprompt"}), keys, {}, "",
                               [&] { setenv("PATH", empty.path.c_str(), 1); });
    RunResult r = finish(s);
    EXPECT_EQ(codes_of(r), "exit 0 error 129");
    EXPECT_NE(r.err.find("dosbox is not installed"), std::string::npos) << r.err;
}

// ---- the prompt and the screen ----------------------------------------------------------------

TEST_F(ExecE2E, PromptAfterTheChildUnlessNopromptOrQuietly) {
    put_script("T.SH", "exit 0\n");
    std::vector<std::string> host{"--exec=host"};
    std::string cmd = "Run C:\\T.SH";
    RunResult r = p.engine("SetTopLineTo Product setup\r\n" + script({cmd}), "x", host);
    EXPECT_EQ(codes_of(r), "exit 0 error 0");
    std::string screens = p.screen_text();
    size_t prompt = screens.find("Press a key to return to the installer.");
    ASSERT_NE(prompt, std::string::npos) << screens;
    // The screen at the prompt is the child's: cleared, the installer's lines gone.
    std::string at_prompt = screens.substr(screens.rfind("====", prompt) + 80, prompt - screens.rfind("====", prompt));
    EXPECT_EQ(at_prompt.find("Product setup"), std::string::npos) << at_prompt;
    // After the child the installer's screen is back.
    EXPECT_NE(screens.find("Product setup", prompt), std::string::npos) << screens;

    for (const char* option : {" noprompt", " quietly"}) {
        r = p.engine(script({cmd + option}), "", host);  // no key needed
        EXPECT_EQ(codes_of(r), "exit 0 error 0") << option;
        EXPECT_EQ(p.screen_text().find("Press a key to return"), std::string::npos) << option;
    }
}

TEST_F(ExecE2E, CtrlXAtThePromptAsksWhetherToQuit) {
    put_script("T.SH", "exit 0\n");
    RunResult r = p.engine(script({"Run C:\\T.SH", "CreateFile C:\\AFTER.TXT"}), "{Ctrl-X}Y", {"--exec=host"});
    EXPECT_NE(p.screen_text().find("Please confirm that you wish to quit installing."), std::string::npos);
    EXPECT_FALSE(fs::exists(p.target("AFTER.TXT")));
    r = p.engine(script({"Run C:\\T.SH", "CreateFile C:\\AFTER.TXT"}), "{Ctrl-X}Nx", {"--exec=host"});
    EXPECT_TRUE(fs::exists(p.target("AFTER.TXT")));
}

TEST_F(ExecE2E, LetButtonKeysWorkAtThePrompt) {
    put_script("T.SH", "exit 0\n");
    RunResult r = p.engine("LetButton <F2> Do Helped\r\n" + script({"Run C:\\T.SH"}) +
                               "Procedure Helped\r\nCreateFile C:\\HELPED.TXT\r\nEndProcedure\r\n",
                           "{F2}x", {"--exec=host"});
    EXPECT_EQ(codes_of(r), "exit 0 error 0");
    EXPECT_TRUE(fs::exists(p.target("HELPED.TXT"))) << r.out << r.err;
}

// ---- host and off runners ------------------------------------------------------------------

TEST_F(ExecE2E, HostRunnerPassesArgumentsWithoutAShell) {
    put_script("TOOLS/ARGS.SH", "printf '%s|%s|%s' \"$1\" \"$2\" \"$#\" > \"$(pwd)/ARGS.TXT\"\nexit 4\n");
    fs::create_directories(p.target("WORK"));
    RunResult r = p.engine(script({"ChangeDirectoryTo C:\\WORK", "Run C:\\TOOLS\\ARGS.SH a;b $HOME noprompt"}), "",
                           {"--exec=host"});
    EXPECT_EQ(codes_of(r), "exit 4 error 0");
    EXPECT_EQ(slurp(p.target("WORK/ARGS.TXT")), "a;b|$HOME|2");
}

TEST_F(ExecE2E, HostRunnerRunsTheCommandTextThroughTheShell) {
    RunResult r = p.engine(script({"OSCommand echo ran > OUT.TXT; exit 6 noprompt"}), "", {"--exec=host"});
    EXPECT_EQ(codes_of(r), "exit 6 error 0");
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "ran\n");
}

struct StartFailure {
    const char* name;
    std::string line;
    std::vector<std::string> options;
    const char* codes;
};

class ExecStartFailures : public ExecE2E, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(ExecStartFailures, AreRecordedInTheErrorCode) {
    put_script("T.SH", "touch RAN.TXT\n");
    put("PLAIN.TXT", "not a program");
    RunResult r = p.engine(script({GetParam().line}), "", GetParam().options);
    EXPECT_EQ(codes_of(r), GetParam().codes);
    EXPECT_FALSE(fs::exists(p.target("RAN.TXT")));
}

INSTANTIATE_TEST_SUITE_P(
    Exec, ExecStartFailures,
    ::testing::Values(
        StartFailure{"not_found", "Run C:\\NOSUCH noprompt", {"--exec=host"}, "exit 0 error 129"},
        StartFailure{"not_a_host_program", "Run C:\\PLAIN.TXT noprompt", {"--exec=host"}, "exit 0 error 129"},
        StartFailure{"off_starts_nothing", "Run C:\\T.SH noprompt", {"--exec=off"}, "exit 0 error 129"},
        StartFailure{"off_runs_no_command", "OSCommand touch RAN.TXT noprompt", {"--exec=off"}, "exit 0 error 129"},
        StartFailure{"tail_too_long_for_dos", "Run C:\\T.SH " + std::string(130, 'x') + " noprompt",
                     {"--exec=host"}, "exit 0 error 130"}),
    [](const ::testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

// ---- swapping ----------------------------------------------------------------------------------

TEST_F(ExecE2E, SwapoutPutsAHiddenSwapFileInTmpForTheChildsTime) {
    put_script("LIST.SH", "ls -a ../SWAP > ../LIST.TXT\n");
    fs::create_directories(p.target("SWAP"));
    fs::create_directories(p.target("W"));
    std::vector<std::string> opts{"--exec=host", "--env=TMP=C:\\SWAP\\"};
    RunResult r = p.engine(script({"ChangeDirectoryTo C:\\W", "Run C:\\LIST.SH swapout noprompt"}), "", opts);
    EXPECT_EQ(codes_of(r), "exit 0 error 0");
    std::string list = slurp(p.target("LIST.TXT"));
    EXPECT_EQ(list.size(), std::string(".\n..\n").size() + 9) << list;  // one name of 8 characters
    EXPECT_TRUE(fs::is_empty(p.target("SWAP")));
    // With expanded memory there is no file.
    opts.push_back("--machine=ems=2048");
    opts.push_back("--machine=ems-version=4.00");
    p.engine(script({"ChangeDirectoryTo C:\\W", "Run C:\\LIST.SH swapout noprompt"}), "", opts);
    EXPECT_EQ(slurp(p.target("LIST.TXT")), ".\n..\n");
    // Without swapout nothing is swapped.
    p.engine(script({"ChangeDirectoryTo C:\\W", "Run C:\\LIST.SH noprompt"}), "", {"--exec=host", "--env=TMP=C:\\SWAP"});
    EXPECT_EQ(slurp(p.target("LIST.TXT")), ".\n..\n");
}

TEST_F(ExecE2E, ASwapFileLostDuringTheChildEndsTheEngineWithoutClaimingSuccess) {
    put_script("EAT.SH", "rm -f ../SWAP/*\n");
    fs::create_directories(p.target("SWAP"));
    fs::create_directories(p.target("W"));
    RunResult r = p.engine(script({"ChangeDirectoryTo C:\\W", "Run C:\\EAT.SH swapout noprompt",
                                   "CreateFile C:\\AFTER.TXT"}),
                           "", {"--exec=host", "--env=TMP=C:\\SWAP"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_NE(r.out.find("could not be brought back from its swap file"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(p.target("AFTER.TXT")));
}

TEST_F(ExecE2E, AStopSignalDuringASwappedChildLeavesNoSwapFile) {
    put_script("SLOW.SH", "touch ../STARTED\nexec sleep 20\n");
    fs::create_directories(p.target("SWAP"));
    fs::create_directories(p.target("W"));
    Started s = p.start_engine(script({"ChangeDirectoryTo C:\\W", "Run C:\\SLOW.SH swapout noprompt"}), "",
                               {"--exec=host", "--env=TMP=C:\\SWAP"});
    for (int i = 0; i < 1000 && !fs::exists(p.target("STARTED")); ++i) usleep(10000);
    ASSERT_TRUE(fs::exists(p.target("STARTED")));
    EXPECT_FALSE(fs::is_empty(p.target("SWAP")));  // the swap file while the child runs
    kill(s.pid, SIGTERM);
    int status = 0;
    finish(s, 30, &status);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(fs::is_empty(p.target("SWAP")));
}

// ---- noreturn, errors, Reboot ------------------------------------------------------------------

TEST_F(ExecE2E, NoreturnReplacesTheEngine) {
    put_script("T.SH", "echo \"$1\" > ARG.TXT\nexit 9\n");
    RunResult r = p.engine(script({"Run C:\\T.SH one noreturn", "CreateFile C:\\AFTER.TXT"}), "", {"--exec=host"});
    EXPECT_EQ(r.code, 9) << r.out << r.err;
    EXPECT_NE(r.out.find("\nLoading C:\\T.SH..."), std::string::npos) << r.out;
    EXPECT_EQ(slurp(p.target("ARG.TXT")), "one\n");
    EXPECT_FALSE(fs::exists(p.target("AFTER.TXT")));
    // Not started: the exit clean-up has run, the engine ends with its exit code.
    r = p.engine(script({"[QUILLSETExitCode] := 12", "Run C:\\NOSUCH noreturn"}), "", {"--exec=host"});
    EXPECT_EQ(r.code, 12) << r.out << r.err;
}

struct ScriptEnd {
    const char* name;
    std::string line;
    std::vector<std::string> options;
    int code;
    const char* text;   // on standard output (error codes) or standard error (restart)
};

class ExecEnds : public ExecE2E, public ::testing::WithParamInterface<ScriptEnd> {};

TEST_P(ExecEnds, WithTheirCodeAndLine) {
    const ScriptEnd& c = GetParam();
    RunResult r = p.engine(c.line + "\r\nCreateFile C:\\AFTER.TXT\r\nSoLong Quietly\r\n", "{Enter}{Enter}", c.options);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    EXPECT_NE((r.out + r.err + p.screen_text()).find(c.text), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(fs::exists(p.target("AFTER.TXT")));
}

INSTANTIATE_TEST_SUITE_P(
    Exec, ExecEnds,
    ::testing::Values(ScriptEnd{"reboot_warm", "Reboot warm", {}, 253, "restart requested (warm)\n"},
                      ScriptEnd{"reboot_cold", "Reboot COLD", {}, 253, "restart requested (cold)\n"},
                      ScriptEnd{"reboot_other_word", "Reboot sideways", {}, 31, "2116"},
                      ScriptEnd{"reboot_without_argument", "Reboot", {}, 31, "2163"},
                      ScriptEnd{"reboot_under_dos_10", "Reboot warm", {"--machine=dos=10.20"}, 31, "2134"},
                      ScriptEnd{"run_without_argument", "Run", {}, 31, "2166"},
                      ScriptEnd{"oscommand_without_argument", "OSCommand", {}, 31, "2166"},
                      ScriptEnd{"one_window_position", "Run C:\\X.COM @xy(3,4)", {}, 31, "2012"}),
    [](const ::testing::TestParamInfo<ScriptEnd>& info) { return std::string(info.param.name); });

}  // namespace
