// Screen geometry, attributes, frames, windows and the screen commands, checked on the cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/interpreter.h"
#include "script/reader.h"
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
#include "ui/window.h"

#include "test_support.h"

namespace {

using test_support::Ended;

// Fixture for tests that run against a headless host and read its 80 by 25 cell buffer directly. A
// cell holds its character in the low byte and its attribute in the high byte. Screen rows and
// columns count from 0 here, while the logical positions used by the commands count from 1.
class UiScreen : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the test works in
    void SetUp() override { start({}); }
    void TearDown() override {
        host::set_exit_interceptor(nullptr);
        // g_startup is a global, so options set by one test, such as monochrome or plain_frames,
        // would reach the next one without this reset.
        g_startup = StartupState{};
    }

    // Headless host with the given extra options, then a fresh screen.
    void start(std::vector<std::string> options, bool windowing = true) {
        std::vector<std::string> args{"quillset"};
        bool keys = false;
        for (auto& o : options) {
            args.push_back(o);
            // The rfind call with position 0 is a prefix test: it notes whether the caller brought
            // a key script of its own.
            keys = keys || o.rfind("--keys-text=", 0) == 0;
        }
        if (!keys) args.push_back("--keys-text=");
        test_support::start_host(std::move(args));
        create_ui_state(session);  // a fresh screen
        // The startup options are wiped here, so a test that needs one must set it after start().
        // If start_windowing has to see it, the test calls start() with windowing false, sets the
        // option and then starts windowing itself.
        g_startup = StartupState{};
        if (windowing) start_windowing(session);
    }

    // Row 5, column 10 is cell 5 * 80 + 10 = 410. The arguments are not range checked, so they
    // must stay within 0..24 and 0..79.
    static uint8_t ch(int row, int col) { return host::screen_cells()[row * 80 + col] & 0xFF; }
    // The attribute stays in the high byte, so it is compared with values such as 0x1700, not
    // 0x17.
    static uint16_t attr(int row, int col) { return host::screen_cells()[row * 80 + col] & 0xFF00; }
    static std::string row_bytes(int row) {
        std::string s;
        for (int c = 0; c < 80; ++c) s += static_cast<char>(ch(row, c));
        return s;
    }
    // Returns a copy of all 25 * 80 = 2000 cells, so a picture taken before some drawing can be
    // compared with the screen afterwards.
    static std::vector<uint16_t> all_cells() {
        return std::vector<uint16_t>(host::screen_cells(), host::screen_cells() + 2000);
    }
};

// ---- colour specifications ---------------------------------------------------------------------

TEST_F(UiScreen, ColourSpecificationTable) {
    // The expected attribute has the background in its top four bits and the foreground in the
    // next four: white (F) on blue (1) is 0x1F00. Letter case does not matter, but blanks inside
    // or after the text are errors. The attr column is not looked at in rows that expect an error.
    struct Case {
        const char* text;
        int error;
        uint16_t attr;
    } cases[] = {
        {"WhiteOnBlue", 0, 0x1F00},
        {"whiteonblue", 0, 0x1F00},
        {"YELLOWONLIGHTMAGENTA", 0, 0xDE00},
        {"BlackOnBlack", 0, 0x0000},
        {"LightCyanOnRed", 0, 0x4B00},
        {"BrownOnWhite", 0, 0xF600},
        {"White On Blue", 107, 0},
        {"WhiteOnBlue ", 107, 0},
        {"White", 107, 0},
        {"OnBlue", 107, 0},
        {"WhiteOn", 107, 0},
        {"PinkOnBlue", 107, 0},
        {"", 107, 0},
    };
    for (const Case& c : cases) {
        // The odd starting value shows up if the parser reports success without storing an
        // attribute. Starting from 0 would hide that in the BlackOnBlack row, whose result is 0.
        uint16_t a = 0xABCD;
        EXPECT_EQ(parse_colour_spec(session, c.text, a), c.error) << c.text;
        if (c.error == 0) {
            EXPECT_EQ(a, c.attr) << c.text;
        }
    }
}

// On CGA the top attribute bit is dropped, so 0xDE00 from the table test becomes 0x5E00. In
// monochrome each text tried here, even a nonsense word, is accepted and gives 0x0700.
TEST_F(UiScreen, ColourSpecificationOnCgaAndMonochrome) {
    start({"--machine=video=CGA"});
    uint16_t a = 0;
    ASSERT_EQ(parse_colour_spec(session, "YellowOnLightMagenta", a), 0);
    EXPECT_EQ(a, 0x5E00);  // bright background bit cleared
    EXPECT_EQ(ui_of(session).attrs.screen, 0x1700);
    EXPECT_EQ(ui_of(session).attrs.top_line, 0x7F00 & 0x7F00);

    start({"--machine=video=VGA"});
    // start() has already run windowing with cleared options, so the UI state is made anew and
    // windowing started a second time with the flag set.
    g_startup.monochrome = 1;
    create_ui_state(session);
    g_startup.monochrome = 1;
    start_windowing(session);
    for (const char* text : {"WhiteOnBlue", "nonsense", ""}) {
        ASSERT_EQ(parse_colour_spec(session, text, a), 0) << text;
        EXPECT_EQ(a, 0x0700) << text;
    }
    EXPECT_EQ(ui_of(session).attrs.screen, 0x0F00);
    EXPECT_EQ(ui_of(session).attrs.popup, 0x0F00);
    EXPECT_EQ(ui_of(session).attrs.attention, 0x0F00);
    EXPECT_EQ(ui_of(session).attrs.bottom_line, 0x0F00);
    EXPECT_EQ(ui_of(session).attrs.top_line, 0x0700);
    // A value unlike the other attributes shows where a result comes from: attribute_for_name
    // answers with mono_menu for a name and for a colour alike, while the popup command below
    // stores the parser's 0x0700.
    ui_of(session).attrs.mono_menu = 0x7000;
    EXPECT_EQ(attribute_for_name(session, "attn"), 0x7000);
    EXPECT_EQ(attribute_for_name(session, "WhiteOnRed"), 0x7000);
    EXPECT_EQ(cmd_set_popup_attr(session, "WhiteOnRed"), 0);
    EXPECT_EQ(ui_of(session).attrs.popup, 0x0700);
}

