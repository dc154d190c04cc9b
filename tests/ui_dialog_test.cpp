// Dialogs: the line editor, drive letters, the Dialog kinds, forms and text boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "interp/control.h"
#include "interp/interpreter.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/keywords.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "startup/startup.h"
#include "ui/boxes.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "vars/register.h"
#include "vars/vars.h"

#include "ui_test_support.h"

namespace {

using ui_test::Block;
using test_support::Ended;
using ui_test::block;

// Feeds scripted keystrokes to the dialog code and checks the variables, the interpreter position
// and the recorded screens that result. A test calls start first, which sets up the session and
// five variables. It then either calls the input functions directly or builds a block of script
// lines and hands it to run_block, which runs it as a Dialog or TextBox command. Prompt flags,
// double-byte mode and starting values are set between those two steps. Where a test indexes
// snapshots(), entry 0 is the screen before the first key and entry n the one after n keys.
class UiDialog : public ui_test::ScreenTest {
protected:
    // Holds the declaration lines as a member, so their nodes last as long as the fixture and not
    // just until start returns.
    Block vars;

    UiDialog() : ScreenTest("dialog") {}

    void TearDown() override {
        ScreenTest::TearDown();
    }
    // May be called several times in one test: each call queues a new key script and declares the
    // variables afresh. The options are host switches such as --machine=codepage=850.
    void start(const std::string& keys, const std::vector<std::string>& options = {}) {
        ScreenTest::start(session, keys, options);
        // Numbered variables of every kind.
        create_vars_state(session);
        // Set before define_variables runs, so the five variables are declared at call level 0.
        session.state<InterpState>().control.call_level = 0;
        vars = block({"[Number1] [Dir1] [Dir2] [String1] [YesOrNo1]", "x"}, TK_Nothing, TK_Nothing);
        // The names are registered from the text of the first line before define_variables works
        // on that same node.
        register_line_variables(session, vars.head()->text, 1);
        define_variables(session, vars.head(), false);
    }
    // Puts the session on the block's first line and prepares session.line from it before
    // dispatching, because the command reads its options from that line. Tests can afterwards
    // compare session.node with b.last() to see that the command moved past the body.
    void run_block(Block& b) {
        session.node = b.head();
        prepare_line(session, session.line, b.head());
        dispatch();
    }
    // Chooses by the token on the block's first node; whatever is not TK_TextBox goes to
    // cmd_Dialog.
    virtual void dispatch() {
        if (session.node->token == TK_TextBox) cmd_TextBox(session, session.line);
        else cmd_Dialog(session, session.line);
    }
    // variable_value_text works in place: the string goes in holding the bracketed name and comes
    // back holding the value, hence the copy.
    std::string value_of(const std::string& name) {
        std::string v = name;
        variable_value_text(session, v);
        return v;
    }
};

// Typing overwrites the cell under the cursor, as {Home}X on "abc" gives "Xbc". The cursor starts
// behind the given text, or on the last cell when the text fills the field. So Backspace turns
// "hell" into "hel", but "hello" into "helo", since there the cursor is on the o and the second l
// is removed.
TEST_F(UiDialog, LineEditorKeys) {
    // Two rows are less obvious. " a  b" comes back as "a b": the leading blank is dropped and the
    // double blank becomes one. In the {Ctrl-X}N row the N is taken up by what Ctrl-X starts and
    // does not reach the text.
    struct Case {
        const char* keys;
        const char* start;
        bool upper;
        const char* result;
    } cases[] = {
        {"abc{Enter}", "", false, "abc"},
        {"abc{Enter}", "", true, "ABC"},
        {"{Enter}", "hello", false, "hello"},
        {"{Backspace}{Enter}", "hell", false, "hel"},
        {"{Backspace}{Enter}", "hello", false, "helo"},  // the cursor sits on the last cell
        {"{Home}X{Enter}", "abc", false, "Xbc"},
        {"{Home}{Del}{Enter}", "abc", false, "bc"},
        {"{Home}{Right}{Del}{Enter}", "abc", false, "ac"},
        {"{Left}{Left}{Backspace}{Enter}", "abcd", false, "acd"},
        {"{Home}{End}z{Enter}", "ab", false, "abz"},
        {" a  b{Enter}", "", false, "a b"},
        {"123456{Enter}", "", false, "12346"},  // width 5: the last cell is overwritten
        {"{Ctrl-X}N{Enter}", "keep", false, "keep"},
    };
    for (const Case& c : cases) {
        start(c.keys);
        std::string buffer = c.start;
        EXPECT_TRUE(input_line(session, -1, -1, "NONE", {"Your name?"}, buffer, 5, c.upper)) << c.keys;
        EXPECT_EQ(buffer, c.result) << c.keys;
        // The editor must close its window itself; one left open would still be there in the next
        // round of the loop.
        EXPECT_EQ(window_count(session), 0);
    }
}

TEST_F(UiDialog, LineEditorFieldAndEscape) {
    // Esc does nothing here because allow_escape has not been set, so the Enter after it is what
    // ends the input.
    start("ab{Esc}{Enter}");
    std::string buffer = "x";
    EXPECT_TRUE(input_line(session, -1, -1, "NONE", {"Prompt"}, buffer, 8, false));  // Esc ignored
    EXPECT_EQ(buffer, "xab");  // typing starts after the text
    // Entry 0 is drawn before the first key: the starting x and seven blanks fill the eight cells.
    auto s = snapshots()[0];
    EXPECT_TRUE(contains(s, "[x       ]"));
    start("ab{Esc}");
    // With this flag Esc ends the input, so no Enter is queued. The call then returns false,
    // empties the buffer and sets the escaped flag for the script to read.
    ui_of(session).prompts.allow_escape = true;
    buffer = "x";
    EXPECT_FALSE(input_line(session, -1, -1, "NONE", {"Prompt"}, buffer, 8, false));
    EXPECT_EQ(buffer, "");
    EXPECT_TRUE(vars_state(session).builtin_state.escaped);
}

TEST_F(UiDialog, PasswordModeShowsDots) {
    start("pw{Enter}");
    std::string buffer;
    input_line(session, -1, -1, "NONE", {"Password"}, buffer, 6, false, true);
    EXPECT_EQ(buffer, "pw");
    // Entry 2 is the screen after p and w: two dots and four blank cells make up the width of 6,
    // while the buffer holds the real text.
    EXPECT_TRUE(contains(snapshots()[2], "[\u2219\u2219    ]"));
}

// Double-byte pairs: J1 is 82 A0; J2 is 88 88, its second byte also in the lead-byte range, so only
// a scan from the start of the text tells which byte leads.
TEST_F(UiDialog, LineEditorStepsOverDoubleByteCharacters) {
    // In "a" + j1 + "b" the bytes are 61 82 A0 62. Left from the end puts the cursor on b at index
    // 3, and Backspace must then remove both bytes of the pair, giving "ab". Working by single
    // bytes it removes just A0, which leaves "a", 82, "b".
    const std::string j1 = "\x82\xA0", j2 = "\x88\x88";
    const std::string lead_bytes = "--machine=lead-bytes=81-9F,E0-FC";
    struct Case {
        const char* keys;
        std::string start;
        // Width 4 with two pairs has cells 0 to 3. The first Right goes from 0 to 2; a second
        // would have to stop on the trail byte in cell 3, so the cursor stays at 2 and Del removes
        // the whole second pair.
        int width;
        bool dbcs;
        int dos_major;
        std::string option;
        // Expected strings are written "a\x82" "b" in two parts because a hex escape would
        // otherwise take the b as one more digit.
        std::string result;
    } cases[] = {
        {"{Left}{Backspace}{Enter}", "a" + j1 + "b", 8, true, 6, lead_bytes, "ab"},
        {"{Backspace}{Backspace}{Enter}", "a" + j1 + "b", 8, true, 6, lead_bytes, "a"},
        {"{Home}{Right}{Del}{Enter}", "a" + j1 + "b", 8, true, 6, lead_bytes, "ab"},
        {"{Home}{Right}{Right}X{Enter}", "a" + j1 + "b", 8, true, 6, lead_bytes, "a" + j1 + "X"},
        {"{Left}X{Enter}", "a" + j2 + "b", 8, true, 6, lead_bytes, "a" + j2 + "X"},
        {"{Left}{Left}{Del}{Enter}", j2 + j2 + "c", 8, true, 6, lead_bytes, j2 + "c"},
        {"{Home}{Right}{Right}{Del}{Enter}", j1 + j1, 4, true, 6, lead_bytes, j1},  // no step onto the last byte
        // Byte by byte: not in double-byte mode, DOS 3, or no lead bytes known.
        {"{Left}{Backspace}{Enter}", "a" + j1 + "b", 8, false, 6, lead_bytes, "a\x82" "b"},
        {"{Left}{Backspace}{Enter}", "a" + j1 + "b", 8, true, 3, lead_bytes, "a\x82" "b"},
        {"{Left}{Backspace}{Enter}", "a" + j1 + "b", 8, true, 6, "", "a\x82" "b"},
    };
    for (const Case& c : cases) {
        start(c.keys, c.option.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.option});
        // Stepping by character needs three things together: this mode, a DOS major version above
        // 3 (6 in these rows) and known lead bytes. The last three rows take away one each and
        // expect single-byte editing.
        session.startup.dbcs_mode = c.dbcs ? 1 : 0;
        session.startup.dos_major = c.dos_major;
        std::string buffer = c.start;
        EXPECT_TRUE(input_line(session, -1, -1, "NONE", {"Name?"}, buffer, c.width, false));
        EXPECT_EQ(buffer, c.result) << c.keys << " dbcs " << c.dbcs << " dos " << c.dos_major << " " << c.option;
    }
}

