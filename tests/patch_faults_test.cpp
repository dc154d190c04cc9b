// Patch application on a system that fails a call: a read of the old version (while it is
// measured, and while the new version is made from it), a write of the new version, its sync or
// its rename. Whichever call of the kind fails, the old version stays whole under its name with
// no temporary and no backup name left, and the failure is reported as any failure of its kind
// is; a failure the application need not stop for (a directory's sync) leaves the new version.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/report.h"
#include "faulty_system.h"
#include "library_support.h"
#include "patch/patch.h"
#include "platform/host.h"
#include "test_support.h"
#include "ui/screen.h"
#include "ui_test_support.h"
#include "vars/vars.h"

using namespace library_test;
using test_support::Call;
using test_support::FaultySystem;

namespace {

struct FaultCase {
    const char* name;
    Call call;
    bool on_old_version;      // only calls on the old version's file count
    PatchOutcome outcome;
    std::vector<std::string> (*reported)(Session& session);   // texts each shown by some failing run
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class PatchFaults : public ::testing::TestWithParam<FaultCase> {
protected:
    test_support::TestSession session;   // the run the test works in
    TempDir tmp;
    std::string console, old_version, new_version, patch;

    void SetUp() override {
        // Large enough that the old version is read in several windows and the new one written
        // in several pieces.
        old_version = pattern_bytes(200000, 3);
        new_version = old_version.substr(0, 70000) + "inserted bytes" + old_version.substr(90000);
        new_version[150000] = static_cast<char>(new_version[150000] ^ 0x55);
        spit(tmp / "old.bin", old_version);
        spit(tmp / "new.bin", new_version);
        RunResult r = pack({"patch", "--name", "prog.exe", tmp / "old.bin", tmp / "new.bin", tmp / "PROG.PAT"}, tmp.path);
        ASSERT_EQ(r.code, 0) << r.err;
        patch = slurp(tmp / "PROG.PAT");
        fs::create_directories(tmp / "C");
        test_support::start_host({"quillset", "--keys-text=", "--drive=C:" + (tmp / "C"), "--floppy=A:", "--exec=off"});
        ui_test::load_english(session);
        ui_of(session).display.windows_open = false;
        vars_state(session).builtin_state.bak_backup_mode = false;   // the backup name is PROG.01
        session.console = {[this](std::string_view t) { console += t; }, []() -> uint16_t { return 'Y'; }};
    }
    void TearDown() override {
        release_language_module(session);
        test_support::stop_host();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(tmp / "C")) out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_P(PatchFaults, LeaveTheOldVersionWhole) {
    const FaultCase& c = GetParam();
    const std::vector<std::string> reported = c.reported(session);
    int failures = 0;
    std::set<std::string> shown;
    // The first call of the kind fails, then the second, and so on until the application makes
    // fewer calls of the kind than that.
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 100) << "the application never ran without the failure";
        SCOPED_TRACE("call " + std::to_string(n));
        spit(tmp / "C/PROG.EXE", old_version);
        spit(tmp / "C/PROG.PAT", patch);
        console.clear();
        int applied = 0;
        PatchOutcome outcome = PO_Applied;
        bool fired = false;
        {
            FaultySystem system;
            system.fail_from(c.call, n, EIO, c.on_old_version ? tmp / "C/PROG.EXE" : "");
            applied = apply_patch(session, "C:\\PROG.PAT", &outcome);
            fired = system.fired();
        }
        EXPECT_EQ(names(), std::vector<std::string>{"PROG.EXE"});   // no temporary, backup or patch file
        std::string result = slurp(tmp / "C/PROG.EXE");
        if (!fired || applied == 1) {
            EXPECT_EQ(applied, 1) << console;
            EXPECT_TRUE(result == new_version);
            EXPECT_EQ(console, "");
            if (!fired) break;
            continue;
        }
        ++failures;
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_TRUE(result == old_version) << "the old version is damaged";
        EXPECT_NE(console.find(fetch_message_line(session, 60)), std::string::npos) << console;   // the continue question
        for (const std::string& text : reported)
            if (console.find(text) != std::string::npos) shown.insert(text);
    }
    EXPECT_GT(failures, 0);
    for (const std::string& text : reported) EXPECT_TRUE(shown.count(text)) << "never shown: " << text;
}

// A read is named with the file it was read under: the old version's own name while it is
// measured, its backup name while the new version is made from it.
std::vector<std::string> read_failures(Session& session) {
    return {fetch_message_line(session, 92, {"C:\\PROG.EXE"}), fetch_message_line(session, 92, {"C:\\PROG.01"})};
}
std::vector<std::string> write_failure(Session& session) { return {fetch_message_line(session, 91) + ": C:\\PROG.EXE"}; }

INSTANTIATE_TEST_SUITE_P(
    Calls, PatchFaults,
    ::testing::Values(FaultCase{"ReadOfTheOldVersion", Call::Read, true, PO_ReadFailed, read_failures},
                      FaultCase{"Write", Call::Write, false, PO_WriteFailed, write_failure},
                      FaultCase{"Sync", Call::Sync, false, PO_WriteFailed, write_failure},
                      FaultCase{"Rename", Call::Rename, false, PO_WriteFailed, write_failure}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
