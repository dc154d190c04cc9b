// The notice of `ExitToDOS swapout` through the real engine: "One moment, please..." goes on a
// line of its own below the top row, and what is written at the text cursor after the shell
// starts from there, not over the top line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_support.h"

namespace {

using namespace library_test;

// The screens of a screen log, each as its 25 rows.
std::vector<std::vector<std::string>> screens_of(const std::string& log) {
    std::vector<std::vector<std::string>> screens;
    std::vector<std::string> rows;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string row = log.substr(at, end - at);
        at = end + 1;
        if (row == std::string(80, '=')) {
            screens.push_back(rows);
            rows.clear();
        } else {
            rows.push_back(row);
        }
    }
    return screens;
}

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The swap file cannot be made on the write-protected D:, so the critical-error box waits for a
// key while the shell's screen, with the notice, is shown; Esc then ends the run.
TEST(ExecShellNotice, TheNoticeStandsOnALineOfItsOwn) {
    Product p;
    TempDir d;
    RunResult r = p.engine("ExitToDOS swapout\r\nSoLong Quietly\r\n", "{Esc}",
                           {"--exec=off", "--drive=D:" + d.path, "--readonly=D", "--env=TMP=D:\\"});
    auto screens = screens_of(p.screen_text());
    ASSERT_FALSE(screens.empty()) << r.out << r.err;
    const std::vector<std::string>& shell = screens.front();
    ASSERT_EQ(shell.size(), 25u);
    EXPECT_NE(p.screen_text().find("A DOS critical error has occurred"), std::string::npos) << p.screen_text();
    EXPECT_EQ(trimmed(shell[0]), "") << p.screen_text();  // the break is no glyph
    EXPECT_EQ(trimmed(shell[1]), "One moment, please...") << p.screen_text();
    EXPECT_EQ(shell[1].rfind("One moment", 0), 0u) << p.screen_text();  // from the line's start
    EXPECT_EQ(p.screen_text().find("\u25D9"), std::string::npos) << p.screen_text();
}

// After the shell the cursor is where the notice ended: the next prompt written at it keeps off
// the top line.
TEST(ExecShellNotice, TheNextPromptLeavesTheTopLineAlone) {
    Product p;
    RunResult r = p.engine("SetTopLineTo Product setup top line\r\nClearScreen\r\nExitToDOS swapout\r\nPressAnyKey\r\n"
                           "[QUILLSETExitCode] := 0\r\nSoLong Quietly\r\n",
                           "x", {"--exec=off"});
    EXPECT_EQ(r.code, 0) << r.out << r.err << p.screen_text();
    auto screens = screens_of(p.screen_text());
    ASSERT_FALSE(screens.empty()) << r.out << r.err;
    const std::vector<std::string>& at_prompt = screens.front();
    ASSERT_EQ(at_prompt.size(), 25u);
    EXPECT_EQ(trimmed(at_prompt[0]), "Product setup top line") << p.screen_text();
    EXPECT_EQ(trimmed(at_prompt[1]), "Press a key to continue.") << p.screen_text();
}

}  // namespace
