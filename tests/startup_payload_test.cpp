// End to end: installer files with parts in the payload or beside them, through the real
// build/quillset. A script that opens an InCase block without closing it makes the reader end
// the run with 2242, which shows that the script was found and descrambled correctly.
#include <gtest/gtest.h>

#include "script/reader.h"
#include "startup_e2e.h"

using namespace startup_e2e;

namespace {

const std::string kUnbalanced = ";; a case block left open\r\nInCase\r\n";
const std::string kBalanced = "InCase\r\nEndInCase\r\n";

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
    // Installer with the English module and, when given, `script` in the payload.
    void build(const std::string& script = "") {
        std::string module = bin("ENGLISH.LRM");
        std::string script_file;
        if (!script.empty()) {
            script_file = tmp / "script.txt";
            spit(script_file, script);
        }
        RunResult r = make_installer(setup, module, script_file, tmp.path);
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
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_FALSE(has(r, "Error Code"));
}

TEST(StartupPayload, ScriptRunsUpToTheModuleRecord) {
    // The last line has no line end and is 511 characters long: one byte of the record behind it
    // would make it too long.
    Folder f;
    f.build("InCase\r\nEndInCase\r\n;;" + std::string(509, 'x'));
    RunResult r = f.engine();
    EXPECT_EQ(r.code, 31) << r.out << r.err;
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
    EXPECT_EQ(r.code, 31) << r.out;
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
    EXPECT_EQ(r.code, 31) << r.out;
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
