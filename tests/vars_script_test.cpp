// The real engine running scripts that use variables, expressions, string functions and
// conditions; results come back through the exit code.
#include <gtest/gtest.h>

#include "startup_e2e.h"

namespace {

using namespace startup_e2e;

// Runs `lines` as the product's script (headless, no keys) and returns the engine's result.
RunResult run_script(const std::vector<std::string>& lines, std::vector<std::string> options = {}) {
    // Each run gets its own directory, which has to exist until run() has returned, so tmp lives
    // to the end of the function.
    TempDir tmp;
    std::string dir = tmp / "prod";
    fs::create_directories(dir);
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    spit(dir + "/SETUP.INF", text);
    // The helper's options go in front of the caller's. The empty key text means that no key is
    // pressed, so scripts must end by themselves.
    options.insert(options.begin(), {"--source=" + dir, "--keys-text="});
    return run(bin("quillset"), options, tmp.path);
}

TEST(VarsScript, VariablesFlowIntoTheExitCode) {
    // [Count] becomes 4 * 3 + 1 = 13, so [Big] is true. Characters 2 to 3 of Quill are "ui", which
    // travels through the array into [String1] and is found at position 2. Both conditions hold
    // and the exit code is 13 + 2 = 15; a wrong branch or value would give another code.
    RunResult r = run_script({
        "DefineVariables",
        "Number [Count] := 4",
        "Text [Name] := Quill",
        "Logical [Big]",
        "TextArray [Items]",
        "EndDefineVariables",
        "[Count] := [Count] * 3 + 1",
        "[Big] := [Count] > 10",
        "[Items][1] := first",
        "[String2] := SubStringOf [Name] from 2 to 3",
        "[Items][2] := [String2]",
        "[String1] := [Items][2]",
        "If [Big]",
        "  [Number1] := PositionOf ui in [Name]",
        "Else",
        "  [Number1] := 99",
        "EndIf",
        "If [String1] = UI .AND. [Number1] = 2 .AND. TEXTFORNUMBER 342 contains fourty",
        "  [Number3] := [Count] + [Number1]",
        "  [QUILLSETExitCode] := [Number3]",
        "EndIf",
        "SoLong Quietly",
    });
    EXPECT_EQ(r.code, 15) << r.out << r.err;
}

TEST(VarsScript, DefinitionErrorsEndTheCompile) {
    RunResult r = run_script({"DefineVariables", "Number [Count] := 1x", "EndDefineVariables", "SoLong Quietly"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    // The screen shows the error number with 2000 added: 84, a bad number value, appears as 2084.
    EXPECT_NE(r.out.find("(1x): 2084 on line 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 Variable definition error(s) during compile"), std::string::npos) << r.out;
}

TEST(VarsScript, UnknownAssignmentIsReported) {
    TempDir log;
    RunResult r = run_script({"[Nowhere] := 1", "[QUILLSETExitCode] := 7", "SoLong Quietly"},
                             {"--screen-log=" + log / "screen"});
    // Exit code 7 would mean that the script ran on past the bad assignment.
    EXPECT_NE(r.code, 7) << r.out << r.err;
    // The message may appear in either output, so both are searched, for 99 shown as 2099.
    std::string screen = r.out + slurp(log / "screen");
    EXPECT_NE(screen.find("2099"), std::string::npos) << screen;
}

}  // namespace