TEST_F(UiDialog, LeadByteFact) {
    // The lower-case 9f is deliberate: the fact is reported back in upper case.
    start("", {"--machine=lead-bytes=81-9f,E0-FC,A1"});
    EXPECT_EQ(host::machine_fact("lead-bytes"), "81-9F,E0-FC,A1");
    // Both ends of a range count as inside, and A1 stands alone as a range of one. The next line
    // tries the direct neighbours, such as 80 and A0 around 81-9F.
    for (int b : {0x81, 0x9F, 0xE0, 0xFC, 0xA1}) EXPECT_TRUE(host::is_dbcs_lead_byte(static_cast<uint8_t>(b))) << b;
    for (int b : {0x80, 0xA0, 0xA2, 0xDF, 0xFD, 0x41}) EXPECT_FALSE(host::is_dbcs_lead_byte(static_cast<uint8_t>(b))) << b;
    // Starting again without the option must clear the list, so that no byte value counts as a
    // lead byte any more.
    start("");
    for (int b = 0; b < 256; ++b) EXPECT_FALSE(host::is_dbcs_lead_byte(static_cast<uint8_t>(b)));
    // In order: a range without an end, a reversed range, a digit that is not hex, three digits,
    // an empty item and a wrong separator.
    for (const char* bad : {"81-", "9F-81", "G1", "123", "81,,E0", "81-9F;E0"}) {
        try {
            // Calls the host start directly, since a rejected option ends the program during
            // startup. That arrives here as an Ended exception, with exit code 2.
            test_support::start_host({"quillset", std::string("--machine=lead-bytes=") + bad});
            ADD_FAILURE() << bad << " accepted";
        } catch (const Ended& e) {
            EXPECT_EQ(e.code, 2) << bad;
        }
    }
}

