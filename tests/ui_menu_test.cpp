// Menus: layout, keys, type-ahead, multiple selection, results, option words and the block.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "interp/control.h"
#include "interp/handlers.h"
#include "interp/interpreter.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/settings.h"
#include "platform/host.h"
#include "core/keywords.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "startup/startup.h"
#include "ui/boxes.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "vars/vars.h"

#include "ui_test_support.h"

namespace {


// Drives the menu code in process with scripted keys and checks the number it returns, the choice
// text in the session, the marks and the screens drawn along the way. A test calls start with its
// keys, sets whatever settings it needs, then runs show_menu for a plain list or run_menu for one
// with options and marks. The order matters, because start resets the settings and the marks. The
// later tests cover the parsing of option words and a whole GetMenuChoice block run as a command.
class UiMenu : public ui_test::ScreenTest {
protected:
    UiMenu() : ScreenTest("menu") {}

    void TearDown() override {
        ScreenTest::TearDown();
    }
    uint8_t selection[kMenuChoices] = {};  // what a script menu marks

    // May be called several times in one test, once per key script. Anything a test changes in
    // session.settings has to be set after this call, or it is lost.
    void start(const std::string& keys) {
        ScreenTest::start(session, keys);
        session.settings = EngineSettings{};
        std::memset(selection, 0, sizeof selection);
    }
    // Items with a text only; a test that wants description boxes fills in the descriptions
    // afterwards.
    static std::vector<MenuItem> items(std::initializer_list<const char*> texts) {
        std::vector<MenuItem> out;
        for (const char* t : texts) out.push_back(MenuItem{t, {}, {}});
        return out;
    }
    // Counting from 101 gives every label in these tests three digits, so none is part of another:
    // with plain numbers a search for "Item 1" would also find "Item 12".
    static std::vector<MenuItem> numbered(int n) {
        std::vector<MenuItem> out;
        for (int i = 1; i <= n; ++i) out.push_back(MenuItem{"Item " + std::to_string(100 + i), {}, {}});
        return out;
    }
    // Options for a menu run on behalf of a script. The tests that look at check marks or at the
    // selection array start from these.
    static MenuOptions script_options() {
        MenuOptions o;
        o.script = true;
        return o;
    }
};

// Eight rows fit. With eight items there is no arrow; a ninth stays hidden and brings up the down
// arrow.
TEST_F(UiMenu, RowsAndIndicator) {
    start("{Enter}");
    EXPECT_EQ(show_menu(session, -1, -1, "NONE", numbered(8), 1), 1);
    auto s = snapshots()[0];
    EXPECT_TRUE(contains(s, "Item 108"));
    EXPECT_FALSE(contains(s, "\u2193"));

    start("{Enter}");
    EXPECT_EQ(show_menu(session, -1, -1, "NONE", numbered(9), 1), 1);
    s = snapshots()[0];
    EXPECT_TRUE(contains(s, "Item 108"));
    EXPECT_FALSE(contains(s, "Item 109"));
    EXPECT_TRUE(contains(s, "\u2193"));
}

// With 12 items and eight rows the last page starts at item 12 - 8 + 1 = 5. End highlights that
// top row, not the last item, so Enter returns 5.
TEST_F(UiMenu, EndPutsTheLastPageOnTop) {
    start("{End}{Enter}");
    // The 2000 cells are a full 80 by 25 screen. The copy is compared after the menu closes, which
    // must put back everything it covered.
    auto before = std::vector<uint16_t>(host::screen_cells(), host::screen_cells() + 2000);
    EXPECT_EQ(show_menu(session, -1, -1, "NONE", numbered(12), 1), 5);
    auto s = snapshots()[1];
    EXPECT_TRUE(contains(s, "Item 105"));
    EXPECT_FALSE(contains(s, "Item 104"));
    EXPECT_TRUE(contains(s, "\u2191"));
    EXPECT_EQ(std::vector<uint16_t>(host::screen_cells(), host::screen_cells() + 2000), before);
    EXPECT_EQ(vars_state(session).builtin_state.choice_text, "Item 105");
}

// Twelve items with eight visible, so the last page begins at 5. PgDn from 1 gives 5 and a second
// one stays there; Down then PgDn gives 6, as the highlight keeps its row. Up from 5 scrolls to 4.
// Moves past either end stop at item 1 or 12.
TEST_F(UiMenu, MovingKeys) {
    struct Case {
        const char* keys;
        int chosen;
    } cases[] = {
        {"{Down}{Down}{Enter}", 3},   {"{Up}{Enter}", 1},          {"{Right}{Left}{Left}{Enter}", 1},
        {"{PgDn}{Enter}", 5},         {"{Down}{PgDn}{Enter}", 6},  {"{PgDn}{PgDn}{Enter}", 5},
        {"{End}{PgUp}{Enter}", 1},    {"{End}{Up}{Enter}", 4},     {"{End}{Home}{Enter}", 1},
        {"{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Enter}", 12},
    };
    for (const Case& c : cases) {
        start(c.keys);
        EXPECT_EQ(show_menu(session, -1, -1, "NONE", numbered(12), 1), c.chosen) << c.keys;
    }
}

// The search begins after the highlighted item, wraps round and ignores case. From Apple, b finds
// Blue, a second b Brown and a third wraps back to Blue; a comes round to Apple itself, and z
// matches nothing and leaves the highlight alone. In the last case Down can't leave Brown, Up goes
// to Blue and b finds Brown again.
TEST_F(UiMenu, TypeAheadStepsThroughMatches) {
    struct Case {
        const char* keys;
        int chosen;
    } cases[] = {{"b{Enter}", 2}, {"bb{Enter}", 3}, {"bbb{Enter}", 2}, {"B{Enter}", 2}, {"a{Enter}", 1},
                 {"z{Enter}", 1}, {"bB{Down}{Up}b{Enter}", 3}};
    for (const Case& c : cases) {
        start(c.keys);
        EXPECT_EQ(show_menu(session, -1, -1, "NONE", items({"Apple", "Blue", "Brown"}), 1), c.chosen) << c.keys;
    }
    // The offset is the highlighted item's leading blanks.
    start("c{Enter}");
    // The highlighted "  a" has two leading blanks, so the key is compared with the third
    // character of each item, and c finds item 3.
    EXPECT_EQ(show_menu(session, -1, -1, "NONE", items({"  a", "  b", "  c"}), 1), 3);
    // A match below the view scrolls it.
    start("{End}{Home}x{Enter}");
    auto list = numbered(12);
    // Index 10 is item 11, which lies below the eight rows shown from the top.
    list[10].text = "xylophone";
    EXPECT_EQ(show_menu(session, -1, -1, "NONE", list, 1), 11);
}

TEST_F(UiMenu, EscapeAndCtrlX) {
    start("{Esc}{Enter}");
    // Without allow_escape the Esc key does nothing, and the Enter after it takes item 2, where
    // the highlight started.
    EXPECT_EQ(show_menu(session, -1, -1, "NONE", numbered(3), 2), 2);
    EXPECT_FALSE(vars_state(session).builtin_state.escaped);
    start("{Esc}");
    ui_of(session).prompts.allow_escape = true;
    // A permitted Esc returns 255, sets the escaped flag and leaves the choice text empty, so a
    // caller can tell it from a real choice.
    EXPECT_EQ(show_menu(session, -1, -1, "NONE", numbered(3), 2), 255);
    EXPECT_TRUE(vars_state(session).builtin_state.escaped);
    EXPECT_EQ(vars_state(session).builtin_state.choice_text, "");
    // Ctrl-X asks for confirmation first. No leads back to the same menu, where Down and Enter
    // still work and give item 2.
    start("{Ctrl-X}" + no() + "{Down}{Enter}");
    EXPECT_EQ(show_menu(session, -1, -1, "NONE", numbered(3), 1), 2);
    EXPECT_TRUE(contains(snapshots()[1], fetch_message_line(session, 26).substr(3)));
}

TEST_F(UiMenu, HighlightOptionLimits) {
    MenuOptions o;
    std::string title;
    // The parser accepts 99 because it doesn't know the number of items; run_menu later limits it
    // to the last one, here 5.
    ASSERT_EQ(parse_menu_options(session, "highlight 99", o, title), 0);
    start("{Enter}");
    o.script = true;
    EXPECT_EQ(run_menu(session, numbered(5), o, selection), 5);
    EXPECT_EQ(selection[5], 1);
    MenuOptions p;
    // A word that isn't a number is no error either: the highlight falls back to the first item.
    ASSERT_EQ(parse_menu_options(session, "highlight seven", p, title), 0);
    EXPECT_EQ(p.highlight, 1);
}

// In a single choice the check mark follows the highlight, so Down moves it from One to Two and
// only the item taken ends up marked.
TEST_F(UiMenu, SingleChoiceShowsTheCheckMark) {
    start("{Down}{Enter}");
    EXPECT_EQ(run_menu(session, items({"One", "Two"}), script_options(), selection), 2);
    auto s = snapshots();
    EXPECT_TRUE(contains(s[0], "\u221a One"));  // 0xFB in the first inner column
    EXPECT_TRUE(contains(s[1], "\u221a Two"));
    EXPECT_FALSE(contains(s[1], "\u221a One"));
    EXPECT_EQ(selection[2], 1);
    EXPECT_EQ(selection[1], 0);
}

TEST_F(UiMenu, MultipleSelection) {
    MenuOptions o = script_options();
    o.allow_multiple = true;
    start(" {Down}{Down} {Enter}");
    // The blanks mark items 1 and 3. The return value is the highlighted item, not the number of
    // marks, which would be 2.
    EXPECT_EQ(run_menu(session, numbered(4), o, selection), 3);
    EXPECT_EQ(selection[1], 1);
    EXPECT_EQ(selection[2], 0);
    EXPECT_EQ(selection[3], 1);
    // Screen 0 is the menu as it opens and each key adds one, so screen 3 follows the second Down.
    // The mark on item 1 has stayed behind although the highlight is on item 3, unlike in a single
    // choice.
    EXPECT_TRUE(contains(snapshots()[3], "\u221a Item 101"));

    // Nothing marked: message 36; Yes gives 0 and an empty text.
    start("{Enter}" + yes());
    std::memset(selection, 0, sizeof selection);
    EXPECT_EQ(run_menu(session, numbered(4), o, selection), 0);
    EXPECT_EQ(vars_state(session).builtin_state.choice_text, "");
    EXPECT_TRUE(contains(snapshots()[1], fetch_message_line(session, 36)));
    // No returns to the menu; the marks then end it.
    start("{Enter}" + no() + " {Enter}");
    std::memset(selection, 0, sizeof selection);
    // The blank after No marks item 1, so the second Enter finds a mark and ends the menu without
    // asking again.
    EXPECT_EQ(run_menu(session, numbered(4), o, selection), 1);

    // DisallowIfNone: message 35, Yes returns to the menu, No ends with 0.
    o.disallow_if_none = true;
    // Yes and No have the opposite effect to the question above, so the keys are Enter, Yes to go
    // back, Enter again, then No to leave.
    start("{Enter}" + yes() + "{Enter}" + no());
    std::memset(selection, 0, sizeof selection);
    EXPECT_EQ(run_menu(session, numbered(4), o, selection), 0);
    EXPECT_TRUE(contains(snapshots()[1], fetch_message_line(session, 35).substr(0, 30)));

    // AllowIfNone: no question.
    MenuOptions a = script_options();
    std::string title;
    ASSERT_EQ(parse_menu_options(session, "AllowMultiple AllowIfNone", a, title), 0);
    start("{Down}{Enter}");
    std::memset(selection, 0, sizeof selection);
    // Nothing is marked, yet the result is the highlighted item 2, not the 0 that the answered
    // questions give.
    EXPECT_EQ(run_menu(session, numbered(4), a, selection), 2);
}

TEST_F(UiMenu, F10MarksFromTheTopOfTheView) {
    MenuOptions o = script_options();
    o.allow_multiple = true;
    // PgDn brings item 5 to the top of the view, and F10 marks from there to item 12, leaving the
    // four items above untouched.
    start("{PgDn}{F10}{Enter}");
    EXPECT_EQ(run_menu(session, numbered(12), o, selection), 5);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(selection[i], 0) << i;
    for (int i = 5; i <= 12; ++i) EXPECT_EQ(selection[i], 1) << i;
    // The second F10 takes the marks off again. The blank then marks item 1; had the marks stayed,
    // it would have cleared that one and left item 2 marked.
    start("{F10}{F10} {Enter}");
    std::memset(selection, 0, sizeof selection);
    EXPECT_EQ(run_menu(session, numbered(3), o, selection), 1);
    EXPECT_EQ(selection[1], 1);
    EXPECT_EQ(selection[2], 0);
}

TEST_F(UiMenu, CuaMarksInsideBrackets) {
    MenuOptions o = script_options();
    o.allow_multiple = true;
    start(" {Enter}");
    // Has to follow start, which resets the settings. With this mode the marks appear inside
    // brackets instead of as a bare check mark.
    session.settings.display_mode = 1;
    run_menu(session, items({"One", "Two"}), o, selection);
    auto s = snapshots();
    EXPECT_TRUE(contains(s[0], "[ ] One"));
    EXPECT_TRUE(contains(s[1], "[\u25a0] One"));
}

// The box follows the highlight: shown for the first item, gone on Second, which has no
// description, and back for the third. No window may stay open afterwards.
TEST_F(UiMenu, DescriptionBoxes) {
    std::vector<MenuItem> list = items({"First", "Second", "Third"});
    list[0].descriptions = {"About the first"};
    list[2].descriptions = {"About the third", "More"};
    start("{Down}{Down}{Enter}");
    EXPECT_EQ(show_menu(session, -1, -1, "NONE", list, 1), 3);
    auto s = snapshots();
    std::string title = fetch_message_line(session, 121);
    EXPECT_TRUE(contains(s[0], "About the first"));
    EXPECT_TRUE(contains(s[0], title));
    EXPECT_FALSE(contains(s[1], title));  // Second has none
    EXPECT_TRUE(contains(s[2], "About the third"));
    EXPECT_EQ(window_count(session), 0);

    // The third item still has its description, but with none on the first item no box appears for
    // any row.
    list[0].descriptions.clear();  // the first item decides
    start("{Down}{Down}{Enter}");
    show_menu(session, -1, -1, "NONE", list, 1);
    EXPECT_FALSE(contains(snapshots()[2], "About the third"));
}

TEST_F(UiMenu, ChosenTextLosesBoxCharacters) {
    start("{Enter}");
    // The line-drawing bytes 0xC4 and 0xB3 are dropped but the blanks around them stay, so the
    // result begins with a blank and has two before "fixed".
    show_menu(session, -1, -1, "NONE", items({"\xC4\xC4 Drive C: \xB3 fixed"}), 1);
    EXPECT_EQ(vars_state(session).builtin_state.choice_text, " Drive C:  fixed");
}

// Words are matched whole and without regard to case. A title lacking either quote gives 220; a
// position of column 0, row 26 or an unknown word gives 13; an unknown option, or highlight
// without a value, gives 116.
TEST_F(UiMenu, OptionWords) {
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"", 0},
        {"WhiteOnBlue AllowMultiple", 0},
        {"allowmultiple disallowifnone specialkeys", 0},
        {"UseHeader \"Choose one\"", 0},
        {"UseHeader Choose", 220},
        {"UseHeader \"Choose", 220},
        {"@xy(10,5)", 0},
        {"@XY( CENTER , wherenow )", 0},
        {"@xy(0,5)", 13},
        {"@xy(10,26)", 13},
        {"@xy(CENTERX,5)", 13},
        {"Bogus", 116},
        {"WhiteOnBlueX", 116},
        {"highlight", 116},
    };
    for (const Case& c : cases) {
        start("");
        MenuOptions o;
        std::string title;
        EXPECT_EQ(parse_menu_options(session, c.text, o, title), c.error) << c.text;
    }
    start("");
    MenuOptions o;
    std::string title;
    ASSERT_EQ(parse_menu_options(session, "YellowOnRed UseHeader \"My title\" PreselectAll @xy(5,CENTER)", o, title), 0);
    EXPECT_EQ(o.attr_name, "YellowOnRed");
    EXPECT_EQ(title, "My title");
    EXPECT_TRUE(o.preselect_all);
    // PreselectAll turns on multiple selection by itself; the option text never says
    // AllowMultiple.
    EXPECT_TRUE(o.allow_multiple);
    EXPECT_EQ(o.column, 5);
    // CENTER is stored as -1, while a number is kept as written, like the column 5.
    EXPECT_EQ(o.row, -1);
}

