// The option words of OSCommand and Run, the program search, the swap decision and the swap
// file's place and names, in-process against a temporary drive C:.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "exec/exec.h"
#include "sysinfo/sysinfo.h"
#include "test_support.h"
#include "startup_e2e.h"

namespace {

namespace fs = std::filesystem;

struct OptionCase {
    const char* text;
    const char* rest;           // the command text left
    const char* flags;          // letters: q quietly, p noprompt, u usesecond, s swapout, r noreturn, c colour
    int positions;
    int error;
};

std::string flags_of(const RunOptions& o) {
    std::string f;
    if (o.quietly) f += 'q';
    if (o.noprompt) f += 'p';
    if (o.usesecond) f += 'u';
    if (o.swapout) f += 's';
    if (o.noreturn) f += 'r';
    if (o.colour_given) f += 'c';
    return f;
}

class RunOptionWords : public ::testing::TestWithParam<OptionCase> {};

TEST_P(RunOptionWords, AreTakenFromTheEnd) {
    const OptionCase& c = GetParam();
    test_support::TestSession session;
    std::string text = c.text;
    RunOptions o;
    EXPECT_EQ(parse_run_options(session, text, o), c.error);
    if (c.error) return;
    EXPECT_EQ(text, c.rest);
    EXPECT_EQ(flags_of(o), c.flags);
    EXPECT_EQ(o.positions, c.positions);
}

INSTANTIATE_TEST_SUITE_P(
    Exec, RunOptionWords,
    ::testing::Values(
        OptionCase{"SETUP.EXE", "SETUP.EXE", "", 0, 0},
        OptionCase{"SETUP.EXE /A quietly", "SETUP.EXE /A", "q", 0, 0},
        OptionCase{"SETUP.EXE noprompt quietly", "SETUP.EXE", "qp", 0, 0},
        OptionCase{"SETUP.EXE QUIETLY NOPROMPT", "SETUP.EXE", "qp", 0, 0},
        OptionCase{"SETUP.EXE quietly /A noprompt", "SETUP.EXE quietly /A", "p", 0, 0},
        OptionCase{"COPY  A   B\tusesecond   swapout", "COPY A B", "us", 0, 0},
        OptionCase{"SETUP NoFrame noreturn", "SETUP", "r", 0, 0},
        OptionCase{"SETUP WhiteOnBlue", "SETUP", "c", 0, 0},
        OptionCase{"SETUP WhiteOnNowhere", "SETUP WhiteOnNowhere", "", 0, 0},
        OptionCase{"SETUP @xy(1,2) @xy(10,20) noprompt", "SETUP", "p", 2, 0},
        OptionCase{"SETUP @xy( 1 , 2 ) @xy(CENTER,5)", "SETUP", "", 2, 0},
        OptionCase{"SETUP @xy(1,2)", "", "", 1, 12},
        OptionCase{"SETUP @xy(99,2)", "SETUP @xy(99,2)", "", 0, 0},
        OptionCase{"\"C:\\\\TOOLS\\\\X.EXE\" quietly", "C:\\TOOLS\\X.EXE", "q", 0, 0},
        OptionCase{"quietly", "", "q", 0, 0}),
    [](const ::testing::TestParamInfo<OptionCase>& info) {
        return test_support::name_from_formula(info.param.text);
    });

TEST(ExecSwapNames, Dos2NamesCountUpFromTheEndSkippingTheDot) {
    std::string name = "$$AAAAAA.AAA";
    ASSERT_TRUE(next_dos2_swap_name(name));
    EXPECT_EQ(name, "$$AAAAAA.AAB");
    name = "$$AAAAAA.AAZ";
    ASSERT_TRUE(next_dos2_swap_name(name));
    EXPECT_EQ(name, "$$AAAAAA.ABA");
    name = "$$AAAAAZ.ZZZ";
    ASSERT_TRUE(next_dos2_swap_name(name));
    EXPECT_EQ(name, "$$AAAABA.AAA");
    name = "$$ZZZZZZ.ZZZ";
    EXPECT_FALSE(next_dos2_swap_name(name));
}

class ExecHost : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the survey is made in
    startup_e2e::TempDir tmp;
    std::string c = tmp / "C";
    void SetUp() override {
        fs::create_directories(c + "/TOOLS");
        fs::create_directories(c + "/BIN");
    }
    void TearDown() override { test_support::stop_host(); }
    void start(std::vector<std::string> extra) {
        std::vector<std::string> args{"quillset", "--drive=C:" + c, "--keys-text="};
        for (auto& e : extra) args.push_back(e);
        test_support::start_host(args);
        create_sysinfo_state(session);   // the survey of this host set-up
        ensure_survey(session);
    }
    void file(const std::string& rel) { std::ofstream(c + "/" + rel) << "x"; }
};

