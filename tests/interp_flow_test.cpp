// Control flow in-process: small scripts built into line nodes and walked by run_lines.
// The lines count their runs with IncrementString on [CommandLine1]..[CommandLine9], which
// needs nothing but the interpreter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "interp/control.h"
#include "platform/host.h"
#include "interp/handlers.h"
#include "interp/interpreter.h"
#include "core/line.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/keywords.h"
#include "startup/startup.h"
#include "vars/register.h"
#include "vars/vars.h"

#include "interp_test_support.h"

namespace {

using interp_test::Script;
using interp_test::start_headless_host;

// Builds short scripts, walks them with the interpreter and checks which lines ran by reading
// counters kept in the command-line values. A counter starts at 'A' and IncrementString raises its
// first character by one, so its distance from 'A' is the number of runs. Scripts walk either in
// the fixture's session, where the counters live, or in their own session through run_counted,
// which lends them the counters. Other tests read settings, key procedures, prepared lines and the
// keyword table directly. The host is started afresh for each test and stopped after it.
class InterpFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // Headless with an empty key script: nothing touches the terminal, and a run that
        // ends the program or waits for a key ends the test instead.
        start_headless_host();
        // Values 1 to 9 become one letter each; a counter must not be empty, because
        // IncrementString leaves an empty value alone.
        for (int i = 1; i <= 9; ++i) session.startup.command_line[i].assign(1, 'A');
    }
    void TearDown() override {
        test_support::stop_host();
    }
    // How many times the counter line of [CommandLineN] ran.
    int runs(int n) const { return session.startup.command_line[n][0] - 'A'; }

    // Runs `s` in its own session (where its numbered variables are defined) with the fixture's
    // command-line counters, which it hands back afterwards.
    void run_counted(Script& s) {
        // The whole array is copied both ways, so counts from earlier scripts in the same test
        // carry on. If the run throws, the copy back does not happen and the fixture keeps its old
        // counts.
        std::copy(std::begin(session.startup.command_line), std::end(session.startup.command_line),
                  std::begin(s.session.startup.command_line));
        s.run();
        std::copy(std::begin(s.session.startup.command_line), std::end(s.session.startup.command_line),
                  std::begin(session.startup.command_line));
    }

    test_support::TestSession session;   // the run the scripts walk in, with its command line
};

TEST_F(InterpFlow, GoToFindsLabelsAsWholeNames) {
    // Label names match without regard to case, so "GoTo Target" finds ":target". A bracketed name
    // on a line of its own is a label too and needs no colon. The odd counters sit where a jump
    // that failed to happen would run them, except the last, which follows the label finally
    // reached.
    Script s{
        "GoTo Target",
        "IncrementString [CommandLine1]",
        ":target",
        "IncrementString [CommandLine2]",
        "GoTo [Point7]",
        "IncrementString [CommandLine3]",
        "[Point7]",
        "GoTo Other",
        "IncrementString [CommandLine4]",
        ":Other trailing",   // trailing text: not the label "Other"
        ":other",
        "IncrementString [CommandLine5]",
    };
    s.run(session);
    EXPECT_EQ(runs(1), 0);
    EXPECT_EQ(runs(2), 1);
    EXPECT_EQ(runs(3), 0);
    EXPECT_EQ(runs(4), 0);
    EXPECT_EQ(runs(5), 1);
}

TEST_F(InterpFlow, ProceduresReturnAfterTheirDoLine) {
    // Outer counts 2 and calls Inner, which counts 5 and returns to count 3. Exit then leaves
    // Outer before counter 4, and the main script goes on to count 1. "Do inner" reaches
    // "Procedure Inner", so procedure names ignore case as well.
    Script s{
        "Do Outer",
        "IncrementString [CommandLine1]",
        "Return",
        "Procedure Outer",
        "  IncrementString [CommandLine2]",
        "  Do inner",
        "  IncrementString [CommandLine3]",
        "Exit",
        "IncrementString [CommandLine4]",
        "EndProcedure",
        "Procedure Inner",
        "  IncrementString [CommandLine5]",
        "EndProcedure",
        "IncrementString [CommandLine6]",
    };
    s.run(session);
    EXPECT_EQ(runs(1), 1);
    EXPECT_EQ(runs(2), 1);
    EXPECT_EQ(runs(3), 1);
    EXPECT_EQ(runs(4), 0);
    EXPECT_EQ(runs(5), 1);
    EXPECT_EQ(runs(6), 0);  // Return ended the walk at the last node
    // Both ways out of a procedure, Exit and EndProcedure, must take their return entry off again;
    // one left behind would show here as a depth above 0.
    EXPECT_EQ(s.session.state<InterpState>().control.return_depth, 0);
}

