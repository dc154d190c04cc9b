// The demo product (examples/demo) installed end to end by the real engine: its library is
// built from the manifest with quillset-pack, the script runs headless from a key script with
// drive C: in a temporary folder, and the files, the log, the exit code and message and the
// screens are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "startup_e2e.h"

namespace {

using namespace startup_e2e;

const std::string kDemo = std::string(QS_SOURCE_DIR) + "/examples/demo";

// A demo installation: media folder (script and library) and drive C: in a temporary folder.
struct Demo {
    TempDir tmp;
    std::string media = tmp / "media", c = tmp / "c", screens = tmp / "screen.log";
    Demo() {
        fs::create_directories(media);
        fs::create_directories(c);
        fs::copy_file(kDemo + "/demo.inf", media + "/demo.inf");
        RunResult r = pack({"library", kDemo + "/demo.manifest", media + "/DEMO.PVL"}, tmp.path);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
    }
    RunResult run_keys(const std::string& keys, const std::vector<std::string>& extra = {}) {
        fs::remove(screens);
        std::vector<std::string> args{"--source=" + media, "--drive=C:" + c, "--free=C:52428800",
                                      "--keys-text=" + keys, "--screen-log=" + screens};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("demo.inf");
        return run(bin("quillset"), args, tmp.path);
    }
    std::string log() const { return slurp(screens); }
    bool shown(const std::string& text) const { return log().find(text) != std::string::npos; }
    std::string installed(const std::string& rel) const { return slurp(c + "/LANTERN/" + rel); }
    std::vector<std::string> files_on_c() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(c))
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), c).string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::string source(const std::string& rel) { return slurp(kDemo + "/files/" + rel); }

// Installed name (under C:\LANTERN) -> source file in examples/demo/files.
const std::map<std::string, std::string> kAll = {
    {"LANTERN.EXE", "LANTERN.EXE"},           {"LANTERN.CFG", "LANTERN.CFG"},
    {"README.TXT", "README.TXT"},             {"HELP.TXT", "HELP.TXT"},
    {"SAMPLES/WELCOME.NOT", "samples/WELCOME.NOT"}, {"SAMPLES/SHOPPING.NOT", "samples/SHOPPING.NOT"},
    {"SAMPLES/IDEAS.NOT", "samples/IDEAS.NOT"},
};

std::string erase_field() {
    std::string k = "{End}";
    for (int i = 0; i < 30; ++i) k += "{Backspace}";
    return k;
}

// Welcome, Full, the form with a new name ended on OK, the summary, README yes (one page down,
// Esc), the drive menu, the directory as offered, Yes to begin, the closing box.
const std::string kFullKeys = "x" "{Enter}" + erase_field() + "Ada Lovelace{Tab}{Tab}{Tab}{Tab}{Enter}" "x"
                              "y{PgDn}{Esc}" "{Enter}" "{Enter}" "y" "x";

const char* kExitOk = "Lantern Notes 2.1 is installed in C:\\LANTERN (log: C:\\LANTERN\\INSTALL.LOG).";
const char* kExitNone = "Lantern Notes was not installed.";

TEST(DemoProduct, FullInstallationPutsEveryFileInPlace) {
    Demo d;
    RunResult r = d.run_keys(kFullKeys);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(kExitOk), std::string::npos) << r.out;
    std::vector<std::string> want;
    for (const auto& [target, src] : kAll) {
        want.push_back("LANTERN/" + target);
        EXPECT_EQ(d.installed(target), source(src)) << target;
    }
    want.push_back("LANTERN/INSTALL.LOG");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(d.files_on_c(), want);

    // The log: one block, every file with its date line, in library order.
    std::string log = d.installed("INSTALL.LOG");
    std::string expect = "==========\r\nExtracting Files:\r\n";
    for (const char* name : {"LANTERN.EXE", "LANTERN.CFG", "README.TXT", "HELP.TXT", "SAMPLES\\WELCOME.NOT",
                             "SAMPLES\\SHOPPING.NOT", "SAMPLES\\IDEAS.NOT"}) {
        std::string rel = name;
        for (char& ch : rel)
            if (ch == '\\') ch = '/';
        expect += std::string("C:\\LANTERN\\") + name + "\r\n   5/ 2/94   9:30:    " +
                  std::to_string(source(kAll.at(rel)).size()) + "\r\n";
    }
    EXPECT_EQ(log, expect);

    for (const char* text : {"Lantern Notes 2.1  -  Setup", "F1 Help   Esc Back   Ctrl-X Quit", "\u2554\u2550\u2550",
                             " Welcome ", "Lantern Notes 2.1", " Installation type ", "\u221a Full installation",
                             "Program, help file and the sample notes.", " About you ", "[Ada Lovelace",
                             " What will be installed ", "For Ada Lovelace, Home", "Files to copy:     7",
                             "Space needed:      12 x 2048 = 24576 bytes = 24 KB", " README.TXT ",
                             "SELECT A DRIVE FOR INSTALLATION", "C:  a local fixed drive  (52,428,800 bytes available)",
                             "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY", "[C:\\LANTERN ",
                             "Lantern Notes will be installed in C:\\LANTERN.", "Lantern Notes is ready, Ada Lovelace.",
                             "7 files are in C:\\LANTERN."})
        EXPECT_TRUE(d.shown(text)) << text;
}

