// End to end: the engine's command line, its start-up texts and its exit codes, run through the
// real build/quillset against product folders made in a temporary directory.
#include <gtest/gtest.h>

#include <functional>

#include "startup_e2e.h"
#include "test_support.h"

using namespace startup_e2e;

namespace {

const char kHelp[] =
    "\nCommand Line Options:"
    "\n-m .............. forces monochrome mode and compatible screen writes"
    "\n-v .............. displays Installer version number"
    "\nON DRIVE D ...... forces installation to drive D\n";

// A product folder "prod" with the installer SETUP (engine + English module, no script) and the
// plain script file given (none when empty).
struct Product {
    TempDir tmp;
    std::string dir = tmp / "prod";
    std::string setup = dir + "/SETUP";
    explicit Product(const std::string& script_text = ";; empty\r\nEndScript\r\n", const std::string& name = "SETUP.INF") {
        fs::create_directories(dir);
        RunResult r = make_installer(setup, bin("ENGLISH.LRM"), "", tmp.path);
        EXPECT_EQ(r.code, 0) << r.err;
        if (!script_text.empty()) spit(dir + "/" + name, script_text);
    }
    RunResult engine(std::vector<std::string> args) const {
        args.insert(args.begin(), "--installer=" + setup);
        return run(bin("quillset"), args, tmp.path);
    }
};

// Texts must appear in `out` in the given order.
::testing::AssertionResult in_order(const std::string& out, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const auto& t : texts) {
        size_t found = out.find(t, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing (in order) \"" << t << "\" in output:\n" << out;
        at = found + t.size();
    }
    return ::testing::AssertionSuccess();
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::vector<std::string> want;       // in this order
    std::vector<std::string> unwanted;
    std::function<void(Product&)> setup = nullptr;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name << ": arguments " << ::testing::PrintToString(c.args) << (c.setup ? " (product changed)" : "")
        << ", code " << c.code << ", output " << ::testing::PrintToString(c.want) << " in order, not "
        << ::testing::PrintToString(c.unwanted);
}

class StartupCommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(StartupCommandLine, PrintsAndEndsWithCode) {
    const Case& c = GetParam();
    Product p;
    if (c.setup) c.setup(p);
    RunResult r = p.engine(c.args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    EXPECT_TRUE(in_order(r.out, c.want));
    for (const auto& u : c.unwanted) EXPECT_EQ(r.out.find(u), std::string::npos) << "unexpected \"" << u << "\" in\n" << r.out;
}

const std::string kVersion = "\nVersion 6.05de - SETUP\n";

INSTANTIATE_TEST_SUITE_P(
    Options, StartupCommandLine,
    ::testing::Values(
        Case{"help", {"-?"}, 255, {"\nSETUP\n", kVersion, kHelp}, {}},
        Case{"help_h_slash", {"/h"}, 255, {kHelp}, {}},
        Case{"version", {"-V"}, 255, {"\nSETUP\n", kVersion}, {"Command Line Options:"}},
        Case{"version_and_help", {"-v", "-H"}, 255, {kVersion, kHelp}, {}},
        // The host's --help lists its options, then the engine's own help follows.
        Case{"host_help", {"--help"}, 255, {"--source=DIR", kVersion, kHelp}, {}},
        // The survey ends the run: the base name of step 19 never shows.
        Case{"drive_probe", {"-Q"}, 255, {}, {"\nSETUP\n"}},
        // ON DRIVE with a digit: message 71 after the script was read; the next argument still
        // counts (it names the script, so two .INF files are no problem).
        Case{"on_drive_digit",
             {"ON", "DRIVE", "3", "OTHER.INF"},
             255,
             {"\nDrive 3 is invalid or not present.  Try again.\n"},
             {"Please choose an available script"},
             [](Product& p) { spit(p.dir + "/OTHER.INF", "EndScript\r\n"); }},
        // Without two more words ON is an ordinary argument: here the script name.
        Case{"on_alone", {"ON"}, 31, {"\nunable to open script\n"}, {}},
        Case{"unknown_options_ignored", {"-K", "-DG9", "-P", "/Z"}, 31, {"\nSETUP\n"}, {"unable to open script"}},
        Case{"default_exit_code", {}, 31, {"\nSETUP\n"}, {"Error Code"}},
        Case{"no_script_file",
             {},
             31,
             {"\nunable to open script\n"},
             {},
             [](Product& p) { fs::remove(p.dir + "/SETUP.INF"); }},
        Case{"two_script_files",
             {},
             31,
             {"\nPlease choose an available script on the command line.\n"},
             {},
             [](Product& p) { spit(p.dir + "/SECOND.INF", "EndScript\r\n"); }},
        Case{"named_script_missing", {"NOSUCH.INF"}, 31, {"\nunable to open script\n"}, {}},
        Case{"installer_not_found",
             {"-DPC:\\NOPE\\SETUP.EXE"},
             31,
             {"\nError Code 2020, file C:\\NOPE\\SETUP.EXE\n"},
             {}},
        Case{"speak_missing_module", {"SPEAK", "KLINGON", "-V"}, 255, {"\nError Code 2232\n"}, {kVersion}},
        Case{"speak_plain_name",
             {"SPEAK", "other", "-?"},
             255,
             {kHelp},
             {},
             [](Product& p) { fs::copy_file(bin("ENGLISH.LRM"), p.dir + "/OTHER.LRM"); }},
        Case{"speak_name_with_extension",
             {"speak", "OTHER.lrm", "-?"},
             255,
             {kHelp},
             {},
             [](Product& p) { fs::copy_file(bin("ENGLISH.LRM"), p.dir + "/OTHER.LRM"); }},
        Case{"speak_bad_module_tag",
             {"SPEAK", "BAD", "-V"},
             255,
             {"\nError Code 2231\n"},
             {kVersion},
             [](Product& p) { spit(p.dir + "/BAD.LRM", std::string("\x06[XXXX]") + std::string(200, '\0')); }},
        // The first start-up buffer is refused: no module yet, so the numeric text.
        Case{"out_of_memory_before_module",
             {"--machine=largest-free=1000"},
             31,
             {"\nError Code 2126\n"},
             {"\nSETUP\n", "Sorry"}},
        // A module cut short in its index, and one whose text does not match its checksum.
        Case{"speak_short_module",
             {"SPEAK", "SHORT", "-V"},
             255,
             {"\nError Code 2232\n"},
             {kVersion},
             [](Product& p) { spit(p.dir + "/SHORT.LRM", slurp(bin("ENGLISH.LRM")).substr(0, 120)); }},
        Case{"speak_module_checksum",
             {"SPEAK", "CRC", "-V"},
             255,
             {"\nError Code 2233\n"},
             {kVersion},
             [](Product& p) {
                 std::string m = slurp(bin("ENGLISH.LRM"));
                 m[103] = static_cast<char>(m[103] ^ 0x55);
                 spit(p.dir + "/CRC.LRM", m);
             }},
        // The key script runs out while the script waits for a key.
        Case{"keys_exhausted",
             {"--keys-text="},
             254,
             {"\nSETUP\n"},
             {},
             [](Product& p) { spit(p.dir + "/SETUP.INF", "PressAnyKey\r\n"); }},
        Case{"marker_missing",
             {},
             31,
             {"\nError Code 2229\n"},
             {},
             [](Product& p) { spit(p.setup, std::string(5000, 'x')); }},
        Case{"marker_in_short_file",
             {"-V"},
             255,
             {kVersion},
             {},
             [](Product& p) {
                 // A whole installer shorter than 2048 bytes: the file is searched from its start.
                 spit(p.setup, "MZ" + trailer(0, "[QSM", 0, 0, 0, 0));
                 fs::copy_file(bin("ENGLISH.LRM"), p.dir + "/ENGLISH.LRM");
             }}),
    [](const ::testing::TestParamInfo<Case>& i) { return test_support::name_from_words(i.param.name); });

TEST(StartupCommandLine, DebugTextsInOrder) {
    Product p;
    RunResult r = p.engine({"-DG1"});
    EXPECT_EQ(r.code, 31) << r.err;
    EXPECT_TRUE(in_order(r.out, {"\nParsing command line arguments\n", "Installing critical error handler\n",
                                 "Installing control-Break handler\n", "Getting hardware configuration\n",
                                 "Initializing multilingual case handler\n", "Setting cursor off\n", "\nSETUP\n",
                                 "Reading script\n", "\nCompiling script\n", "Initializing windowing routines\n",
                                 "Calling script interpreter\n"}));
    // Without the flag none of them shows.
    RunResult quiet = p.engine({});
    EXPECT_EQ(quiet.out.find("Parsing command line arguments"), std::string::npos);
    EXPECT_EQ(quiet.out.find("Calling script interpreter"), std::string::npos);
}

TEST(StartupCommandLine, NoModuleAnywhere) {
    // The label "[QSM" sends the engine to a *.LRM file beside it; there is none.
    TempDir tmp;
    std::string dir = tmp / "prod";
    fs::create_directories(dir);
    ASSERT_EQ(make_installer(dir + "/SETUP", "", "", tmp.path).code, 0);
    spit(dir + "/SETUP.INF", "EndScript\r\n");
    RunResult r = run(bin("quillset"), {"--installer=" + dir + "/SETUP", "-V"}, tmp.path);
    EXPECT_EQ(r.code, 255);
    EXPECT_TRUE(in_order(r.out, {"\nError Code 2232\n"}));
    EXPECT_EQ(r.out.find("Version 6.05de"), std::string::npos);

    // With one beside it, the separate module and the separate script are used.
    fs::copy_file(bin("ENGLISH.LRM"), dir + "/ENGLISH.LRM");
    r = run(bin("quillset"), {"--installer=" + dir + "/SETUP", "-?"}, tmp.path);
    EXPECT_EQ(r.code, 255) << r.out << r.err;
    EXPECT_TRUE(in_order(r.out, {kVersion, kHelp}));
    r = run(bin("quillset"), {"--installer=" + dir + "/SETUP"}, tmp.path);
    EXPECT_EQ(r.code, 31) << r.out << r.err;
}

}  // namespace

namespace {

TEST(StartupCommandLine, MapAndExtractModeReadNoScript) {
    // Only the language module is loaded: no script file is looked for, and the payload's
    // library and script tests (with the maker's notice) do not run.
    for (const char* option : {"-F", "-Xtract"}) {
        SCOPED_TRACE(option);
        Product p("");
        RunResult r = p.engine({option, "PROD.PVL"});
        EXPECT_EQ(r.out.find("unable to open script"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("QUILLSET Installer"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nSETUP\n"), std::string::npos) << r.out;
    }
}

TEST(StartupCommandLine, ForcedDriveAsksAboutTheDrive) {
    Product p;
    std::string log = p.tmp / "screen.log";
    RunResult r = p.engine({"--keys-text=N", "--screen-log=" + log, "on", "Drive", "e:"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    std::string screens = slurp(log);
    EXPECT_NE(screens.find("Is drive E a removable disk type with a door handle?"), std::string::npos) << screens;
}

}  // namespace

namespace {

TEST(StartupCommandLine, ValuesReachTheScriptAndItsExitCodeEndsTheRun) {
    // [CommandLine0] is the installer path, then the arguments as typed, host options left out;
    // the script's exit code and exit message end the run.
    Product p("[QUILLSETExitCode] := 7\r\n"
              "SetExitMessageTo [CommandLine1]|[CommandLine2]|[CommandLine3]|[CommandLine4]|[CommandLine0]\r\n");
    RunResult r = p.engine({"-m", "--keys-text=", "SwapDir=x", "lib.PVL"});
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    EXPECT_TRUE(in_order(r.out, {"\nSETUP\n", "\n\n-m|SwapDir=x|lib.PVL||", "SETUP\n\n"}));
}

}  // namespace

namespace {

TEST(StartupCommandLine, CriticalErrorBoxRetriesThenAbortsWithoutCleanup) {
    // Drive B: has no medium: the silent retries run out, the box names the drive; a key
    // retries (and the box comes back), Esc ends at once: exit code as it stands, and none of the
    // exit clean-up's output (its closing line end) follows.
    Product p("CreateDirectoryIfNecessary B:\\X\r\n[QUILLSETExitCode] := 5\r\n");
    std::string log = p.tmp / "screen.log";
    RunResult r = p.engine({"--floppy=B:", "--keys-text=r{Esc}", "--screen-log=" + log});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_EQ(r.out, "\nSETUP\nQUILLSET Installer");
    std::string screens = slurp(log);
    const std::string text = "Please close drive B's door or check the disk.";
    size_t first = screens.find(text);
    ASSERT_NE(first, std::string::npos) << screens;
    EXPECT_NE(screens.find(text, first + 1), std::string::npos) << "the box did not come back";
    EXPECT_NE(screens.find("To quit trying, press <Esc>."), std::string::npos);
}

}  // namespace
