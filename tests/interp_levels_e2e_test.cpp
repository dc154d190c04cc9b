// The interpreter's levels through the real engine: what a nested script defines lives at its
// call level, the choices a menu makes go into the InCase table a procedure call saves, and
// every compile pass of a run (a loaded script's included) names the boot files the mode menu
// lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_support.h"

using namespace library_test;

namespace {

std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(InterpLevelsE2e, NestedScriptVariablesLiveAtItsLevel) {
    Product p;
    spit(p.target("PART.INF"), crlf({
                                   "DefineVariables",
                                   "Number [Inner] := 5",
                                   "EndDefineVariables",
                                   "ModifyTextFile C:\\OUT.TXT Quietly NoBackup",
                                   "InsertAtLine end \"part [Inner]\"",
                                   "EndModifyTextFile",
                               }));
    RunResult r = p.engine(crlf({
                               "LoadScript C:\\PART.INF",
                               "ExecuteScript PART.INF",
                               "ModifyTextFile C:\\OUT.TXT Quietly NoBackup",
                               "InsertAtLine end \"main [Inner]\"",
                               "EndModifyTextFile",
                               "SoLong Quietly",
                           }),
                           "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    // The main script does not see the nested script's variable: its name stays as written.
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "part 5\r\nmain [Inner]\r\n");
}

TEST(InterpLevelsE2e, MenuChoicesComeBackAfterAProcedure) {
    Product p;
    RunResult r = p.engine(crlf({
                               "GetMenuChoice AllowMultiple",
                               "One",
                               "Two",
                               "Three",
                               "EndGetMenuChoice",
                               "Do Other",
                               "InCase choice is",
                               "=1: CreateFile C:\\ONE.TXT",
                               "=2: CreateFile C:\\TWO.TXT",
                               "=3: CreateFile C:\\THREE.TXT",
                               "EndInCase",
                               "SoLong Quietly",
                               "Procedure Other",
                               "GetMenuChoice",
                               "Alpha",
                               "Beta",
                               "EndGetMenuChoice",
                               "InCase choice is",
                               "=1: CreateFile C:\\ALPHA.TXT",
                               "=2: CreateFile C:\\BETA.TXT",
                               "EndInCase",
                               "EndProcedure",
                           }),
                           " {Down}{Down} {Enter}{Down}{Enter}");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    // The procedure's menu chose Beta; back in the caller its own choices, One and Three, stand.
    EXPECT_TRUE(fs::exists(p.target("BETA.TXT")));
    EXPECT_FALSE(fs::exists(p.target("ALPHA.TXT")));
    EXPECT_TRUE(fs::exists(p.target("ONE.TXT")));
    EXPECT_FALSE(fs::exists(p.target("TWO.TXT")));
    EXPECT_TRUE(fs::exists(p.target("THREE.TXT")));
}

// The main script changes AUTOEXEC.BAT after running (or only loading) a script that changes
// CONFIG.SYS; the mode menu comes up at the first boot-file block that runs.
struct PassCase {
    const char* name;
    bool executed;                         // ExecuteScript runs the loaded script
    std::vector<std::string> listed, not_listed;
};

class BootFilesOfEveryPass : public ::testing::TestWithParam<PassCase> {};

TEST_P(BootFilesOfEveryPass, AreListedInTheModeMenu) {
    const PassCase& c = GetParam();
    Product p;
    spit(p.target("AUTOEXEC.BAT"), "@ECHO OFF\r\n");
    spit(p.target("CONFIG.SYS"), "FILES=20\r\n");
    spit(p.target("PART.INF"), crlf({"ModifyConfigSys Quietly", "SetFilesToAtLeast 40", "EndModifyConfigSys"}));
    std::vector<std::string> script = {"LoadScript C:\\PART.INF"};
    if (c.executed) script.push_back("ExecuteScript PART.INF");
    for (const char* l : {"ModifyAutoexecBat Quietly", "AddPathComponent C:\\APP At Beginning",
                          "EndModifyAutoexecBat", "SoLong Quietly"})
        script.push_back(l);
    // Bypass at the menu: the answer is the same however many files it lists.
    RunResult r = p.engine(crlf(script), "{Down}{Down}{Enter}");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    std::string screen = p.screen_text();
    EXPECT_TRUE(has(screen, "HOW SHALL WE HANDLE IT?")) << screen;
    for (const std::string& f : c.listed) EXPECT_TRUE(has(screen, f)) << f << "\n" << screen;
    for (const std::string& f : c.not_listed) EXPECT_FALSE(has(screen, f)) << f;
    EXPECT_EQ(slurp(p.target("CONFIG.SYS")), "FILES=20\r\n");
    EXPECT_EQ(slurp(p.target("AUTOEXEC.BAT")), "@ECHO OFF\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    InterpLevelsE2e, BootFilesOfEveryPass,
    ::testing::Values(PassCase{"ExecutedScriptAddsItsFile", true, {"C:\\AUTOEXEC.BAT", "C:\\CONFIG.SYS"}, {}},
                      PassCase{"LoadedScriptAloneAddsNothing", false, {"C:\\AUTOEXEC.BAT"}, {"C:\\CONFIG.SYS"}}),
    [](const auto& info) { return std::string(info.param.name); });
