// The screen through the real engine: scripts run headless, checked on the screen log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "startup_e2e.h"

namespace {

using namespace startup_e2e;

// Runs the engine program on a script written to a private temporary directory and checks its exit
// code and the log of its screens. The directory name joins the process id with a counter, so
// parallel test runs and several products in one test keep apart. run_with must come before log,
// which reads the file that run wrote; the destructor removes the directory with the log in it.
struct Product {
    std::string dir;
    explicit Product(const std::string& script) {
        dir = (fs::temp_directory_path() / ("qs_ui_e2e_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(counter()++)))
                  .string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string crlf;
        // The script gets CR LF line ends: "a\nb" is written as "a\r\nb". Scripts passed in must
        // use a plain "\n", or the CR would be doubled.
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
        // Extra options go in front of the script name, so that setup.inf stays the last argument.
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("setup.inf");
        return run(bin("quillset"), args, dir, 60);
    }
    std::string log() const { return slurp(dir + "/screen.log"); }
};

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

}  // namespace