TEST(DemoProduct, ScrollingBoxShowsTheReadme) {
    // Every line of README.TXT appears in the scrolling box (the script holds the same text).
    Demo d;
    RunResult r = d.run_keys(kFullKeys);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string readme = source("README.TXT");
    size_t lines = 0;
    for (size_t at = 0, end; (end = readme.find("\r\n", at)) != std::string::npos; at = end + 2) {
        std::string line = readme.substr(at, end - at);
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        if (line.empty()) continue;
        ++lines;
        EXPECT_TRUE(d.shown("\u2502 " + line + " ")) << line;
    }
    EXPECT_GT(lines, 20u);
    EXPECT_TRUE(d.shown("\u2193 \u2500"));  // more below on the first page
}

TEST(DemoProduct, MinimalInstallationWithoutTheReadme) {
    // Minimal unticks help and samples; No to the README question skips the scrolling box.
    Demo d;
    RunResult r = d.run_keys("x{Down}{Enter}{Ctrl-Enter}x" "n" "{Enter}{Enter}y" "x");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(kExitOk), std::string::npos) << r.out;
    EXPECT_EQ(d.files_on_c(), (std::vector<std::string>{"LANTERN/INSTALL.LOG", "LANTERN/LANTERN.CFG",
                                                        "LANTERN/LANTERN.EXE", "LANTERN/README.TXT"}));
    EXPECT_EQ(d.installed("LANTERN.EXE"), source("LANTERN.EXE"));
    EXPECT_TRUE(d.shown("Files to copy:     3"));
    EXPECT_TRUE(d.shown("Space needed:      8 x 2048 = 16384 bytes = 16 KB"));
    EXPECT_TRUE(d.shown("Would you like to read the README file first?"));
    EXPECT_FALSE(d.shown(" README.TXT "));
    EXPECT_TRUE(d.shown("3 files are in C:\\LANTERN."));
}

TEST(DemoProduct, CustomInstallationTakesTheTickedParts) {
    // Custom starts with the samples ticked and help not; Space swaps both in the form.
    Demo d;
    RunResult r = d.run_keys("x{Down}{Down}{Enter}" "{Tab}{Tab}{Space}{Tab}{Space}{Tab}{Enter}" "x" "n"
                             "{Enter}" + erase_field() + "C:\\APPS\\NOTES{Enter}" "y" "x");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Lantern Notes 2.1 is installed in C:\\APPS\\NOTES"), std::string::npos) << r.out;
    EXPECT_EQ(d.files_on_c(),
              (std::vector<std::string>{"APPS/NOTES/HELP.TXT", "APPS/NOTES/INSTALL.LOG", "APPS/NOTES/LANTERN.CFG",
                                        "APPS/NOTES/LANTERN.EXE", "APPS/NOTES/README.TXT"}));
    EXPECT_EQ(slurp(d.c + "/APPS/NOTES/HELP.TXT"), source("HELP.TXT"));
    EXPECT_TRUE(d.shown("Files to copy:     4"));
    EXPECT_TRUE(d.shown("You choose the parts in the next form."));
}