TEST_F(UiDialog, PasswordModeIgnoredInDoubleByteMode) {
    start("pw{Enter}");
    session.startup.dbcs_mode = 1;
    std::string buffer;
    input_line(session, -1, -1, "NONE", {"Password"}, buffer, 6, false, true);
    EXPECT_EQ(buffer, "pw");
    // The same keys and call as in PasswordModeShowsDots, but double-byte mode shows the letters
    // themselves.
    EXPECT_TRUE(contains(snapshots()[2], "[pw    ]"));
}

TEST_F(UiDialog, DriveLetterInput) {
    // The field starts with the letter passed in, here A; the typed c replaces it and is returned
    // in upper case.
    start("c{Enter}");
    EXPECT_EQ(input_drive_letter(session, -1, -1, "NONE", {"Drive?"}, 'A'), 'C');
    // The blank after the first Enter dismisses the message box, and the question is then asked
    // again. Without it the box would swallow the Backspace.
    start("{Backspace}q{Enter} {Backspace}C{Enter}");  // Q is absent: message 17, then C
    EXPECT_EQ(input_drive_letter(session, -1, -1, "NONE", {"Drive?"}, 'A'), 'C');
    bool told = false;
    // Comparing just the first 12 characters still finds the message if the box breaks its text
    // further on.
    for (auto& s : snapshots()) told = told || contains(s, fetch_message_line(session, 17, {"Q"}).substr(0, 12));
    EXPECT_TRUE(told);
    start("{Esc}");
    ui_of(session).prompts.allow_escape = true;
    // Esc gives back the letter passed in, which is why D is used here and not the A of the calls
    // above.
    EXPECT_EQ(input_drive_letter(session, -1, -1, "NONE", {"Drive?"}, 'D'), 'D');
}

