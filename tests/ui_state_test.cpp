// The screen's state is the session's: two sessions draw with their own settings and window
// stacks and answer the reporter each for its own windows, and a new record is a fresh screen.
#include <gtest/gtest.h>

#include "core/report.h"
#include "test_support.h"
#include "ui/screen.h"
#include "ui/state.h"
#include "ui/window.h"

namespace {

class UiSessionState : public ::testing::Test {
protected:
    void SetUp() override { test_support::start_host({"quillset", "--keys-text="}); }
    void TearDown() override { test_support::stop_host(); }
};

TEST_F(UiSessionState, EachSessionHasItsOwnScreenSettingsAndWindows) {
    test_support::TestSession first;
    start_windowing(first);
    ui_of(first).attrs.popup = 0x1E00;
    set_popup_style(first, FRAME_DOUBLE);
    open_window(first, 2, 2, {"first"}, ui_of(first).attrs.popup);

    test_support::TestSession second;
    EXPECT_EQ(ui_of(second).attrs.popup, AttributeSet{}.popup);
    EXPECT_EQ(ui_of(second).frames.popup_style, FRAME_SINGLE);
    EXPECT_EQ(window_count(second), 0);
    EXPECT_TRUE(ui_of(second).startup_flag);
    EXPECT_TRUE(report_windows_open(first));
    EXPECT_FALSE(report_windows_open(second));
    EXPECT_EQ(window_count(first), 1);
    close_window(first);
    EXPECT_EQ(window_count(first), 0);
}

TEST_F(UiSessionState, AMadeAgainRecordIsAFreshScreen) {
    test_support::TestSession session;
    start_windowing(session);
    ui_of(session).prompts.allow_exit = false;
    ui_of(session).abort_dialog_mark = true;
    open_window(session, 2, 2, {"x"}, 0x3F00);
    create_ui_state(session);
    EXPECT_FALSE(report_windows_open(session));
    EXPECT_EQ(window_count(session), 0);
    EXPECT_TRUE(ui_of(session).prompts.allow_exit);
    EXPECT_FALSE(ui_of(session).abort_dialog_mark);
    EXPECT_FALSE(ui_of(session).display.initialised);
}

}  // namespace