TEST_F(InterpFlow, ProcedureCallSavesIfResultsAndChoices) {
    // The outer InCase marks entry 3 of the choice table, and the one inside P marks entry 5
    // instead. Leaving P must bring back the caller's table as a whole: entry 3 set again and
    // entry 5 clear.
    Script s{
        "InCase 3 is",
        "Do P",
        "EndInCase",
        "Return",
        "Procedure P",
        "InCase 5 is",
        "EndInCase",
        "EndProcedure",
    };
    // Set by hand because the script has no If of its own; the value has to survive the call to P.
    session.state<InterpState>().control.if_results[2] = 1;
    s.run(session);
    EXPECT_EQ(session.state<InterpState>().control.choice_table[3], 1);  // put back by EndProcedure
    EXPECT_EQ(session.state<InterpState>().control.choice_table[5], 0);
    EXPECT_EQ(session.state<InterpState>().control.if_results[2], 1);
}

TEST_F(InterpFlow, InCaseRunsOnlyTheChosenCase) {
    // A command after the colon on a case label belongs to that case, so case 2 counts twice: once
    // on its label line and once on the line below. The next label ends the case, and the walk
    // resumes after EndInCase.
    Script s{
        "InCase 2 is",
        "=1: IncrementString [CommandLine1]",
        "IncrementString [CommandLine1]",
        "=2: IncrementString [CommandLine2]",
        "IncrementString [CommandLine2]",
        "=3:",
        "IncrementString [CommandLine3]",
        "EndInCase",
        "IncrementString [CommandLine4]",
    };
    s.run(session);
    EXPECT_EQ(runs(1), 0);
    EXPECT_EQ(runs(2), 2);
    EXPECT_EQ(runs(3), 0);
    EXPECT_EQ(runs(4), 1);
}

TEST_F(InterpFlow, InCaseChoiceKeepsTheMenuChoices) {
    Script s{
        "InCase choice is",
        "=1: IncrementString [CommandLine1]",
        "=4: IncrementString [CommandLine4]",
        "EndInCase",
    };
    // The table is indexed by case number, so setting entry 4 selects "=4:". The word "choice"
    // makes InCase use the table as it stands, where a number would choose a case itself.
    session.state<InterpState>().control.choice_table[4] = 1;
    s.run(session);
    EXPECT_EQ(runs(1), 0);
    EXPECT_EQ(runs(4), 1);
}

TEST_F(InterpFlow, ProcedureDefinitionsAreSkippedByTheWalk) {
    // No Do line calls P. The walk reaches its definition from above and must pass over the body
    // to the line after EndProcedure.
    Script s{
        "Procedure P",
        "IncrementString [CommandLine1]",
        "EndProcedure",
        "IncrementString [CommandLine2]",
    };
    s.run(session);
    EXPECT_EQ(runs(1), 0);
    EXPECT_EQ(runs(2), 1);
}

TEST_F(InterpFlow, IncrementAndDecrementStringOnCommandLineValues) {
    // Only the first character is stepped. Raising a byte of 0xFF would wrap it to 0, so the value
    // has to stay as it is.
    session.startup.command_line[3] = "\xFF" "x";
    session.startup.command_line[4] = "";
    Script s{
        "IncrementString [CommandLine3]",
        "IncrementString [CommandLine4]",
        "DecrementString [CommandLine5]",
        "DecrementString [CommandLine5]",
    };
    s.run(session);
    EXPECT_EQ(session.startup.command_line[3], "\xFF" "x");  // not raised beyond 0xFF
    EXPECT_EQ(session.startup.command_line[4], "");          // empty stays empty
    EXPECT_EQ(session.startup.command_line[5], "?");          // 'A' lowered twice
}