size_t count_of(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

TEST(DemoProduct, InstallsWithPlainFramesAndInMonochrome) {
    // The form's buttons and their shadows stay inside the form's frame in every look.
    struct Case {
        std::vector<std::string> options;
        const char* side;  // popup frame side
        size_t sides;      // on a row inside a pop-up: main frame and pop-up frame
    };
    for (const Case& c : {Case{{}, "\u2502", 2}, Case{{"-J"}, "|", 4}, Case{{"-M"}, "\u2502", 2}}) {
        SCOPED_TRACE(c.options.empty() ? "colour" : c.options[0]);
        Demo d;
        RunResult r = d.run_keys("x{Enter}{Ctrl-Enter}xn{Enter}{Enter}yx", c.options);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(d.installed("SAMPLES/IDEAS.NOT"), source("samples/IDEAS.NOT"));
        std::string log = d.log();
        size_t at = log.find("Cancel ");
        ASSERT_NE(at, std::string::npos);
        size_t start = log.rfind('\n', at) + 1;
        std::string buttons = log.substr(start, log.find('\n', at) - start);
        size_t next = log.find('\n', at) + 1;
        std::string shadow_row = log.substr(next, log.find('\n', next) - next);
        EXPECT_EQ(count_of(buttons, c.side), c.sides) << buttons;
        EXPECT_EQ(count_of(shadow_row, c.side), c.sides) << shadow_row;
        EXPECT_NE(shadow_row.find("\u2580\u2580\u2580\u2580"), std::string::npos) << shadow_row;
    }
}

TEST(DemoProduct, EscInTheFormGoesBackToTheMenu) {
    // Minimal first, Esc in the form, then Full: all seven files.
    Demo d;
    RunResult r = d.run_keys("x{Down}{Enter}{Esc}{Up}{Enter}{Ctrl-Enter}xn{Enter}{Enter}yx");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(d.files_on_c().size(), kAll.size() + 1);
    EXPECT_TRUE(d.shown("Files to copy:     7"));
}

// The screens of the log in order, each reduced to the first of `marks` it shows.
std::vector<std::string> steps(const std::string& log, const std::vector<std::string>& marks) {
    std::vector<std::string> out;
    const std::string sep(80, '=');
    for (size_t at = 0, end; (end = log.find(sep, at)) != std::string::npos; at = end + sep.size()) {
        std::string screen = log.substr(at, end - at);
        for (const std::string& m : marks)
            if (screen.find(m) != std::string::npos) {
                if (out.empty() || out.back() != m) out.push_back(m);
                break;
            }
    }
    return out;
}

TEST(DemoProduct, EscAtTheDriveAndDirectoryStepsGoesBack) {
    // Minimal; Esc at the drive menu: back in the form, which now takes Full's parts by hand
    // (both boxes ticked); Esc at the directory: back at the drive menu; then on to the end.
    Demo d;
    RunResult r = d.run_keys("x{Down}{Enter}{Ctrl-Enter}xn" "{Esc}" "{Tab}{Tab}{Space}{Tab}{Space}{Ctrl-Enter}xn"
                             "{Enter}{Esc}" "{Enter}{Enter}yx");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(kExitOk), std::string::npos) << r.out;
    const std::vector<std::string> marks = {" About you ", " What will be installed ", "SELECT A DRIVE FOR INSTALLATION",
                                            "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY", "Shall we begin?"};
    EXPECT_EQ(steps(d.log(), marks),
              (std::vector<std::string>{" About you ", " What will be installed ", "SELECT A DRIVE FOR INSTALLATION",
                                        " About you ", " What will be installed ", "SELECT A DRIVE FOR INSTALLATION",
                                        "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY", "SELECT A DRIVE FOR INSTALLATION",
                                        "PLEASE CHOOSE YOUR INSTALLATION DIRECTORY", "Shall we begin?"}));
    // The queue was built again from the second form, not added to the first one's.
    EXPECT_TRUE(d.shown("Files to copy:     3"));
    EXPECT_TRUE(d.shown("Files to copy:     7"));
    EXPECT_TRUE(d.shown("7 files are in C:\\LANTERN."));
    EXPECT_EQ(d.files_on_c().size(), kAll.size() + 1);
    std::string log = d.installed("INSTALL.LOG");
    EXPECT_EQ(log.find("LANTERN.EXE"), log.rfind("LANTERN.EXE")) << log;  // each file once
}

TEST(DemoProduct, TheLogShownAtTheEndIsTheLogWritten) {
    struct Case {
        const char* directory;  // typed at the directory question
        const char* shown;      // in the exit message
        const char* host;       // the log on drive C:
    };
    for (const Case& k : {Case{"C:\\", "(log: C:\\INSTALL.LOG).", "INSTALL.LOG"},
                          Case{"C:\\NOTES\\TOOLS", "(log: C:\\NOTES\\TOOLS\\INSTALL.LOG).", "NOTES/TOOLS/INSTALL.LOG"},
                          Case{"C:\\LANTERN", "(log: C:\\LANTERN\\INSTALL.LOG).", "LANTERN/INSTALL.LOG"}}) {
        SCOPED_TRACE(k.directory);
        Demo d;
        RunResult r = d.run_keys("x{Down}{Enter}{Ctrl-Enter}xn{Enter}" + erase_field() + k.directory + "{Enter}yx");
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(k.shown), std::string::npos) << r.out;
        EXPECT_NE(slurp(d.c + "/" + k.host).find("Extracting Files:"), std::string::npos);
    }
}

