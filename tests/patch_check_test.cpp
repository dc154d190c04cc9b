// A patch member holds the file it patches to the versions its header describes, through the real
// engine and installers built by quillset-pack: a second run over the patched file leaves it as it
// is and counts it as installed; a file that is neither version is refused like a damaged patch
// and stays untouched; a patch in the plain header layout (made by earlier builders, kept as a
// fixture) still applies and is not applied twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_support.h"

using namespace library_test;

namespace {

const char kInstall[] =
    "[InstallationDirectory] := C:\\DEST\r\n"
    "Logging ON\r\n"
    "QueAllFiles\r\n"
    "GetQuedFiles\r\n"
    "[QUILLSETExitCode] := 7\r\n"
    "SoLong Quietly\r\n";

std::string fixture(const std::string& name) { return slurp(std::string(QS_SOURCE_DIR) + "/tests/fixtures/patch/" + name); }

// The old version, and the new one: scattered edits and a run of text of its own.
std::string old_exe() { return pattern_bytes(150000, 3); }
std::string new_exe() {
    std::string s = old_exe();
    for (size_t at = 500; at < s.size(); at += 30000) s[at] = static_cast<char>(s[at] ^ 0x5A);
    s.insert(70000, "a run of bytes only the new version has");
    return s;
}

// The installed file as the user sees it: bytes, permissions and modification time.
struct Seen {
    std::string bytes;
    fs::perms perms;
    fs::file_time_type time;
    bool operator==(const Seen&) const = default;
};
Seen seen(const std::string& path) { return {slurp(path), fs::status(path).permissions(), fs::last_write_time(path)}; }

// A library whose patch member (built by the library from the old version) updates DEST\PROG.EXE,
// beside an ordinary member.
void build_product(const Product& p) {
    fs::create_directories(p.src + "/old");
    spit(p.src + "/old/PROG.EXE", old_exe());
    p.source("PROG.EXE", new_exe());
    p.source("README.TXT", "read me\r\n");
    ASSERT_EQ(p.library("product P\nversion 2\n"
                        "file src/PROG.EXE patch-from=src/old/PROG.EXE name=PROG.PAT\n"
                        "file src/README.TXT\n").code, 0);
    fs::create_directories(p.target("DEST"));
    spit(p.target("DEST/PROG.EXE"), old_exe());
}

TEST(PatchCheck, SecondRunLeavesTheNewVersionAloneAndCountsItInstalled) {
    Product p;
    build_product(p);
    RunResult first = p.engine(kInstall, "");
    ASSERT_EQ(first.code, 7) << first.out << first.err << p.screen_text();
    ASSERT_TRUE(slurp(p.target("DEST/PROG.EXE")) == new_exe());
    std::string first_log = slurp(p.target("DEST/LOGFILE"));
    Seen patched = seen(p.target("DEST/PROG.EXE"));

    RunResult second = p.engine(kInstall, "");
    EXPECT_EQ(second.code, 7) << second.out << second.err;
    std::string screens = p.screen_text();
    EXPECT_EQ(screens.find("unrecognized packing type"), std::string::npos) << screens;
    EXPECT_EQ(screens.find("Continue installing?"), std::string::npos) << screens;
    EXPECT_TRUE(seen(p.target("DEST/PROG.EXE")) == patched) << "the patched file was changed again";
    // Logged as the first run logged it (the log grows by the same lines, no error line).
    std::string log = slurp(p.target("DEST/LOGFILE"));
    EXPECT_EQ(log, first_log + first_log) << log;
    auto names = tree_snapshot(p.target("DEST"));
    EXPECT_EQ(names.size(), 3u);   // PROG.EXE, README.TXT, LOGFILE: no patch, backup or temporary
    EXPECT_FALSE(names.count("PROG.PAT"));

    // Without Quietly the closing notices show: none says a selected file was not installed.
    RunResult third = p.engine("[InstallationDirectory] := C:\\DEST\r\nQueAllFiles\r\nGetQuedFiles\r\nSoLong\r\n",
                               "{Enter}{Enter}{Enter}");
    EXPECT_EQ(third.code, 31) << third.out << third.err;
    screens = p.screen_text();
    EXPECT_EQ(screens.find("Some files were selected but not installed."), std::string::npos) << screens;
    EXPECT_TRUE(seen(p.target("DEST/PROG.EXE")) == patched);
}

// A file that is neither version is refused as a damaged patch is: the same box naming the file,
// the same exit code for either answer, and the file exactly as it was.
TEST(PatchCheck, FileThatIsNeitherVersionIsRefusedAsADamagedPatchIs) {
    struct Case {
        const char* name;
        const char* named;   // the file the box names
    };
    const Case cases[] = {
        {"PatchCutShort", "PROG.PAT"},           // damaged patch: the reference
        {"InsertedByteChanged", "PROG.PAT"},     // records that do not make the new version
        {"FileEditedInPlace", "PROG.EXE"},       // same length, one byte changed
        {"FileOfAnotherLength", "PROG.EXE"},
    };
    for (const char* answer : {"Y", "N"}) {
        int reference_code = -1;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " answered " + answer);
            Product p;
            spit(p.src + "/old.exe", old_exe());
            spit(p.src + "/new.exe", new_exe());
            ASSERT_EQ(pack({"patch", "--name=PROG.EXE", p.src + "/old.exe", p.src + "/new.exe", p.src + "/FULL.PAT"},
                           p.tmp.path).code, 0);
            std::string patch = slurp(p.src + "/FULL.PAT");
            std::string installed = old_exe();
            std::string name = c.name;
            if (name == "PatchCutShort") {
                patch.resize(patch.size() - 2);
            } else if (name == "InsertedByteChanged") {
                size_t at = patch.find("only the new version");
                ASSERT_NE(at, std::string::npos);
                patch[at] = 'O';
            } else if (name == "FileEditedInPlace") {
                installed[1234] = static_cast<char>(installed[1234] + 1);
            } else {
                installed += "tail";
            }
            spit(p.src + "/PROG.PAT", patch);
            ASSERT_EQ(p.library("product P\nversion 2\nfile src/PROG.PAT patch=yes\n").code, 0);
            fs::create_directories(p.target("DEST"));
            spit(p.target("DEST/PROG.EXE"), installed);
            fs::permissions(p.target("DEST/PROG.EXE"), fs::perms::owner_read | fs::perms::group_read);
            Seen before = seen(p.target("DEST/PROG.EXE"));
            RunResult r = p.engine(kInstall, answer);
            std::string screens = p.screen_text();
            EXPECT_NE(screens.find(std::string("unrecognized packing type: C:\\DEST\\") + c.named), std::string::npos)
                << screens;
            EXPECT_NE(screens.find("Continue installing?"), std::string::npos) << screens;
            if (reference_code < 0) reference_code = r.code;
            EXPECT_EQ(r.code, reference_code) << r.out << r.err;
            if (std::string(answer) == "Y") {
                EXPECT_EQ(r.code, 7);
            }
            EXPECT_TRUE(seen(p.target("DEST/PROG.EXE")) == before) << "the file to patch was changed";
            auto names = tree_snapshot(p.target("DEST"));
            EXPECT_EQ(names.size(), 2u);   // PROG.EXE and LOGFILE: no patch, backup or temporary
            EXPECT_TRUE(names.count("PROG.EXE"));
        }
    }
}

