// The screen's state is the session's: two sessions draw with their own settings and window
// stacks, and the reporter asks the screen of the session made last (while it lives) whether the
// windows are open and how wide messages wrap.
#include <gtest/gtest.h>

#include <memory>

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
    EXPECT_FALSE(ui_of(second).display.windows_open);
    EXPECT_TRUE(ui_of(second).startup_flag);
    EXPECT_EQ(window_count(first), 1);
    close_window(first);
    EXPECT_EQ(window_count(first), 0);
}

TEST_F(UiSessionState, TheReporterAsksTheScreenWhileItLives) {
    auto session = std::make_unique<test_support::TestSession>();
    EXPECT_FALSE(report_windows_open());
    EXPECT_EQ(report_message_width(), 80);
    start_windowing(*session);
    ui_of(*session).frames.main_style = FRAME_SINGLE;
    draw_main_frame_and_lines(*session);
    EXPECT_TRUE(report_windows_open());
    EXPECT_EQ(report_message_width(), 76);  // both borders drawn
    set_popup_style(*session, FRAME_NONE);
    EXPECT_EQ(report_message_width(), 78);

    // Made again, the record is a fresh screen and the one asked.
    create_ui_state(*session);
    EXPECT_FALSE(report_windows_open());
    EXPECT_EQ(report_message_width(), 80);
    start_windowing(*session);
    EXPECT_TRUE(report_windows_open());

    session.reset();  // gone with its session: the reports go to the console again
    EXPECT_FALSE(report_windows_open());
    EXPECT_EQ(report_message_width(), 80);
}

}  // namespace