TEST(DemoProduct, F1ShowsTheHelpBox) {
    Demo d;
    RunResult r = d.run_keys("x{F1}x{Esc}");
    EXPECT_EQ(r.code, 3) << r.out << r.err;
    EXPECT_TRUE(d.shown("Up, Down    move in a menu; Enter takes the choice"));
}

TEST(DemoProduct, EveryWayOutBeforeTheFilesEndsWithThree) {
    struct Case {
        const char* what;
        std::string keys;
        const char* screen;  // shown on the way out
    };
    const std::vector<Case> cases = {
        {"Esc in the menu", "x{Esc}", " Installation type "},
        {"Cancel in the form", "x{Enter}{Tab}{Tab}{Tab}{Tab}{Tab}{Enter}", " About you "},
        {"No to the last question", "x{Enter}{Ctrl-Enter}xn{Enter}{Enter}n", "Shall we begin?"},
        {"Ctrl-X at the last question", "x{Enter}{Ctrl-Enter}xn{Enter}{Enter}{Ctrl-X}yx",
         "Some files were selected but not installed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Demo d;
        RunResult r = d.run_keys(c.keys);
        EXPECT_EQ(r.code, 3) << r.out << r.err;
        EXPECT_NE(r.out.find(kExitNone), std::string::npos) << r.out;
        EXPECT_TRUE(d.shown(c.screen)) << c.screen;
        EXPECT_TRUE(d.files_on_c().empty());
        EXPECT_FALSE(fs::exists(d.c + "/LANTERN"));
    }
}

TEST(DemoProduct, ReinstallationAsksBeforeReplacingTheSettings) {
    // A second installation over the first: No keeps the changed settings file, the other
    // files are written again, and the question appears over the progress display.
    Demo d;
    const std::string keys = "x{Enter}{Ctrl-Enter}xn{Enter}{Enter}y";
    ASSERT_EQ(d.run_keys(keys + "x").code, 0);
    spit(d.c + "/LANTERN/LANTERN.CFG", "[Lantern]\r\nNotebook=MINE\r\n");
    spit(d.c + "/LANTERN/README.TXT", "old");
    RunResult r = d.run_keys(keys + "n" "x");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(d.installed("LANTERN.CFG"), "[Lantern]\r\nNotebook=MINE\r\n");
    EXPECT_EQ(d.installed("README.TXT"), source("README.TXT"));
    for (const char* text : {"File C:\\LANTERN\\LANTERN.CFG is already present.", "Installing files. Press a key to interrupt.",
                             "C:\\LANTERN\\LANTERN.EXE", "PROGRESS INDICATOR", "Current File/Current Queue",
                             "\u2584\u2584\u2584\u2584"})
        EXPECT_TRUE(d.shown(text)) << text;
    std::string log = d.installed("INSTALL.LOG");
    size_t blocks = 0;
    for (size_t at = 0; (at = log.find("==========\r\nExtracting Files:\r\n", at)) != std::string::npos; ++at) ++blocks;
    EXPECT_EQ(blocks, 2u);
    // The second block has no line for the file that was kept.
    std::string second = log.substr(log.rfind("=========="));
    EXPECT_EQ(second.find("LANTERN.CFG"), std::string::npos) << second;
    EXPECT_NE(second.find("C:\\LANTERN\\README.TXT"), std::string::npos) << second;
}

TEST(DemoProduct, RunsWithoutKeysUntilTheFirstQuestion) {
    // Without a key script the engine runs headless with no keys: the welcome box waits, the
    // key script is empty, and the host ends the run with 254 before anything is installed.
    TempDir tmp;
    fs::create_directories(tmp / "c");
    RunResult r = run(bin("quillset"), {"--source=" + kDemo, "--drive=C:" + tmp / "c"}, tmp.path);
    EXPECT_EQ(r.code, 254) << r.out << r.err;
    EXPECT_EQ(r.out.find("Error Code"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("unable to open script"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kExitNone), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(tmp / "c"));
}

}  // namespace
