// The screen through the real engine: scripts run headless, checked on the screen log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "startup_e2e.h"
#include "tmux_support.h"
#include "ui_test_support.h"

namespace {

using namespace startup_e2e;

struct Product {
    std::string dir;
    explicit Product(const std::string& script) {
        dir = (fs::temp_directory_path() / ("qs_ui_e2e_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(counter()++)))
                  .string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string crlf;
        for (char c : script) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        spit(dir + "/setup.inf", crlf);
    }
    ~Product() { fs::remove_all(dir); }
    static int& counter() {
        static int n = 0;
        return n;
    }
    RunResult run_with(const std::string& keys, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--source=" + dir, "--keys-text=" + keys, "--screen-log=" + dir + "/screen.log"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("setup.inf");
        return run(bin("quillset"), args, dir, 60);
    }
    std::string log() const { return slurp(dir + "/screen.log"); }
    std::vector<std::vector<std::string>> snapshots() const { return ui_test::read_snapshots(dir + "/screen.log"); }
};

// The names of the predefined variables ("P [Name] = value" rows, the name in 23 cells) on a
// screen, top to bottom.
std::vector<std::string> predefined_rows(const std::vector<std::string>& screen) {
    std::vector<std::string> names;
    for (const std::string& line : screen) {
        size_t at = line.find("P [");
        if (at == std::string::npos) continue;
        std::string name = line.substr(at + 2, 23);
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
    }
    return names;
}

// The dialog's answer goes into InstallationDirectory, which the text box then shows in its line.
const char* kInstall =
    "SetMainBorderTo DOUBLE\n"
    "SetTopLineTo \"QUILLSET Demo\"\n"
    "PopUp \"Welcome to the demo installation.\"\n"
    "GetMenuChoice UseHeader \"Installation type\"\n"
    "Full installation\n"
    ";Everything\n"
    "Minimal installation\n"
    "EndGetMenuChoice\n"
    "Dialog [InstallationDirectory] UseHeader \"Target\"\n"
    "Where shall we install?\n"
    "EndDialog\n"
    "TextBox @xy(3,3)\n"
    "Installing into [InstallationDirectory]\n"
    "EndTextBox\n"
    "PressAnyKey\n"
    "SoLong\n";

TEST(UiEndToEnd, MenuDialogAndBoxes) {
    Product p(kInstall);
    // One key per stop: "a" ends the pop-up, Down and Enter take the second item, the path answers
    // the dialog and "x" is for PressAnyKey.
    RunResult r = p.run_with("a{Down}{Enter}C:\\APP{Enter}x");
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    std::string log = p.log();
    for (const char* text : {"QUILLSET Demo", "Welcome to the demo installation.", "Press a key to continue.",
                             "\u2500Installation type\u2500", "\u221a Full installation", "Everything",
                             "\u221a Minimal installation", "Where shall we install?", "[C:\\APP ",
                             "Installing into C:\\APP", "\u2554\u2550\u2550"})
        EXPECT_NE(log.find(text), std::string::npos) << text;
}

TEST(UiEndToEnd, CtrlXQuitsAfterTheConfirmation) {
    Product p("PopUp \"First\"\nPopUp \"Second\"\nSoLong\n");
    RunResult r = p.run_with("{Ctrl-X}y");
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    std::string log = p.log();
    EXPECT_NE(log.find("Please confirm that you wish to quit installing."), std::string::npos);
    // The exit code is 31 for a normal end too, so the missing second box is what proves the early
    // end.
    EXPECT_EQ(log.find("Second"), std::string::npos);  // it ended before the second box

    Product q("PopUp \"First\"\nPopUp \"Second\"\nSoLong\n");
    // "n" goes back to the first box and "x" closes it.
    r = q.run_with("{Ctrl-X}nx");
    EXPECT_EQ(r.code, 254) << r.out << r.err;  // no key left for the second box
    EXPECT_NE(q.log().find("Second"), std::string::npos);
}

TEST(UiEndToEnd, PlainFramesOption) {
    Product p("SetMainBorderTo SINGLE\nPopUp \"Plain\"\nSoLong\n");
    RunResult r = p.run_with("x", {"-J"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    std::string log = p.log();
    EXPECT_NE(log.find("|-----"), std::string::npos);
    // The pop-up's row: its frame sides are "|" as well.
    size_t at = log.find("Plain");
    ASSERT_NE(at, std::string::npos);
    // With no newline before the match, rfind gives npos and adding 1 wraps to 0, the start of the
    // log.
    size_t line = log.rfind('\n', at) + 1;
    std::string row = log.substr(line, log.find('\n', at) - line);
    // Two sides of the main frame and two of the pop-up.
    EXPECT_EQ(std::count(row.begin(), row.end(), '|'), 4) << row;
    EXPECT_EQ(log.find("\u2500"), std::string::npos);
}

TEST(UiEndToEnd, BadColourSpecificationIsError107) {
    Product p("SetPopupAttrTo WhiteOnPink\nSoLong\n");
    RunResult r = p.run_with("x");
    EXPECT_NE(p.log().find("Error Code 2107"), std::string::npos) << r.out << r.err;
}

TEST(UiEndToEnd, ScriptViewListsThePredefinedVariablesInOrder) {
    Product p("SetTraceMode On\nSoLong Quietly\n");
    // The viewer shows five rows: the first page, then the last one.
    RunResult r = p.run_with("{End}{Esc}");
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    auto shots = p.snapshots();
    ASSERT_GE(shots.size(), 2u) << p.log();
    EXPECT_EQ(predefined_rows(shots[0]),
              (std::vector<std::string>{"[AdditionalSpaceRequire", "[BootDrive]", "[InstallationDirectory]"}))
        << p.log();
    EXPECT_EQ(predefined_rows(shots[1]),
              (std::vector<std::string>{"[BootDrive]", "[InstallationDirectory]", "[InstallFromDirectory]",
                                        "[InstallFromDrive]", "[WindowsDirectory]"}))
        << p.log();
}

const char* kForm =
    "Dialog Multiple UseHeader \"Form\"\n"
    "Your name, please:              \n"
    "\n"
    "\"    Send me the newsletter\"\n"
    "\n"
    "\n"
    "InputVariable [String1] @xy(2,2) 12\n"
    "CheckBox [YesOrNo1] @xy(2,3)\n"
    "PushButton \" OK \" @xy(2,5)\n"
    "EndDialog\n"
    "PopUp <[String1]>\n"
    "SoLong Quietly\n";

// The text of the form's input field on a screen: what lies between its "[" and the cell after
// its 12 cells.
std::string field_on(const std::vector<std::string>& screen) {
    for (const std::string& line : screen) {
        size_t at = line.find("\u2502 [");
        if (at == std::string::npos) continue;
        std::string rest = line.substr(at + std::string("\u2502 [").size());
        // 12 cells, then "]" or the "more" arrow (3 bytes in UTF-8).
        size_t end = 0;
        for (int cells = 0; cells < 13 && end < rest.size(); ++cells) {
            unsigned char b = static_cast<unsigned char>(rest[end]);
            end += b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        }
        return rest.substr(0, end);
    }
    return "";
}

TEST(UiEndToEnd, FormFieldScrollsToKeepTheEditPositionShown) {
    Product p(kForm);
    // 20 characters into a field 12 wide, then Home and End, then Ctrl-Enter ends the form.
    RunResult r = p.run_with("Jane Testersoverflow{Home}{End}{Ctrl-Enter}x");
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    auto shots = p.snapshots();
    ASSERT_GE(shots.size(), 24u) << p.log();
    EXPECT_EQ(field_on(shots[11]), "Jane Tester ]");
    EXPECT_EQ(field_on(shots[12]), "ane Testers ]") << p.log();  // the edit column left the cells
    EXPECT_EQ(field_on(shots[13]), "ne Testerso \u25ba");
    EXPECT_EQ(field_on(shots[20]), "ersoverflow \u25ba");  // after the last key
    EXPECT_EQ(field_on(shots[21]), "Jane Testers\u25ba");  // Home
    EXPECT_EQ(field_on(shots[22]), "ersoverflow \u25ba");  // End reaches the end of the text
    EXPECT_NE(p.log().find("<Jane Testersoverflow>"), std::string::npos) << p.log();
}

// On a real terminal: the cursor marks the focused field, a check box's mark or a button's
// label, and is shown there.
TEST(UiEndToEnd, CursorMarksTheFocusedCheckBoxAndButton) {
    if (!tmux_test::installed()) GTEST_SKIP() << "tmux is not installed";
    Product p(kForm);
    tmux_test::Server tmux("form");
    if (tmux.term.empty()) GTEST_SKIP() << "no 256-colour terminal description for tmux";
    ASSERT_TRUE(tmux.start("cd " + p.dir + "; TERM=" + tmux.term + " " + bin("quillset") + " --source=" + p.dir +
                           " --drive=C:" + p.dir + " setup.inf 2>/dev/null; sleep 30"));
    ASSERT_NE(tmux.wait_for("Send me the newsletter").find("Send me the newsletter"), std::string::npos) << tmux.pane();
    // The cell where `text` shows on the pane, moved `offset` cells right, with the cursor shown
    // there: "column,row,1".
    auto cell_of = [&](const std::string& text, int offset) {
        std::string pane = tmux.wait_for(text);
        size_t at = pane.find(text);
        if (at == std::string::npos) return std::string("not found");
        size_t line = pane.rfind('\n', at);
        line = line == std::string::npos ? 0 : line + 1;
        int row = static_cast<int>(std::count(pane.begin(), pane.begin() + static_cast<long>(line), '\n'));
        // Columns in cells: count the UTF-8 lead bytes before the text on its line.
        int col = 0;
        for (size_t i = line; i < at; ++i) col += (static_cast<unsigned char>(pane[i]) & 0xC0) != 0x80;
        return std::to_string(col + offset) + "," + std::to_string(row) + ",1\n";
    };
    // The cursor, once it is at `want` (or after ten seconds).
    auto cursor_at = [&](const std::string& want) {
        std::string got;
        for (int i = 0; i < 500 && got != want; ++i) {
            if (i) usleep(20000);
            got = tmux_test::capture(tmux.prefix + "display -p '#{cursor_x},#{cursor_y},#{cursor_flag}'");
        }
        return got;
    };
    ASSERT_TRUE(tmux.keys("ab"));
    std::string want = cell_of("[ab ", 3);
    EXPECT_EQ(cursor_at(want), want) << tmux.pane();  // after the text typed
    ASSERT_TRUE(tmux.keys("Tab"));
    want = cell_of("( )", 1);
    EXPECT_EQ(cursor_at(want), want) << tmux.pane();  // on the check box's mark
    ASSERT_TRUE(tmux.keys("Tab"));
    want = cell_of("<OK>", 1);
    EXPECT_EQ(cursor_at(want), want) << tmux.pane();  // on the label after "<"
    ASSERT_TRUE(tmux.keys("Enter"));
    EXPECT_NE(tmux.wait_for("<ab>").find("<ab>"), std::string::npos);
}

}  // namespace