TEST_F(UiDialog, LongLinesWrap) {
    start("");
    std::string line;
    // Each pass adds nine characters, so the last blank at or before index 72 is at index 71 and
    // the first part gets 71 characters.
    for (int i = 0; i < 10; ++i) line += "word" + std::to_string(i) + " xx ";  // 100 characters
    LineList out;
    wrap_dialog_line(session, line, out);
    ASSERT_EQ(out.size(), 2u);
    // W = 78 (popup frame only): the blank at or before index 72
    EXPECT_LE(out[0].size(), 72u);
    // The break uses up exactly one blank, and the blank at the end of the line is kept, so
    // joining the parts restores the input.
    EXPECT_EQ(out[0] + " " + out[1], line);
}

TEST_F(UiDialog, TimedDialog) {
    // No keys are queued: the dialog has to end by its own time limit of 3000 milliseconds.
    start("");
    Block b = block({"Dialog 3000", "Three seconds", "EndDialog"}, TK_Dialog, TK_EndDialog);
    uint64_t t0 = host::ticks_ms();
    run_block(b);
    EXPECT_GE(host::ticks_ms() - t0, 3000u);
    // The command leaves the interpreter on the EndDialog line, so the body is not run as script
    // lines.
    EXPECT_EQ(session.node, b.last());
    EXPECT_EQ(window_count(session), 0);
}

TEST_F(UiDialog, PressAKeyAndTitle) {
    start("a");
    Block b = block({"Dialog PressAKey UseHeader \"Welcome\" WhiteOnRed", "\"Hello there\"", "", "EndDialog"},
                    TK_Dialog, TK_EndDialog);
    run_block(b);
    auto s = snapshots()[0];
    EXPECT_TRUE(contains(s, "Welcome"));
    EXPECT_TRUE(contains(s, "Hello there"));
    // Quotes around a body line mark its extent and are not displayed.
    EXPECT_FALSE(contains(s, "\"Hello there\""));
    // The title must be used up by this window, or the next one opened would show it too.
    EXPECT_TRUE(ui_of(session).windows.pending_title.empty());
}

TEST_F(UiDialog, OptionErrors) {
    struct Case {
        const char* line;
        int code;
    } cases[] = {{"Dialog PressAKey 77", 9}, {"Dialog PressAKey UseHeader Hello", 220}, {"Dialog PressAKey @xy(0,3)", 13}};
    for (const Case& c : cases) {
        // The blanks answer message boxes that wait for a key on the way to the exit; surplus ones
        // do no harm.
        start("          ");
        Block b = block({c.line, "text", "EndDialog"}, TK_Dialog, TK_EndDialog);
        EXPECT_THROW(run_block(b), Ended) << c.line;
    }
}

