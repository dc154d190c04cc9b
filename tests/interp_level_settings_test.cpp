// The settings a nested run may change are kept per call level by their owners (the session's
// own, the screen's record, the variable store's record) and put back when the run ends; the
// variable store sees the interpreter's call level through its port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/control.h"
#include "interp/interpreter.h"
#include "library_support.h"
#include "startup_e2e.h"
#include "test_support.h"
#include "ui/screen.h"
#include "ui/state.h"
#include "vars/vars.h"

namespace {

// Checks that settings changed during a nested run come back when it ends, whichever part of the
// engine owns them. The tests take a text snapshot with kept, save a level, alter the values with
// change_all, restore the level and compare snapshots. kept and change_all must cover the same
// settings: one missing from the snapshot could be lost unnoticed, and one never altered would
// prove nothing. A final test sends a main and a nested script through the whole engine and reads
// the file they write.
class LevelSettings : public ::testing::Test {
protected:
    startup_e2e::TempDir tmp;
    test_support::TestSession session;
    // tmp is a member, so its directory already exists when the host is told to mount it as C:.
    void SetUp() override { test_support::start_host({"quillset", "--keys-text=", "--drive=C:" + tmp.path}); }
    void TearDown() override { test_support::stop_host(); }

    // Every kept setting of every owner, as one text, so a changed field shows which one.
    std::string kept() {
        const UiState& ui = ui_of(session);
        const VarsState& store = vars_state(session);
        const EngineSettings& e = session.settings;
        std::string s;
        for (bool b : {e.check_marks, e.sound, e.directory_inquiry, ui.prompts.one_moment, ui.display.colour,
                       store.builtin_state.escaped})
            s += b ? '1' : '0';
        for (uint16_t a : {ui.attrs.screen, ui.attrs.text, ui.attrs.top_line, ui.attrs.bottom_line,
                           ui.attrs.attention, ui.attrs.popup, ui.attrs.shadow, ui.attrs.mono_menu})
            s += " " + std::to_string(a);
        for (int n : {int(ui.frames.background_char), int(ui.frames.main_style), int(ui.frames.popup_style),
                      int(ui.frames.popup_chars[0]), int(store.predefined.additional_space_required)})
            s += " " + std::to_string(n);
        const PredefinedValues& p = store.predefined;
        // The std::string at the front matters: adding a char to a plain literal would move a
        // pointer instead of appending the letter.
        s += std::string(" ") + p.boot_drive + p.installation_drive + p.install_from_drive + " " +
             p.installation_directory + " " + p.install_from_directory;
        return s;
    }
    // A value other than the present one in every kept setting.
    void change_all() {
        UiState& ui = ui_of(session);
        VarsState& store = vars_state(session);
        for (bool* b : {&session.settings.check_marks, &session.settings.sound, &session.settings.directory_inquiry,
                        &ui.prompts.one_moment, &ui.display.colour, &store.builtin_state.escaped})
            *b = !*b;
        // Adding 0x0100 changes only the high byte of each attribute, and the cast lets an
        // overflow wrap within 16 bits.
        for (uint16_t* a : {&ui.attrs.screen, &ui.attrs.text, &ui.attrs.top_line, &ui.attrs.bottom_line,
                            &ui.attrs.attention, &ui.attrs.popup, &ui.attrs.shadow, &ui.attrs.mono_menu})
            *a = static_cast<uint16_t>(*a + 0x0100);
        ui.frames.background_char = static_cast<uint8_t>(ui.frames.background_char + 1);
        // The remainder keeps the style in 0 to 3, so style 3 goes to 0.
        ui.frames.main_style = static_cast<uint8_t>((ui.frames.main_style + 1) % 4);
        // Goes through the setter because the popup frame characters follow the style; writing the
        // field alone would leave the two out of step.
        set_popup_style(session, static_cast<uint8_t>((ui.frames.popup_style + 1) % 4));
        PredefinedValues& p = store.predefined;
        p.additional_space_required += 7;
        // Choosing between two letters guarantees a change: D becomes E, and anything else becomes
        // D. The other two drives work the same way.
        p.boot_drive = static_cast<char>(p.boot_drive == 'D' ? 'E' : 'D');
        p.installation_drive = static_cast<char>(p.installation_drive == 'F' ? 'G' : 'F');
        p.install_from_drive = static_cast<char>(p.install_from_drive == 'B' ? 'A' : 'B');
        // Appending gives a new text on every call, so repeated calls within one test never return
        // to an earlier directory.
        p.installation_directory += "\\X";
        p.install_from_directory += "\\Y";
    }
};

TEST_F(LevelSettings, EveryOwnerPutsBackWhatItKept) {
    set_popup_style(session, FRAME_DOUBLE);
    // A directory set by the test shows that the saved value returns, not merely an initial one.
    vars_state(session).predefined.installation_directory = "C:\\OUTER";
    const std::string before = kept();
    save_level_settings(session, 3);
    change_all();
    // Without a visible change the final comparison would pass even if nothing were restored.
    ASSERT_NE(kept(), before);
    restore_level_settings(session, 3);
    // The popup frame characters too: the style goes back through the screen code.
    EXPECT_EQ(kept(), before);
}

TEST_F(LevelSettings, EachLevelKeepsItsOwn) {
    // Levels are saved going in and restored in reverse order coming out. Restoring 2 must give
    // the values seen between the two changes, and restoring 1 the first ones; a single shared
    // slot would already have lost those.
    const std::string at_one = kept();
    save_level_settings(session, 1);
    change_all();
    const std::string at_two = kept();
    save_level_settings(session, 2);
    change_all();
    restore_level_settings(session, 2);
    EXPECT_EQ(kept(), at_two);
    restore_level_settings(session, 1);
    EXPECT_EQ(kept(), at_one);
}

TEST_F(LevelSettings, LevelsOutsideTheTableAreIgnored) {
    save_level_settings(session, 9);
    // The levels tried lie just below 0, just above 9 and far out. Altering the values on each
    // pass means that a restore from some other level's record would show up as a difference.
    for (int level : {-1, 10, 1000}) {
        change_all();
        const std::string now = kept();
        save_level_settings(session, level);
        restore_level_settings(session, level);
        EXPECT_EQ(kept(), now) << level;
    }
}

TEST_F(LevelSettings, TheStoreSeesTheInterpretersCallLevelThroughItsPort) {
    session.state<InterpState>().control.call_level = 4;
    EXPECT_EQ(variable_level(session), 4);
    // The second value shows that the level is read afresh on each call and not remembered from
    // the first.
    session.state<InterpState>().control.call_level = 0;
    EXPECT_EQ(variable_level(session), 0);
    Session bare;   // no port: the main script's level
    EXPECT_EQ(variable_level(bare), 0);
}

}  // namespace

