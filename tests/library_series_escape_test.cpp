// InstallSeries through the real engine when the user names a drive that is not there and then
// gives up (No to "Drive Q isn't present.  Try another?"): with escape not allowed that is error
// 24, as for a series not found on a fixed drive; with escape allowed the command ends as Esc
// ends it and the script goes on with the library it had.
#include <gtest/gtest.h>

#include <string>

#include "library_support.h"

using namespace library_test;

namespace {

struct GiveUpCase {
    const char* name;
    const char* allow_escape;
    bool error_24;
};
void PrintTo(const GiveUpCase& c, std::ostream* os) { *os << c.name; }

class SeriesGiveUp : public ::testing::TestWithParam<GiveUpCase> {};

TEST_P(SeriesGiveUp, OnADriveThatIsNotPresent) {
    const GiveUpCase& c = GetParam();
    Product p;
    p.source("first.txt", "first\r\n");
    p.source("second.txt", "second\r\n");
    ASSERT_EQ(p.library("product First\nversion 1\nfile src/first.txt\n").code, 0);
    // The next library is on A's second medium, which the user never inserts.
    fs::create_directories(p.tmp / "DISK2");
    ASSERT_EQ(p.library("product Second\nversion 1\nfile src/second.txt\n", "DISK2/NEXT.PVL").code, 0);
    std::string script = std::string("SetAllowEscape ") + c.allow_escape +
                         "\r\nInstallSeries NEXT.PVL\r\n[InstallationDirectory] := C:\\PROD\r\n"
                         "QueAllFiles\r\nGetQuedFiles\r\n[QUILLSETExitCode] := 0\r\nSoLong Quietly\r\n";
    RunResult r = p.engine(script, "Q{Enter}N{Enter}", {"--floppy=A:" + p.a + ":" + (p.tmp / "DISK2")});
    std::string screens = p.screen_text();
    EXPECT_NE(screens.find("Drive Q isn't present.  Try another?"), std::string::npos) << screens;
    if (c.error_24) {
        EXPECT_EQ(r.code, 31) << r.out << r.err << screens;
        EXPECT_NE(screens.find("Error Code 2024"), std::string::npos) << screens;
        EXPECT_FALSE(fs::exists(p.target("PROD"))) << "the script went on";
    } else {
        EXPECT_EQ(r.code, 0) << r.out << r.err << screens;
        EXPECT_EQ(screens.find("Error Code"), std::string::npos) << screens;
        EXPECT_EQ(slurp(p.target("PROD/FIRST.TXT")), "first\r\n");  // the old library stays
        EXPECT_FALSE(fs::exists(p.target("PROD/SECOND.TXT")));
    }
}

INSTANTIATE_TEST_SUITE_P(Escape, SeriesGiveUp,
                         ::testing::Values(GiveUpCase{"EscapeOffIsError24", "Off", true},
                                           GiveUpCase{"EscapeOnEndsAsEscDoes", "On", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