TEST_F(UiDialog, NumberInputRefusesNonDigits) {
    // The refused text stays in the field, so after the blank has dismissed the message one
    // Backspace is enough to drop the a.
    start("12a{Enter} {Backspace}{Enter}");
    Block b = block({"Dialog [Number1]", "How many?", "EndDialog"}, TK_Dialog, TK_EndDialog);
    set_variable_from_text(session, "[Number1]", "7");
    run_block(b);
    // "712a" (pre-filled 7, then 12a) is refused with message 48; the second try leaves "712".
    bool told = false;
    for (auto& s : snapshots()) told = told || contains(s, fetch_message_line(session, 48).substr(0, 20));
    EXPECT_TRUE(told);
    EXPECT_EQ(value_of("[Number1]"), "712");
}

TEST_F(UiDialog, InstallationDirectoryInput) {
    // "C:APP" has no backslash after the colon and is refused. Home and five Dels then clear its
    // five characters before the full path is typed.
    start("C:APP{Enter} {Home}{Del}{Del}{Del}{Del}{Del}C:\\APP\\DATA{Enter}");
    Block b = block({"Dialog [InstallationDirectory]", "Where to?", "EndDialog"}, TK_Dialog, TK_EndDialog);
    run_block(b);
    EXPECT_EQ(vars_state(session).predefined.installation_directory, "C:\\APP\\DATA");
    // The drive is not asked for separately; it is set from the first letter of the accepted path.
    EXPECT_EQ(vars_state(session).predefined.installation_drive, 'C');
    bool told = false;
    for (auto& s : snapshots()) told = told || contains(s, fetch_message_line(session, 106).substr(0, 20));
    EXPECT_TRUE(told);
}

TEST_F(UiDialog, TextAndLogicalInputs) {
    start("{Esc}");
    ui_of(session).prompts.allow_escape = true;
    set_variable_from_text(session, "[String1]", "old");
    Block b = block({"Dialog [String1]", "Name?", "EndDialog"}, TK_Dialog, TK_EndDialog);
    run_block(b);
    EXPECT_EQ(value_of("[String1]"), "");  // Esc empties it

    start("new{Enter}");
    Block c = block({"Dialog [String1] UpperCase", "Name?", "EndDialog"}, TK_Dialog, TK_EndDialog);
    run_block(c);
    EXPECT_EQ(value_of("[String1]"), "NEW");

    // A Logical variable is asked as a yes/no question: the single key answers it, with no Enter.
    // The key comes from no_char and not from a literal, so the test follows the session's own
    // letters.
    start(std::string(1, no_char(session)));
    Block d = block({"Dialog [YesOrNo1]", "Really?", "EndDialog"}, TK_Dialog, TK_EndDialog);
    run_block(d);
    EXPECT_EQ(value_of("[YesOrNo1]"), std::string(1, no_char(session)));
}

// PasswordMode masks the input of its own Dialog, whatever the variable kind, and only that one.
TEST_F(UiDialog, PasswordModeMasksOnlyItsOwnDialog) {
    // The number pattern ends in a bracket and so also fixes the width of that field; the text
    // pattern leaves the end open.
    struct Case {
        const char* variable;
        const char* keys;
        const char* masked;
    } cases[] = {{"[String1]", "pw{Enter}", "[\u2219\u2219    "}, {"[Number1]", "12{Enter}", "[\u2219\u2219       ]"}};
    for (const Case& c : cases) {
        start(c.keys);
        std::string line = std::string("Dialog ") + c.variable;
        Block masked = block({line + " PasswordMode", "Secret?", "EndDialog"}, TK_Dialog, TK_EndDialog);
        run_block(masked);
        bool dots = false;
        for (auto& s : snapshots()) dots = dots || contains(s, c.masked);
        EXPECT_TRUE(dots) << c.variable;

        // The second run is the same dialog without the option. Dots here would mean that the mode
        // had been carried over from the first.
        start(c.keys);
        Block plain = block({line, "Secret?", "EndDialog"}, TK_Dialog, TK_EndDialog);
        run_block(plain);
        bool shown = false, any_dot = false;
        for (auto& s : snapshots()) {
            // The first key tells the two cases apart. The blank behind the text is an unused cell
            // of the field, so the match needs the whole input on screen.
            shown = shown || contains(s, c.keys[0] == 'p' ? "pw " : "12 ");
            any_dot = any_dot || contains(s, "\u2219");
        }
        EXPECT_TRUE(shown) << c.variable;
        EXPECT_FALSE(any_dot) << c.variable;
    }
}