TEST_F(UiScreen, AttributeNamesAndHighlight) {
    EXPECT_EQ(attribute_for_name(session, "none"), ui_of(session).attrs.popup);
    EXPECT_EQ(attribute_for_name(session, "NONE"), ui_of(session).attrs.popup);
    EXPECT_EQ(attribute_for_name(session, "Attn"), ui_of(session).attrs.attention);
    EXPECT_EQ(attribute_for_name(session, "RedOnGreen"), 0x2400);
    // Highlighting swaps foreground and background, 0x1F00 to 0xF100. With colour off the top bit
    // stays clear as well, so 0x0F00 gives 0x7000 and not 0xF000.
    EXPECT_EQ(highlight(session, 0x1F00), 0xF100);
    EXPECT_EQ(highlight(session, 0x3F00), 0xF300);
    ui_of(session).display.colour = false;
    EXPECT_EQ(highlight(session, 0x0F00), 0x7000);
    EXPECT_EQ(highlight(session, 0x7000), 0x0700);
    EXPECT_EQ(highlight(session, 0x0000), 0x0000);
}

// The result is the length of the colour specification at the start of the text, 5 + 2 + 4 = 11
// for WhiteOnBlue, and 0 when there is none. The word none is no colour specification;
// attribute_for_name handles it.
TEST_F(UiScreen, ColourSpecificationPrefix) {
    EXPECT_EQ(colour_spec_prefix("WhiteOnBlue rest"), 11u);
    EXPECT_EQ(colour_spec_prefix("blueonlightblue"), 15u);
    EXPECT_EQ(colour_spec_prefix("White On Blue"), 0u);
    EXPECT_EQ(colour_spec_prefix("none"), 0u);
    EXPECT_EQ(colour_spec_prefix(""), 0u);
}

// ---- screen, main frame and lines ----------------------------------------------------------------

