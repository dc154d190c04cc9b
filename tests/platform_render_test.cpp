// The terminal renderer, run by hand or from tmux: QS_RENDER_TEST=FILE quillset_tests
// --gtest_filter=TerminalRender.* draws a test screen, then writes each key it reads to FILE
// (hexadecimal BIOS words) until Esc. Skipped otherwise.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform_test_support.h"
#include "tmux_support.h"

using namespace platform_test;

namespace {

// Draws a test screen through the host and records the keys it reads, then runs that same test
// inside a tmux pane to see it from outside. The drawing test skips itself unless QS_RENDER_TEST
// names a file; the tmux tests set that variable and start this very program again with a filter
// for it. The two sides meet only in the pane and in files: the prompt on the last row says the
// screen is up, and the key file or the saved line settings say how the run went.
class TerminalRender : public HostTest {};

// Changes cells only; nothing shows until the next flush_screen. Text is cut at the right edge,
// but row and col are not checked, so both must lie on the screen. The text is in code page 437,
// one byte a cell.
void put_text(int row, int col, const char* text, uint8_t attr) {
    uint16_t* cells = host::screen_cells();
    for (int i = 0; text[i] && col + i < host::kCols; ++i)
        cells[row * host::kCols + col + i] = static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(text[i]));
}

TEST_F(TerminalRender, DrawsCellsAndReadsKeys) {
    const char* out_file = std::getenv("QS_RENDER_TEST");
    if (!out_file) GTEST_SKIP() << "set QS_RENDER_TEST=FILE and run on a terminal";
    start({});
    ASSERT_FALSE(host::headless());
    uint16_t* cells = host::screen_cells();
    for (int i = 0; i < host::kCols * host::kRows; ++i) cells[i] = 0x17B0;  // light shade on blue
    put_text(0, 0, " QUILLSET terminal test                                                         ", 0x70);
    put_text(2, 2, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", 0x1E);
    put_text(3, 2, "\xBA \x82t\x82 \x9C\xE1\xE3 \xBA", 0x1E);
    put_text(4, 2, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC", 0x1E);
    // Every attribute once, 64 to a row from row 6: attribute 200 lands in row 9, column 10.
    for (int a = 0; a < 256; ++a) cells[(6 + a / 64) * host::kCols + 2 + (a % 64)] = static_cast<uint16_t>(a << 8 | 'x');
    // The tmux tests wait for this text before they send keys or signals.
    put_text(24, 0, "Press keys; Esc ends.", 0x4F);
    host::set_cursor(24, 22);
    host::take_over_screen();
    host::flush_screen();
    FILE* f = std::fopen(out_file, "w");
    ASSERT_NE(f, nullptr);
    for (;;) {
        uint16_t k = host::read_key();
        std::fprintf(f, "%04X\n", k);
        // Another process polls the file while this one still runs, so each word must be written
        // out at once.
        std::fflush(f);
        char buf[16];
        std::snprintf(buf, sizeof buf, "key %04X   ", k);
        put_text(12, 2, buf, 0x2F);
        host::flush_screen();
        // Tested after the word is written, so 011B is the last line of the file and tells the
        // reader that the run is over.
        if (k == host::key::Esc) break;
    }
    std::fclose(f);
    host::release_screen();
}

}  // namespace

namespace {

// Runs the renderer above on a private tmux server (skipped without tmux): what it draws, and
// the BIOS words the terminal's keys become.
TEST(TerminalInTmux, DrawsGlyphsAndDecodesKeys) {
    if (!tmux_test::installed()) GTEST_SKIP() << "tmux is not installed";
    char templ[] = "/tmp/qs-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string dir = templ;
    std::string keys = dir + "/keys.txt";
    tmux_test::Server tmux("render", dir);
    if (tmux.term.empty()) GTEST_SKIP() << "no 256-colour terminal description for tmux";
    // The path of the running test program itself.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    // The sleep keeps the pane open after the program ends. 100 by 30 leaves room for the 80 by 25
    // screen.
    ASSERT_TRUE(tmux.start("TERM=" + tmux.term + " QS_RENDER_TEST=" + keys + " " + self +
                               " --gtest_filter=TerminalRender.DrawsCellsAndReadsKeys 2>/dev/null; sleep 30",
                           100, 30));
    std::string screen = tmux.wait_for("Press keys", 5);
    EXPECT_NE(screen.find(" QUILLSET terminal test"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90"), std::string::npos) << screen;   // double frame
    EXPECT_NE(screen.find("\xE2\x95\x91 \xC3\xA9t\xC3\xA9 \xC2\xA3\xC3\x9F\xCF\x80 \xE2\x95\x91"),
              std::string::npos) << screen;
    EXPECT_NE(screen.find("\xE2\x96\x91\xE2\x96\x91"), std::string::npos) << screen;  // light shade
    std::string colours = tmux.pane(true);
    EXPECT_NE(colours.find("\x1b[44m"), std::string::npos);   // blue background
    // Attributes 0x90 to 0x9F of the grid: the top bit gives background 9, a bright blue, instead
    // of blinking.
    EXPECT_NE(colours.find("\x1b[104m"), std::string::npos);  // bright blue background, not blinking
    // tmux's key names: NPage is Page Down, DC is Delete. C-c must arrive as the key word 2E03,
    // not as an interrupt.
    for (const char* k : {"Up", "F1", "F10", "Home", "NPage", "DC", "Tab", "BSpace", "Enter", "C-c", "C-x", "a",
                          "\xC3\xA9"}) {
        ASSERT_TRUE(tmux.keys(std::string("'") + k + "'"));
        usleep(100000);
    }
    // Sent last, since it ends the reading loop.
    ASSERT_TRUE(tmux.keys("Escape"));
    std::string got;
    // Waits up to 5 seconds for the Esc word.
    for (int i = 0; i < 100 && got.find("011B") == std::string::npos; ++i) {
        usleep(50000);
        got = slurp(keys);
    }
    // One word for each key, in the order sent; the two UTF-8 bytes of é become the single word
    // 0082.
    EXPECT_EQ(got, "4800\n3B00\n4400\n4700\n5100\n5300\n0F09\n0E08\n1C0D\n2E03\n2D18\n1E61\n0082\n011B\n");
}

// A signal from outside ends the run with the terminal given back: normal screen, echo and
// line editing on again.
TEST(TerminalInTmux, SigtermRestoresTheTerminal) {
    if (!tmux_test::installed()) GTEST_SKIP() << "tmux is not installed";
    char templ[] = "/tmp/qs-tmux-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string dir = templ;
    tmux_test::Server tmux("signal", dir);
    if (tmux.term != "tmux-256color") GTEST_SKIP() << "no tmux-256color";
    std::string self = fs::read_symlink("/proc/self/exe").string();
    // The program runs in the background so that its process id can be saved, with its input taken
    // from /dev/tty because a shell without job control would give it /dev/null. stty runs only
    // after wait returns, so it shows the settings the program left.
    ASSERT_TRUE(tmux.start("echo BEFORE; TERM=tmux-256color QS_RENDER_TEST=" + dir + "/keys.txt " + self +
                               " --gtest_filter=TerminalRender.DrawsCellsAndReadsKeys 2>/dev/null"
                               " </dev/tty & echo \\$! > " + dir + "/pid; wait; stty -a > " + dir +
                               "/stty; echo AFTER; sleep 30",
                           100, 30));
    std::string screen = tmux.wait_for("Press keys", 5);
    ASSERT_NE(screen.find("Press keys"), std::string::npos) << screen;
    pid_t pid = std::atoi(slurp(dir + "/pid").c_str());
    // An empty pid file reads as 0, and kill with 0 would signal the test's own process group.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    std::string stty;
    for (int i = 0; i < 100 && stty.empty(); ++i) {
        usleep(50000);
        stty = slurp(dir + "/stty");
    }
    // AFTER is printed only once stty has written its file, so the pane gets a moment to show it.
    usleep(100000);
    screen = tmux.pane();
    EXPECT_NE(screen.find("BEFORE"), std::string::npos) << screen;   // the normal screen is back
    EXPECT_NE(screen.find("AFTER"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Press keys"), std::string::npos) << screen;
    // The blanks matter: stty prints a setting that is off as "-echo", which this does not match.
    EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
    EXPECT_NE(stty.find(" icanon "), std::string::npos) << stty;
}

}  // namespace