TEST_F(UiDialog, FormWithOneFieldEndsOnEnter) {
    // With a single field there is nowhere to move on to, so Enter ends the form.
    start("abc{Enter}");
    Block b = block({"Dialog Multiple", "Your name:", "InputVariable [String1] @xy(12,1) 10", "EndDialog"}, TK_Dialog,
                    TK_EndDialog);
    run_block(b);
    EXPECT_EQ(value_of("[String1]"), "abc");
    EXPECT_EQ(session.node, b.last());
    EXPECT_EQ(window_count(session), 0);
}

TEST_F(UiDialog, FormWithTwoFieldsMovesOnEnterAndEndsOnCtrlEnter) {
    // Enter on the first of two fields just moves to the next; Ctrl-Enter closes the form from
    // there and stores both values.
    start("ab{Enter}cd{Ctrl-Enter}");
    Block b = block({"Dialog Multiple UseHeader \"Form\"", "First:", "Second:",
                     "InputVariable [String1] @xy(10,1) 8", "InputVariable [Dir1] @xy(10,2) 20", "EndDialog"},
                    TK_Dialog, TK_EndDialog);
    // The typed cd is added behind this text and comes out in upper case, as the variable is a
    // directory.
    set_variable_from_text(session, "[Dir1]", "C:\\");
    run_block(b);
    EXPECT_EQ(value_of("[String1]"), "ab");
    // Insert mode: "cd" goes in front of nothing (the edit column starts after the text).
    EXPECT_EQ(value_of("[Dir1]"), "C:\\CD");
}

TEST_F(UiDialog, FormSynchronizesDirectories) {
    // Change the first field to D:\NEW: the second becomes D:\NEW\DATA.
    start("{Home}{Del}{Del}{Del}{Del}{Del}{Del}D:\\NEW{Tab}{Ctrl-Enter}");
    set_variable_from_text(session, "[Dir1]", "C:\\APP");
    // Dir2 begins with the old value of Dir1. Synchronizing replaces that common part, C:\APP,
    // with the new D:\NEW and keeps the rest, \DATA.
    set_variable_from_text(session, "[Dir2]", "C:\\APP\\DATA");
    Block b = block({"Dialog Multiple SynchronizeInputs", "Main:", "Data:", "InputVariable [Dir1] @xy(8,1) 30",
                     "InputVariable [Dir2] @xy(8,2) 30", "EndDialog"},
                    TK_Dialog, TK_EndDialog);
    run_block(b);
    EXPECT_EQ(value_of("[Dir1]"), "D:\\NEW");
    EXPECT_EQ(value_of("[Dir2]"), "D:\\NEW\\DATA");
}