// Through the real engine: what a nested script sets in the variable store's predefined values
// is gone when it returns.
TEST(InterpLevelSettingsE2e, NestedScriptsPredefinedValuesArePutBack) {
    using namespace library_test;
    Product p;
    // The nested script sets its own directory and space figure, then writes both to OUT.TXT,
    // which proves that its assignments took effect while it ran.
    spit(p.target("PART.INF"), "[InstallationDirectory] := C:\\INNER\r\n"
                               "[AdditionalSpaceRequired] := 40\r\n"
                               "ModifyTextFile C:\\OUT.TXT Quietly NoBackup\r\n"
                               "InsertAtLine end \"part [InstallationDirectory] [AdditionalSpaceRequired]\"\r\n"
                               "EndModifyTextFile\r\n");
    // The main script sets the same two values before the nested run and writes them after it.
    // Both scripts insert at the end of the same file, so the order of lines is the order of
    // execution.
    RunResult r = p.engine("[InstallationDirectory] := C:\\OUTER\r\n"
                           "[AdditionalSpaceRequired] := 3\r\n"
                           "LoadScript C:\\PART.INF\r\n"
                           "ExecuteScript PART.INF\r\n"
                           "ModifyTextFile C:\\OUT.TXT Quietly NoBackup\r\n"
                           "InsertAtLine end \"main [InstallationDirectory] [AdditionalSpaceRequired]\"\r\n"
                           "EndModifyTextFile\r\n"
                           "SoLong Quietly\r\n",
                           "");
    EXPECT_EQ(r.code, 31) << r.err << p.screen_text();
    // The second line is the one that matters: without the restore it would read C:\INNER 40.
    EXPECT_EQ(slurp(p.target("OUT.TXT")), "part C:\\INNER 40\r\nmain C:\\OUTER 3\r\n");
}
