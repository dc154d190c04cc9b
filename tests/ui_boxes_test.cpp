// Key reading, boxes and progress bars driven by headless key scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "interp/interpreter.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "startup/startup.h"
#include "ui/boxes.h"
#include "ui/commands.h"
#include "ui/screen.h"
#include "ui/viewer.h"
#include "ui/window.h"
#include "vars/vars.h"

#include "ui_test_support.h"

namespace {

using test_support::Ended;

// The tests play a key script through the headless host and then check the pictures taken
// meanwhile. In the cases here one snapshot goes with one key read, so shots[n] is the screen as
// it stood while key n (from 0) was awaited, and the number of shots tells how many reads took
// place.
class UiBoxes : public ui_test::ScreenTest {
protected:
    UiBoxes() : ScreenTest("boxes") {}

    // May be called several times in one test. Prompt settings from the earlier run don't carry
    // over, so a test sets allow_escape, allow_exit and the like after this call, not before. A
    // failed assertion here leaves only this helper; the test body goes on.
    void start(const std::string& keys, const std::vector<std::string>& options = {}) {
        ScreenTest::start(session, keys, options);
        ASSERT_TRUE(language_module_loaded(session));
    }

    // Gives the index, from 0, of the first row holding the text, or -1 when no row does. Callers
    // that use the result as an index check it first.
    static int row_of(const std::vector<std::string>& screen, const std::string& text) {
        for (size_t i = 0; i < screen.size(); ++i)
            if (screen[i].find(text) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    // The key script is used up: the next read ends the run (exit code 254).
    static void expect_keys_used_up() {
        // This depends on an exit interceptor that throws Ended. ADD_FAILURE only records the
        // failure and throws nothing, so a leftover key is reported without reaching the catch.
        try {
            host::read_key();
            ADD_FAILURE() << "a key was left";
        } catch (const Ended& e) {
            EXPECT_EQ(e.code, 254);
        }
    }
    static std::string lower(std::string s) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char above 127 can be.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    static std::vector<uint16_t> all_cells() {
        // 2000 cells are 25 rows of 80. The copy is by value, so it outlives later drawing, and
        // since a cell holds the character in its low byte and the attribute in its high byte,
        // comparing two copies finds colour changes too.
        return std::vector<uint16_t>(host::screen_cells(), host::screen_cells() + 2000);
    }
    // The shown text of a message line (its ".c " prefix left out).
    static std::string shown(std::string line) {
        // Two characters go whenever the line begins with a dot, and the blanks after them go in
        // the trimming below, so ".c  Press a key " becomes "Press a key". Trimming matters
        // because a box may place the text in any column.
        if (line.size() >= 2 && line[0] == '.') line.erase(0, 2);
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line;
    }
};

TEST_F(UiBoxes, NextKeyCodes) {
    // The script holds one Enter but two are expected: the first comes from abort_dialog_mark,
    // which next_key answers with Enter and clears, leaving the script's own Enter for the
    // following call.
    start("a{Enter}{F1}{Esc}{Ctrl-X}");
    EXPECT_EQ(next_key(session), 'a');
    ui_of(session).abort_dialog_mark = true;
    EXPECT_EQ(next_key(session), host::key::Enter);  // without reading
    EXPECT_FALSE(ui_of(session).abort_dialog_mark);
    EXPECT_EQ(next_key(session), host::key::Enter);
    EXPECT_EQ(next_key(session), host::key::F1);
    EXPECT_EQ(next_key(session), host::key::Esc);
    EXPECT_EQ(next_key(session), host::key::CtrlX);
    // Letters reduce to upper case, a control key to its control code (X is the 24th letter, hence
    // 0x18), and a key with no character, such as F1, to 0.
    EXPECT_EQ(reduce_key('y'), 'Y');
    EXPECT_EQ(reduce_key(host::key::CtrlX), 0x18);
    EXPECT_EQ(reduce_key(host::key::F1), 0);
}

TEST_F(UiBoxes, YesNoAnswers) {
    // Each row gives the script, whether Esc may leave the box, the expected result and the
    // expected escaped flag. In the "xq1{Enter}" row four keys are passed over before No counts,
    // which also shows that Enter picks no default answer. Leaving by Esc gives 0 like No, so only
    // the escaped flag tells the two apart.
    struct Case {
        std::string keys;
        bool allow_escape;
        int answer;
        bool escaped;
    } cases[] = {
        {yes(), false, 1, false},
        {lower(yes()), false, 1, false},
        {lower(no()), false, 0, false},
        {"xq1{Enter}" + no(), false, 0, false},
        {"{Esc}" + yes(), false, 1, false},  // Esc ignored without allow escape
        {"{Esc}", true, 0, true},
    };
    for (const Case& c : cases) {
        start(c.keys);
        ui_of(session).prompts.allow_escape = c.allow_escape;
        auto before = all_cells();
        EXPECT_EQ(yes_no_box(session, -1, -1, "NONE", {"Install now?"}), c.answer) << c.keys;
        EXPECT_EQ(vars_state(session).builtin_state.escaped, c.escaped) << c.keys;
        // Closing the box must put back the characters and attributes it covered.
        EXPECT_EQ(all_cells(), before) << c.keys;
        EXPECT_EQ(window_count(session), 0);
        // Shows that the box read exactly as far as its answer and passed over the keys before it.
        expect_keys_used_up();
    }
}

TEST_F(UiBoxes, YesNoPromptNamesCtrlXOnlyWhenItCanQuit) {
    struct Case {
        bool allow_exit;
        const char* name;
        bool names_key;
    } cases[] = {{true, "NONE", true}, {false, "NONE", false}, {true, "attn", false}, {true, "ATTN", false}};
    // The key is named in one case only, with exit allowed and a box not called "ATTN"; the name
    // is compared without regard to case, as the "attn" row shows.
    for (const Case& c : cases) {
        start(yes());
        // Fetched after start, since the texts belong to the run it sets up. Message 107 is the
        // prompt with a place for the key's name, message 74 the one without.
        std::string with_exit = shown(fetch_message_line(session, 107, {"<Ctrl X>"}));
        std::string without = shown(fetch_message_line(session, 74));
        // An empty expected text would make the searches below meaningless.
        ASSERT_FALSE(without.empty());
        ui_of(session).prompts.allow_exit = c.allow_exit;
        yes_no_box(session, -1, -1, c.name, {"Question"});
        auto shots = snapshots();
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(contains(shots[0], with_exit), c.names_key) << c.name << c.allow_exit;
        EXPECT_EQ(contains(shots[0], without), !c.names_key) << c.name << c.allow_exit;
    }
}

TEST_F(UiBoxes, YesNoWithCtrlXPromptNamesTheKey) {
    start(yes());
    yes_no_box(session, -1, -1, "NONE", {"Question"});
    auto shots = snapshots();
    ASSERT_FALSE(shots.empty());
    std::string with_exit = shown(fetch_message_line(session, 107, {"<Ctrl X>"}));
    EXPECT_TRUE(contains(shots.back(), with_exit)) << with_exit;
    int q = row_of(shots.back(), "Question");
    int p = row_of(shots.back(), with_exit);
    EXPECT_EQ(p, q + 2);  // an empty line between
}

TEST_F(UiBoxes, CtrlXAsksTheExitConfirmationAndTheBoxGoesOn) {
    // The keys go to different readers: Ctrl-X to the box, No to the exit confirmation it opens,
    // Yes to the box again. The result 1 therefore comes from the third key, and the three shots
    // are the box, the confirmation over it and the box alone.
    start("{Ctrl-X}" + no() + yes());
    EXPECT_EQ(yes_no_box(session, 2, -1, "NONE", {"Question"}), 1);
    auto shots = snapshots();
    ASSERT_EQ(shots.size(), 3u);
    std::string confirm = shown(fetch_message_line(session, 26));
    EXPECT_FALSE(contains(shots[0], confirm));
    EXPECT_TRUE(contains(shots[1], confirm));
    EXPECT_TRUE(contains(shots[1], "Question"));  // drawn over the asking box
    EXPECT_FALSE(contains(shots[2], confirm));
    EXPECT_TRUE(contains(shots[2], "Question"));

    // The same on an "ATTN" box, whose prompt does not name the key.
    start("{Ctrl-X}" + no() + no());
    // Here the second No answers the box itself, so the result is 0.
    EXPECT_EQ(yes_no_box(session, -1, -1, "ATTN", {"Question"}), 0);
    EXPECT_TRUE(contains(snapshots()[1], confirm));
}

// An ignored Ctrl-X still costs one read, hence two snapshots. Were the confirmation opened, the
// next key would go to it and not to the box.
TEST_F(UiBoxes, CtrlXIgnoredWithoutAllowExit) {
    start("{Ctrl-X}a");
    ui_of(session).prompts.allow_exit = false;
    press_a_key_box(session, -1, -1, "NONE", {"Read this"});
    EXPECT_EQ(snapshots().size(), 2u);
    expect_keys_used_up();
    start("{Ctrl-X}" + yes());
    ui_of(session).prompts.allow_exit = false;
    EXPECT_EQ(yes_no_box(session, -1, -1, "NONE", {"Q"}), 1);
    EXPECT_EQ(snapshots().size(), 2u);
}

TEST_F(UiBoxes, ExitConfirmationYesQuits) {
    // The blanks after the answer are spare keys, so that a wait on the way out finds input.
    start("{Ctrl-X}" + yes() + "          ");
    session.run.exit_code = 31;
    EXPECT_THROW(yes_no_box(session, -1, -1, "NONE", {"Q"}), Ended);
}

TEST_F(UiBoxes, ExitConfirmationPromptOffQuitsAtOnce) {
    start("{Ctrl-X}          ");
    ui_of(session).prompts.exit_confirmation_prompt = false;
    EXPECT_THROW(press_a_key_box(session, -1, -1, "NONE", {"Q"}), Ended);
    std::string confirm = shown(fetch_message_line(session, 26));
    // Checks each picture taken, since the confirmation must not appear at any point before the
    // end.
    for (auto& shot : snapshots()) EXPECT_FALSE(contains(shot, confirm));
}

TEST_F(UiBoxes, ExitConfirmationEscWithAllowEscape) {
    // With allow_escape on, Esc counts as declining to quit: confirm_exit returns with its window
    // closed. The second start clears allow_escape again, so there Esc is passed over and No is
    // what returns.
    start("{Esc}");
    ui_of(session).prompts.allow_escape = true;
    confirm_exit(session);  // returns
    EXPECT_EQ(window_count(session), 0);
    start("{Esc}" + no());
    confirm_exit(session);  // Esc ignored without allow escape, then No
    expect_keys_used_up();
}

TEST_F(UiBoxes, PressAKeyBoxShowsTwentyTwoLinesAndThePrompt) {
    // Without a popup frame (25 rows): with one, at most 23 rows fit and the prompt is cut.
    start("a");
    // Without a frame the box needs 22 text rows, an empty row and the prompt, 24 in all, which
    // fit into 25. A frame would add two and make 26.
    set_popup_style(session, FRAME_NONE);
    LineList lines;
    for (int i = 1; i <= 30; ++i) lines.push_back("Line " + std::to_string(100 + i));
    auto before = all_cells();
    press_a_key_box(session, -1, -1, "NONE", lines);
    EXPECT_EQ(all_cells(), before);
    auto shots = snapshots();
    ASSERT_EQ(shots.size(), 1u);
    const auto& s = shots[0];
    EXPECT_TRUE(contains(s, "Line 122"));
    EXPECT_FALSE(contains(s, "Line 123"));
    std::string prompt = shown(fetch_message_line(session, 73));
    int last = row_of(s, "Line 122"), p = row_of(s, prompt);
    EXPECT_EQ(p, last + 2);
}

// Esc ends this box in both runs; allow_escape decides only whether the escaped flag is set.
TEST_F(UiBoxes, PressAKeyBoxEscapedFlag) {
    start("{Esc}");
    press_a_key_box(session, -1, -1, "NONE", {"x"});
    EXPECT_FALSE(vars_state(session).builtin_state.escaped);
    start("{Esc}");
    ui_of(session).prompts.allow_escape = true;
    press_a_key_box(session, -1, -1, "NONE", {"x"});
    EXPECT_TRUE(vars_state(session).builtin_state.escaped);
}

// What the key filter saw while a box waited: the popup attribute and the box's own.
uint16_t g_popup_while_waiting = 0, g_box_attr_while_waiting = 0;

// Stands in for the script's run so that its key filter is called while a box waits, the one
// moment when the box's window is open and its attributes can be noted. The key is returned
// unchanged so that the box still gets its answer. With no window open the box attribute is noted
// as 0.
struct NoteAttributes final : ScreenRun {
    uint16_t key_filter(Session& session, uint16_t key) override {
        g_popup_while_waiting = ui_of(session).attrs.popup;
        g_box_attr_while_waiting = top_window(session) ? top_window(session)->attr : 0;
        return key;
    }
    void quit(Session&, bool) override {}
    std::string default_directory(Session&) override { return ""; }
};

// The attention boxes are drawn in the attention attribute; the popup attribute stays as it is
// while they wait (a key procedure run meanwhile sees the script's own), and the Yes/No box's
// prompt names Ctrl-X as a box in the popup attribute does.
TEST_F(UiBoxes, AttentionBoxesLeaveThePopupAttributeAlone) {
    for (bool yes_no : {false, true}) {
        start(yes_no ? yes() : "a");
        // Installed after start and before the box opens, so that the filter is in place for the
        // key the box reads. The session takes ownership.
        session.set_port<ScreenRun>(std::make_unique<NoteAttributes>());
        const uint16_t popup = ui_of(session).attrs.popup;
        // If the two attributes were equal, the checks below could not tell which one a box was
        // drawn in.
        ASSERT_NE(popup, ui_of(session).attrs.attention);
        if (yes_no) {
            EXPECT_EQ(attention_yes_no_box(session, {"Go on?"}), 1);
        } else {
            attention_press_a_key_box(session, {"Read this"});
        }
        EXPECT_EQ(g_box_attr_while_waiting, ui_of(session).attrs.attention) << yes_no;
        EXPECT_EQ(g_popup_while_waiting, popup) << yes_no;
        EXPECT_EQ(ui_of(session).attrs.popup, popup) << yes_no;
        if (yes_no) {
            EXPECT_TRUE(contains(snapshots()[0], shown(fetch_message_line(session, 107, {"<Ctrl X>"}))));
        }
    }
}

TEST_F(UiBoxes, PendingTitleIsDrawnOnTheBox) {
    start("a");
    // The title waits for the next box that takes one; press_a_key_box draws it and empties the
    // field, so it appears once.
    ui_of(session).windows.pending_title = "My Title";
    press_a_key_box(session, -1, -1, "NONE", {"Body text of the box"});
    EXPECT_TRUE(ui_of(session).windows.pending_title.empty());
    EXPECT_TRUE(contains(snapshots()[0], "My Title"));
}

TEST_F(UiBoxes, NoticeBoxLeavesTheTitlePending) {
    start("a");
    // The title is longer than the notice so that a box sized or titled by it would show. It must
    // remain pending for a later box.
    ui_of(session).windows.pending_title = "A title much longer than the notice text itself";
    notice_box(session, "Notice");
    EXPECT_EQ(ui_of(session).windows.pending_title, "A title much longer than the notice text itself");
    auto s = snapshots()[0];
    EXPECT_FALSE(contains(s, "A title"));
    int r = row_of(s, "Notice");
    ASSERT_GE(r, 0);
    EXPECT_EQ(row_of(s, shown(fetch_message_line(session, 73))), r + 1);  // no empty line between
}

TEST_F(UiBoxes, TimedBoxWaitsOnTheClockAndLeavesKeys) {
    start("k");
    uint64_t t0 = host::ticks_ms();
    timed_box(session, -1, -1, "NONE", {"Just a moment"}, 1500);
    // Only a lower bound is checked, as drawing and closing may add to the time.
    EXPECT_GE(host::ticks_ms() - t0, 1500u);
    EXPECT_EQ(next_key(session), 'k');  // the key stayed for the next reader
    EXPECT_EQ(window_count(session), 0);
}

// A second argument of 1 opens the box and 0 closes it. While startup_flag is set, the opening
// call does nothing; otherwise it leaves the window open after at least 750 ms, until the closing
// call restores the screen.
TEST_F(UiBoxes, OneMomentBox) {
    start("");
    auto before = all_cells();
    ui_of(session).startup_flag = true;
    one_moment_box(session, 1);
    EXPECT_EQ(window_count(session), 0);
    ui_of(session).startup_flag = false;
    uint64_t t0 = host::ticks_ms();
    one_moment_box(session, 1);
    EXPECT_EQ(window_count(session), 1);
    EXPECT_GE(host::ticks_ms() - t0, 750u);
    EXPECT_EQ(top_window(session)->attr, ui_of(session).attrs.popup);
    one_moment_box(session, 0);
    EXPECT_EQ(window_count(session), 0);
    EXPECT_EQ(all_cells(), before);
    ui_of(session).prompts.one_moment = false;
    // With one_moment off, both calls must do nothing. The extra window makes that visible: a
    // closing call that took the top window without asking would remove this one.
    open_window(session, 2, 2, {"keep"}, 0x3F00);
    one_moment_box(session, 1);
    one_moment_box(session, 0);
    EXPECT_EQ(window_count(session), 1);
    close_window(session);
}

TEST_F(UiBoxes, ScrollingViewerPaging) {
    LineList lines;
    // Adding 1000 gives each row four digits, so first_shown can cut out a fixed width: "row 1091"
    // yields 1091 - 1000 = 91.
    for (int i = 1; i <= 100; ++i) lines.push_back("row " + std::to_string(1000 + i));
    // H = 10: End shows 91..100; Up six times gives 85; PgDn goes to 91, not 95.
    start("{End}{Up}{Up}{Up}{Up}{Up}{Up}{PgDn}{Esc}");
    ui_of(session).viewer_height_limit = 10;
    auto before = all_cells();
    // Nine keys give nine shots: [0] is the first page, [1] follows End, [7] the sixth Up and [8]
    // PgDn. With 100 rows and a height of 10 the last page starts at 100 - 10 + 1 = 91, which is
    // why PgDn from 85 stops there.
    scrolling_viewer(session, -1, -1, "NONE", lines, 0);
    EXPECT_EQ(all_cells(), before);
    // Esc closes the viewer without allow_escape, but the escaped flag then stays false.
    EXPECT_FALSE(vars_state(session).builtin_state.escaped);
    auto shots = snapshots();
    ASSERT_EQ(shots.size(), 9u);
    auto first_shown = [&](const std::vector<std::string>& s) {
        for (const std::string& line : s) {
            size_t p = line.find("row 1");
            if (p != std::string::npos) return std::stoi(line.substr(p + 4, 4)) - 1000;
        }
        return -1;
    };
    EXPECT_EQ(first_shown(shots[0]), 1);
    EXPECT_FALSE(contains(shots[0], "row 1011"));
    EXPECT_EQ(first_shown(shots[1]), 91);
    EXPECT_EQ(first_shown(shots[7]), 85);
    EXPECT_EQ(first_shown(shots[8]), 91);
    // indicator: down arrow only on the first page, up arrow only on the last, both between
    auto has = [&](const std::vector<std::string>& s, const char* utf8) { return contains(s, utf8); };
    EXPECT_TRUE(has(shots[0], "\u2193"));
    EXPECT_FALSE(has(shots[0], "\u2191"));
    EXPECT_TRUE(has(shots[1], "\u2191"));
    EXPECT_FALSE(has(shots[1], "\u2193"));
    // In the middle of the text both arrows stand side by side, the down arrow first.
    EXPECT_TRUE(has(shots[7], "\u2193\u2191"));
}

TEST_F(UiBoxes, ScrollingViewerHeights) {
    start("{PgDn}{Esc}");
    // All three lines fit, so there is nothing to page and no arrow is drawn.
    scrolling_viewer(session, 2, 2, "NONE", {"one", "two", "three"}, 0);
    auto shots = snapshots();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0], shots[1]);  // PgDn does nothing
    EXPECT_EQ(row_of(shots[0], "one"), 2);
    EXPECT_EQ(row_of(shots[0], "three"), 4);
    EXPECT_FALSE(contains(shots[0], "\u2193"));