// A patch in the plain layout, as quillset-pack wrote it before its header became binding: it
// still turns the old version into the new one, and a second run leaves the new one alone. A
// plain header whose values were never filled in (zeros) is applied to an empty file as before.
TEST(PatchCheck, PlainHeaderPatchStillAppliesAndOnlyOnce) {
    Product p;
    std::string old_notes = fixture("notes-old.dat"), new_notes = fixture("notes-new.dat");
    std::string patch = fixture("notes-plain.pat");
    ASSERT_EQ(patch.substr(0, 18), std::string("Patcher ver. 1.00\0", 18));
    spit(p.src + "/NOTES.PAT", patch);
    std::string unfilled = std::string("Patcher ver. 1.00\0", 18) + std::string(16, '\0') + "EMPTY.DAT   ";
    for (uint32_t v : {0u, 6u}) startup_e2e::put32(unfilled, v);   // copy limit 0, six bytes inserted
    unfilled += "filled";
    startup_e2e::put32(unfilled, 0);                               // resume at 0
    spit(p.src + "/EMPTY.PAT", unfilled);
    ASSERT_EQ(p.library("product P\nversion 2\nfile src/NOTES.PAT patch=yes\nfile src/EMPTY.PAT patch=yes\n").code, 0);
    fs::create_directories(p.target("DEST"));
    spit(p.target("DEST/NOTES.TXT"), old_notes);
    spit(p.target("DEST/EMPTY.DAT"), "");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        if (run == 2) spit(p.target("DEST/EMPTY.DAT"), "");
        RunResult r = p.engine(kInstall, "");
        EXPECT_EQ(r.code, 7) << r.out << r.err << p.screen_text();
        EXPECT_EQ(p.screen_text().find("Continue installing?"), std::string::npos) << p.screen_text();
        EXPECT_EQ(slurp(p.target("DEST/NOTES.TXT")), new_notes);
        EXPECT_EQ(slurp(p.target("DEST/EMPTY.DAT")), "filled");
        EXPECT_EQ(tree_snapshot(p.target("DEST")).size(), 3u);   // NOTES.TXT, EMPTY.DAT and LOGFILE
    }
}

}  // namespace
