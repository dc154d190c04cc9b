// End to end: installer files with parts in the payload or beside them, through the real
// build/quillset. A script that opens an InCase block without closing it makes the reader end
// the run with 2242, which shows that the script was found and descrambled correctly.
#include <gtest/gtest.h>

#include "script/reader.h"
#include "startup_e2e.h"
#include "test_support.h"

using namespace startup_e2e;

namespace {

const std::string kUnbalanced = ";; a case block left open\r\nInCase\r\n";
// A script that runs to its end and sets the exit code (300 modulo 256).
const std::string kBalanced = ";; runs\r\n[QUILLSETExitCode] := 300\r\n";
constexpr int kBalancedCode = 44;

std::string scrambled(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(c) ^ kScriptKey);
    return out;
}

struct Folder {
    TempDir tmp;
    std::string dir = tmp / "prod";
    std::string setup = dir + "/SETUP";
    Folder() { fs::create_directories(dir); }
    // Installer with the English module and, when given, `script` in the payload, stored
    // unchecked: these scripts show what the engine itself reports.
    void build(const std::string& script = "") {
        std::string module = bin("ENGLISH.LRM");
        std::string script_file;
        if (!script.empty()) {
            script_file = tmp / "script.txt";
            spit(script_file, script);
        }
        RunResult r = make_installer(setup, module, script_file, tmp.path, "", false);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    RunResult engine(std::vector<std::string> args = {}) const {
        args.insert(args.begin(), "--installer=" + setup);
        return run(bin("quillset"), args, tmp.path);
    }
};

bool has(const RunResult& r, const std::string& text) { return r.out.find(text) != std::string::npos; }


TEST(StartupPayload, BuilderWritesTrailerAtTheEnd) {
    Folder f;
    f.build(kBalanced);
    std::string file = slurp(f.setup);
    std::string engine = slurp(bin("quillset-bare"));
    std::string module = slurp(bin("ENGLISH.LRM"));
    ASSERT_GE(file.size(), engine.size() + module.size() + 48);
    size_t m = file.size() - 28;
    EXPECT_EQ(file.substr(m, 12), "934730434875");
    EXPECT_EQ(static_cast<uint8_t>(file[m - 1]), 12);
    EXPECT_EQ(le32(file, m - 20), engine.size());                 // module right behind the engine
    EXPECT_EQ(static_cast<uint8_t>(file[m - 16]), 14);
    EXPECT_EQ(file.substr(m - 15, 14), "[ENGLISH.LRM ]");
    uint32_t script = le32(file, m + 12);
    EXPECT_EQ(script, engine.size() + module.size());
    EXPECT_EQ(file.substr(script, 9), std::string("\x08[SCRIPT]"));
    EXPECT_EQ(file.substr(script + 9, kBalanced.size()), scrambled(kBalanced));
    EXPECT_EQ(script + 9 + kBalanced.size(), m - 20);            // the script runs up to the record
    EXPECT_EQ(le32(file, m + 16), 0u);
    EXPECT_EQ(le32(file, m + 20), 0u);
    EXPECT_EQ(le32(file, m + 24), 0u);
    EXPECT_TRUE(fs::status(f.setup).permissions() != fs::perms::none);
    EXPECT_NE(fs::status(f.setup).permissions() & fs::perms::owner_exec, fs::perms::none);

    // The built engine itself carries the English module and no script or library.
    std::string built = slurp(bin("quillset"));
    size_t bm = built.size() - 28;
    EXPECT_EQ(built.substr(bm, 12), "934730434875");
    EXPECT_EQ(built.substr(bm - 15, 14), "[ENGLISH.LRM ]");
    EXPECT_EQ(le32(built, bm + 12), 0u);
    EXPECT_EQ(le32(built, bm + 20), 0u);
    EXPECT_NE(fs::status(bin("quillset")).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(StartupPayload, BuilderTakesAnEncryptedScriptAsItStands) {
    Folder f;
    std::string enc = f.tmp / "enc.inf";
    spit(enc, scrambled("Encrypted" + kBalanced));
    ASSERT_EQ(make_installer(f.setup, bin("ENGLISH.LRM"), enc, f.tmp.path).code, 0);
    std::string file = slurp(f.setup);
    uint32_t script = le32(file, file.size() - 28 + 12);
    EXPECT_EQ(file.substr(script + 9, kBalanced.size()), scrambled(kBalanced));
}

TEST(StartupPayload, BuilderRejectsBadInput) {
    Folder f;
    spit(f.tmp / "junk.lrm", "not a module");
    EXPECT_NE(make_installer(f.setup, f.tmp / "junk.lrm", "", f.tmp.path).code, 0);
    EXPECT_NE(make_installer(f.setup, bin("ENGLISH.LRM"), f.tmp / "missing.inf", f.tmp.path).code, 0);
    spit(f.tmp / "junk.pvl", std::string(100, 'x'));
    EXPECT_NE(make_installer(f.setup, bin("ENGLISH.LRM"), "", f.tmp.path, f.tmp / "junk.pvl").code, 0);
    EXPECT_NE(pack({"installer", "--engine", bin("quillset-bare")}, f.tmp.path).code, 0);
    EXPECT_NE(pack({"installer", "--frob", "x"}, f.tmp.path).code, 0);
    EXPECT_FALSE(fs::exists(f.setup));
}

TEST(StartupPayload, ScrambledScriptInPayloadIsRead) {
    Folder f;
    f.build(kUnbalanced);
    RunResult r = f.engine();
    EXPECT_TRUE(has(r, "Error Code 2242")) << r.out << r.err;
    EXPECT_FALSE(has(r, "unable to open script"));

    Folder ok;
    ok.build(kBalanced);
    r = ok.engine();
    EXPECT_EQ(r.code, kBalancedCode) << r.out << r.err;
    EXPECT_FALSE(has(r, "Error Code"));
}

TEST(StartupPayload, ScriptRunsUpToTheModuleRecord) {
    // The last line has no line end and is 511 characters long: one byte of the record behind it
    // would make it too long.
    Folder f;
    f.build(kBalanced + ";;" + std::string(509, 'x'));
    RunResult r = f.engine();
    EXPECT_EQ(r.code, kBalancedCode) << r.out << r.err;
    EXPECT_FALSE(has(r, "Error Code"));
}

TEST(StartupPayload, LowerCaseScriptTagCounts) {
    Folder f;
    f.build(kUnbalanced);
    std::string file = slurp(f.setup);
    uint32_t script = le32(file, file.size() - 28 + 12);
    file.replace(script + 1, 8, "[script]");
    spit(f.setup, file);
    RunResult r = f.engine();
    EXPECT_TRUE(has(r, "Error Code 2242")) << r.out;

    // Any other tag sends the engine to a script file beside it (there is none).
    file.replace(script + 1, 8, "[SCRIPX]");
    spit(f.setup, file);
    r = f.engine();
    EXPECT_TRUE(has(r, "\nunable to open script\n")) << r.out;
    EXPECT_EQ(r.code, 31);
}

TEST(StartupPayload, TrailerNearestTheEndWins) {
    Folder f;
    f.build(kUnbalanced);
    std::string file = slurp(f.setup);
    uint32_t module = le32(file, file.size() - 48);
    // A second trailer behind the first: same module, no script.
    file += trailer(module, "[ENGLISH.LRM ]", 0, 0, 0, 0);
    spit(f.setup, file);
    RunResult r = f.engine();
    EXPECT_TRUE(has(r, "\nunable to open script\n")) << r.out;
    EXPECT_FALSE(has(r, "2242"));

    // With a script beside it, that one is read.
    spit(f.dir + "/SETUP.INF", kBalanced);
    r = f.engine();
    EXPECT_EQ(r.code, kBalancedCode) << r.out;
    EXPECT_FALSE(has(r, "Error Code"));
}

TEST(StartupPayload, EncryptedScriptFileBesideTheEngine) {
    Folder f;
    f.build();
    spit(f.dir + "/SETUP.INF", scrambled("Encrypted" + kUnbalanced));
    RunResult r = f.engine();
    EXPECT_TRUE(has(r, "Error Code 2242")) << r.out;

    // Made by the builder's scramble command, it reads the same.
    spit(f.tmp / "plain.inf", kUnbalanced);
    RunResult s = pack({"scramble", f.tmp / "plain.inf", f.dir + "/SETUP.INF"}, f.tmp.path);
    ASSERT_EQ(s.code, 0) << s.err;
    r = f.engine();
    EXPECT_TRUE(has(r, "Error Code 2242")) << r.out;

    // A plain file is read as it stands.
    spit(f.dir + "/SETUP.INF", kUnbalanced);
    r = f.engine();
    EXPECT_TRUE(has(r, "Error Code 2242")) << r.out;
    spit(f.dir + "/SETUP.INF", kBalanced);
    r = f.engine();
    EXPECT_EQ(r.code, kBalancedCode) << r.out;
}

TEST(StartupPayload, SelfLocationUnderOldDos) {
    // DOS below 3 passes no program path: the current directory's *.EXE files are searched for
    // the marker, and the first that holds it is the installer file.
    Folder f;
    f.build(kUnbalanced);
    fs::copy_file(f.setup, f.tmp / "SETUP.EXE");
    spit(f.tmp / "AAA.EXE", std::string(3000, 'z'));
    std::string empty = f.tmp / "empty";
    fs::create_directories(empty);
    RunResult r = run(bin("quillset"), {"--source=" + empty, "--machine=dos=2.11"}, f.tmp.path);
    EXPECT_TRUE(has(r, "\nSETUP\n")) << r.out << r.err;
    EXPECT_TRUE(has(r, "Error Code 2242")) << r.out;

    // From DOS 3 on the program's own path counts, marker files around it or not.
    r = run(bin("quillset"), {"--source=" + empty, "--machine=dos=3.30"}, f.tmp.path);
    EXPECT_TRUE(has(r, "\nunable to open script\n")) << r.out;
    EXPECT_FALSE(has(r, "2242"));

    // No file with the marker: 2020 with an empty path.
    fs::remove(f.tmp / "SETUP.EXE");
    r = run(bin("quillset"), {"--source=" + empty, "--machine=dos=2.11"}, f.tmp.path);
    EXPECT_TRUE(has(r, "\nError Code 2020, file \n")) << r.out;
    EXPECT_EQ(r.code, 31);
}

}  // namespace

// ---- in process: the decisions the trailer leads to -------------------------------------------

#include <stdexcept>

#include "core/node.h"
#include "platform/host.h"
#include "script/reader.h"
#include "startup/payload.h"
#include "startup/startup.h"

namespace {

using test_support::Ended;

class StartupPayloadDecisions : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the test works in
    TempDir tmp;
    std::string dir = tmp / "prod";
    std::string module = slurp(bin("ENGLISH.LRM"));

    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override {
        release_script_list(session.script_table[0].head);
        test_support::stop_host();
        reset_startup_for_tests();
    }
    // Opens `file` (written as prod/SETUP) as the installer file and runs the payload step; the
    // script an earlier call read is let go first.
    int open(const std::string& file, bool read_script = true) {
        release_script_list(session.script_table[0].head);
        spit(dir + "/SETUP", file);
        std::vector<std::string> rest =
            test_support::start_host({"quillset", "--installer=" + dir + "/SETUP", "--drive=C:" + tmp.path});
        reset_startup_for_tests();
        g_startup.installer_path = rest[0];
        try {
            open_installer_payload(session, read_script);
        } catch (const Ended& e) {
            return e.code;
        }
        return -1;
    }
    // "MZ" + module + parts, positions filled in by the caller.
    std::string head() const { return "MZ" + module; }
};

TEST_F(StartupPayloadDecisions, ScriptWithoutLibraryEndsAtTheModuleRecord) {
    std::string f = head();
    uint32_t script = static_cast<uint32_t>(f.size());
    f += std::string("\x08[SCRIPT]", 9) + scrambled(kBalanced);
    f += trailer(2, "[ENGLISH.LRM ]", script, 0, 0, 0);
    ASSERT_EQ(open(f), -1);
    const PayloadState& p = g_payload;
    EXPECT_EQ(p.trailer.marker, f.size() - 28);
    // The product folder lies inside drive C:, so that is the installer file's drive.
    EXPECT_EQ(g_startup.installer_path, "C:\\PROD\\SETUP");
    EXPECT_EQ(g_startup.engine_directory, "C:\\PROD\\");
    EXPECT_EQ(g_startup.install_from_drive, 'C');
    EXPECT_TRUE(p.module_in_payload);
    EXPECT_TRUE(p.script_in_payload);
    EXPECT_FALSE(p.library_in_payload);
    EXPECT_TRUE(p.script_scrambled);
    EXPECT_EQ(p.script_start, script + 9);
    EXPECT_EQ(p.script_length, kBalanced.size());
    EXPECT_EQ(p.script_start + p.script_length, p.trailer.marker - 20);
    EXPECT_EQ(p.out_of_memory_text.size(), 2u);
}

TEST_F(StartupPayloadDecisions, LibraryNeedsBothTags) {
    std::string body = std::string("\x08[SCRIPT]", 9) + scrambled(kBalanced);
    struct LibCase {
        const char* name;
        std::string library_tag, directory_tag;
        bool in_payload;
    } cases[] = {
        {"both tags", std::string("\x05[PVL]", 6), std::string("\x05[PVM]", 6), true},
        {"directory tag in lower case", std::string("\x05[PVL]", 6), std::string("\x05[pvm]", 6), false},
        {"no library tag", std::string("\x05[XXX]", 6), std::string("\x05[PVM]", 6), false},
        {"library tag in lower case", std::string("\x05[pvl]", 6), std::string("\x05[PVM]", 6), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string f = head();
        uint32_t script = static_cast<uint32_t>(f.size());
        f += body;
        uint32_t library = static_cast<uint32_t>(f.size());
        f += c.library_tag + "member data";
        uint32_t directory = static_cast<uint32_t>(f.size());
        f += c.directory_tag + std::string(59, '\0');
        uint32_t block = static_cast<uint32_t>(f.size());
        f += std::string(300, '\0');
        f += trailer(2, "[ENGLISH.LRM ]", script, block, library, directory);
        ASSERT_EQ(open(f), -1);
        EXPECT_EQ(g_payload.library_in_payload, c.in_payload);
        EXPECT_EQ(g_payload.trailer.library_trailer_position, block);
        EXPECT_EQ(g_payload.trailer.library_directory_position, directory);
        EXPECT_EQ(g_payload.script_start, script + 9);
        // With the library in the payload the script ends at its tag, else at the record.
        uint32_t end = c.in_payload ? library : static_cast<uint32_t>(f.size() - 48);
        EXPECT_EQ(g_payload.script_start + g_payload.script_length, end);
    }
}

TEST_F(StartupPayloadDecisions, LibraryInFrontOfTheScriptLeavesNothingToRead) {
    std::string f = head();
    uint32_t library = static_cast<uint32_t>(f.size());
    f += std::string("\x05[PVL]", 6);
    uint32_t directory = static_cast<uint32_t>(f.size());
    f += std::string("\x05[PVM]", 6);
    uint32_t script = static_cast<uint32_t>(f.size());
    f += std::string("\x08[SCRIPT]", 9) + scrambled(kBalanced);
    f += trailer(2, "[ENGLISH.LRM ]", script, 0, library, directory);
    ASSERT_EQ(open(f), -1);
    EXPECT_TRUE(g_payload.library_in_payload);
    EXPECT_EQ(g_payload.script_length, 0u);
}

TEST_F(StartupPayloadDecisions, HelpStopsBeforeTheScript) {
    std::string f = head() + trailer(2, "[ENGLISH.LRM ]", 0, 0, 0, 0);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(open(f, false), -1);   // no *.inf anywhere, and none is looked for
    host::console_flush();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "QUILLSET Installer");   // message 54: the script is not in the payload
    EXPECT_FALSE(g_payload.script_in_payload);
    EXPECT_TRUE(g_payload.script_file.empty());
}

TEST_F(StartupPayloadDecisions, SeparateModuleIsReadFromItsStart) {
    spit(dir + "/FRENCH.LRM", module);
    std::string f = "MZ" + trailer(777, "[QSM         ]", 0, 0, 0, 0);
    spit(dir + "/SETUP.INF", kBalanced);
    ASSERT_EQ(open(f), -1);
    EXPECT_FALSE(g_payload.module_in_payload);
    EXPECT_EQ(g_payload.trailer.module_position, 0u);
    EXPECT_EQ(g_payload.script_file, "C:\\PROD\\SETUP.INF");
    EXPECT_EQ(g_payload.script_length, kBalanced.size());
    EXPECT_FALSE(g_payload.script_scrambled);
    EXPECT_STREQ(session.script_table[0].path, "C:\\PROD\\SETUP.INF");

    // An "Encrypted" header moves the start past it.
    spit(dir + "/SETUP.INF", scrambled("Encrypted" + kBalanced));
    ASSERT_EQ(open(f), -1);
    EXPECT_TRUE(g_payload.script_scrambled);
    EXPECT_EQ(g_payload.script_start, 9u);
    EXPECT_EQ(g_payload.script_length, kBalanced.size());
}

TEST_F(StartupPayloadDecisions, FailuresEndWithTheirCodes) {
    // No marker: 2229 and 31 whatever the exit code.
    session.run.exit_code = 31;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(open(std::string(3000, 'q')), 31);
    host::console_flush();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nError Code 2229\n");
    // A marker too near the start for a module record: the module is looked for beside it.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(open(std::string("934730434875") + std::string(16, '\0')), 255);
    host::console_flush();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nError Code 2232\n");
}

}  // namespace

namespace {

// A minimal single-file library: member data, the "[PVM]" tag, one 59-byte entry, the trailer
// block (product block, 107 bytes, no directories, one disk) and the 16-byte tail.
std::string tiny_library(uint8_t disks = 1) {
    std::string lib = "member bytes";
    uint32_t d = static_cast<uint32_t>(lib.size());
    lib += std::string("\x05[PVM]", 6);
    lib += std::string(59, '\0');
    uint32_t t = static_cast<uint32_t>(lib.size());
    lib += std::string(263 + 107, '\0');
    lib += std::string(2, '\0');            // directory count 0
    lib += static_cast<char>(disks);
    put32(lib, 0);
    put32(lib, t);
    put32(lib, 0);
    put32(lib, d);
    return lib;
}

TEST_F(StartupPayloadDecisions, BuilderEmbedsALibraryFile) {
    std::string lib = tiny_library();
    spit(tmp / "PROD.PVL", lib);
    spit(tmp / "script.txt", kBalanced);
    RunResult r = make_installer(tmp / "SETUP", bin("ENGLISH.LRM"), tmp / "script.txt", tmp.path, tmp / "PROD.PVL");
    ASSERT_EQ(r.code, 0) << r.err;
    std::string file = slurp(tmp / "SETUP");
    size_t m = file.size() - 28;
    uint32_t script = le32(file, m + 12), block = le32(file, m + 16), base = le32(file, m + 20),
             directory = le32(file, m + 24);
    EXPECT_EQ(file.substr(base, 6), std::string("\x05[PVL]", 6));
    EXPECT_EQ(file.substr(base + 6, lib.size()), lib);      // the library file unchanged behind the tag
    EXPECT_EQ(directory, base + 6 + 12);
    EXPECT_EQ(file.substr(directory, 6), std::string("\x05[PVM]", 6));
    EXPECT_EQ(block, base + 6 + 12 + 6 + 59);
    EXPECT_EQ(script + 9 + kBalanced.size(), base);          // the script ends where the library begins

    ASSERT_EQ(open(file), -1);
    EXPECT_TRUE(g_payload.library_in_payload);
    EXPECT_TRUE(g_payload.script_in_payload);
    EXPECT_EQ(g_payload.script_length, kBalanced.size());

    // A volume set cannot be embedded; a file whose tail points nowhere is refused.
    spit(tmp / "SET.PVL", tiny_library(2));
    EXPECT_NE(make_installer(tmp / "SETUP2", bin("ENGLISH.LRM"), "", tmp.path, tmp / "SET.PVL").code, 0);
    std::string broken = lib;
    broken[broken.size() - 4] = 'x';
    spit(tmp / "BROKEN.PVL", broken);
    EXPECT_NE(make_installer(tmp / "SETUP3", bin("ENGLISH.LRM"), "", tmp.path, tmp / "BROKEN.PVL").code, 0);
}

}  // namespace

namespace {

// A library made by the builder: one text file.
std::string built_library(const TempDir& tmp) {
    fs::create_directories(tmp / "src");
    spit(tmp / "src/hello.txt", "hello payload\n");
    spit(tmp / "src/manifest", "product \"Demo\"\nversion 1.0\nfile hello.txt\n");
    RunResult r = pack({"library", tmp / "src/manifest", tmp / "LIB.PVL"}, tmp.path);
    EXPECT_EQ(r.code, 0) << r.err;
    return tmp / "LIB.PVL";
}

TEST(StartupPayload, LibraryInThePayloadInstalls) {
    // Engine + module + script + library in one file; nothing beside it.
    Folder f;
    std::string lib = built_library(f.tmp);
    fs::create_directories(f.tmp / "c");
    spit(f.tmp / "s.inf", "[InstallationDirectory] := C:\\OUT\r\nQueAllFiles\r\nGetQuedFiles\r\n");
    ASSERT_EQ(make_installer(f.setup, bin("ENGLISH.LRM"), f.tmp / "s.inf", f.tmp.path, lib).code, 0);
    fs::remove(lib);
    RunResult r = f.engine({"--drive=C:" + (f.tmp / "c"), "--keys-text="});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_EQ(slurp(f.tmp / "c/OUT/HELLO.TXT"), "hello payload\n") << r.out;
}

TEST(StartupPayload, MapAndExtractUseTheNamedLibrary) {
    Folder f;
    f.build();
    fs::copy_file(built_library(f.tmp), f.dir + "/LIB.PVL");
    fs::create_directories(f.tmp / "c");
    RunResult r = f.engine({"--drive=C:" + (f.tmp / "c"), "--keys-text=", "-F", "lib.pvl"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_TRUE(has(r, "MAP OF PVL")) << r.out;
    EXPECT_TRUE(has(r, "HELLO.TXT")) << r.out;
    EXPECT_FALSE(fs::exists(f.tmp / "c/HELLO.TXT"));

    // Extract mode installs the matching members into the current directory.
    r = f.engine({"--drive=C:" + (f.tmp / "c"), "--keys-text=", "-X", "LIB.PVL", "*.TXT"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_EQ(slurp(f.tmp / "c/HELLO.TXT"), "hello payload\n") << r.out;
}

}  // namespace