TEST_F(UiScreen, ClearScreenFillsWithBackgroundInScreenAttribute) {
    // The text is read as a hexadecimal character code, and the screen is refilled at once:
    // attribute 0x17 and character 0xB1 make the cell 0x17B1.
    ASSERT_EQ(cmd_set_background_char(session, "B1"), 0);
    for (int p : {0, 79, 1000, 1999}) {
        EXPECT_EQ(host::screen_cells()[p], 0x17B1) << p;
    }
    EXPECT_EQ(cmd_set_background_char(session, "xyz"), 106);
    // A rejected value must leave the earlier background character in place.
    EXPECT_EQ(ui_of(session).frames.background_char, 0xB1);
    EXPECT_EQ(cmd_set_background_char(session, " 0x41"), 0);
    EXPECT_EQ(ui_of(session).frames.background_char, 'A');
    EXPECT_EQ(cmd_set_screen_attr(session, "WhiteOnGreen"), 0);
    // A new screen attribute repaints the screen with the current background character, here
    // attribute 0x2F with 0x41.
    EXPECT_EQ(host::screen_cells()[500], 0x2F41);
    EXPECT_EQ(cmd_set_screen_attr(session, "Green"), 107);
    int row, col;
    host::get_cursor(row, col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
}

// The columns after plain are the four corners, then the horizontal and the vertical character.
// With plain frames on, the word DOUBLE still succeeds but draws with | and - only. The none row
// comes after a drawn frame, so it also checks that the old border is blanked.
TEST_F(UiScreen, MainFrameStyles) {
    struct Case {
        const char* word;
        bool plain;
        uint8_t tl, tr, bl, br, h, v;
    } cases[] = {
        {"single", false, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
        {"DOUBLE", false, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
        {"Wide", false, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
        {"DOUBLE", true, '|', '|', '|', '|', '-', '|'},
        {"none", false, ' ', ' ', ' ', ' ', ' ', ' '},
    };
    for (const Case& c : cases) {
        // This has to be set before the command, which draws the frame with the characters in
        // force at that moment.
        ui_of(session).display.plain_frames = c.plain;
        ASSERT_EQ(cmd_set_main_border(session, c.word), 0) << c.word;
        EXPECT_EQ(ch(0, 0), c.tl) << c.word;
        EXPECT_EQ(ch(0, 79), c.tr) << c.word;
        EXPECT_EQ(ch(24, 0), c.bl) << c.word;
        EXPECT_EQ(ch(24, 79), c.br) << c.word;
        EXPECT_EQ(ch(0, 40), c.h) << c.word;
        EXPECT_EQ(ch(24, 1), c.h) << c.word;
        EXPECT_EQ(ch(12, 0), c.v) << c.word;
        EXPECT_EQ(ch(23, 79), c.v) << c.word;
        EXPECT_EQ(attr(12, 79), 0x1700);
    }
    EXPECT_EQ(cmd_set_main_border(session, "triple"), 109);
}

// Logical (1,1) is screen cell (0,0) without a main frame and (1,1) with one. The logical position
// 10,5 is kept when the frame appears, so the host cursor moves from row 4, column 9 to row 5,
// column 10.
TEST_F(UiScreen, MainBorderKeepsLogicalCursorAndSetsWrapHook) {
    ASSERT_EQ(cmd_go_to_xy(session, "@xy(10,5)"), 0);
    ASSERT_EQ(cmd_set_main_border(session, "SINGLE"), 0);
    EXPECT_TRUE(ui_of(session).display.main_border_drawn);
    EXPECT_EQ(cursor_column(session), 10);
    EXPECT_EQ(cursor_row(session), 5);
    int row, col;
    host::get_cursor(row, col);
    EXPECT_EQ(row, 5);  // inside the frame logical (1,1) is screen (1,1)
    EXPECT_EQ(col, 10);
    ASSERT_EQ(cmd_set_main_border(session, "none"), 0);
    EXPECT_FALSE(ui_of(session).display.main_border_drawn);
}

// Surrounding quotes are removed and the text is centred: five characters start at (80 - 5) / 2 =
// 37, three at 38. Only the cells under the text take the line's attribute, so column 36 keeps the
// screen's. Text beyond 80 characters is cut.
TEST_F(UiScreen, TopAndBottomLines) {
    ASSERT_EQ(cmd_set_top_line(session, "\"Setup\""), 0);
    EXPECT_EQ(row_bytes(0).substr(37, 5), "Setup");
    EXPECT_EQ(attr(0, 37), 0x7F00);
    EXPECT_EQ(attr(0, 36), 0x1700);
    std::string eighty(80, 'T');
    ASSERT_EQ(cmd_set_top_line(session, eighty + "XYZ"), 0);
    EXPECT_EQ(row_bytes(0), eighty);
    EXPECT_EQ(attr(0, 0), 0x7F00);
    EXPECT_EQ(attr(0, 79), 0x7F00);
    ASSERT_EQ(cmd_set_bottom_line(session, "abc"), 0);
    EXPECT_EQ(row_bytes(24).substr(38, 3), "abc");
    ASSERT_EQ(cmd_set_top_line(session, "\"\""), 0);
    EXPECT_EQ(row_bytes(0), std::string(80, ' '));
}

TEST_F(UiScreen, ShadowsAndPopupBorderWords) {
    EXPECT_EQ(cmd_set_shadows(session, "OFF"), 0);
    EXPECT_FALSE(ui_of(session).frames.shadows);
    EXPECT_EQ(cmd_set_shadows(session, "on"), 0);
    EXPECT_TRUE(ui_of(session).frames.shadows);
    EXPECT_EQ(cmd_set_shadows(session, "maybe"), 111);

    EXPECT_EQ(cmd_set_popup_border(session, "double"), 0);
    EXPECT_EQ(ui_of(session).frames.popup_style, FRAME_DOUBLE);
    // In popup_chars index 0 is the horizontal line and index 2 the top left corner, an order
    // different from that of the critical box's frame.
    EXPECT_EQ(ui_of(session).frames.popup_chars[2], 0xC9);
    EXPECT_EQ(cmd_set_popup_border(session, "fancy"), 0);  // unchanged, no error
    EXPECT_EQ(ui_of(session).frames.popup_style, FRAME_DOUBLE);
    EXPECT_EQ(ui_of(session).frames.popup_chars[0], 0xCD);
    EXPECT_EQ(cmd_set_popup_border(session, "NONE"), 0);
    // NONE changes the style but not the characters, so whether popups have a frame must be read
    // from popup_style and not from popup_chars.
    EXPECT_EQ(ui_of(session).frames.popup_style, FRAME_NONE);
    EXPECT_EQ(ui_of(session).frames.popup_chars[0], 0xCD);  // characters kept
    EXPECT_FALSE(ui_of(session).display.popup_border_drawn);
    ui_of(session).display.plain_frames = true;
    EXPECT_EQ(cmd_set_popup_border(session, "wide"), 0);
    // The six characters are taken by explicit length, so the array needs no terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ui_of(session).frames.popup_chars), 6), "-|||||");
}

TEST_F(UiScreen, DirectVideoWords) {
    EXPECT_EQ(cmd_set_direct_video(session, "off"), 0);
    EXPECT_FALSE(ui_of(session).display.direct_video);
    EXPECT_EQ(cmd_set_direct_video(session, "ON"), 0);
    EXPECT_TRUE(ui_of(session).display.direct_video);
    EXPECT_EQ(cmd_set_direct_video(session, "maybe"), 146);
    EXPECT_EQ(cmd_set_direct_video(session, ""), 146);
    // While the lock is on, each word is accepted with result 0 and the setting stays as it was,
    // so the word that gave 146 above now passes.
    ui_of(session).display.direct_video_locked = true;
    EXPECT_EQ(cmd_set_direct_video(session, "maybe"), 0);  // ignored without a check under -C
    // The return value says that the line was recognised as this command, not that it changed the
    // setting. Under the lock it is true while direct_video stays on.
    EXPECT_TRUE(script_direct_video_line(session, "setdirectvideo OFF"));
    EXPECT_TRUE(ui_of(session).display.direct_video);
    ui_of(session).display.direct_video_locked = false;
    EXPECT_TRUE(script_direct_video_line(session, "SetDirectVideo Off"));
    EXPECT_FALSE(ui_of(session).display.direct_video);
    // Exactly one blank is expected after the keyword; with two the line is not taken as this
    // command.
    EXPECT_FALSE(script_direct_video_line(session, "SetDirectVideo  Off"));
}

// Without direct video the write leaves the host cursor on its last cell, 10 + 3 - 1 = 12. With
// direct video the cursor is not touched, so it is still on row 5 after a write to row 7.
TEST_F(UiScreen, BiosPathMovesCursorToLastCellWritten) {
    ui_of(session).display.direct_video = false;
    write_text(session, 5 * 80 + 10, "abc", 0x1F00);
    int row, col;
    host::get_cursor(row, col);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(col, 12);
    ui_of(session).display.direct_video = true;
    write_text(session, 7 * 80, "abc", 0x1F00);
    host::get_cursor(row, col);
    EXPECT_EQ(row, 5);
}

// Text that does not open with the @xy form gives 116. Once it does, a bad number, a wrong
// separator or bracket, or a position outside columns 1..80 and rows 1..25 gives 13. Blanks around
// the numbers are allowed.
TEST_F(UiScreen, GoToXYForms) {
    struct Case {
        const char* text;
        int error, col, row;
    } cases[] = {
        {"@xy(10,5)", 0, 10, 5},
        {"@XY( 1 , 25 )", 0, 1, 25},
        {"@xy(80,1)", 0, 80, 1},
        {"", 116, 0, 0},
        {"xy(1,1)", 116, 0, 0},
        {"@xy(0,5)", 13, 0, 0},
        {"@xy(81,5)", 13, 0, 0},
        {"@xy(5,26)", 13, 0, 0},
        {"@xy(5;6)", 13, 0, 0},
        {"@xy(5,6]", 13, 0, 0},
        {"@xy(100,6)", 13, 0, 0},
        {"@xy(a,6)", 13, 0, 0},
        {"@xy(5,)", 13, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cmd_go_to_xy(session, c.text), c.error) << c.text;
        if (c.error == 0) {
            EXPECT_EQ(cursor_column(session), c.col) << c.text;
            EXPECT_EQ(cursor_row(session), c.row) << c.text;
        }
    }
}

TEST_F(UiScreen, TextLineCommands) {
    ASSERT_EQ(cmd_go_to_xy(session, "@xy(10,3)"), 0);  // screen row 2
    ASSERT_EQ(cmd_text_line(session, ".C hello  \r\n"), 0);
    // " hello" (6 characters, the blank after the keyword kept) centred on row 3
    EXPECT_EQ(row_bytes(3).substr(37, 6), " hello");
    ASSERT_EQ(cmd_text_line(session, ".Rright"), 0);
    EXPECT_EQ(row_bytes(3).substr(75, 5), "right");
    ASSERT_EQ(cmd_text_line(session, ".Lleft"), 0);
    EXPECT_EQ(row_bytes(3).substr(0, 4), "left");
    ASSERT_EQ(cmd_text_line(session, ".Iind"), 0);
    EXPECT_EQ(row_bytes(3).substr(12, 3), "ind");  // logical column 10 + 0 + 2
    ASSERT_EQ(cmd_text_line(session, ".Ttab"), 0);
    EXPECT_EQ(row_bytes(3).substr(9, 3), "tab");
    EXPECT_EQ(cursor_column(session), 10);  // not moved
    EXPECT_EQ(cursor_row(session), 3);
    EXPECT_EQ(attr(3, 9), 0x1700);
    ASSERT_EQ(cmd_set_text_color(session, "YellowOnBlue"), 0);
    ASSERT_EQ(cmd_go_to_xy(session, "@xy(70,6)"), 0);
    ASSERT_EQ(cmd_text_line(session, ".T" + std::string(20, 'x')), 0);
    // column 69; cut to 80 - 69 - 3 = 8 characters, dots to the right edge
    EXPECT_EQ(row_bytes(6).substr(69), "xxxxxxxx...");
    EXPECT_EQ(attr(6, 70), 0x1E00);
}

// ---- windows -------------------------------------------------------------------------------------

TEST_F(UiScreen, OneLineWindowGeometryByFrameStyle) {
    // Without a frame only a blank on either side is added: 5 + 2 = 7 columns, 1 row. Row 5 and
    // column 10 count from 1, so the record holds 4 and 9.
    set_popup_style(session, FRAME_NONE);
    open_window(session, 5, 10, {"Hello"}, 0x3F00);
    WindowRecord* w = top_window(session);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->height, 1);
    EXPECT_EQ(w->width, 7);
    EXPECT_EQ(w->top, 4);
    EXPECT_EQ(w->left, 9);
    EXPECT_EQ(row_bytes(4).substr(9, 7), " Hello ");
    EXPECT_EQ(attr(4, 9), 0x3F00);
    close_window(session);

    set_popup_style(session, FRAME_SINGLE);
    open_window(session, 5, 10, {"Hello"}, 0x3F00);
    // The record is fetched again because the earlier pointer belonged to the window just closed.
    // A frame adds two rows and two more columns, giving 3 by 9.
    w = top_window(session);
    EXPECT_EQ(w->height, 3);
    EXPECT_EQ(w->width, 9);
    EXPECT_EQ(row_bytes(4).substr(9, 9), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(row_bytes(5).substr(9, 9), "\xB3 Hello \xB3");
    EXPECT_EQ(row_bytes(6).substr(9, 9), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
    close_window(session);
}

// Each known prefix is removed in either letter case before the width is measured. Between the
// frames are 12 columns: mid starts after (12 - 3) / 2 = 4 blanks, right touches the frame, left
// keeps one blank and ind has two more. The unknown .x stays as ordinary text.
TEST_F(UiScreen, CentredWindowAndAlignmentPrefixes) {
    open_window(session, -1, -1, {"0123456789", ".cmid", ".Rright", ".lleft", ".Iind", ".xdot"}, 0x3F00);
    WindowRecord* w = top_window(session);
    // widest text 10, frame adds 4
    EXPECT_EQ(w->width, 14);
    EXPECT_EQ(w->height, 8);
    EXPECT_EQ(w->top, (25 - 8) / 2);
    EXPECT_EQ(w->left, (80 - 14) / 2);
    auto inside = [&](int i) { return row_bytes(w->top + 1 + i).substr(w->left, 14); };
    EXPECT_EQ(inside(0), "\xB3 0123456789 \xB3");
    EXPECT_EQ(inside(1), "\xB3    mid     \xB3");
    EXPECT_EQ(inside(2), "\xB3       right\xB3");
    EXPECT_EQ(inside(3), "\xB3 left       \xB3");
    EXPECT_EQ(inside(4), "\xB3   ind      \xB3");
    EXPECT_EQ(inside(5), "\xB3 .xdot      \xB3");
    close_window(session);
}

TEST_F(UiScreen, ShadowsBesideAndBelow) {
    uint16_t sh = ui_of(session).attrs.shadow;
    open_window(session, 3, 5, {"abc"}, 0x3F00);  // 3 rows x 7 columns at (2,4)
    EXPECT_EQ(attr(2, 11), 0x1700);      // first row: no shadow to the right
    EXPECT_EQ(attr(3, 11), sh);
    EXPECT_EQ(attr(4, 11), sh);
    EXPECT_EQ(attr(5, 4), 0x1700);       // bottom shadow starts at the second column
    EXPECT_EQ(attr(5, 5), sh);
    EXPECT_EQ(attr(5, 11), sh);          // one past the right edge
    EXPECT_EQ(attr(5, 12), 0x1700);
    close_window(session);
    // Closing must bring back the shadowed cells as well, so the area saved at opening has to
    // include the shadow.
    EXPECT_EQ(attr(5, 11), 0x1700);
}

TEST_F(UiScreen, ShadowsAtTheScreenEdge) {
    // Comparing the whole screen after each close catches a shadow cell that was changed but not
    // saved, and one that ran past column 79 into the next row.
    auto before = all_cells();
    // Width 80: no right shadow column, bottom shadow on columns 1..79.
    open_window(session, 2, 1, {std::string(76, 'w')}, 0x3F00);
    EXPECT_EQ(top_window(session)->width, 80);
    EXPECT_EQ(attr(4, 0), 0x1700);
    EXPECT_EQ(attr(4, 1), ui_of(session).attrs.shadow);
    EXPECT_EQ(attr(4, 79), ui_of(session).attrs.shadow);
    close_window(session);
    EXPECT_EQ(all_cells(), before);

    // Bottom row on screen row 24: nothing drawn or saved below; right column at 79.
    open_window(session, 23, 70, {"edge"}, 0x3F00);  // rows 22..24, columns 69..76
    EXPECT_EQ(attr(24, 77), ui_of(session).attrs.shadow);
    close_window(session);
    EXPECT_EQ(all_cells(), before);
    open_window(session, 23, 73, {"edge"}, 0x3F00);  // columns 72..79: shadow column off the screen
    // The window covers columns 72..79, so its own frame must still be on column 79 and the shadow
    // column is left out.
    EXPECT_EQ(attr(22, 79), 0x3F00);
    close_window(session);
    EXPECT_EQ(all_cells(), before);
}

TEST_F(UiScreen, ShadowsOff) {
    ui_of(session).frames.shadows = false;
    open_window(session, 3, 5, {"abc"}, 0x3F00);
    EXPECT_EQ(attr(3, 11), 0x1700);
    EXPECT_EQ(attr(5, 5), 0x1700);
    close_window(session);
}

// set_cursor_position takes the column first, while open_window takes the row first. There is a
// single saved cursor, so opening the inner window replaces 3,4 with 20,10 and both closings
// return to 20,10.
TEST_F(UiScreen, WindowStackRestoresCellsAndCursor) {
    auto before = all_cells();
    set_cursor_position(session, 3, 4);
    open_window(session, 2, 2, {"outer window", "line two"}, 0x3F00);
    auto with_outer = all_cells();
    set_cursor_position(session, 20, 10);
    open_window(session, 3, 5, {"inner"}, 0x4F00);
    EXPECT_EQ(window_count(session), 2);
    close_window(session);
    EXPECT_EQ(all_cells(), with_outer);
    EXPECT_EQ(cursor_column(session), 20);
    EXPECT_EQ(cursor_row(session), 10);
    set_cursor_position(session, 1, 1);
    close_window(session);
    EXPECT_EQ(all_cells(), before);
    // The cursor is the one saved at the most recent opening, the inner one's.
    EXPECT_EQ(cursor_column(session), 20);
    EXPECT_EQ(cursor_row(session), 10);
    close_window(session);  // empty stack: nothing happens
    EXPECT_EQ(window_count(session), 0);
    EXPECT_EQ(all_cells(), before);
}

TEST_F(UiScreen, CursorRowPlacement) {
    set_cursor_position(session, 1, 6);
    // A row of -2 places the window at the cursor row: logical row 6 is screen row 5. A row of -1
    // centres it instead, as in the test of the alignment prefixes.
    open_window(session, -2, 1, {"x"}, 0x3F00);
    EXPECT_EQ(top_window(session)->top, 5);
    close_window(session);
}

TEST_F(UiScreen, LongDotLinesAreCut) {
    std::string line = ".c" + std::string(100, 'a');
    open_window(session, 1, 1, {line}, 0x3F00);
    // cut at 79 characters, "..." at 76..78; the displayed length 77 is limited to 80 with the frame
    EXPECT_EQ(top_window(session)->width, 80);
    close_window(session);
    std::string plain(100, 'b');
    open_window(session, 1, 1, {plain}, 0x3F00);
    EXPECT_EQ(top_window(session)->width, 80);
    // The blank in the expected text also ends the hexadecimal escape; a b directly after \xB3
    // would be read as one more digit of it.
    EXPECT_EQ(row_bytes(1).substr(0, 3), "\xB3 b");
    EXPECT_EQ(ch(1, 79), 0xB3);
    close_window(session);
}

TEST_F(UiScreen, WindowThatDoesNotFitEndsTheEngine) {
    start({"--keys-text=  "});
    // Two text lines and the frame need four rows, but only rows 24 and 25 are left. In the second
    // case the box is 3 + 4 = 7 columns wide and starts at column 79. The engine ends in both
    // cases and no half-opened window may stay on the stack.
    EXPECT_THROW(open_window(session, 24, 1, {"a", "b"}, 0x3F00), Ended);
    EXPECT_EQ(window_count(session), 0);
    start({"--keys-text=  "});
    EXPECT_THROW(open_window(session, 1, 79, {"abc"}, 0x3F00), Ended);
    EXPECT_EQ(window_count(session), 0);
}

TEST_F(UiScreen, TwentySixthWindowEndsTheEngine) {
    for (int i = 0; i < 25; ++i) open_window(session, 1, 1, {"w"}, 0x3F00);
    EXPECT_EQ(window_count(session), 25);
    // Cleared first, so that the 1 found afterwards can only come from the refused window. It is
    // cleared again below because g_memory is global and would carry the mark into later tests.
    g_memory.out_of_memory[1] = 0;
    EXPECT_THROW(open_window(session, 1, 1, {"w"}, 0x3F00), Ended);
    EXPECT_EQ(g_memory.out_of_memory[1], 1);
    g_memory.out_of_memory[1] = 0;
    for (int i = 0; i < 25; ++i) close_window(session);
}

// For Title the centred start is (22 - 5) / 2 + 1 = 9, and .R gives 24 - 5 - 3 = 16. The 26
// letters are cut to 18 plus three dots, 21 in all. With the unknown .x the text is kept whole and
// expected from column 0, over the frame's corner.
TEST_F(UiScreen, TitlesAndIndicators) {
    // A window 24 columns wide at column 0: centred titles start at (22 - n) / 2 + 1.
    struct Case {
        const char* title;
        int start;
        const char* shown;
    } cases[] = {
        {"Title", 9, "Title"},
        {".CTitle", 9, "Title"},
        {".lTitle", 1, "Title"},
        {".RTitle", 16, "Title"},
        {".xTitle", 0, ".xTitle"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, "ABCDEFGHIJKLMNOPQR..."},
    };
    for (const Case& c : cases) {
        open_window(session, 3, 1, {std::string(20, ' ')}, 0x3F00);
        draw_title(session, c.title);
        std::string shown = c.shown;
        EXPECT_EQ(row_bytes(2).substr(static_cast<size_t>(c.start), shown.size()), shown) << c.title;
        EXPECT_TRUE(ui_of(session).windows.pending_title.empty());
        close_window(session);
    }
    open_window(session, 3, 1, {std::string(20, ' ')}, 0x3F00);
    draw_indicator(session, "1/2");
    EXPECT_EQ(row_bytes(4).substr(18, 3), "1/2");  // ends three columns before the right edge
    draw_indicator(session, std::string(21, 'z'));           // wider than width - 4: nothing
    // Column 2 still shows the frame line. An indicator of 21 characters ending at the usual place
    // would have begun at column 0 and covered it.
    EXPECT_EQ(ch(4, 2), 0xC4);
    close_window(session);
}

TEST_F(UiScreen, PendingTitleWidensTheWindow) {
    // The title has to be set before the window is opened, because the opening widens the box for
    // it: 19 characters plus 4. Drawing the title then empties it, so that it is not used for a
    // later window.
    ui_of(session).windows.pending_title = "A rather long title";
    open_window(session, -1, -1, {"x"}, 0x3F00);
    EXPECT_EQ(top_window(session)->width, 19 + 4);
    draw_pending_title(session);
    EXPECT_TRUE(ui_of(session).windows.pending_title.empty());
    close_window(session);
}

// A 0xFF character at the end dims the text before it as well: 0x3F00 becomes 0x3700 by clearing
// the foreground's bright bit. The marker itself is also written to its cell. Without it the
// attribute is used unchanged.
TEST_F(UiScreen, DimmedMarker) {
    std::string text = "ab\xC4\xFF";
    write_text(session, 100, text, 0x3F00);
    EXPECT_EQ(host::screen_cells()[100], 0x3700 | 'a');
    EXPECT_EQ(host::screen_cells()[102], 0x3FC4);  // box drawing keeps its attribute
    EXPECT_EQ(host::screen_cells()[103], 0x37FF);
    write_text(session, 200, "ab", 0x3F00);
    EXPECT_EQ(host::screen_cells()[200], 0x3F00 | 'a');
}

// The bracketed field is 8 characters, so the window is 12 wide and the anchor column is (12 - 10)
// / 2 + 3 = 4. That is the logical column of the cell just after the opening bracket, which stands
// in screen column 2.
TEST_F(UiScreen, InputAnchor) {
    open_window(session, 5, 1, {".c[      ]"}, 0x3F00);
    WindowRecord* w = top_window(session);
    // column 0 + (width - 10) / 2 + 3, row 5 (screen row 5, logical without main frame)
    EXPECT_EQ(ui_of(session).windows.input_anchor_col, (w->width - 10) / 2 + 3);
    EXPECT_EQ(ui_of(session).windows.input_anchor_row, 6);  // text on screen row 5, logical row 6
    close_window(session);
}

// The box is drawn like a window but leaves nothing on the stack, so the close_window call below
// finds no window and the box stays on the screen.
TEST_F(UiScreen, PermanentBoxStaysAndPops) {
    auto before = all_cells();
    draw_permanent_box(session, 2, 2, {"stays"}, "NONE");
    EXPECT_EQ(window_count(session), 0);
    EXPECT_NE(all_cells(), before);
    EXPECT_FALSE(host::cursor_visible());
    close_window(session);
    EXPECT_EQ(row_bytes(2).substr(1, 9), "\xB3 stays \xB3");
}

TEST_F(UiScreen, TeletypeWrapsAndScrollsInsideAWindow) {
    open_window(session, 2, 2, {"          ", "          ", "          "}, 0x3F00);  // inside 12 x 3
    WindowRecord* w = top_window(session);
    // r0 and c0 are the first cell inside the frame. The side blanks belong to the writable area,
    // which makes it 10 + 2 = 12 columns wide.
    int r0 = w->top + 1, c0 = w->left + 1;
    teletype_write(session, "first\n");
    teletype_write(session, "0123456789ABCDEFGHIJ");  // longer than 12: in pieces of 12
    EXPECT_EQ(row_bytes(r0).substr(c0, 5), "first");
    EXPECT_EQ(row_bytes(r0 + 1).substr(c0, 12), "0123456789AB");
    EXPECT_EQ(row_bytes(r0 + 2).substr(c0, 8), "CDEFGHIJ");
    // text_col and text_row count from 1 inside the frame and name the next free cell, so after
    // eight characters the column is 9.
    EXPECT_EQ(w->text_col, 9);
    EXPECT_EQ(w->text_row, 3);
    teletype_write(session, "more!");  // does not fit in the rest of the row: new line, scrolling
    EXPECT_EQ(row_bytes(r0).substr(c0, 12), "0123456789AB");
    EXPECT_EQ(row_bytes(r0 + 1).substr(c0, 8), "CDEFGHIJ");
    EXPECT_EQ(row_bytes(r0 + 2).substr(c0, 12), "more!       ");
    // The cells freed by scrolling take the window's attribute, not that of the screen.
    EXPECT_EQ(attr(r0 + 2, c0 + 11), 0x3F00);
    EXPECT_EQ(ch(r0 + 2, c0 - 1), 0xB3);  // the frame is not scrolled
    close_window(session);
}

// Writing into a window below the top one: its own area scrolls and keeps its text cursor; the
// window above and the screen cursor stay as they were.
TEST_F(UiScreen, TeletypeIntoALowerWindowLeavesTheTopOneAlone) {
    open_window(session, 2, 2, {"      ", "      "}, 0x3F00);  // inside 8 x 2
    // The top index is kept now because opening the second window moves it on; the lower window is
    // addressed by this index later.
    const int lower = ui_of(session).windows.top;
    open_window(session, 10, 2, {"above"}, 0x1F00);
    // The row is looked up on each call, so the later comparison reads the screen again and not a
    // stored string.
    auto top_cells = [this] { return row_bytes(ui_of(session).windows[ui_of(session).windows.top].top + 1); };
    const std::string above = top_cells();
    set_cursor_position(session, 40, 20);
    const WindowRecord& w = ui_of(session).windows[lower];
    int r0 = w.top + 1, c0 = w.left + 1;
    teletype_write_in(session, lower, "  A.TXT\n");
    teletype_write_in(session, lower, "  B.TXT\n");  // the line break on the last row scrolls the area
    teletype_write_in(session, lower, "  C.TXT");
    EXPECT_EQ(row_bytes(r0).substr(c0, 8), "  B.TXT ");
    EXPECT_EQ(row_bytes(r0 + 1).substr(c0, 8), "  C.TXT ");
    // Seven characters were written into the 8 columns, so the next free column is 8, and the
    // record of the lower window keeps it.
    EXPECT_EQ(w.text_col, 8);
    EXPECT_EQ(w.text_row, 2);
    EXPECT_EQ(top_cells(), above);
    EXPECT_EQ(cursor_column(session), 40);
    EXPECT_EQ(cursor_row(session), 20);
    teletype_write_in(session, kMaxWindows, "nowhere");  // not an open window: nothing
    EXPECT_EQ(row_bytes(r0 + 1).substr(c0, 8), "  C.TXT ");
    close_window(session);
    close_window(session);
}

// abcd would need columns 78 to 81, so it moves to the next row as a whole and is not split. The
// cursor ends at column 5.
TEST_F(UiScreen, TeletypeOnTheScreenMovesTheCursor) {
    set_cursor_position(session, 78, 1);
    teletype_write(session, "abcd");
    EXPECT_EQ(row_bytes(1).substr(0, 4), "abcd");
    EXPECT_EQ(cursor_column(session), 5);
    EXPECT_EQ(cursor_row(session), 2);
    set_cursor_position(session, 1, 25);
    // A line break on the last row scrolls the screen: the text moves up to screen row 23, row 24
    // becomes blank and the logical row stays 25.
    teletype_write(session, "bottom\n");
    EXPECT_EQ(row_bytes(23).substr(0, 6), "bottom");
    EXPECT_EQ(row_bytes(24), std::string(80, ' '));
    EXPECT_EQ(cursor_row(session), 25);
}

TEST_F(UiScreen, SnapshotPutsScreenAndSettingsBack) {
    ASSERT_EQ(cmd_set_top_line(session, "top"), 0);
    auto before = all_cells();
    save_screen_snapshot(session);
    ASSERT_EQ(cmd_set_main_border(session, "double"), 0);
    ASSERT_EQ(cmd_set_popup_border(session, "wide"), 0);
    ASSERT_EQ(cmd_set_screen_attr(session, "RedOnBlack"), 0);
    ASSERT_EQ(cmd_set_top_line(session, "other"), 0);
    // If this second call replaced the held snapshot, the restore below would bring back the
    // changed frame and the line other. Restoring also releases the snapshot, which is why none is
    // held at the end.
    save_screen_snapshot(session);  // held: nothing
    restore_screen_snapshot(session);
    EXPECT_EQ(all_cells(), before);
    EXPECT_EQ(ui_of(session).frames.main_style, FRAME_NONE);
    EXPECT_EQ(ui_of(session).frames.popup_style, FRAME_SINGLE);
    EXPECT_EQ(ui_of(session).frames.popup_chars[0], 0xC4);
    EXPECT_EQ(ui_of(session).attrs.screen, 0x1700);
    EXPECT_EQ(ui_of(session).frames.top_line, "top");
    EXPECT_FALSE(screen_snapshot_held(session));
}

TEST_F(UiScreen, ExitRestorePutsTheScreenAsFoundBack) {
    // SetUp has already started windowing and cleared the screen. Starting again without it gives
    // the test a place to put recognisable cells and a cursor position before start_windowing
    // saves them.
    start({}, false);
    std::fill(host::screen_cells(), host::screen_cells() + 2000, static_cast<uint16_t>(0x0741));
    host::set_cursor(3, 4);
    auto found = all_cells();
    start_windowing(session);
    EXPECT_TRUE(ui_of(session).display.windows_open);
    EXPECT_EQ(host::screen_cells()[0], 0x1720);
    restore_screen_at_exit(session);
    EXPECT_EQ(all_cells(), found);
    int row, col;
    host::get_cursor(row, col);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 4);
    EXPECT_TRUE(host::cursor_visible());
    // This cell is spoiled on purpose: a second restore that did any work would put 0x0741 back
    // here.
    host::screen_cells()[0] = 0;
    restore_screen_at_exit(session);  // a second call does nothing
    EXPECT_EQ(host::screen_cells()[0], 0);
}

TEST_F(UiScreen, ExitRestoreClearsWhenAsked) {
    // This option is set with windowing already running, so it takes effect at the exit itself.
    // The screen is then cleared to blanks in attribute 0x07 with the cursor at the top left, even
    // though a window is still open.
    g_startup.clear_screen_on_exit = 1;
    open_window(session, 3, 3, {"x"}, 0x3F00);
    restore_screen_at_exit(session);
    for (int p : {0, 250, 1999}) EXPECT_EQ(host::screen_cells()[p], 0x0720);
    int row, col;
    host::get_cursor(row, col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
}

TEST_F(UiScreen, StartOptionsPlainFramesAndNoDirectVideo) {
    start({}, false);
    g_startup.plain_frames = 1;
    g_startup.no_direct_video = 1;
    start_windowing(session);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ui_of(session).frames.popup_chars), 6), "-|||||");
    EXPECT_FALSE(ui_of(session).display.direct_video);
    // With no_direct_video set at the start the command reports success but cannot turn direct
    // video on.
    EXPECT_EQ(cmd_set_direct_video(session, "ON"), 0);
    EXPECT_FALSE(ui_of(session).display.direct_video);
    open_window(session, 2, 2, {"ab"}, 0x3F00);
    EXPECT_EQ(row_bytes(1).substr(1, 6), "|----|");
    close_window(session);
    ASSERT_EQ(cmd_set_main_border(session, "single"), 0);
    EXPECT_EQ(ch(0, 0), '|');
    EXPECT_EQ(ch(0, 1), '-');
}

TEST_F(UiScreen, ShortScreenRunsPlain) {
    start({"--machine=rows=24"}, false);
    // The check applies only when the host really offers fewer than 25 rows; otherwise there is
    // nothing to test.
    if (host::screen_rows() >= 25) GTEST_SKIP() << "host keeps 25 rows";
    start_windowing(session);
    EXPECT_TRUE(ui_of(session).display.plain_frames);
    EXPECT_TRUE(ui_of(session).display.direct_video_locked);
    // A short screen turns plain frames on but uses blanks as popup characters, unlike the - and |
    // that the plain_frames option gives.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ui_of(session).frames.popup_chars), 6), "      ");
}

TEST_F(UiScreen, DelayScreenDrawSkipsTheFirstClear) {
    start({}, false);
    std::fill(host::screen_cells(), host::screen_cells() + 2000, static_cast<uint16_t>(0x0741));
    // The flag must be set before start_windowing, which would otherwise clear the screen and
    // overwrite the marked cells.
    session.state<ScriptState>().delay_screen_draw = true;
    start_windowing(session);
    EXPECT_EQ(host::screen_cells()[0], 0x0741);
}

// start_windowing copies the popup look into the critical box. Its two lines have equal length, so
// one width fits both: the length of the second line plus 2 for the frame, or the bare length
// without one. Its attribute is a plain byte, 0x4F, not shifted up as in the screen cells.
TEST_F(UiScreen, CriticalBoxTakesTheWindowLook) {
    EXPECT_EQ(session.critical.box_line1_fixed.size(), session.critical.box_line2.size());
    EXPECT_TRUE(session.critical.box_framed);
    EXPECT_EQ(session.critical.box_attr, 0x4F);
    // Here index 0 is the top left corner and index 4 the horizontal line, so popup_chars cannot
    // be copied over index by index.
    EXPECT_EQ(session.critical.box_frame[0], 0xDA);
    EXPECT_EQ(session.critical.box_frame[4], 0xC4);
    EXPECT_EQ(session.critical.box_width, static_cast<int>(session.critical.box_line2.size()) + 2);
    start({}, false);
    // The style must be changed before start_windowing runs, since that is where the critical box
    // picks it up.
    set_popup_style(session, FRAME_NONE);
    start_windowing(session);
    EXPECT_FALSE(session.critical.box_framed);
    EXPECT_EQ(session.critical.box_width, static_cast<int>(session.critical.box_line2.size()));
}

}  // namespace
