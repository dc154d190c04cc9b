// Messages wrap to the width the screen sets (80 less 2 for each border drawn); a width no cut
// can work with wraps at 80, and so does a module nobody set a width for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messages.h"
#include "core/report.h"
#include "test_support.h"
#include "ui_test_support.h"

namespace {

std::string long_argument() {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
    return text;
}

std::vector<std::string> wrapped_at(Session& session, int width) {
    set_message_wrap_width(session, width);
    return fetch_message(session, 76, {long_argument()});
}

}  // namespace

TEST(CoreMessageWidth, MessagesWrapToTheWidthTheScreenSets) {
    test_support::start_host({"quillset", "--keys-text="});
    Session session;
    ui_test::load_english(session);
    const std::vector<std::string> unset = fetch_message(session, 76, {long_argument()});
    const std::vector<std::string> at80 = wrapped_at(session, 80);
    EXPECT_EQ(unset, at80);
    const std::vector<std::string> at76 = wrapped_at(session, 76);
    ASSERT_GT(at80.size(), 1u);
    EXPECT_NE(at76, at80);
    for (const std::string& line : at76) EXPECT_LE(line.size(), 76u) << line;
    for (int width : {-1, 0, 6, 22, 81, 1000}) EXPECT_EQ(wrapped_at(session, width), at80) << width;
    test_support::stop_host();
}