TEST_F(ExecHost, ComComesBeforeExeAndPathIsSearchedOnlyForABareName) {
    file("TOOLS/PROG.EXE");
    file("TOOLS/PROG.COM");
    file("BIN/ONLYEXE.EXE");
    file("BIN/DATA.TXT");
    start({"--env=PATH=C:\\NOWHERE;C:\\BIN;C:\\TOOLS"});
    std::string p = "C:\\TOOLS\\PROG";
    ASSERT_TRUE(find_program(p));
    EXPECT_EQ(p, "C:\\TOOLS\\PROG.COM");
    p = "PROG";
    ASSERT_TRUE(find_program(p));
    EXPECT_EQ(p, "C:\\TOOLS\\PROG.COM");
    p = "ONLYEXE";
    ASSERT_TRUE(find_program(p));
    EXPECT_EQ(p, "C:\\BIN\\ONLYEXE.EXE");
    p = "DATA.TXT";  // an extension given: the file itself, wherever PATH finds it
    ASSERT_TRUE(find_program(p));
    EXPECT_EQ(p, "C:\\BIN\\DATA.TXT");
    p = "C:\\ONLYEXE";  // a drive given: PATH is not searched
    EXPECT_FALSE(find_program(p));
    p = "\\PROG";       // a directory given
    EXPECT_FALSE(find_program(p));
    p = "TOOLS";        // a directory is no program
    EXPECT_FALSE(find_program(p));
}

TEST_F(ExecHost, EmptyProgramMeansComspec) {
    file("SHELL.COM");
    start({"--env=COMSPEC=C:\\SHELL.COM"});
    std::string p;
    ASSERT_TRUE(find_program(p));
    EXPECT_EQ(p, "C:\\SHELL.COM");
}

struct SwapCase {
    const char* name;
    std::vector<std::string> facts;
    uint16_t needed;
    SwapPlace place;
};

class ExecSwapDecision : public ExecHost, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(ExecSwapDecision, FollowsTheMachine) {
    start(GetParam().facts);
    EXPECT_EQ(swap_place_for(session, GetParam().needed, 300 * 1024), GetParam().place);
}

INSTANTIATE_TEST_SUITE_P(
    Exec, ExecSwapDecision,
    ::testing::Values(
        SwapCase{"never_without_a_request", {"--machine=ems=4096"}, 0, SwapPlace::None},
        SwapCase{"file_without_expanded_memory", {}, kSwapAlways, SwapPlace::File},
        SwapCase{"expanded_memory_first", {"--machine=ems=4096", "--machine=ems-version=4.00"}, kSwapAlways,
                 SwapPlace::Expanded},
        SwapCase{"file_when_the_manager_is_older_than_3", {"--machine=ems=4096", "--machine=ems-version=2.00"},
                 kSwapAlways, SwapPlace::File},
        SwapCase{"file_when_too_few_pages_are_free",
                 {"--machine=ems=4096", "--machine=ems-version=3.20", "--machine=ems-free=64"}, kSwapAlways,
                 SwapPlace::File}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

TEST_F(ExecHost, SwapDirectoryIsTmpThenTempOnAValidDrive) {
    start({"--env=TMP=C:\\SWAP\\", "--env=TEMP=C:\\OTHER"});
    EXPECT_EQ(swap_directory(session), "C:\\SWAP");
    test_support::stop_host();
    start({"--env=TEMP=C:\\OTHER/"});
    EXPECT_EQ(swap_directory(session), "C:\\OTHER");
    test_support::stop_host();
    start({"--env=TMP=Q:\\TMP"});  // no drive Q: the current directory
    EXPECT_EQ(swap_directory(session), "");
}

}  // namespace