TEST_F(UiDialog, FormButtonsAndCheckBoxes) {
    // The blank ticks the check box, the two Tabs move to OK and then to Cancel, and Enter presses
    // the focused button.
    start(" {Tab}{Tab}{Enter}");
    set_variable_from_text(session, "[YesOrNo1]", std::string(1, no_char(session)));
    Block b = block({"Dialog Multiple", "Options for the installation", "", "", "", "CheckBox [YesOrNo1] @xy(2,2)",
                     "PushButton \" OK \" @xy(2,3) Shadow", "PushButton \" Cancel \" @xy(RIGHT,3)", "EndDialog"},
                    TK_Dialog, TK_EndDialog);
    run_block(b);
    EXPECT_EQ(value_of("[YesOrNo1]"), std::string(1, yes_char(session)));
    // The label is stored with its blanks, so a script has to compare with " Cancel " and not
    // "Cancel".
    EXPECT_EQ(vars_state(session).builtin_state.active_button, " Cancel ");
    auto s = snapshots();
    EXPECT_TRUE(contains(s[1], "(\u2022)"));   // the mark 0x07
    EXPECT_TRUE(contains(s[2], "<OK>"));       // focused: the blanks become the brackets
    EXPECT_TRUE(contains(s[3], "<Cancel>"));
}

TEST_F(UiDialog, FormDoubleByteMarks) {
    start("{Tab}{Enter}");
    session.startup.dbcs_mode = 1;
    set_variable_from_text(session, "[YesOrNo1]", std::string(1, yes_char(session)));
    Block b = block({"Dialog Multiple", "Options for the installation", "", "", "", "CheckBox [YesOrNo1] @xy(2,2)",
                     "PushButton \" OK \" @xy(2,3) Shadow", "EndDialog"},
                    TK_Dialog, TK_EndDialog);
    run_block(b);
    auto s = snapshots();
    // Double-byte mode marks the ticked box with a plain letter o in place of the bullet.
    EXPECT_TRUE(contains(s[0], "(o)"));
    EXPECT_FALSE(contains(s[1], "\u2584"));  // the shadow is blank, not 0xDC
    EXPECT_FALSE(contains(s[1], "\u2580"));
}

// Overstrike: the edit position shows a block instead of the cursor (drawn once when headless).
TEST_F(UiDialog, FormOverstrikeBlock) {
    // The text abc leaves the edit position in the fourth of six cells, so the block first shows
    // there and moves onto the a after Home. Its character depends on the machine: a small square
    // by default, a full block with code page 850 and a hyphen in double-byte mode. Insert mode
    // draws none.
    struct Case {
        const char* options;
        std::vector<std::string> machine;
        bool dbcs;
        const char* field;
        const char* shown;  // the field on the first screen
        const char* after_home;  // and after Home ("" to skip)
    } cases[] = {
        {"OverStrike", {}, false, "[String1] @xy(12,1) 6", "[abc\u25A0  ]", "[\u25A0bc   ]"},
        {"OverStrike", {"--machine=codepage=850"}, false, "[String1] @xy(12,1) 6", "[abc\u2588  ]", "[\u2588bc   ]"},
        {"OverStrike", {}, true, "[String1] @xy(12,1) 6", "[abc-  ]", "[-bc   ]"},
        {"Insert", {}, false, "[String1] @xy(12,1) 6", "[abc   ]", "[abc   ]"},
        {"", {}, false, "[YesOrNo1] @xy(12,1)", "[\u25A0]", ""},  // Logical: always overstrike
    };
    for (const Case& c : cases) {
        start("{Home}{Enter}", c.machine);
        session.startup.dbcs_mode = c.dbcs ? 1 : 0;
        set_variable_from_text(session, "[String1]", "abc");
        set_variable_from_text(session, "[YesOrNo1]", no());
        Block b = block({std::string("Dialog Multiple ") + c.options, "Your name:",
                         std::string("InputVariable ") + c.field, "EndDialog"},
                        TK_Dialog, TK_EndDialog);
        try {
            run_block(b);
        } catch (const Ended& e) {
            // Catching the exit here names the failing row and shows its screen, and the remaining
            // rows still run.
            ADD_FAILURE() << c.options << " " << c.field << " ended with " << e.code << "\n" << host::screen_text();
            continue;
        }
        auto s = snapshots();
        ASSERT_GE(s.size(), 2u) << c.options;
        EXPECT_TRUE(contains(s[0], c.shown)) << c.options << " " << c.field;
        // After Home the block sits on the first character; the text itself is kept.
        if (*c.after_home) {
            EXPECT_TRUE(contains(s[1], c.after_home)) << c.options;
        }
        // The block is drawn over the character on screen and must not get into the stored value.
        EXPECT_EQ(value_of("[String1]"), "abc") << c.options;
    }
}

