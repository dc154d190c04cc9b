// Two sessions are two runs: the script table, the interpreter's control state and the machine
// survey of one are not the other's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/line.h"
#include "interp/control.h"
#include "interp/interpreter.h"
#include "script/reader.h"
#include "sysinfo/command_table.h"
#include "sysinfo/sysinfo.h"
#include "startup_e2e.h"
#include "test_support.h"

namespace {

// Changes one of two live sessions and checks that the other keeps its initial state. Both
// sessions belong to the fixture and share one started host, whose drive C: is a temporary folder,
// so a difference between them comes from their own records and not from the machine. Script lists
// that a test leaves in the slot tables are freed at tear-down, before the host stops.
class SessionRecords : public ::testing::Test {
protected:
    startup_e2e::TempDir tmp;
    test_support::TestSession first, second;
    void SetUp() override { test_support::start_host({"quillset", "--keys-text=", "--drive=C:" + tmp.path}); }
    void TearDown() override {
        for (Session* s : {&first, &second})
            for (ScriptSlot& slot : s->script_table) release_script_list(slot.head);
        test_support::stop_host();
    }
};

TEST_F(SessionRecords, EachReadsIntoItsOwnScriptSlot) {
    const std::string text = "Beep\r\nSoLong\r\n";
    first.current_script_slot = 2;
    read_script_memory(first, text.data(), text.size(), 0, static_cast<uint32_t>(text.size()), false, false);
    ASSERT_NE(first.script_table[2].head, nullptr);
    EXPECT_STREQ(first.script_table[2].head->text, "Beep");
    // Drops the reader's record but leaves the list in slot 2, which is where TearDown finds and
    // frees it.
    first.state<ScriptState>().reader = ReaderState{};
    for (const ScriptSlot& slot : second.script_table) EXPECT_EQ(slot.head, nullptr);
    EXPECT_EQ(second.current_script_slot, 0);
}

TEST_F(SessionRecords, CallLevelIsTheSessionsOwn) {
    first.state<InterpState>().control.call_level = 2;
    first.state<InterpState>().control.choice_table[4] = 1;
    EXPECT_TRUE(in_nested_run(first));
    EXPECT_EQ(call_level(first), 2);
    EXPECT_FALSE(in_nested_run(second));
    EXPECT_EQ(call_level(second), 0);
    EXPECT_EQ(second.state<InterpState>().control.choice_table[4], 0);
    Session outside;   // a bare session holds no interpreter record
    EXPECT_FALSE(in_nested_run(outside));
    EXPECT_EQ(call_level(outside), 0);
}

TEST_F(SessionRecords, DriveMapIsTheSessionsOwn) {
    // Both surveys run before the change, so C is still present in the second session because its
    // map is separate, not because it was surveyed later.
    ensure_survey(first);
    ensure_survey(second);
    ASSERT_TRUE(drive_present(first, 'C'));
    std::strcpy(first.line.text, "DefineDrive C absent");
    // The command gets its arguments from the line record, so they must be recorded after the text
    // is set and before the call.
    record_arguments(first.line);
    cmd_DefineDrive(first, first.line);
    EXPECT_FALSE(drive_present(first, 'C'));
    EXPECT_TRUE(drive_present(second, 'C'));
    // A fresh record is an unsurveyed machine: the survey runs again for it.
    create_sysinfo_state(first);
    EXPECT_FALSE(first.state<SysinfoState>().machine.surveyed);
    // The new survey finds C through the host's --drive option again; the earlier "absent" went
    // with the old record.
    ensure_survey(first);
    EXPECT_TRUE(drive_present(first, 'C'));
}

}  // namespace
