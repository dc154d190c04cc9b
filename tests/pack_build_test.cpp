// The author's commands through the built quillset-pack and quillset: check on scripts with each
// kind of mistake, build from one manifest into one installer file, and list, extract and verify
// of what was built, ending with the installer run headless and the engine's own map of it.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "startup_e2e.h"

namespace {

using namespace startup_e2e;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string text_of(size_t lines) {
    std::string s;
    for (size_t i = 0; i < lines; ++i) s += "line " + std::to_string(i) + " of a text that packs well\r\n";
    return s;
}

// A product folder: sources, a script written with LF line ends, and its manifest.
struct Product {
    TempDir tmp;
    Product() {
        fs::create_directories(tmp / "src/docs");
        spit(tmp / "src/PROG.EXE", noise(5000));
        spit(tmp / "src/README.TXT", text_of(200));
        spit(tmp / "src/docs/GUIDE.TXT", text_of(50));
        spit(tmp / "src/docs/NOTES.TXT", "notes\r\n");
        spit(tmp / "setup.inf",
             "[InstallationDirectory] := C:\\PROD\n"
             "QueFiles\n"
             "*.*\n"
             "EndQueFiles\n"
             "GetQuedFiles\n"
             "SoLong Quietly\n");
        spit(tmp / "prod.manifest", manifest());
    }
    static std::string manifest(const std::string& extra = "") {
        return "product Product\nversion 1.0\nscript setup.inf\nmethod implode\ndirectory DOCS\n"
               "file src/PROG.EXE date=1994-05-02 time=09:30:00\n"
               "file src/README.TXT method=deflate\n"
               "file src/docs/GUIDE.TXT dir=1 text=yes\n"
               "file src/docs/NOTES.TXT dir=1 method=stored\n" +
               extra;
    }
    RunResult pack(const std::vector<std::string>& args) const { return startup_e2e::pack(args, tmp.path); }
};

// ---- check -------------------------------------------------------------------------------------

struct CheckCase {
    const char* name;
    const char* script;
    const char* report;  // expected at the start of a line of standard error
    int code;
};

const CheckCase kCheckCases[] = {
    {"GoToWithoutLabel", "PopUp hi\r\nGoTo Nowhere\r\nSoLong\r\n", "s.inf:2: error 2158: ", 1},
    {"DoWithoutProcedure", "Do Missing\r\nSoLong\r\n", "s.inf:1: error 2165: ", 1},
    {"AssignmentToUndefined", "PopUp hi\r\n[Nope] := 3\r\nSoLong\r\n", "s.inf:2: error 2099: ", 1},
    {"NotCarriedOut", "PopUp hi\r\nLoadBitmap x\r\nSoLong\r\n", "s.inf:2: error 2134: LoadBitmap is not carried out", 1},
    {"LfOnlyFile", "PopUp hi\nSoLong\n", "s.inf:1: error 2189: the lines end in bare line feeds", 1},
    {"OneBareLineFeed", "PopUp hi\r\nPopUp two\nSoLong\r\n", "s.inf:2: error 2189: a bare line feed", 1},
    {"LineOverTheLimit", nullptr, "s.inf:2: error 2189: the line has 606 characters", 1},
    {"BlockLeftOpen", "If DRIVEISCDROM C\r\nPopUp x\r\nSoLong\r\n", "s.inf:0: error 2217: ", 1},
    // A variable only shown is a warning: the check passes.
    {"UndefinedShown", "PopUp [Undefined]\r\nSoLong\r\n", "s.inf:1: warning 2099: ", 0},
};

class PackCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PackCheck, ReportsTheLineAndTheErrorCode) {
    const CheckCase& c = GetParam();
    Product p;
    std::string script = c.script ? c.script : "PopUp hi\r\nPopUp " + std::string(600, 'x') + "\r\nSoLong\r\n";
    spit(p.tmp / "s.inf", script);
    RunResult r = p.pack({"check", "s.inf"});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_TRUE(has("\n" + r.err, std::string("\n") + c.report)) << r.err;
    EXPECT_EQ(r.out, "");
    // The offending line follows its report.
    if (has(c.report, ":1:") || has(c.report, ":2:")) {
        size_t at = r.err.find(c.report);
        size_t next = r.err.find('\n', at);
        ASSERT_NE(next, std::string::npos);
        EXPECT_EQ(r.err.compare(next + 1, 4, "    "), 0) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Mistakes, PackCheck, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

// One run reports every problem of every script named, in line order, and a summary for each;
// a clean script alone passes.
TEST(PackCheckRun, EveryProblemOfEveryScript) {
    Product p;
    spit(p.tmp / "two.inf", "PopUp [Unknown]\r\nGoTo Nowhere\r\nLoadBitmap x\r\nSoLong\r\n");
    spit(p.tmp / "clean.inf", "DefineVariables\r\nNumber [N] := 1\r\nEndDefineVariables\r\n:Top\r\nPopUp [N]\r\n"
                              "Do Show\r\nGoTo Done\r\nProcedure Show\r\nPopUp shown\r\nEndProcedure\r\n:Done\r\nSoLong\r\n");
    RunResult r = p.pack({"check", "two.inf", "clean.inf"});
    EXPECT_EQ(r.code, 1) << r.err;
    size_t a = r.err.find("two.inf:1: warning 2099"), b = r.err.find("two.inf:2: error 2158"),
           c = r.err.find("two.inf:3: error 2134");
    ASSERT_NE(a, std::string::npos) << r.err;
    ASSERT_NE(b, std::string::npos) << r.err;
    ASSERT_NE(c, std::string::npos) << r.err;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_TRUE(has(r.err, "two.inf: 2 errors, 1 warning\n")) << r.err;
    EXPECT_TRUE(has(r.err, "clean.inf: 0 errors, 0 warnings\n")) << r.err;
    EXPECT_EQ(r.err.find("clean.inf:"), r.err.find("clean.inf: 0 errors")) << r.err;  // nothing else of it
    RunResult clean = p.pack({"check", "--quiet", "clean.inf"});
    EXPECT_EQ(clean.code, 0);
    EXPECT_EQ(clean.err, "");
    EXPECT_EQ(p.pack({"check", "missing.inf"}).code, 1);
    EXPECT_EQ(p.pack({"check"}).code, 2);
}

// 'installer' and 'build' run the check first: a script with errors gives no file at all.
TEST(PackCheckFirst, InstallerAndBuildRefuseAScriptWithErrors) {
    Product p;
    spit(p.tmp / "setup.inf", "GoTo Nowhere\r\nSoLong\r\n");
    spit(p.tmp / "OLD", "the old output");
    std::vector<std::vector<std::string>> commands = {
        {"installer", "--engine", bin("quillset-bare"), "--module", bin("ENGLISH.LRM"), "--script", "setup.inf", "--output", "OLD"},
        {"build", "prod.manifest", "-o", "OLD"},
    };
    for (const auto& args : commands) {
        RunResult r = p.pack(args);
        EXPECT_EQ(r.code, 1) << args[0] << ": " << r.err;
        EXPECT_TRUE(has(r.err, "setup.inf:1: error 2158: ")) << r.err;
        EXPECT_TRUE(has(r.err, "nothing written")) << r.err;
        EXPECT_EQ(slurp(p.tmp / "OLD"), "the old output") << args[0];
    }
}

// ---- build and the way back -------------------------------------------------------------------

// Lines of `list` output that end in `name`.
std::string listed(const std::string& out, const std::string& name) {
    size_t at = out.find("  " + name + "\n");
    if (at == std::string::npos) return "";
    size_t start = out.rfind('\n', at);
    return out.substr(start + 1, at + name.size() + 2 - start - 1);
}

TEST(PackBuild, RoundTripThroughListExtractVerifyAndTheEngine) {
    Product p;
    RunResult b = p.pack({"build", "prod.manifest", "-o", "out/SETUP"});
    ASSERT_EQ(b.code, 0) << b.err;
    // The summary: members, bytes in, bytes out, ratio.
    uint64_t in = 5000 + text_of(200).size() + text_of(50).size() + 7;
    EXPECT_TRUE(has(b.out, "out/SETUP: 4 members, " + std::to_string(in) + " bytes in, ")) << b.out;
    EXPECT_TRUE(has(b.out, "%); installer file ")) << b.out;
    EXPECT_NE(fs::status(p.tmp / "out/SETUP").permissions() & fs::perms::owner_exec, fs::perms::none);

    // list: every member with its folder, packing and date.
    RunResult l = p.pack({"list", "out/SETUP"});
    ASSERT_EQ(l.code, 0) << l.err;
    EXPECT_TRUE(has(l.out, "Product 1.0, 4 members (the library of an installer file)")) << l.out;
    EXPECT_TRUE(has(listed(l.out, "PROG.EXE"), "stored   1994-05-02 09:30:00")) << l.out;  // noise: stored
    EXPECT_TRUE(has(listed(l.out, "README.TXT"), "deflate")) << l.out;
    EXPECT_TRUE(has(listed(l.out, "DOCS/GUIDE.TXT"), "implode")) << l.out;
    EXPECT_TRUE(has(listed(l.out, "DOCS/NOTES.TXT"), "stored")) << l.out;

    // extract: the same bytes, in their folders, with the member's date.
    RunResult x = p.pack({"extract", "out/SETUP", "-d", "x"});
    ASSERT_EQ(x.code, 0) << x.err;
    EXPECT_EQ(slurp(p.tmp / "x/PROG.EXE"), slurp(p.tmp / "src/PROG.EXE"));
    EXPECT_EQ(slurp(p.tmp / "x/README.TXT"), slurp(p.tmp / "src/README.TXT"));
    EXPECT_EQ(slurp(p.tmp / "x/DOCS/GUIDE.TXT"), slurp(p.tmp / "src/docs/GUIDE.TXT"));
    EXPECT_EQ(slurp(p.tmp / "x/DOCS/NOTES.TXT"), "notes\r\n");
    struct stat st {};
    ASSERT_EQ(stat((p.tmp / "x/PROG.EXE").c_str(), &st), 0);
    std::tm tm {};
    localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 1994);
    EXPECT_EQ(tm.tm_hour * 100 + tm.tm_min, 930);

    EXPECT_EQ(p.pack({"verify", "out/SETUP"}).code, 0);

    // The installer file runs headless: its LF script was stored as CR LF and installs all.
    fs::create_directories(p.tmp / "c");
    RunResult e = run(p.tmp / "out/SETUP", {"--drive=C:" + (p.tmp / "c"), "--keys-text="}, p.tmp.path);
    EXPECT_EQ(e.code, 31) << e.out << e.err;
    EXPECT_EQ(slurp(p.tmp / "c/PROD/PROG.EXE"), slurp(p.tmp / "src/PROG.EXE")) << e.out;
    EXPECT_EQ(slurp(p.tmp / "c/PROD/DOCS/GUIDE.TXT"), slurp(p.tmp / "src/docs/GUIDE.TXT")) << e.out;

    // The engine's map: an installer file read as a library file (its last 16 bytes give the
    // trailer block and the directory) lists the same members.
    fs::copy_file(p.tmp / "out/SETUP", p.tmp / "out/SETUP.PVL");
    RunResult f = run(p.tmp / "out/SETUP", {"--drive=C:" + (p.tmp / "c"), "--keys-text=", "-F", "SETUP.PVL"}, p.tmp / "out");
    EXPECT_TRUE(has(f.out, "MAP OF PVL")) << f.out << f.err;
    EXPECT_TRUE(has(f.out, "PRODUCT: Product 1.0")) << f.out;
    EXPECT_TRUE(has(f.out, "DOCS\\GUIDE.TXT")) << f.out;
    EXPECT_TRUE(has(f.out, "4 Files")) << f.out;
}

// Without --engine or --module the builder takes the ones beside it; -v names every member;
// --quiet prints nothing.
TEST(PackBuild, VerboseAndQuiet) {
    Product p;
    RunResult v = p.pack({"build", "prod.manifest", "-o", "SETUP", "-v"});
    ASSERT_EQ(v.code, 0) << v.err;
    EXPECT_TRUE(has(v.out, "setup.inf: LF line ends made CR LF")) << v.out;
    EXPECT_TRUE(has(v.out, "  PROG.EXE           5000 ->       5000  stored\n")) << v.out;
    EXPECT_TRUE(has(v.out, "  GUIDE.TXT")) << v.out;
    RunResult q = p.pack({"build", "prod.manifest", "-o", "SETUP", "--quiet"});
    EXPECT_EQ(q.code, 0) << q.err;
    EXPECT_EQ(q.out + q.err, "");
    // The engine and the module named in the manifest win over those beside the builder.
    fs::copy_file(bin("quillset-bare"), p.tmp / "engine.bin");
    fs::copy_file(bin("ENGLISH.LRM"), p.tmp / "MINE.LRM");
    spit(p.tmp / "own.manifest", Product::manifest("engine engine.bin\nmodule MINE.LRM\n"));
    ASSERT_EQ(p.pack({"build", "own.manifest", "-o", "SETUP"}).code, 0);
    std::string setup = slurp(p.tmp / "SETUP");
    EXPECT_EQ(setup.substr(setup.size() - 28 - 15, 14), "[MINE.LRM    ]");
}

// A script scrambled with its LF line ends is checked and converted through its scrambling.
TEST(PackBuild, ScrambledScriptWithLfLineEnds) {
    Product p;
    ASSERT_EQ(p.pack({"scramble", "setup.inf", "setup.scr"}).code, 0);
    std::string manifest = Product::manifest();
    manifest.replace(manifest.find("script setup.inf"), 16, "script setup.scr");
    spit(p.tmp / "scr.manifest", manifest);
    RunResult b = p.pack({"build", "scr.manifest", "-o", "SETUP", "-q"});
    ASSERT_EQ(b.code, 0) << b.err;
    fs::create_directories(p.tmp / "c");
    RunResult e = run(p.tmp / "SETUP", {"--drive=C:" + (p.tmp / "c"), "--keys-text="}, p.tmp.path);
    EXPECT_EQ(e.code, 31) << e.out << e.err;
    EXPECT_EQ(slurp(p.tmp / "c/PROD/README.TXT"), slurp(p.tmp / "src/README.TXT")) << e.out;
}

struct RefusedBuild {
    const char* name;
    const char* manifest_extra;  // added to the product's manifest
    std::vector<std::string> options;
    const char* message;
};

const RefusedBuild kRefusedBuilds[] = {
    {"DuplicateMember", "file src/README.TXT\n", {}, "prod.manifest:10: member README.TXT is already given on line 7"},
    {"DuplicateInAFolder", "file src/docs/NOTES.TXT dir=1\n", {}, "prod.manifest:10: member NOTES.TXT is already given on line 9 for directory 1"},
    {"VolumeSet", "disk-size 4096\n", {}, "a volume set (disk-size) cannot be put in an installer file"},
    {"MissingSource", "file src/GONE.TXT\n", {}, "cannot open"},
    {"NoModule", "", {"--module", "README.TXT"}, "cannot open README.TXT"},
    {"NotAModule", "", {"--module", "src/README.TXT"}, "not a language module"},
};

class PackBuildRefused : public ::testing::TestWithParam<RefusedBuild> {};

TEST_P(PackBuildRefused, OldOutputStays) {
    const RefusedBuild& c = GetParam();
    Product p;
    spit(p.tmp / "prod.manifest", Product::manifest(c.manifest_extra));
    spit(p.tmp / "SETUP", "the old output");
    std::vector<std::string> args = {"build", "prod.manifest", "-o", "SETUP"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = p.pack(args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_EQ(slurp(p.tmp / "SETUP"), "the old output");
    for (const auto& e : fs::directory_iterator(p.tmp.path))
        EXPECT_FALSE(has(e.path().filename().string(), ".qsp-")) << e.path();
}

INSTANTIATE_TEST_SUITE_P(Cases, PackBuildRefused, ::testing::ValuesIn(kRefusedBuilds),
                         [](const ::testing::TestParamInfo<RefusedBuild>& i) { return std::string(i.param.name); });

// The system's own /dev/null stays the device it is.
TEST(PackBuild, DevNullIsWrittenThrough) {
    Product p;
    struct stat before {};
    ASSERT_EQ(stat("/dev/null", &before), 0);
    RunResult r = p.pack({"build", "prod.manifest", "-o", "/dev/null", "-q"});
    EXPECT_EQ(r.code, 0) << r.err;
    struct stat after {};
    ASSERT_EQ(stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

// ---- extract -----------------------------------------------------------------------------------

TEST(PackExtract, PatternsFlatAndPatternsThatMatchNothing) {
    Product p;
    ASSERT_EQ(p.pack({"library", "prod.manifest", "PROD.PVL"}).code, 0);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;  // what DIR holds afterwards
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{"*.txt"}, {"DOCS/GUIDE.TXT", "DOCS/NOTES.TXT", "README.TXT"}, 0, ""},
        {{"docs/*"}, {"DOCS/GUIDE.TXT", "DOCS/NOTES.TXT"}, 0, ""},
        {{"DOCS\\G*"}, {"DOCS/GUIDE.TXT"}, 0, ""},
        {{"*/NOTES.TXT", "--flat"}, {"NOTES.TXT"}, 0, ""},
        {{"PROG.EXE", "nothing.*"}, {"PROG.EXE"}, 1, "no member of PROD.PVL matches 'nothing.*'"},
        {{"*/PROG.EXE"}, {}, 1, "no member of PROD.PVL matches '*/PROG.EXE'"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string dir = "x" + std::to_string(n++);
        std::vector<std::string> args = {"extract", "PROD.PVL", "-d", dir, "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = p.pack(args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << ": " << r.err;
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
        std::vector<std::string> found;
        if (fs::exists(p.tmp / dir))
            for (const auto& e : fs::recursive_directory_iterator(p.tmp / dir))
                if (e.is_regular_file()) found.push_back(fs::relative(e.path(), p.tmp / dir).string());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.files) << c.args[0];
    }
}

// Nothing is written outside DIR: ".." in a directory record is left out, and a symbolic link
// inside DIR, as a folder or as a file, is neither followed nor replaced.
TEST(PackExtract, NeverWritesOutsideTheFolder) {
    Product p;
    spit(p.tmp / "climb.manifest",
         "product P\nversion 1\ndirectory ..\\..\\UP\ndirectory C:\\ABS\\..\\SUB\n"
         "file src/docs/NOTES.TXT dir=1\nfile src/README.TXT dir=2\nfile src/PROG.EXE\n");
    ASSERT_EQ(p.pack({"library", "climb.manifest", "CLIMB.PVL"}).code, 0);
    fs::create_directories(p.tmp / "deep/x");
    RunResult r = p.pack({"extract", "CLIMB.PVL", "-d", "deep/x", "-q"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "UP/NOTES.TXT: '..' left out of its folder")) << r.err;
    EXPECT_EQ(slurp(p.tmp / "deep/x/UP/NOTES.TXT"), "notes\r\n");
    EXPECT_EQ(slurp(p.tmp / "deep/x/ABS/SUB/README.TXT"), slurp(p.tmp / "src/README.TXT"));
    EXPECT_FALSE(fs::exists(p.tmp / "UP"));
    EXPECT_FALSE(fs::exists(p.tmp / "deep/UP"));

    // Links planted in the folder, pointing outside it.
    fs::create_directories(p.tmp / "y");
    fs::create_directories(p.tmp / "outside");
    fs::create_directory_symlink(p.tmp / "outside", p.tmp / "y/UP");
    spit(p.tmp / "outside/PROG.EXE", "keep me");
    fs::create_symlink(p.tmp / "outside/PROG.EXE", p.tmp / "y/PROG.EXE");
    r = p.pack({"extract", "CLIMB.PVL", "-d", "y", "-q"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "y/UP is not a folder (a symbolic link is never followed)")) << r.err;
    EXPECT_TRUE(has(r.err, "y/PROG.EXE is a symbolic link; it is not followed or replaced")) << r.err;
    std::vector<std::string> outside;
    for (const auto& e : fs::directory_iterator(p.tmp / "outside")) outside.push_back(e.path().filename().string());
    EXPECT_EQ(outside, std::vector<std::string>{"PROG.EXE"});
    EXPECT_EQ(slurp(p.tmp / "outside/PROG.EXE"), "keep me");
    EXPECT_TRUE(fs::is_symlink(p.tmp / "y/PROG.EXE"));
    EXPECT_EQ(slurp(p.tmp / "y/ABS/SUB/README.TXT"), slurp(p.tmp / "src/README.TXT"));  // the others are written

    // A member name that climbs (as a damaged or crafted library may hold) is refused.
    std::string lib = slurp(p.tmp / "CLIMB.PVL");
    size_t at = lib.rfind(std::string("PROG.EXE\0", 9));
    ASSERT_NE(at, std::string::npos);
    lib.replace(at, 8, "../X.EXE");
    spit(p.tmp / "EVIL.PVL", lib);
    fs::create_directories(p.tmp / "z/in");
    r = p.pack({"extract", "EVIL.PVL", "-d", "z/in", "--flat", "-q"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "member name '../X.EXE' is no plain file name; not written")) << r.err;
    EXPECT_FALSE(fs::exists(p.tmp / "z/X.EXE"));
    EXPECT_TRUE(fs::exists(p.tmp / "z/in/NOTES.TXT"));

    // A name with a terminal escape in it is listed with '?' for the control character and
    // not extracted.
    lib.replace(at, 8, "P\x1b[2J.EX");
    spit(p.tmp / "ESC.PVL", lib);
    RunResult l = p.pack({"list", "ESC.PVL"});
    EXPECT_EQ(l.code, 0) << l.err;
    EXPECT_TRUE(has(l.out, "  P?[2J.EX\n")) << l.out;
    EXPECT_FALSE(has(l.out, "\x1b")) << l.out;
    r = p.pack({"extract", "ESC.PVL", "-d", "e", "-q"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.err, "P?[2J.EX holds control characters; not written")) << r.err;
    EXPECT_FALSE(has(r.err, "\x1b")) << r.err;
}

// A damaged member is not written (no part of it, no temporary); the sound ones are.
TEST(PackExtract, DamagedMemberIsNotWritten) {
    Product p;
    spit(p.tmp / "bad.manifest", "product P\nversion 1\nfile src/README.TXT crc=12345678\nfile src/docs/NOTES.TXT\n");
    ASSERT_EQ(p.pack({"library", "bad.manifest", "BAD.PVL"}).code, 0);
    RunResult r = p.pack({"extract", "BAD.PVL", "-d", "x"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.err, "README.TXT: CRC ")) << r.err;
    EXPECT_TRUE(has(r.err, "stored 12345678; not written")) << r.err;
    EXPECT_TRUE(has(r.out, "1 of 2 members extracted into x")) << r.out;
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(p.tmp / "x")) found.push_back(e.path().filename().string());
    EXPECT_EQ(found, std::vector<std::string>{"NOTES.TXT"});
    EXPECT_EQ(p.pack({"list", "NOT-THERE.PVL"}).code, 2);
    EXPECT_EQ(p.pack({"extract", "src/README.TXT"}).code, 2);
}

// A volume set is read from its first volume, members that run over into the next ones too.
TEST(PackExtract, VolumeSetFromItsFirstVolume) {
    Product p;
    spit(p.tmp / "set.manifest", "product P\nversion 1\nmethod stored\ndisk-size 2048\nfile src/PROG.EXE\nfile src/README.TXT\n");
    ASSERT_EQ(p.pack({"library", "set.manifest", "set/PROD.PVL"}).code, 0);
    ASSERT_TRUE(fs::exists(p.tmp / "set/DISK3/PROD.003"));
    RunResult l = p.pack({"list", "set/DISK1/PROD.001"});
    EXPECT_EQ(l.code, 0) << l.err;
    EXPECT_TRUE(has(l.out, "2 members\n")) << l.out;
    RunResult x = p.pack({"extract", "set/DISK1/PROD.001", "-d", "x", "-q"});
    EXPECT_EQ(x.code, 0) << x.err;
    EXPECT_EQ(slurp(p.tmp / "x/PROG.EXE"), slurp(p.tmp / "src/PROG.EXE"));
    EXPECT_EQ(slurp(p.tmp / "x/README.TXT"), slurp(p.tmp / "src/README.TXT"));
}

// ---- progress ----------------------------------------------------------------------------------

// Runs the builder with standard error on a terminal; returns what the terminal got.
std::string on_terminal(const std::vector<std::string>& args, const std::string& cwd, int& code) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(120);
        setenv("QS_PACK_PROGRESS_DELAY_MS", "0", 1);
        std::string program = bin("quillset-pack");
        std::vector<char*> argv{program.data()};
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    std::string got;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return got;
}

// On a terminal the bar is drawn and wiped at the end; through a pipe it never appears.
TEST(PackProgress, DrawnOnATerminalOnly) {
    Product p;
    for (const auto& args : std::vector<std::vector<std::string>>{{"build", "prod.manifest", "-o", "SETUP"},
                                                                   {"extract", "SETUP", "-d", "x"}}) {
        int code = -1;
        std::string terminal = on_terminal(args, p.tmp.path, code);
        EXPECT_EQ(code, 0) << terminal;
        EXPECT_TRUE(has(terminal, "] 100%")) << args[0] << ": " << terminal;
        EXPECT_TRUE(has(terminal, "\r\033[K")) << args[0] << ": " << terminal;
        RunResult piped = p.pack(args);
        EXPECT_EQ(piped.code, 0);
        EXPECT_FALSE(has(piped.out + piped.err, "%  ")) << piped.err;
        EXPECT_FALSE(has(piped.out + piped.err, "\033")) << piped.err;
        std::vector<std::string> quiet = args;
        quiet.push_back("--quiet");
        EXPECT_FALSE(has(on_terminal(quiet, p.tmp.path, code), "]")) << args[0];
    }
}

}  // namespace