    LineList lines;
    for (int i = 1; i <= 100; ++i) lines.push_back("row " + std::to_string(1000 + i));
    start("{Ctrl-X}" + no() + "{Esc}");
    // With a main border on, the viewer shows 21 of the 100 rows, 1001 to 1021.
    ASSERT_EQ(cmd_set_main_border(session, "single"), 0);
    scrolling_viewer(session, -1, -1, "NONE", lines, 0);
    shots = snapshots();
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_TRUE(contains(shots[0], "row 1021"));
    EXPECT_FALSE(contains(shots[0], "row 1022"));
    EXPECT_TRUE(contains(shots[1], shown(fetch_message_line(session, 26))));
}

TEST_F(UiBoxes, PercentOfAndBars) {
    start("");
    // A total of 0 gives 0 instead of a division. Fractions are cut off, so 1 of 3 is 33. The
    // large parts guard the multiplication: 21000000 * 100 still fits a signed 32-bit number,
    // 30000000 * 100 does not, and both must give 50.
    struct P {
        int32_t part, total, percent;
    } cases[] = {{0, 0, 0}, {1, 3, 33}, {3, 3, 100}, {30000000, 60000000, 50}, {21000000, 42000000, 50},
                 {2000000000, 2000000000, 100}, {-5, 10, -50}};
    for (const P& c : cases) EXPECT_EQ(percent_of(c.part, c.total), c.percent) << c.part << "/" << c.total;

    // Reads characters straight from the cells, row * 80 + column from 0, dropping the attribute
    // byte.
    auto row = [](int r, int from, int n) {
        std::string s;
        for (int c = from; c < from + n; ++c) s += static_cast<char>(host::screen_cells()[r * 80 + c] & 0xFF);
        return s;
    };
    auto before = all_cells();
    // The arguments are part, total, row and column. With a total of 0 neither bar draws anything.
    draw_long_bar(session, 5, 0, 10, 5);
    draw_short_bar(session, 5, 0, 11, 5);
    EXPECT_EQ(all_cells(), before);

    // The long bar is 60 cells wide and goes through the whole percentage: 1 of 3 is 33, and 33 *
    // 60 / 100 is 19.8, cut to 19, not the 20 that a direct third would give. The cells after the
    // filled part are left as they are.
    draw_long_bar(session, 1, 3, 10, 5);
    EXPECT_EQ(row(10, 5, 20), std::string(19, '\xDC') + " ");
    EXPECT_EQ(host::screen_cells()[10 * 80 + 5] & 0xFF00, ui_of(session).attrs.popup);
    draw_long_bar(session, 9, 3, 10, 5);  // more than the total: full
    EXPECT_EQ(row(10, 5, 61), std::string(60, '\xDC') + " ");
    blank_long_bar(session, 10, 5);
    EXPECT_EQ(row(10, 5, 60), std::string(60, ' '));
    // Column 64 is the last of the 60 cells that begin at column 5.
    EXPECT_EQ(host::screen_cells()[10 * 80 + 64] & 0xFF00, ui_of(session).attrs.popup);

    // The short bar is 40 cells wide: 33 * 40 / 100 is 13.2, so 13 filled cells and 27 of
    // background. Unlike the long bar it draws its unfilled part as well.
    draw_short_bar(session, 1, 3, 11, 5);
    EXPECT_EQ(row(11, 5, 40), std::string(13, '\xB2') + std::string(27, '\xB0'));
    // Plain frames change the characters and not the lengths; half of the long bar is still 30
    // cells.
    ui_of(session).display.plain_frames = true;
    draw_short_bar(session, 1, 3, 12, 5);
    EXPECT_EQ(row(12, 5, 40), std::string(13, '\xDB') + std::string(27, '-'));
    draw_long_bar(session, 1, 2, 13, 5);
    EXPECT_EQ(row(13, 5, 31), std::string(30, '\xDB') + " ");
}

TEST_F(UiBoxes, PopUpWrapsAndCentres) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += "abcdefghi ";  // blanks at 9, 19, ...
    text += "end";
    start("a");
    uint16_t popup = ui_of(session).attrs.popup;
    EXPECT_EQ(cmd_pop_up(session, text), 0);
    EXPECT_EQ(ui_of(session).attrs.popup, popup);
    auto s = snapshots()[0];
    // W = 78: the first piece is cut at the blank at index 69 (searching left from 72)
    int r = row_of(s, text.substr(0, 69));
    ASSERT_GE(r, 0);
    // The blank at index 69 is dropped at the cut, so the second row begins with index 70. The
    // text has 123 characters, of which 53 remain for that row.
    EXPECT_EQ(s[static_cast<size_t>(r + 1)].find(text.substr(70, 50)) != std::string::npos, true);
}