TEST_F(InterpFlow, SettingsWordsAndNumbers) {
    // Numbers outside a setting's range are pulled to the nearest limit: 0 retries become 1, and a
    // menu length of 30 becomes 22. The copy attribute is read as hexadecimal, so 20 is stored as
    // 0x20. OFF and off both switch a setting off.
    Script s{
        "SetRetryCountTo 0",
        "SetMaximumMenuLengthTo 30",
        "SetCopyAttrTo 20",
        "SetSound OFF",
        "SetCheckMarks off",
        "SetBackupModeTo BAK",
        "SetDisplayModeTo cua",
        "SetExitMessageTo Thanks for installing",
        "NoSysFileConfirmation",
        "Beep",
    };
    s.run();
    EXPECT_EQ(s.session.critical.retry_limit, 1);
    EXPECT_EQ(s.session.settings.max_menu_length, 22);
    EXPECT_EQ(s.session.settings.copy_attribute, 0x20);
    EXPECT_FALSE(s.session.settings.sound);
    EXPECT_FALSE(s.session.settings.check_marks);
    EXPECT_EQ(s.session.settings.backup_mode, 1);
    EXPECT_EQ(s.session.settings.display_mode, 1);
    EXPECT_EQ(s.session.run.exit_message, "Thanks for installing");
    EXPECT_FALSE(s.session.settings.sys_file_confirmation);

    // The opposite limits: 1000 retries become 255, and a menu length of 0 becomes 8. NoChange is
    // stored as 256, one more than an attribute byte can hold, so it cannot be mistaken for a real
    // attribute.
    Script t{"SetRetryCountTo 1000", "SetMaximumMenuLengthTo 0", "SetCopyAttrTo NoChange"};
    t.run();
    EXPECT_EQ(t.session.critical.retry_limit, 255);
    EXPECT_EQ(t.session.settings.max_menu_length, 8);
    EXPECT_EQ(t.session.settings.copy_attribute, 256);
}

TEST_F(InterpFlow, SupportInformationBlock) {
    // Lines inside the block are stored as text and not carried out. The blank line still counts
    // and is kept as a single space, which gives two stored lines; the walk goes on after the end
    // line.
    Script s{
        "SetSupportInformation",
        "Call us",
        "",
        "EndSetSupportInformation",
        "IncrementString [CommandLine1]",
    };
    s.run(session);
    EXPECT_TRUE(session.run.support_info.set);
    ASSERT_EQ(session.run.support_info.count, 2);
    EXPECT_EQ(session.run.support_info.lines[0], "Call us");
    EXPECT_EQ(session.run.support_info.lines[1], " ");
    EXPECT_EQ(runs(1), 1);
}

TEST_F(InterpFlow, IfElseIfElse) {
    // The ElseIf conditions in both scripts are chosen against the outcome: here 1 = 1 holds and
    // its part is skipped, below 1 = 2 fails and its part runs. The counts therefore show that the
    // condition plays no role.
    Script no{
        "If 1 = 2",
        "IncrementString [CommandLine1]",
        "ElseIf 1 = 1",
        "IncrementString [CommandLine2]",
        "Else",
        "IncrementString [CommandLine3]",
        "EndIf",
        "IncrementString [CommandLine4]",
    };
    no.run(session);
    EXPECT_EQ(runs(1), 0);
    EXPECT_EQ(runs(2), 0);  // the ElseIf part is skipped with the then-part
    EXPECT_EQ(runs(3), 1);
    EXPECT_EQ(runs(4), 1);

    Script yes{
        "If 1 = 1",
        "IncrementString [CommandLine5]",
        "ElseIf 1 = 2",
        "IncrementString [CommandLine6]",
        "Else",
        "IncrementString [CommandLine7]",
        "EndIf",
    };
    yes.run(session);
    EXPECT_EQ(runs(5), 1);
    EXPECT_EQ(runs(6), 1);  // ElseIf does nothing: its part runs with the then-part
    EXPECT_EQ(runs(7), 0);
}

TEST_F(InterpFlow, NestedIfSkipsInnerBlocks) {
    // The outer If is false, so the scan for its Else must count the inner If and pass that
    // block's Else and EndIf. Stopping at the first Else would run counter 2. In the outer Else
    // part the inner If is evaluated normally, which runs counters 3 and 4.
    Script s{
        "If 1 = 2",
        "If 1 = 1",
        "IncrementString [CommandLine1]",
        "Else",
        "IncrementString [CommandLine2]",
        "EndIf",
        "Else",
        "IncrementString [CommandLine3]",
        "If 2 = 2",
        "IncrementString [CommandLine4]",
        "Else",
        "IncrementString [CommandLine5]",
        "EndIf",
        "EndIf",
    };
    s.run(session);
    EXPECT_EQ(runs(1), 0);
    EXPECT_EQ(runs(2), 0);
    EXPECT_EQ(runs(3), 1);
    EXPECT_EQ(runs(4), 1);
    EXPECT_EQ(runs(5), 0);
}