// Text typed or moved over past a field's cells stays in order, and the keys reach all of it.
TEST_F(UiDialog, FormTextRunsPastTheFieldInOrder) {
    // The field has 4 cells and the text 6 characters. Home and five Rights reach index 5, the f,
    // so in insert mode X goes in before it: "abcdeXf". End and Left reach the same place from
    // index 6, and in overstrike mode a Z typed at the end is appended.
    struct Case {
        const char* mode;
        const char* keys;
        const char* value;
    } cases[] = {
        {"Insert", "abcdef{Enter}", "abcdef"},
        {"OverStrike", "abcdef{Enter}", "abcdef"},
        {"Insert", "abcdef{Home}{Right}{Right}{Right}{Right}{Right}X{Enter}", "abcdeXf"},
        {"Insert", "abcdef{Home}{End}{Left}X{Enter}", "abcdeXf"},
        {"OverStrike", "abcdef{Home}{End}Z{Enter}", "abcdefZ"},
        {"Insert", "abcdef{End}{Right}X{Enter}", "abcdefX"},  // Right stops one past the text
    };
    for (const Case& c : cases) {
        start(c.keys);
        set_variable_from_text(session, "[String1]", "");
        Block b = block({std::string("Dialog Multiple ") + c.mode, "Your name:", "InputVariable [String1] @xy(12,1) 4",
                         "EndDialog"},
                        TK_Dialog, TK_EndDialog);
        run_block(b);
        EXPECT_EQ(value_of("[String1]"), c.value) << c.mode << " " << c.keys;
    }
}

TEST_F(UiDialog, FormErrors) {
    // The rows cover an unknown form option, a missing position, a zero width, unknown field and
    // button words, and synchronizing with a variable that is not a directory.
    struct Case {
        std::vector<std::string> lines;
    } cases[] = {
        {{"Dialog Multiple Bogus", "EndDialog"}},
        {{"Dialog Multiple", "InputVariable [String1] 10", "EndDialog"}},       // no position
        {{"Dialog Multiple", "InputVariable [String1] @xy(1,1) 0", "EndDialog"}},  // zero width
        {{"Dialog Multiple", "InputVariable [String1] @xy(1,1) Fancy", "EndDialog"}},
        {{"Dialog Multiple", "PushButton OK @xy(1,1) Sparkles", "EndDialog"}},
        {{"Dialog Multiple SynchronizeInputs", "InputVariable [Dir1] @xy(1,1)", "InputVariable [String1] @xy(1,2)",
          "EndDialog"}},
    };
    for (Case& c : cases) {
        start("          ");
        Block b = block(c.lines, TK_Dialog, TK_EndDialog);
        // The message may index lines[1] because even the shortest row has two lines.
        EXPECT_THROW(run_block(b), Ended) << c.lines[0] << " / " << c.lines[1];
    }
}

TEST_F(UiDialog, TextBoxStays) {
    start("");
    Block b = block({"TextBox YellowOnBlue @xy(5,3) UseHeader \"Note\"", "Installing files", "EndTextBox"}, TK_TextBox,
                    TK_EndTextBox);
    run_block(b);
    // No window is left open, yet the text is still on the screen: unlike a dialog, a text box
    // stays visible after its command has finished.
    EXPECT_EQ(window_count(session), 0);
    EXPECT_EQ(session.node, b.last());
    std::string text = host::screen_text();
    EXPECT_NE(text.find("Installing files"), std::string::npos);
    EXPECT_NE(text.find("Note"), std::string::npos);
    // Rows have 80 cells, so this is row 3, column 5, counted from zero. The high byte is the
    // colour attribute, 1 for the blue background and E for yellow text; the mask drops the
    // character.
    EXPECT_EQ(host::screen_cells()[3 * 80 + 5] & 0xFF00, 0x1E00);
}

}  // namespace