TEST_F(UiBoxes, PopUpLayout) {
    start("a");
    cmd_pop_up(session, "Attention please");
    auto s = snapshots()[0];
    int r = row_of(s, "Attention please");
    ASSERT_GE(r, 0);
    EXPECT_EQ(row_of(s, shown(fetch_message_line(session, 73))), r + 2);
}

TEST_F(UiBoxes, PopUpWithoutTextShowsAnEmptyLine) {
    start("a");
    cmd_pop_up(session, "");
    auto s = snapshots()[0];
    int p = row_of(s, shown(fetch_message_line(session, 73)));
    // find_first_not_of works on bytes, so the three UTF-8 bytes of the frame character count as
    // separate members of the set. The row passes if it holds nothing but blanks and frame sides.
    ASSERT_GE(p, 3);
    // frame, empty text line, empty line, prompt
    EXPECT_EQ(s[static_cast<size_t>(p - 1)].find_first_not_of(" \u2502"), std::string::npos);
}

TEST_F(UiBoxes, PressAnyKeyWritesThePromptAndAsksOnCtrlX) {
    start("{Ctrl-X}" + no());
    ui_of(session).prompts.allow_exit = false;  // asked all the same
    // Column 5, row 3, counted from 1, is index 4 of shots[0][2].
    set_cursor_position(session, 5, 3);
    // Unlike a box, which goes on waiting once quitting is declined, this command returns after
    // the No; the script holds no further key for it.
    EXPECT_EQ(cmd_press_any_key(session, ""), 0);
    auto shots = snapshots();
    ASSERT_EQ(shots.size(), 2u);
    std::string prompt = fetch_message_line(session, 73);
    // Only the three characters of the prefix are removed and the rest is not trimmed, because the
    // text is compared at an exact column.
    prompt.erase(0, 3);
    EXPECT_EQ(shots[0][2].substr(4, prompt.size()), prompt);
    EXPECT_TRUE(contains(shots[1], shown(fetch_message_line(session, 26))));
    expect_keys_used_up();
}