TEST_F(InterpFlow, BareLogicalConditionTestsForYes) {
    // With no comparison after it, a logical variable is true when it holds Y. The variables are
    // defined in the script's own session, hence run_counted.
    Script s{
        "[YesOrNo1] := Y",
        "[YesOrNo2] := N",
        "If [YesOrNo1]",
        "IncrementString [CommandLine1]",
        "EndIf",
        "If [YesOrNo2]",
        "IncrementString [CommandLine2]",
        "EndIf",
    };
    run_counted(s);
    EXPECT_EQ(runs(1), 1);
    EXPECT_EQ(runs(2), 0);
}

TEST_F(InterpFlow, WhileLoops) {
    // The outer loop makes 5 passes. Each pass sets [Number2] back to 0, so the inner loop runs
    // twice per pass, 5 * 2 = 10 times in all. In the false While, three lines share counter 3: a
    // scan that stopped at the inner EndWhile would run the last of them and leave a count of 1.
    Script s{
        "[Number1] := 0",
        "While [Number1] < 5",
        "IncrementNumber [Number1]",
        "IncrementString [CommandLine1]",
        "[Number2] := 0",
        "While [Number2] < 2",
        "IncrementNumber [Number2]",
        "IncrementString [CommandLine2]",
        "EndWhile",
        "EndWhile",
        "While 1 = 2",
        "IncrementString [CommandLine3]",
        "While 1 = 1",
        "IncrementString [CommandLine3]",
        "EndWhile",
        "IncrementString [CommandLine3]",
        "EndWhile",
        "IncrementString [CommandLine4]",
    };
    run_counted(s);
    EXPECT_EQ(runs(1), 5);
    EXPECT_EQ(runs(2), 10);
    EXPECT_EQ(runs(3), 0);  // a false While passes its inner loop and its own EndWhile
    EXPECT_EQ(runs(4), 1);
    // A finished loop must give up its entry; one left over would make the nesting depth grow with
    // later loops.
    EXPECT_EQ(s.session.state<InterpState>().control.while_depth, 0);
}

TEST_F(InterpFlow, NumberCommandsAndComputedCaseLabels) {
    // The variable in the case label is replaced by its value before the comparison, so
    // "=[Number3]:" becomes case 2 and matches. Both its label line and the line below count,
    // which gives 2 runs.
    Script s{
        "[Number1] := 0",
        "DecrementNumber [Number1]",
        "[Number3] := 2",
        "InCase 2 is",
        "=[Number3]: IncrementString [CommandLine1]",
        "IncrementString [CommandLine1]",
        "=1: IncrementString [CommandLine2]",
        "EndInCase",
    };
    run_counted(s);
    int32_t* v = nullptr;
    // v points at the stored number, so it must be found before it is read. The value went from 0
    // to -1: the command does not stop at zero.
    ASSERT_TRUE(find_number_variable(s.session, "[Number1]", v));
    EXPECT_EQ(*v, -1);
    EXPECT_EQ(runs(1), 2);
    EXPECT_EQ(runs(2), 0);
}

TEST_F(InterpFlow, PredefinedAssignments) {
    // Assignments are normalised on the way in. The exit code keeps its low byte, 300 - 256 = 44,
    // and drive letters become capitals. Runs of blanks and tabs shrink to one space, doubled
    // backslashes to one, and 10 + 5 is worked out to 15. Some lines set more than they name: the
    // install-from drive also fills its directory with "E:\", and the installation directory also
    // sets its drive and the flag saying it was given.
    Script s{
        "[QUILLSETExitCode] := 300",
        "[BootDrive] := d",
        "[InstallFromDrive] := e",
        "[CommandLine2] := one   two\tthree",
        "[InstallationDirectory] := C:\\APP\\\\SUB",
        "[AdditionalSpaceRequired] := 10 + 5",
        "[WindowsDirectory] := C:\\WINDOWS",
    };
    s.run(session);
    EXPECT_EQ(session.run.exit_code, 44);
    EXPECT_EQ(vars_state(session).predefined.boot_drive, 'D');
    EXPECT_EQ(vars_state(session).predefined.install_from_drive, 'E');
    EXPECT_EQ(vars_state(session).predefined.install_from_directory, "E:\\");
    EXPECT_EQ(session.startup.command_line[2], "one two three");
    EXPECT_EQ(vars_state(session).predefined.installation_directory, "C:\\APP\\SUB");
    EXPECT_EQ(vars_state(session).predefined.installation_drive, 'C');
    EXPECT_TRUE(vars_state(session).predefined.installation_directory_set);
    EXPECT_EQ(vars_state(session).predefined.additional_space_required, 15);
    EXPECT_EQ(vars_state(session).predefined.windows_directory, "C:\\WINDOWS");
}

