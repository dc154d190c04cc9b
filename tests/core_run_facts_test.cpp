// Core's records of a run in the session: the critical-error state the handler counts in (the
// session it was registered with), the exit code the way out takes, the settings and run facts a
// script leaves (each session its own).
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "core/runtime.h"
#include "core/session.h"
#include "interp_test_support.h"
#include "platform/host.h"
#include "test_support.h"

namespace {

using test_support::Ended;

class CoreRunFacts : public ::testing::Test {
protected:
    void TearDown() override {
        host::set_critical_handler(nullptr, nullptr);
        test_support::stop_host();
    }
};

// An empty floppy in A: makes every open there a critical error.
TEST_F(CoreRunFacts, CriticalErrorsCountInTheSessionTheHandlerWasGiven) {
    test_support::start_host({"quillset", "--keys-text=", "--floppy=A:"});
    test_support::TestSession first, second;
    for (Session* s : {&first, &second}) {
        s->critical.box_allowed = 0;   // retries, then Ignore: no box
        s->critical.retry_limit = 3;
    }
    host::set_critical_handler(critical_error_handler, &first);
    host::Handle h;
    EXPECT_EQ(host::open_file("A:\\SETUP.INF", host::OPEN_READ, h), host::E_FAIL_ON_INT24);
    EXPECT_EQ(first.critical.happened, 1);
    EXPECT_EQ(first.critical.retry_counter, 0);   // three tries, then Ignore
    EXPECT_EQ(second.critical.happened, 0);

    host::set_critical_handler(critical_error_handler, &second);
    second.critical.retry_limit = 5;
    first.critical.happened = 0;
    EXPECT_EQ(host::open_file("A:\\SETUP.INF", host::OPEN_READ, h), host::E_FAIL_ON_INT24);
    EXPECT_EQ(second.critical.happened, 1);
    EXPECT_EQ(first.critical.happened, 0);
}

TEST_F(CoreRunFacts, TheWayOutTakesTheSessionsExitCode) {
    test_support::start_host({"quillset", "--keys-text="});
    test_support::TestSession session;
    session.run.exit_code = 12;
    try {
        end_program(session);
        FAIL() << "end_program returned";
    } catch (const Ended& e) {
        EXPECT_EQ(e.code, 12);
    }
}

TEST_F(CoreRunFacts, EachRunKeepsItsOwnSettingsAndFacts) {
    interp_test::start_headless_host();
    interp_test::Script changed{
        "SetSound OFF",
        "SetRetryCountTo 7",
        "SetExitMessageTo Goodbye",
        "[QUILLSETExitCode] := 5",
        "SetSupportInformation",
        "Call the desk",
        "EndSetSupportInformation",
    };
    changed.run();
    interp_test::Script untouched{"SetCheckMarks off"};
    untouched.run();
    // Sound, retry limit, exit message, exit code, support information, check marks.
    auto facts = [](Session& s) {
        return std::make_tuple(s.settings.sound, int{s.critical.retry_limit}, s.run.exit_message, int{s.run.exit_code},
                               s.run.support_info.set, s.settings.check_marks);
    };
    EXPECT_EQ(facts(changed.session), std::make_tuple(false, 7, std::string("Goodbye"), 5, true, true));
    EXPECT_EQ(facts(untouched.session), std::make_tuple(true, 3, std::string(), 31, false, false));
}

}  // namespace
