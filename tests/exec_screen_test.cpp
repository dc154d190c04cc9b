// The installer's screen around a child, in-process: cleared in the child's colour with the prompt
// on it while the engine waits for the key, and given back whole afterwards, background character
// and screen attribute included.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "exec/exec.h"
#include "interp_test_support.h"
#include "platform/host.h"
#include "startup_e2e.h"
#include "ui_test_support.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace {

using interp_test::Script;

class ExecScreen : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the screen is set up in
    startup_e2e::TempDir tmp;
    std::string c = tmp / "C";
    void SetUp() override {
        startup_e2e::fs::create_directories(c);
        startup_e2e::spit(c + "/T.SH", "#!/bin/sh\nexit 0\n");
        chmod((c + "/T.SH").c_str(), 0755);
    }
    void TearDown() override { test_support::stop_host(); }

    // A fresh engine whose screen, set up in `session`, shows "Q" in the top left corner, in
    // attribute 0x4E.
    void start(const std::string& keys, Session& session) {
        interp_test::start_headless_host({"--drive=C:" + c, "--exec=host", "--keys-text=" + keys});
        ui_test::load_english(session);
        initialise_screen(session);
        ui_of(session).startup_flag = false;
        uint16_t mark = static_cast<uint16_t>('Q' | 0x4E00);
        write_cells(session, 0, 1, &mark);
        ui_of(session).frames.background_char = 0xB1;
        ui_of(session).attrs.screen = 0x1700;
    }
    static std::string row_text(int row) {
        std::string s;
        for (int col = 0; col < 80; ++col) s += static_cast<char>(host::screen_cells()[row * 80 + col] & 0xFF);
        return s;
    }
};

TEST_F(ExecScreen, ChildScreenIsClearedInItsColourWithThePromptOnIt) {
    test_support::TestSession session;   // the run the screen is set up and the line run in
    start("", session);  // the key wait at the prompt finds no key: the run ends there
    EXPECT_THROW(Script{"Run C:\\T.SH WhiteOnBlue"}.run(session), test_support::Ended);
    const uint16_t* cells = host::screen_cells();
    EXPECT_EQ(cells[0], ' ' | 0x1F00);  // cleared from the top left
    int other_attr = 0;
    for (int i = 0; i < kScreenCells; ++i) other_attr += (cells[i] & 0xFF00) != 0x1F00;
    EXPECT_EQ(other_attr, 0);
    EXPECT_EQ(row_text(1).rfind("Press a key to return to the installer.", 0), 0u) << row_text(1);
    EXPECT_EQ(ui_of(session).attrs.screen, 0x1F00);
    EXPECT_EQ(ui_of(session).frames.background_char, ' ');
}

TEST_F(ExecScreen, InstallersScreenComesBackAfterTheChild) {
    for (const char* line : {"Run C:\\T.SH WhiteOnBlue", "OSCommand exit 0 noprompt", "Run C:\\T.SH quietly",
                             "Run C:\\NOSUCH noprompt"}) {
        test_support::TestSession session;   // the run the screen is set up and the line run in
        start("x", session);
        Script script{line};
        script.run(session);
        EXPECT_EQ(host::screen_cells()[0], 'Q' | 0x4E00) << line;
        EXPECT_EQ(row_text(1), std::string(80, ' ')) << line;
        EXPECT_EQ(ui_of(session).attrs.screen, 0x1700) << line;
        EXPECT_EQ(ui_of(session).frames.background_char, 0xB1) << line;
        EXPECT_TRUE(session.state<ExecState>().command_run) << line;
        test_support::stop_host();
    }
}

}  // namespace
