// Messages wrap to the width the reporter's screen answers (80 less 2 for each border drawn); an
// answer no cut can work with, or no screen at all, wraps at 80.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "core/report.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace {

int g_answer = 80;

std::string long_argument() {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
    return text;
}

std::vector<std::string> wrapped_at(int answer) {
    g_answer = answer;
    ReportScreen screen;
    screen.message_width = [](const void*) { return g_answer; };
    set_report_screen(screen);
    return fetch_message(76, {long_argument()});
}

}  // namespace

TEST(CoreReportSink, MessagesWrapToTheWidthTheScreenAnswers) {
    test_support::start_host({"quillset", "--keys-text="}, {.subsystems = false});
    ui_test::load_english();
    const std::vector<std::string> at80 = wrapped_at(80);
    const std::vector<std::string> at76 = wrapped_at(76);
    ASSERT_GT(at80.size(), 1u);
    EXPECT_NE(at76, at80);
    for (const std::string& line : at76) EXPECT_LE(line.size(), 76u) << line;
    for (int answer : {-1, 0, 6, 22, 81, 1000}) EXPECT_EQ(wrapped_at(answer), at80) << answer;
    set_report_screen(ReportScreen{});
    EXPECT_EQ(fetch_message(76, {long_argument()}), at80);
    release_language_module();
    test_support::stop_host();
}