TEST_F(InterpFlow, KeyProceduresRunBetweenLines) {
    // Key names and procedure names ignore case, and the procedure name is stored in capitals.
    // Giving a key to NOTHING empties the entry that the line before had filled.
    Script s{
        "LetButton <f2> Do Help",
        "LetButton <CtrlX> Do help",
        "LetButton <CtrlX> Do NOTHING",
        "Return",
        "Procedure Help",
        "IncrementString [CommandLine1]",
        "Exit",
        "IncrementString [CommandLine2]",
        "EndProcedure",
    };
    s.run(session);
    EXPECT_EQ(session.state<InterpState>().key_table[1].procedure, "HELP");
    EXPECT_TRUE(session.state<InterpState>().key_table[11].procedure.empty());

    // The key reader hands the key over while a line waits: the procedure runs, the
    // interrupted line's state comes back, and the key counts as no key.
    LineNode* waiting = s.head();
    // The walk is over, so the state of a waiting line is built by hand: the current node, the
    // line text and its recorded arguments. The arguments must be recorded after the text is
    // copied, since they describe that text.
    session.node = waiting;
    std::strcpy(session.line.text, "PressAnyKey now");
    record_arguments(session.line);
    EXPECT_EQ(run_key_procedure(session, 0x3C00), 0);
    EXPECT_EQ(runs(1), 1);
    EXPECT_EQ(runs(2), 0);
    EXPECT_EQ(session.node, waiting);
    EXPECT_STREQ(session.line.text, "PressAnyKey now");
    EXPECT_EQ(argument_word(session.line, 1), "now");
    // The procedure left through Exit and not EndProcedure; the return entry, the call level and
    // the callback flag must all be back at rest even so.
    EXPECT_EQ(session.state<InterpState>().control.return_depth, 0);
    EXPECT_EQ(session.state<InterpState>().control.call_level, 0);
    EXPECT_FALSE(session.state<InterpState>().control.in_callback);
    // Keys without a procedure pass through.
    EXPECT_EQ(run_key_procedure(session, 0x3B00), 0x3B00);
    EXPECT_EQ(run_key_procedure(session, 0x1C0D), 0x1C0D);
}

TEST_F(InterpFlow, PrepareLineExpandsAndRecordsArguments) {
    // Each line stands for one way of preparing: ordinary expansion, a command that expands for
    // itself, no arguments, a condition, and a command that clears the escaped flag.
    Script s{
        "PopUp [String1] world",
        "IncrementNumber [Number1]",
        "Beep",
        "If [String1] = Hello",
        "EndIf",
        "GetMenuChoice [String1]",
    };
    Session& session = s.session;
    Line& line = session.line;
    // The script is not run here, so the test defines the variables itself before giving [String1]
    // a value, then prepares the lines one at a time.
    define_variables(session, s.head(), false);
    set_variable_from_text(session, "[String1]", "Hello");
    LineNode* n = s.head();
    prepare_line(session, line, n);
    EXPECT_STREQ(line.text, "PopUp Hello world");
    EXPECT_EQ(argument_word(line, 1), "Hello");
    EXPECT_STREQ(argument_rest(line, 2), "world");
    n = n->next;
    prepare_line(session, line, n);  // expands for itself
    // The command changes the variable, so it needs the name; expanding the line first would leave
    // only the value.
    EXPECT_STREQ(line.text, "IncrementNumber [Number1]");
    n = n->next;
    prepare_line(session, line, n);
    EXPECT_FALSE(has_argument(line, 1));
    n = n->next;
    prepare_line(session, line, n);
    // argument_rest returns everything from the given argument to the end of the line, where
    // argument_word returns a single word. The If line keeps its variable names too.
    EXPECT_STREQ(argument_rest(line, 1), "[String1] = Hello");
    // Two steps on from the If line: past EndIf to GetMenuChoice.
    n = n->next->next;
    vars_state(session).builtin_state.escaped = true;
    prepare_line(session, line, n);  // menus, dialogs and prompts start with the escaped flag clear
    EXPECT_FALSE(vars_state(session).builtin_state.escaped);
    EXPECT_FALSE(vars_state(session).builtin_state.escaped);
}