TEST_F(UiBoxes, CopyWindow) {
    // The colour name is the first word of the argument, in any case: text after it is ignored,
    // and "White On Blue" with blanks is no known name and falls back to 0x0700. The high byte
    // holds the background and then the foreground, so 0x1F00 is white on blue.
    struct Case {
        const char* arg;
        uint16_t attr;
    } cases[] = {{"", 0x0700}, {"none", 0x0700}, {"NONEsuch", 0x0700}, {"WhiteOnBlue", 0x1F00},
                 {"yellowonred extra", 0x4E00}, {"White On Blue", 0x0700}};
    for (const Case& c : cases) {
        start("");
        auto before = all_cells();
        EXPECT_EQ(cmd_open_copy_window(session, c.arg), 0);
        WindowRecord* w = top_window(session);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->attr, c.attr) << c.arg;
        EXPECT_EQ(w->top, 13);
        EXPECT_EQ(w->width, 73);
        EXPECT_EQ(w->height, 9);
        EXPECT_EQ(w->left, (80 - 73) / 2);
        teletype_write(session, "FILE.EXE\n");
        // The window's top is row 13 from 0, so the first character written lands one row down and
        // one column in, inside the frame.
        EXPECT_EQ(host::screen_cells()[14 * 80 + w->left + 1] & 0xFF, 'F');
        EXPECT_EQ(cmd_close_copy_window(session, ""), 0);
        EXPECT_EQ(window_count(session), 0);
        EXPECT_EQ(all_cells(), before);
        // Closing again with no copy window open still returns 0.
        EXPECT_EQ(cmd_close_copy_window(session, ""), 0);
    }
}

