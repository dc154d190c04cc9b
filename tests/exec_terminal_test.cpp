// A child program on a real terminal (tmux): the engine's screen is left while it runs, the child
// gets the keys typed for it, keys typed late are not taken by the engine, and the engine draws
// its screen again afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library_support.h"
#include "tmux_support.h"

namespace {

using namespace library_test;

TEST(ExecTerminal, ChildGetsTheTerminalAndItsKeys) {
    if (!tmux_test::installed()) GTEST_SKIP() << "tmux is not installed";
    if (tmux_test::terminal().empty()) GTEST_SKIP() << "no 256-colour terminal description for tmux";
    Product p;
    spit(p.target("ASK.SH"), "#!/bin/sh\nprintf 'child says hello\\n'\nread line\necho \"$line\" > GOT.TXT\nsleep 1\n");
    chmod(p.target("ASK.SH").c_str(), 0755);
    spit(p.a + "/SETUP.INF", "Run C:\\ASK.SH\r\nSetExitMessageTo after the child\r\nSoLong Quietly\r\n");
    std::string code_file = p.tmp / "code";
    tmux_test::Server tmux("exec");
    ASSERT_TRUE(tmux.start("cd " + p.c + "; TERM=" + tmux.term + " " + p.a + "/quillset --drive=C:" + p.c +
                           " --floppy=A:" + p.a + " --exec=host 2>/dev/null; echo \\$? > " + code_file + "; sleep 30"));
    std::string s = tmux.wait_for("child says hello");
    ASSERT_NE(s.find("child says hello"), std::string::npos) << s;
    tmux.keys("typed Enter");
    usleep(200000);
    tmux.keys("zzz");  // while the child sleeps: meant for it, never for the engine's prompt
    s = tmux.wait_for("Press a key to return to the installer.");
    ASSERT_NE(s.find("Press a key to return to the installer."), std::string::npos) << s;
    EXPECT_EQ(s.find("child says hello"), std::string::npos) << s;  // the engine's own screen again
    usleep(500000);
    s = tmux.pane();
    EXPECT_NE(s.find("Press a key to return to the installer."), std::string::npos) << s;
    tmux.keys("x");
    for (int i = 0; i < 500 && !fs::exists(code_file); ++i) usleep(10000);
    usleep(20000);
    EXPECT_EQ(slurp(code_file), "31\n");
    EXPECT_EQ(slurp(p.target("GOT.TXT")), "typed\n");
    EXPECT_NE(tmux.pane().find("after the child"), std::string::npos) << tmux.pane();
}

// DOSBox can show a shell only in a window: on a terminal without a display ExitToOS does not
// leave the user in an invisible shell that no key reaches; the script goes on at once.
TEST(ExecTerminal, DosShellWithoutADisplayReturnsAtOnce) {
    if (!tmux_test::installed()) GTEST_SKIP() << "tmux is not installed";
    if (tmux_test::terminal().empty()) GTEST_SKIP() << "no 256-colour terminal description for tmux";
    Product p;
    spit(p.a + "/SETUP.INF", "ExitToOS\r\nSetExitMessageTo after the shell\r\nSoLong Quietly\r\n");
    std::string code_file = p.tmp / "code";
    std::string err_file = p.tmp / "err";
    tmux_test::Server tmux("shell");
    ASSERT_TRUE(tmux.start("cd " + p.c + "; TERM=" + tmux.term + " env -u DISPLAY -u WAYLAND_DISPLAY " + p.a +
                           "/quillset --drive=C:" + p.c + " --floppy=A:" + p.a + " 2>" + err_file +
                           "; echo \\$? > " + code_file + "; sleep 30"));
    for (int i = 0; i < 1000 && !fs::exists(code_file); ++i) usleep(10000);
    usleep(20000);
    EXPECT_EQ(slurp(code_file), "31\n");
    EXPECT_NE(tmux.pane().find("after the shell"), std::string::npos) << tmux.pane();
    EXPECT_NE(slurp(err_file).find("DOSBox needs a display"), std::string::npos) << slurp(err_file);
}

}  // namespace
