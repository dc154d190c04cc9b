// The ports through which the lower folders ask the upper ones: start-up hands every session its
// answers, a session without them reports on the console, and the screen sets the width messages
// wrap to whenever its frames change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/report.h"
#include "script/compile.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "vars/vars.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace {

class SessionPorts : public ::testing::Test {
protected:
    std::string console;

    void SetUp() override { test_support::start_host({"quillset", "--keys-text="}); }
    void TearDown() override { test_support::stop_host(); }
    // The English module in `session`, and its console captured.
    void prepare(Session& session) {
        ui_test::load_english(session);
        session.console = {[this](std::string_view t) { console += t; }, []() -> uint16_t { return 'x'; }};
    }
};

std::string long_argument() {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
    return text;
}

size_t widest(const std::vector<std::string>& lines) {
    size_t w = 0;
    for (const std::string& line : lines) w = line.size() > w ? line.size() : w;
    return w;
}

}  // namespace

// The run's answers are there; the seams for tests and tools are left empty.
TEST_F(SessionPorts, StartUpHandsEverySessionItsAnswers) {
    test_support::TestSession session;
    EXPECT_NE(session.port<ReportScreen>(), nullptr);
    EXPECT_NE(session.port<ReportRun>(), nullptr);
    EXPECT_NE(session.port<ScreenRun>(), nullptr);
    EXPECT_NE(session.port<ValueSources>(), nullptr);
    EXPECT_NE(session.port<CompileRun>(), nullptr);
    EXPECT_EQ(session.port<VarsErrors>(), nullptr);
    EXPECT_EQ(session.port<CompileReports>(), nullptr);
}

// With the windows up, a session with the screen's answer reports in windows; a session without
// it reports on the console, and two sessions do not share their answers.
TEST_F(SessionPorts, ReportsGoWhereTheSessionsScreenSays) {
    test_support::TestSession windowed;
    Session bare;
    prepare(bare);
    ui_of(windowed).display.windows_open = true;
    EXPECT_TRUE(report_windows_open(windowed));
    EXPECT_FALSE(report_windows_open(bare));
    report_error(bare, 20, 7, false);
    EXPECT_NE(console.find("On script line 7"), std::string::npos) << console;
    windowed.set_port<ReportScreen>(nullptr);
    EXPECT_FALSE(report_windows_open(windowed));
    test_support::TestSession other;
    EXPECT_FALSE(report_windows_open(other));  // its own screen has no windows yet
    ui_of(other).display.windows_open = true;
    EXPECT_TRUE(report_windows_open(other));
}

// Drawing a popup frame takes two columns from the message width; dropping it gives them back.
TEST_F(SessionPorts, FramesSetTheMessageWidth) {
    test_support::TestSession session;
    prepare(session);
    set_popup_style(session, FRAME_NONE);
    const std::vector<std::string> open = fetch_message(session, 76, {long_argument()});
    EXPECT_GT(widest(open), 72u);  // cut within 80 - 6 columns
    set_popup_style(session, FRAME_DOUBLE);
    const std::vector<std::string> framed = fetch_message(session, 76, {long_argument()});
    EXPECT_LE(widest(framed), 72u);  // within 78 - 6
    EXPECT_NE(framed, open);
    set_popup_style(session, FRAME_NONE);
    EXPECT_EQ(fetch_message(session, 76, {long_argument()}), open);
}
