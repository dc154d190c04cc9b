// The session: its state records, the line a handler is handed, the key procedures of a run's
// session against a session that runs no script, and a key procedure run from a report's window
// through the real engine.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/keywords.h"
#include "core/line.h"
#include "core/session.h"
#include "exec/exec.h"
#include "interp/control.h"
#include "interp_test_support.h"
#include "platform/host.h"

namespace fs = std::filesystem;

namespace {

using interp_test::Script;

// Two records at different places; each notes when it goes.
std::vector<int>& gone() {
    static std::vector<int> order;
    return order;
}
struct LowRecord : ModuleState {
    static constexpr int kModuleSlot = 3;
    int value = 0;
    ~LowRecord() override { gone().push_back(kModuleSlot); }
};
struct HighRecord : ModuleState {
    static constexpr int kModuleSlot = 12;
    explicit HighRecord(std::string t) : text(std::move(t)) {}
    std::string text;
    ~HighRecord() override { gone().push_back(kModuleSlot); }
};

TEST(Session, StateRecordsAreMadeReachedAndDestroyedInTheSession) {
    gone().clear();
    {
        Session session;
        EXPECT_FALSE(session.has_state<LowRecord>());
        session.create_state<LowRecord>().value = 7;
        session.create_state<HighRecord>("kept");
        EXPECT_EQ(session.state<LowRecord>().value, 7);
        EXPECT_EQ(session.state<HighRecord>().text, "kept");
        // Made again: a fresh record in the same place.
        session.create_state<LowRecord>();
        EXPECT_EQ(gone(), std::vector<int>{3});
        EXPECT_EQ(session.state<LowRecord>().value, 0);
        session.destroy_state<LowRecord>();
        EXPECT_FALSE(session.has_state<LowRecord>());
        session.create_state<LowRecord>();
        gone().clear();
    }
    // The session takes what is left with it, the highest layer's record first.
    EXPECT_EQ(gone(), (std::vector<int>{12, 3}));
}

class SessionRuns : public ::testing::Test {
protected:
    void SetUp() override {
        interp_test::start_headless_host({"--exec=off"});

    }
    void TearDown() override { test_support::stop_host(); }
    // The command-line values of `session` become counters (IncrementString [CommandLineN]).
    static void count_in(Session& session) {
        for (int i = 1; i <= 9; ++i) session.startup.command_line[i].assign(1, 'A');
    }
    static int runs(const Session& session, int n) { return session.startup.command_line[n][0] - 'A'; }
};

// Each run has its own exec record: a command run in one session is not seen in another.
TEST_F(SessionRuns, EachSessionKeepsItsOwnExecRecord) {
    Script ran{"OSCommand nothing noprompt quietly"};
    Script other{"IncrementString [CommandLine1]"};
    count_in(ran.session);
    count_in(other.session);
    ran.run();
    other.run();
    EXPECT_TRUE(ran.session.state<ExecState>().command_run);
    EXPECT_FALSE(other.session.state<ExecState>().command_run);
    EXPECT_EQ(runs(ran.session, 1), 0);
    EXPECT_EQ(runs(other.session, 1), 1);
}

// A handler reads the line it is handed, whatever the session's own line holds.
TEST_F(SessionRuns, AHandlerReadsTheLineItIsHanded) {
    test_support::TestSession session;
    count_in(session);
    std::strcpy(session.line.text, "IncrementString [CommandLine2]");
    record_arguments(session.line);
    Line line;
    std::strcpy(line.text, "IncrementString [CommandLine3]");
    record_arguments(line);
    Handler increment = session.modules().handler(find_keyword("IncrementString", 15));
    ASSERT_NE(increment, nullptr);
    increment(session, line);
    EXPECT_EQ(runs(session, 2), 0);
    EXPECT_EQ(runs(session, 3), 1);
}

// The key procedures run in the session of the run whose key read the filter sees; a session that
// runs no script gets the key back unchanged.
TEST_F(SessionRuns, KeyProceduresRunOnlyInASessionThatRunsTheScript) {
    Script s{"LetButton <F2> Do Help", "Return", "Procedure Help", "IncrementString [CommandLine4]",
             "EndProcedure"};
    count_in(s.session);
    s.run();
    Session outside;
    EXPECT_EQ(run_key_procedure(outside, host::key::F2), host::key::F2);
    EXPECT_EQ(runs(s.session, 4), 0);
    s.session.node = s.head();
    EXPECT_EQ(run_key_procedure(s.session, host::key::F2), 0);
    EXPECT_EQ(runs(s.session, 4), 1);
}

// Through the engine: an error's window reads its keys in the run's session, so a LetButton key
// pressed there runs its procedure, and the report goes on after it.
TEST(SessionE2E, AKeyProcedureRunsFromAnErrorWindow) {
    char tmpl[] = "/tmp/qs_session_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path root = tmpl;
    fs::create_directories(root / "src");
    fs::create_directories(root / "c");
    std::ofstream(root / "src" / "SETUP.INF", std::ios::binary)
        << "LetButton <F2> Do Help\r\nGoTo Nowhere\r\nProcedure Help\r\nPopUp Help for the failed line\r\n"
           "EndProcedure\r\n";
    fs::path log = root / "screen.log";
    std::string cmd = "cd '" + root.string() + "' && '" QS_BIN_DIR "/quillset' '--source=" + (root / "src").string() +
                      "' '--drive=C:" + (root / "c").string() + "' '--screen-log=" + log.string() +
                      "' '--keys-text={F2}{Enter}{Enter}' > /dev/null 2>&1";
    int status = std::system(cmd.c_str());
    std::ifstream in(log, std::ios::binary);
    std::stringstream screens;
    screens << in.rdbuf();
    std::error_code ec;
    fs::remove_all(root, ec);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 31);  // the fatal report ends the run once its window is closed
    const std::string shown = screens.str();
    size_t error = shown.find("Error Code 2158");
    size_t help = shown.find("Help for the failed line");
    ASSERT_NE(error, std::string::npos) << shown;
    ASSERT_NE(help, std::string::npos) << shown;
    EXPECT_LT(error, help);  // the procedure ran while the error window waited
}

}  // namespace