TEST_F(UiBoxes, ScriptViewerShowsTheLineAndTraces) {
    std::string dir = log_path + ".drive";
    std::filesystem::create_directories(dir);
    start("{Down}{Esc}", {"--drive=C:" + dir});
    session.startup.script_viewer = 1;
    session.startup.debug_flags = 2;  // -DG2
    session.startup.debug_trace_file = "C:\\TRACE.TXT";
    // The line number is passed counting from 0 and shown counting from 1, so 6 appears as 7. With
    // script_viewer on, this call opens the viewer and uses up both keys.
    trace_line(session, "Beep", 6);
    session.startup.script_viewer = 0;
    // With the viewer off the line goes to the trace file alone, so the number of snapshots stays
    // at two.
    trace_line(session, "SoLong", 6);
    auto shots = snapshots();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(contains(shots[0], " ScriptView "));
    EXPECT_TRUE(contains(shots[0], "    7 Beep"));
    EXPECT_TRUE(contains(shots[0], "FreeRunMemory"));
    EXPECT_EQ(ui_of(session).viewer_height_limit, 5);
    EXPECT_EQ(ui_of(session).frames.popup_style, FRAME_SINGLE);
    EXPECT_TRUE(ui_of(session).frames.shadows);
    std::ifstream in(dir + "/TRACE.TXT", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Comparing the whole file shows that the second line was appended to the first and that lines
    // end in CR LF.
    EXPECT_EQ(text.str(), "7. Beep\r\n7. SoLong\r\n");
    std::filesystem::remove_all(dir);
}

TEST_F(UiBoxes, SearchStatusLineLeavesTheScreenAsItWas) {
    start("");
    auto before = all_cells();
    full_path_search_status(session, "C:\\SOME\\DIR");
    EXPECT_EQ(window_count(session), 0);
    EXPECT_EQ(all_cells(), before);
}

}  // namespace