TEST_F(InterpFlow, ScansThatRunOffTheListStopThere) {
    // In each of the three scripts the first line makes the walk look ahead for an end that is not
    // there. The scan must stop at the end of the list, and the counter line it passed must not
    // run.
    Script if_without_end{"If 1 = 2", "IncrementString [CommandLine1]"};
    if_without_end.run(session);
    EXPECT_EQ(runs(1), 0);
    EXPECT_EQ(if_without_end.session.node, nullptr);

    Script while_without_end{"While 1 = 2", "IncrementString [CommandLine2]"};
    while_without_end.run(session);
    EXPECT_EQ(runs(2), 0);

    Script procedure_without_end{"Procedure P", "IncrementString [CommandLine3]"};
    procedure_without_end.run(session);
    EXPECT_EQ(runs(3), 0);
}

TEST_F(InterpFlow, DispatchCoversEveryKeyword) {
    // This local session hides the fixture's member of the same name; only its keyword table is
    // read.
    test_support::TestSession session;
    const ModuleIndex& modules = session.modules();
    // Keywords that are not carried out all go to the one handler reporting 134.
    const int not_carried_out[] = {TK_AddFiles, TK_CallDLL, TK_ShowBitmap, TK_WriteProfileString,
                                   TK_SizeOfGroup, TK_TextOut};
    for (int t : not_carried_out) EXPECT_EQ(modules.handler(t), &cmd_not_carried_out);
    EXPECT_EQ(modules.handler(TK_EndProcedure), &cmd_Exit);
    EXPECT_EQ(modules.handler(TK_EndScript), &cmd_SoLong);
    EXPECT_EQ(modules.handler(TK_SetBetaTestMode), &cmd_SetExtendedErrorInformation);
    // Two spellings of a command must share one handler, so a change to one applies to the other.
    EXPECT_EQ(modules.handler(TK_DOSCommand), modules.handler(TK_OSCommand));
    EXPECT_EQ(modules.handler(TK_ExitToDOS), modules.handler(TK_ExitToOS));
    EXPECT_EQ(modules.handler(TK_PvBootDrive), &assign_predefined);
    EXPECT_EQ(modules.handler(TK_PvScriptName), nullptr);  // the store's assignment
    // A null handler is a valid answer: these keywords are left to the interpreter's default path
    // or to other code instead of a registered command.
    EXPECT_EQ(modules.handler(TK_EndIf), nullptr);
    EXPECT_EQ(modules.handler(TK_Assignment), nullptr);
    EXPECT_EQ(modules.handler(TK_NotCompiled), nullptr);
}

TEST_F(InterpFlow, EveryKeywordHasExactlyOneFate) {
    test_support::TestSession session;
    const ModuleIndex& modules = session.modules();
    // Comparing with an empty list makes a failure print the names of the keywords that nobody
    // claims.
    EXPECT_EQ(modules.unclaimed_keywords(), std::vector<std::string>{});
    EXPECT_EQ(modules.fate(TK_GetMenuChoice), KeywordFate::Registered);
    EXPECT_EQ(modules.fate(TK_EndIf), KeywordFate::DefaultPath);
    EXPECT_EQ(modules.fate(TK_CallDLL), KeywordFate::NotCarriedOut);
    // The flags are bits that can be combined: a dialog expands its own variables and also starts
    // with the escaped flag clear, while If only does the former.
    EXPECT_EQ(modules.flags(TK_Dialog), CMD_EXPANDS_ITSELF | CMD_CLEARS_ESCAPED);
    EXPECT_EQ(modules.flags(TK_If), CMD_EXPANDS_ITSELF);
    EXPECT_EQ(modules.flags(TK_Beep), 0);
    // A second claim on a keyword is a fault of the engine: it ends the process.
    static const CommandRow kAgain[] = {{"Beep", cmd_Beep, 0}};
    static const Module kTwice = {"twice", kAgain, {}, {}, nullptr, {}, {}, nullptr};
    // The interpreter's own module comes first, so the row in kTwice is the second claim on Beep.
    static const Module* const kTable[] = {&kInterpModule, &kTwice};
    Session twice;
    // Starts at a value that is not the expected code, so the test also fails if use_modules
    // returns without ending the process.
    int code = -1;
    try {
        twice.use_modules(kTable);
    } catch (const interp_test::Ended& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 255);
}

}  // namespace
