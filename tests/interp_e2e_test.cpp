// End-to-end runs of the interpreter through the real engine: a script file beside the
// engine (--source), drive C: mounted on a temporary directory, keys from a key script.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Joins the lines with CR LF after each one, the last included, so every script the tests write
// ends its final line; an empty list gives an empty string.
std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// What one engine run left behind. exit_code stays -1 when the command could not be started or did
// not exit normally, so no expected code in these tests can match by accident.
struct RunResult {
    int exit_code = -1;
    // Standard error is in here too: run() joins it with 2>&1, in the order the pipe received it.
    std::string output;   // standard output
    std::string screen;   // the screen log
};

// Each test gets a fresh directory with src holding SETUP.INF and c mounted as drive C:. A test
// calls script(), then run(), then looks at the result and at the files on C:. Calling run() again
// in the same test keeps whatever the earlier run left on C:.
class InterpE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/qs_interp_e2e_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ / "src");
        fs::create_directories(root_ / "c");
    }
    void TearDown() override {
        // With an error_code remove_all does not throw, so a failed clean-up cannot fail a test.
        // It also covers a SetUp that stopped before root_ was set.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Binary mode keeps the CR LF pairs and the code page bytes above 0x7F as given. An existing
    // file is replaced.
    void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Replaces any earlier SETUP.INF, so one test can run several scripts in turn.
    void script(const std::vector<std::string>& lines) { write(root_ / "src" / "SETUP.INF", crlf(lines)); }
    // The name is a host path below C:, with forward slashes and the exact case the engine gave
    // the file.
    bool exists_on_c(const std::string& name) { return fs::exists(root_ / "c" / name); }

    // Starts the engine through a shell and waits for its end. Paths and keys stand in single
    // quotes there, so keys must not contain a single quote.
    RunResult run(const std::string& keys = "") {
        fs::path log = root_ / "screen.log";
        // The log of an earlier run must go first, or a run that writes none would be judged by
        // old screens, and checks that a text is absent could fail wrongly.
        fs::remove(log);
        std::string cmd = std::string("cd '") + root_.string() + "' && '" QS_BIN_DIR "/quillset' '--source=" +
                          (root_ / "src").string() + "' '--drive=C:" + (root_ / "c").string() +
                          "' '--screen-log=" + log.string() + "' '--keys-text=" + keys + "' 2>&1";
        RunResult r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
        // Only after the pipe is read to its end: closing it earlier could cut the engine off
        // while it still writes.
        int status = pclose(p);
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(log, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        r.screen = ss.str();
        return r;
    }

    fs::path root_;
};

TEST_F(InterpE2E, ExitCodeAndExitMessage) {
    script({
        "[QUILLSETExitCode] := 300",
        "SetExitMessageTo Installation finished",
        "SoLong Quietly",
        "CreateFile C:\\NOTREACHED.TXT",
    });
    RunResult r = run();
    // An exit status holds eight bits: 300 - 256 = 44.
    EXPECT_EQ(r.exit_code, 44) << r.output;
    EXPECT_NE(r.output.find("\n\nInstallation finished\n"), std::string::npos) << r.output;
    EXPECT_FALSE(exists_on_c("NOTREACHED.TXT"));
}

// The loop runs with Number1 at 1, 2 and 3. 1 takes the Else part and makes OTHER1; 2 makes TWO
// and also NINE; 3 makes OTHER3 and ends the loop, which gives the exit code 3. The GoTo finds its
// label although the case differs, and Do finds a procedure that stands after SoLong.
TEST_F(InterpE2E, ControlFlowThroughTheEngine) {
    script({
        "[Number1] := 0",
        "While [Number1] < 3",
        "  IncrementNumber [Number1]",
        "  If [Number1] = 2",
        "    CreateFile C:\\TWO.TXT",
        "  ElseIf [Number1] = 9",
        "    CreateFile C:\\NINE.TXT",
        "  Else",
        "    CreateFile C:\\OTHER[Number1].TXT",
        "  EndIf",
        "EndWhile",
        "Do Make",
        "GoTo Finish",
        "CreateFile C:\\SKIPPED.TXT",
        ":finish",
        "InCase 2 is",
        "=1: CreateFile C:\\CASE1.TXT",
        "=2: CreateFile C:\\CASE2.TXT",
        "EndInCase",
        "[QUILLSETExitCode] := [Number1]",
        "SoLong Quietly",
        "Procedure Make",
        "  CreateDirectoryIfNecessary C:\\SUB\\DEEPER",
        "  CreateFile C:\\SUB\\DEEPER\\PROC.TXT",
        "EndProcedure",
    });
    RunResult r = run();
    EXPECT_EQ(r.exit_code, 3) << r.output;
    EXPECT_TRUE(exists_on_c("OTHER1.TXT"));
    EXPECT_TRUE(exists_on_c("TWO.TXT"));
    EXPECT_TRUE(exists_on_c("OTHER3.TXT"));
    EXPECT_TRUE(exists_on_c("NINE.TXT"));  // after a true If the ElseIf part runs as well
    EXPECT_FALSE(exists_on_c("OTHER2.TXT"));
    EXPECT_TRUE(exists_on_c("SUB/DEEPER/PROC.TXT"));
    EXPECT_FALSE(exists_on_c("SKIPPED.TXT"));
    EXPECT_FALSE(exists_on_c("CASE1.TXT"));
    EXPECT_TRUE(exists_on_c("CASE2.TXT"));
}

// PART.INF is loaded twice and unloaded once, and the second ExecuteScript must still let the main
// script go on to exit code 7. Return ends the nested script alone, so BACKINMAIN is made and
// AFTERRETURN is not.
TEST_F(InterpE2E, NestedScriptRunsAtItsOwnLevel) {
    write(root_ / "c" / "PART.INF", crlf({
        "CreateFile C:\\FROMPART.TXT",
        "Return",
        "CreateFile C:\\AFTERRETURN.TXT",
    }));
    script({
        "LoadScript C:\\PART.INF",
        "LoadScript C:\\PART.INF",
        "ExecuteScript PART.INF",
        "CreateFile C:\\BACKINMAIN.TXT",
        "UnloadScript PART.INF",
        "ExecuteScript PART.INF",
        "[QUILLSETExitCode] := 7",
        "SoLong Quietly",
    });
    RunResult r = run();
    EXPECT_EQ(r.exit_code, 7) << r.output;
    EXPECT_TRUE(exists_on_c("FROMPART.TXT"));
    EXPECT_FALSE(exists_on_c("AFTERRETURN.TXT"));
    EXPECT_TRUE(exists_on_c("BACKINMAIN.TXT"));
}

TEST_F(InterpE2E, LoadScriptOfAMissingFileAsksToContinue) {
    script({
        "LoadScript C:\\NOPE.INF",
        "ExecuteScript NOPE.INF",
        "[QUILLSETExitCode] := 6",
        "SoLong Quietly",
    });
    // After Yes the script goes on, past the ExecuteScript of the script that was never loaded,
    // and sets 6.
    RunResult r = run("Y");
    EXPECT_EQ(r.exit_code, 6) << r.output;
    EXPECT_NE(r.screen.find("unable to open script"), std::string::npos) << r.screen;

    r = run("N");  // No ends the installation with the exit code as it stands
    // The run ends before the assignment of 6, so the code is 31, the same one a script that sets
    // none ends with.
    EXPECT_EQ(r.exit_code, 31) << r.output;
}

// The failing ShowBitmap stops BAD.INF before AFTER.TXT. The main script then reads the error as
// 134, while the screen shows it as 2134, and still reaches its own exit code.
TEST_F(InterpE2E, ErrorInsideNestedScriptEndsOnlyThatRun) {
    write(root_ / "c" / "BAD.INF", crlf({
        "CreateFile C:\\BEFORE.TXT",
        "ShowBitmap LOGO.BMP",
        "CreateFile C:\\AFTER.TXT",
    }));
    script({
        "LoadScript C:\\BAD.INF",
        "ExecuteScript BAD.INF",
        "If SCRIPTERRORCODE = 134",
        "  CreateFile C:\\CAUGHT.TXT",
        "EndIf",
        "[QUILLSETExitCode] := 5",
        "SoLong Quietly",
    });
    RunResult r = run("{Enter}{Enter}{Enter}");
    EXPECT_EQ(r.exit_code, 5) << r.output;
    EXPECT_TRUE(exists_on_c("BEFORE.TXT"));
    EXPECT_FALSE(exists_on_c("AFTER.TXT"));
    EXPECT_TRUE(exists_on_c("CAUGHT.TXT"));
    EXPECT_NE(r.screen.find("2134"), std::string::npos);
}

// The module is built from the English messages straight onto C:, where Speak finds OTHER.LRM from
// a lower-case name after extra blanks. The code 12 is set before the second Speak because that
// one ends the run.
TEST_F(InterpE2E, SpeakLoadsAnotherModule) {
    std::string cmd = "'" QS_BIN_DIR "/quillset-pack' lrm '" QS_SOURCE_DIR "/lang/english.msg' '" +
                      (root_ / "c" / "OTHER.LRM").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    script({
        "ChangeDirectoryTo C:\\",
        "Speak   other",
        "CreateFile C:\\SPOKEN.TXT",
        "[QUILLSETExitCode] := 12",
        "Speak MISSING",
        "CreateFile C:\\NOTSPOKEN.TXT",
    });
    RunResult r = run("{Enter}{Enter}");
    EXPECT_EQ(r.exit_code, 12) << r.output;
    EXPECT_TRUE(exists_on_c("SPOKEN.TXT"));
    EXPECT_FALSE(exists_on_c("NOTSPOKEN.TXT"));
    EXPECT_NE((r.output + r.screen).find("2232"), std::string::npos) << r.output;
}

TEST_F(InterpE2E, SoLongShowsTheClosingMessagesUnlessQuiet) {
    script({
        "SetCompletionStatusTo unfinished",
        "[QUILLSETExitCode] := 3",
        "SoLong",
    });
    RunResult r = run("{Enter}{Enter}{Enter}");
    EXPECT_EQ(r.exit_code, 3) << r.output;
    EXPECT_NE((r.output + r.screen).find("The installation process is not complete."), std::string::npos)
        << r.output << r.screen;

    // The second script gives another exit code, 4 instead of 3, so the check below cannot pass on
    // the first script. It also shows that EndScript takes Quietly as SoLong does.
    script({
        "SetCompletionStatusTo unfinished",
        "[QUILLSETExitCode] := 4",
        "EndScript Quietly",
    });
    r = run("");
    EXPECT_EQ(r.exit_code, 4) << r.output;
    EXPECT_EQ((r.output + r.screen).find("The installation process is not complete."), std::string::npos);
}

TEST_F(InterpE2E, FatalErrorsEndWithTheExitCode) {
    struct Case {
        std::vector<std::string> lines;
        const char* code;
        // Used by the cases that name no keys; the one for 2099 answers Y instead.
        const char* keys = "{Enter}{Enter}{Enter}";
    };
    const Case cases[] = {
        {{"ShowBitmap LOGO.BMP"}, "2134"},
        {{"[BootDrive] := CD"}, "2016"},
        {{"GoTo Nowhere"}, "2158"},
        {{"Do Nothing"}, "2165"},
        {{"Delay"}, "2147"},
        {{"LetButton <F11> Do P", "Procedure P", "EndProcedure"}, "2119"},
        {{"InCase 300 is", "=1: Beep", "EndInCase"}, "2008"},
        {{"SetSound maybe"}, "2014"},
        {{"SetCopyAttrTo 1FF"}, "2116"},
        {{"ForceError"}, "2172"},
        {{"IncrementNumber [String1]"}, "2099", "Y"},
        {{":top", "While 1 = 1", "GoTo top", "EndWhile"}, "2116"},   // loops left by GoTo pile up
        {{"Do R", "Procedure R", "Do R", "EndProcedure"}, "2045"},   // 50 calls deep
        {{"[CommandLine1] := SubStringOf \"abc\" from 1"}, "2116"},
    };
    for (const Case& c : cases) {
        // The exit code is set ahead of the failing lines and a file is made after them: 9 with no
        // REACHED.TXT means that the run ended at the error and kept the code.
        std::vector<std::string> lines = {"[QUILLSETExitCode] := 9"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.push_back("CreateFile C:\\REACHED.TXT");
        script(lines);
        RunResult r = run(c.keys);
        std::string all = r.output + r.screen;
        EXPECT_EQ(r.exit_code, 9) << c.code << "\n" << r.output;
        EXPECT_NE(all.find(c.code), std::string::npos) << c.code << "\n" << r.output;
        EXPECT_FALSE(exists_on_c("REACHED.TXT")) << c.code;
        // The cases share one C: and a failed EXPECT does not stop the loop, so a file left by one
        // case would make the later ones fail as well.
        fs::remove(root_ / "c" / "REACHED.TXT");
    }
}

// A text-array reference with a bad or missing element index ends the run with error 90, while
// the block lines of menus and dialogs still take the array by name.
class TextArrayIndex : public InterpE2E, public ::testing::WithParamInterface<const char*> {};

// The valid [Fruit][2] is read first and must give Banana.TXT, so the error can come only from the
// parameter in the PopUp line. By then String1 holds Banana, which makes [Fruit][[String1]] an
// index that is no number.
TEST_P(TextArrayIndex, IsError90AfterMenusAndDialogsTookTheListByName) {
    script({
        "DefineVariables",
        "TextArray [Fruit]",
        "EndDefineVariables",
        "[QUILLSETExitCode] := 9",
        "[Fruit][1] := Apple",
        "[Fruit][2] := Banana",
        "GetMenuChoice",
        "[Fruit]",
        "EndGetMenuChoice",
        "Dialog PressAKey",
        "[Fruit]",
        "EndDialog",
        "[String1] := [Fruit][2]",
        "CreateFile C:\\[String1].TXT",
        std::string("PopUp ") + GetParam(),
        "CreateFile C:\\REACHED.TXT",
        "SoLong Quietly",
    });
    RunResult r = run("{Enter}xxx");
    EXPECT_EQ(r.exit_code, 9) << r.output << r.screen;
    // The mark stands before the first item and blanks before the second, which shows that the
    // menu took the array's elements as separate items.
    EXPECT_NE(r.screen.find("\u221a Apple"), std::string::npos) << r.screen;  // the menu's items
    EXPECT_NE(r.screen.find("  Banana"), std::string::npos) << r.screen;
    EXPECT_TRUE(exists_on_c("Banana.TXT"));
    EXPECT_NE((r.output + r.screen).find("2090"), std::string::npos) << r.output << r.screen;
    EXPECT_FALSE(exists_on_c("REACHED.TXT"));
}

// GoogleTest wants unique test names of letters, digits and underscores, so the bracketed
// parameters cannot serve as names themselves.
INSTANTIATE_TEST_SUITE_P(Indexes, TextArrayIndex,
                         ::testing::Values("[Fruit][x]", "[Fruit]", "[Fruit] [1]", "[Fruit][0]", "[Fruit][[String1]]"),
                         [](const auto& info) { return test_support::name_from_words(info.param); });

// Upper-casing of script texts follows the country's table: 0x81 (u with diaeresis) becomes 0x9A.
TEST_F(InterpE2E, UpperCaseOfAndConditionsUseTheCountryTable) {
    // The literals are split after the hex escapes because b, e, B and E are hex digits too:
    // written in one piece, \x81ber would be read as one longer escape.
    script({
        "[String1] := UpperCaseOf \x81" "ber",
        "PopUp <[String1]>",
        "[String2] := \x81",
        "If [String2] = \x9A",
        "  CreateFile C:\\VALUE.TXT",
        "EndIf",
        "If \x81" "ber = \x9A" "BER",
        "  CreateFile C:\\TEXT.TXT",
        "EndIf",
        "[String3] := \x81" "ber",
        "If [String3] contains \x9A" "B",
        "  CreateFile C:\\CONTAINS.TXT",
        "EndIf",
        "SoLong Quietly",
    });
    RunResult r = run("x");
    // The script sets no exit code, so 31 is what a normal end gives here.
    EXPECT_EQ(r.exit_code, 31) << r.output << r.screen;
    // The screen log holds UTF-8, so the byte 0x9A is looked for as U+00DC.
    EXPECT_NE(r.screen.find("<\u00dcBER>"), std::string::npos) << r.screen;
    EXPECT_TRUE(exists_on_c("VALUE.TXT"));
    EXPECT_TRUE(exists_on_c("TEXT.TXT"));
    EXPECT_TRUE(exists_on_c("CONTAINS.TXT"));
}

}  // namespace
