// A language module whose message asks for an argument it is not given: error 999 is reported in
// the run's session, in the error window while the windows are open, with the description from
// the engine directory's listerrs.idx, and the run ends with the exit code the script set.
#include <gtest/gtest.h>

#include <string>

#include "startup_e2e.h"

namespace {

using startup_e2e::bin;
using startup_e2e::pack;
using startup_e2e::slurp;
using startup_e2e::spit;

TEST(CoreMessageArgument, MissingArgumentIsReportedInTheRunsWindowWithItsExitCode) {
    startup_e2e::TempDir tmp;
    startup_e2e::fs::create_directories(tmp / "src");
    startup_e2e::fs::create_directories(tmp / "c");
    // Message 1, the word for yes, asks for an argument the [YesWord] value does not give.
    std::string source = slurp(std::string(QS_SOURCE_DIR) + "/lang/english.msg");
    size_t at = source.find("\n@1\nYes\n");
    ASSERT_NE(at, std::string::npos);
    source.replace(at, 8, "\n@1\nYes %1\n");
    spit(tmp / "broken.msg", source);
    ASSERT_EQ(pack({"lrm", tmp / "broken.msg", tmp / "c/BROKEN.LRM"}, tmp.path).code, 0);
    // The engine directory's description, and another one under the bare name in the current
    // directory, which must not be the one shown.
    spit(tmp / "own.txt", "999 Described in the engine directory\n");
    spit(tmp / "bare.txt", "999 Described under the bare name\n");
    ASSERT_EQ(pack({"errors", tmp / "own.txt", tmp / "src/listerrs.idx"}, tmp.path).code, 0);
    ASSERT_EQ(pack({"errors", tmp / "bare.txt", tmp / "c/listerrs.idx"}, tmp.path).code, 0);
    spit(tmp / "src/SETUP.INF",
         "ChangeDirectoryTo C:\\\r\n[QUILLSETExitCode] := 7\r\nSpeak BROKEN\r\n"
         "CreateFile C:\\[YesWord].TXT\r\nCreateFile C:\\AFTER.TXT\r\n");

    startup_e2e::RunResult r =
        startup_e2e::run(bin("quillset"),
                         {"--source=" + (tmp / "src"), "--drive=C:" + (tmp / "c"), "--screen-log=" + (tmp / "screen.log"),
                          "--keys-text={Enter}{Enter}"},
                         tmp.path);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    const std::string screens = slurp(tmp / "screen.log");
    // In the window (framed), not on the console.
    EXPECT_NE(screens.find("\xe2\x94\x82 Error Code 2999"), std::string::npos) << screens;
    EXPECT_NE(screens.find("Described in the engine directory"), std::string::npos) << screens;
    EXPECT_EQ(screens.find("Described under the bare name"), std::string::npos) << screens;
    EXPECT_EQ((r.out + r.err).find("2999"), std::string::npos) << r.out;
    EXPECT_FALSE(startup_e2e::fs::exists(tmp / "c/AFTER.TXT"));
}

}  // namespace