TEST_F(UiMenu, GetMenuChoiceBlock) {
    // GetMenuChoice UseHeader "Pick", three item lines (one quoted, one with a description).
    std::vector<std::string> texts = {"GetMenuChoice UseHeader \"Pick\"", "\"Full install\"", ";All the files",
                                      "Minimal", "!hidden", "Custom", "EndGetMenuChoice"};
    ui_test::Block b = ui_test::block(texts, TK_GetMenuChoice, TK_EndGetMenuChoice);
    start("{Down}{Enter}");
    session.node = b.head();
    // The command works on the session's current node and its prepared line, so both must point at
    // the block's first line before it is called.
    prepare_line(session, session.line, b.head());
    // A leftover mark from an earlier menu, on a number this menu of three items doesn't have. The
    // command must clear it.
    session.state<InterpState>().control.choice_table[7] = 1;
    cmd_GetMenuChoice(session, session.line);
    // The command consumes the block and leaves the node on EndGetMenuChoice, so the script goes
    // on behind it.
    EXPECT_EQ(session.node, b.last());
    // Description lines aren't counted: Minimal is the fourth line of the block but item 2.
    EXPECT_EQ(ui_of(session).menu_chosen, 2);
    EXPECT_EQ(vars_state(session).builtin_state.choice_text, "Minimal");
    EXPECT_EQ(session.state<InterpState>().control.choice_table[2], 1);
    EXPECT_EQ(session.state<InterpState>().control.choice_table[7], 0);  // cleared before the menu
    // The title from UseHeader serves this one menu; if it stayed pending, it could turn up on the
    // next window.
    EXPECT_TRUE(ui_of(session).windows.pending_title.empty());
    auto s = snapshots()[0];
    EXPECT_TRUE(contains(s, "Pick"));
    EXPECT_TRUE(contains(s, "Full install"));
    EXPECT_FALSE(contains(s, "\"Full install\""));
    EXPECT_FALSE(contains(s, "hidden"));
    EXPECT_TRUE(contains(s, "All the files"));
}

}  // namespace
