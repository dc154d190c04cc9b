// The demo product on a real terminal: build/quillset runs inside a private tmux server of
// 80 x 25 cells, keys go in through send-keys, and the pane is read back as a person sees it.
// Skipped when tmux (or a terminal description for it) is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "startup_e2e.h"
#include "tmux_support.h"

namespace {

using namespace startup_e2e;

const std::string kDemo = std::string(QS_SOURCE_DIR) + "/examples/demo";

// The line of `screen` that holds `text` (empty when none does).
std::string line_with(const std::string& screen, const std::string& text) {
    size_t at = screen.find(text);
    if (at == std::string::npos) return "";
    size_t start = screen.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    size_t end = screen.find('\n', at);
    return screen.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The demo's media folder (script and library) and an empty drive C: folder.
bool prepare_demo(const TempDir& tmp, const std::string& media, const std::string& c) {
    fs::create_directories(media);
    fs::create_directories(c);
    fs::copy_file(kDemo + "/demo.inf", media + "/demo.inf");
    RunResult packed = pack({"library", kDemo + "/demo.manifest", media + "/DEMO.PVL"}, tmp.path);
    EXPECT_EQ(packed.code, 0) << packed.out << packed.err;
    return packed.code == 0;
}

TEST(DemoInTmux, MenuHighlightMovesAndTheTerminalComesBack) {
    if (!tmux_test::installed()) GTEST_SKIP() << "tmux is not installed";
    TempDir tmp;  // outlives the tmux server, which is killed first
    tmux_test::Server tmux("demo");
    if (tmux.term.empty()) GTEST_SKIP() << "no 256-colour terminal description for tmux";
    std::string media = tmp / "media", c = tmp / "c";
    ASSERT_TRUE(prepare_demo(tmp, media, c));

    ASSERT_TRUE(tmux.start("cd " + tmp.path + "; echo BEFORE; TERM=" + tmux.term + " " + bin("quillset") +
                           " --source=" + media + " --drive=C:" + c + " --free=C:52428800 demo.inf 2>/dev/null; echo \\$? > " +
                           tmp.path + "/code; stty -a > " + tmp.path + "/stty; echo AFTER; sleep 30"));

    // The product's look: its top and bottom lines in a double frame, the welcome box. On a busy
    // machine the pane can be read while the screen is half drawn: wait for its last rows too.
    std::string s;
    for (const char* text : {"Press a key to continue.", "F1 Help   Esc Back   Ctrl-X Quit", "\u255a\u2550\u2550"})
        s = tmux.wait_for(text);
    EXPECT_NE(s.find("Lantern Notes 2.1  -  Setup"), std::string::npos) << s;
    EXPECT_NE(s.find("F1 Help   Esc Back   Ctrl-X Quit"), std::string::npos) << s;
    EXPECT_NE(s.find("\u2554\u2550\u2550"), std::string::npos) << s;  // ╔══ main frame
    EXPECT_NE(s.find("\u255a\u2550\u2550"), std::string::npos) << s;  // ╚══
    EXPECT_NE(s.find("\u2502 This program installs Lantern Notes"), std::string::npos) << s;  // │ box side
    EXPECT_NE(s.find("\u2591\u2591\u2591"), std::string::npos) << s;  // ░ background
    EXPECT_EQ(s.find("BEFORE"), std::string::npos) << s;            // the engine has the whole screen

    // The menu: the check mark and the highlight move with Down.
    ASSERT_TRUE(tmux.keys("x"));
    s = tmux.wait_for("Custom installation");
    EXPECT_NE(s.find("\u250c\u2500\u2500 Installation type \u2500\u2500\u2510"), std::string::npos) << s;
    EXPECT_NE(s.find("\u221a Full installation"), std::string::npos) << s;
    EXPECT_NE(s.find("  Minimal installation"), std::string::npos) << s;
    EXPECT_NE(s.find("Program, help file and the sample notes."), std::string::npos) << s;
    usleep(200000);  // the key wait has drawn everything
    std::string before = tmux.pane(true);
    ASSERT_TRUE(tmux.keys("Down"));
    s = tmux.wait_for("\u221a Minimal installation");
    EXPECT_NE(s.find("\u221a Minimal installation"), std::string::npos) << s;
    EXPECT_NE(s.find("  Full installation"), std::string::npos) << s;
    EXPECT_NE(s.find("Only the program and its settings."), std::string::npos) << s;
    usleep(200000);
    std::string after = tmux.pane(true);
    // The attributes of both rows changed: the highlight left Full and went to Minimal.
    EXPECT_NE(line_with(before, "Full installation"), line_with(after, "Full installation"));
    EXPECT_NE(line_with(before, "Minimal installation"), line_with(after, "Minimal installation"));
    // Full's row now reads like Custom's row did before (both plain items).
    std::string full_after = line_with(after, "Full installation");
    std::string custom_before = line_with(before, "Custom installation");
    EXPECT_EQ(full_after.substr(0, full_after.find("Full")), custom_before.substr(0, custom_before.find("Custom")));

    // Minimal, the form ended with Ctrl-Enter (a terminal's line feed), no README, the drive
    // and directory as offered, Yes, and the closing box.
    ASSERT_TRUE(tmux.keys("Enter"));
    tmux.wait_for(" About you ");
    ASSERT_TRUE(tmux.keys("C-j"));
    tmux.wait_for(" What will be installed ");
    ASSERT_TRUE(tmux.keys("x"));
    tmux.wait_for("Would you like to read the README file first?");
    ASSERT_TRUE(tmux.keys("n"));
    s = tmux.wait_for("C:  a local fixed drive");
    EXPECT_NE(s.find("C:  a local fixed drive  (52,428,800 bytes available)"), std::string::npos) << s;
    ASSERT_TRUE(tmux.keys("Enter"));
    s = tmux.wait_for("PLEASE CHOOSE YOUR INSTALLATION DIRECTORY");
    EXPECT_NE(s.find("[C:\\LANTERN "), std::string::npos) << s;
    ASSERT_TRUE(tmux.keys("Enter"));
    tmux.wait_for("Shall we begin?");
    ASSERT_TRUE(tmux.keys("y"));
    s = tmux.wait_for("Lantern Notes is ready");
    EXPECT_NE(s.find("3 files are in C:\\LANTERN."), std::string::npos) << s;
    ASSERT_TRUE(tmux.keys("x"));

    // After the exit: the shell's screen is back with the exit message, the terminal modes too.
    s = tmux.wait_for("AFTER");
    EXPECT_NE(s.find("BEFORE"), std::string::npos) << s;
    EXPECT_NE(s.find("Lantern Notes 2.1 is installed in C:\\LANTERN"), std::string::npos) << s;
    EXPECT_EQ(s.find("Installation type"), std::string::npos) << s;
    EXPECT_EQ(s.find("\u2554\u2550\u2550"), std::string::npos) << s;
    EXPECT_EQ(slurp(tmp / "code"), "0\n");
    std::string stty = slurp(tmp / "stty");
    EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
    EXPECT_NE(stty.find(" icanon "), std::string::npos) << stty;
    EXPECT_EQ(slurp(c + "/LANTERN/LANTERN.EXE"), slurp(kDemo + "/files/LANTERN.EXE"));
    EXPECT_FALSE(fs::exists(c + "/LANTERN/SAMPLES"));
}

}  // namespace

namespace {

// Standard output piped (`| tee`): the screen is drawn on the controlling terminal all the
// same, and the console text (the exit message) goes down the pipe as well.
TEST(DemoInTmux, PipedOutputStillDrawsOnTheTerminal) {
    if (!tmux_test::installed()) GTEST_SKIP() << "tmux is not installed";
    TempDir tmp;
    tmux_test::Server tmux("demo-pipe");
    if (tmux.term.empty()) GTEST_SKIP() << "no 256-colour terminal description for tmux";
    std::string media = tmp / "media", c = tmp / "c";
    ASSERT_TRUE(prepare_demo(tmp, media, c));

    ASSERT_TRUE(tmux.start("cd " + tmp.path + "; (TERM=" + tmux.term + " " + bin("quillset") + " --source=" + media +
                           " --drive=C:" + c + " demo.inf 2>/dev/null; echo \\$? > " + tmp.path + "/code) | tee " +
                           tmp.path + "/piped; stty -a > " + tmp.path + "/stty; echo AFTER; sleep 30"));
    // Each text is waited for on its own: the terminal may show a screen half drawn for a moment.
    for (const char* text : {"Press a key to continue.", "Lantern Notes 2.1  -  Setup", "\u2502 This program installs Lantern Notes"}) {
        std::string s = tmux.wait_for(text);
        EXPECT_NE(s.find(text), std::string::npos) << s;
    }
    ASSERT_TRUE(tmux.keys("x"));
    for (const char* text : {"Custom installation", "\u221a Full installation"}) {
        std::string s = tmux.wait_for(text);
        EXPECT_NE(s.find(text), std::string::npos) << s;
    }
    ASSERT_TRUE(tmux.keys("Escape"));

    std::string s = tmux.wait_for("AFTER");
    EXPECT_NE(s.find("Lantern Notes was not installed."), std::string::npos) << s;
    EXPECT_EQ(s.find("Installation type"), std::string::npos) << s;
    EXPECT_EQ(slurp(tmp / "code"), "3\n");
    std::string piped = slurp(tmp / "piped");
    EXPECT_NE(piped.find("Lantern Notes was not installed."), std::string::npos) << piped;
    EXPECT_EQ(piped.find("\x1b["), std::string::npos) << "the screen went down the pipe";
    std::string stty = slurp(tmp / "stty");
    EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
    EXPECT_NE(stty.find(" icanon "), std::string::npos) << stty;
}

}  // namespace
