// quillset-pack patch and the engine both ways: the builder's patch, applied by the engine, gives
// the new file byte for byte for every size around the 4096-byte pieces, with the old file's
// last byte kept or dropped as the new file needs; blocks are found anywhere in the old file;
// libraries carry patch members and the engine installs them as patches.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/report.h"
#include "library_support.h"
#include "patch/patch.h"
#include "platform/host.h"
#include "test_support.h"
#include "ui/screen.h"
#include "ui_test_support.h"
#include "vars/vars.h"

using namespace library_test;

namespace {

// The new file made from the old one.
enum Change { Edited, Same, Prepended, Swapped, Unrelated };
const char* const kChangeNames[] = {"Edited", "Same", "Prepended", "Swapped", "Unrelated"};

std::string changed(const std::string& old_version, size_t new_size, Change how) {
    switch (how) {
    case Same: return old_version;
    case Prepended: return "new" + old_version;
    case Swapped: return old_version.substr(old_version.size() / 2) + old_version.substr(0, old_version.size() / 2);
    case Unrelated: return pattern_bytes(new_size, 9);
    case Edited: break;
    }
    std::string s = old_version.substr(0, std::min(new_size, old_version.size()));
    if (s.size() < new_size) s += pattern_bytes(new_size - s.size(), 2);
    if (!s.empty()) s[s.size() / 2] = static_cast<char>(s[s.size() / 2] ^ 0x5A);
    return s;
}

struct Pair {
    size_t old_size, new_size;
    Change how;
};

std::string pair_name(const ::testing::TestParamInfo<Pair>& info) {
    return "Old" + std::to_string(info.param.old_size) + "New" + std::to_string(info.param.new_size) +
           kChangeNames[info.param.how];
}

class PatchRoundTrip : public ::testing::TestWithParam<Pair> {
protected:
    test_support::TestSession session;   // the run the test works in
    TempDir tmp;
    std::string console;
    void SetUp() override {
        fs::create_directories(tmp / "C");
        test_support::start_host({"quillset", "--keys-text=", "--drive=C:" + (tmp / "C"), "--floppy=A:", "--exec=off"});
        ui_test::load_english(session);
        ui_of(session).display.windows_open = false;
        session.console = {[this](std::string_view t) { console += t; }, []() -> uint16_t { return 'Y'; }};
    }
    void TearDown() override {
        release_language_module(session);
        test_support::stop_host();
    }
};

TEST_P(PatchRoundTrip, EngineGivesTheNewFile) {
    const Pair& p = GetParam();
    std::string old_version = pattern_bytes(p.old_size, 1);
    std::string new_version = changed(old_version, p.new_size, p.how);
    spit(tmp / "old.bin", old_version);
    spit(tmp / "new.bin", new_version);
    RunResult r = pack({"patch", "--name", "prog.exe", tmp / "old.bin", tmp / "new.bin", tmp / "C/PROG.PAT"}, tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
    spit(tmp / "C/PROG.EXE", old_version);
    EXPECT_EQ(apply_patch(session, "C:\\PROG.PAT"), 1) << console;
    std::string result = slurp(tmp / "C/PROG.EXE");
    EXPECT_EQ(result.size(), new_version.size());
    EXPECT_TRUE(result == new_version);
    EXPECT_FALSE(fs::exists(tmp / "C/PROG.PAT"));
}

std::vector<Pair> pairs() {
    const size_t sizes[] = {0, 1, 2, 4095, 4096, 4097};
    std::vector<Pair> out;
    for (size_t a : sizes)
        for (size_t b : sizes) out.push_back({a, b, Edited});
    for (size_t a : sizes) {
        out.push_back({a, a, Same});
        out.push_back({a, a + 3, Prepended});
        out.push_back({a, a, Swapped});
    }
    out.push_back({300000, 300000, Swapped});
    out.push_back({300000, 250000, Unrelated});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PatchRoundTrip, ::testing::ValuesIn(pairs()), pair_name);

// A large binary with scattered edits, a moved block and an insertion: the patch holds little more
// than the changed bytes, because every unchanged stretch is found wherever it lies.
TEST(PatchBuilder, LargeBinaryPatchHoldsTheChangesOnly) {
    TempDir tmp;
    std::string old_version = pattern_bytes(4 << 20, 5);
    std::string new_version = old_version;
    for (size_t at = 1000; at < new_version.size(); at += 40000) new_version[at] = static_cast<char>(new_version[at] + 1);
    std::string moved = new_version.substr(1 << 20, 200000);
    new_version.erase(1 << 20, 200000);
    new_version.insert(3 << 20, moved);
    new_version.insert(2 << 20, "a stretch of new text in the middle");
    spit(tmp / "OLD.EXE", old_version);
    spit(tmp / "new.exe", new_version);
    RunResult r = pack({"patch", tmp / "OLD.EXE", tmp / "new.exe", tmp / "OLD.PAT"}, tmp.path);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string patch = slurp(tmp / "OLD.PAT");
    EXPECT_LT(patch.size(), 3000u);
    EXPECT_EQ(patch.substr(0, 18), std::string(kPatchCheckedSignature, kPatchSignatureSize));
    EXPECT_EQ(patch.substr(34, 12), "OLD.EXE     ");
}

TEST(PatchBuilder, RefusesANameThatIsNoDosName) {
    TempDir tmp;
    spit(tmp / "old-version.exe", "old");
    spit(tmp / "new-version.exe", "new");
    RunResult r = pack({"patch", tmp / "old-version.exe", tmp / "new-version.exe", tmp / "P.PAT"}, tmp.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--name"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tmp / "P.PAT"));
}

// ---- through a library and the engine ------------------------------------------------------------

const char kInstall[] =
    "[InstallationDirectory] := C:\\DEST\r\n"
    "QueAllFiles\r\n"
    "GetQuedFiles\r\n"
    "[QUILLSETExitCode] := 7\r\n"
    "SoLong Quietly\r\n";

TEST(PatchInstall, LibraryPatchMembersUpdateInstalledFiles) {
    Product p;
    std::string old_exe = pattern_bytes(200000, 3), old_dll = pattern_bytes(9000, 4);
    std::string new_exe = changed(old_exe, 210000, Edited), new_dll = "new" + old_dll;
    fs::create_directories(p.src + "/old");
    fs::create_directories(p.src + "/new");
    spit(p.src + "/old/PROG.EXE", old_exe);
    spit(p.src + "/new/PROG.EXE", new_exe);
    spit(p.src + "/old/LIB.DLL", old_dll);
    spit(p.src + "/new/LIB.DLL", new_dll);
    // One patch built by the library itself, one built beforehand and stored as it is.
    ASSERT_EQ(pack({"patch", p.src + "/old/LIB.DLL", p.src + "/new/LIB.DLL", p.src + "/LIB.PAT"}, p.tmp.path).code, 0);
    ASSERT_EQ(p.library("product P\nversion 2\n"
                        "file src/new/PROG.EXE patch-from=src/old/PROG.EXE name=PROG.PAT method=deflate\n"
                        "file src/LIB.PAT patch=yes method=implode\n").code, 0);
    fs::create_directories(p.target("DEST"));
    spit(p.target("DEST/PROG.EXE"), old_exe);
    spit(p.target("DEST/LIB.DLL"), old_dll);
    RunResult r = p.engine(kInstall, "");
    EXPECT_EQ(r.code, 7) << r.out << r.err << p.screen_text();
    EXPECT_TRUE(slurp(p.target("DEST/PROG.EXE")) == new_exe);
    EXPECT_EQ(slurp(p.target("DEST/LIB.DLL")), new_dll);
    EXPECT_EQ(tree_snapshot(p.target("DEST")).size(), 2u);   // the patch files are gone, no backups
}

TEST(PatchInstall, DamagedPatchMemberAsksToContinueAndKeepsTheOldFile) {
    Product p;
    std::string old_exe = pattern_bytes(50000, 3);
    spit(p.src + "/old.exe", old_exe);
    spit(p.src + "/new.exe", changed(old_exe, 50000, Edited));
    ASSERT_EQ(pack({"patch", "--name=PROG.EXE", p.src + "/old.exe", p.src + "/new.exe", p.src + "/FULL.PAT"}, p.tmp.path).code, 0);
    std::string patch = slurp(p.src + "/FULL.PAT");
    spit(p.src + "/PROG.PAT", patch.substr(0, patch.size() - 2));   // cut inside its last record
    ASSERT_EQ(p.library("product P\nversion 2\nfile src/PROG.PAT patch=yes\n").code, 0);
    fs::create_directories(p.target("DEST"));
    spit(p.target("DEST/PROG.EXE"), old_exe);
    RunResult r = p.engine(kInstall, "Y");
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    std::string screens = p.screen_text();
    EXPECT_NE(screens.find("unrecognized packing type: C:\\DEST\\PROG.PAT"), std::string::npos) << screens;
    EXPECT_NE(screens.find("Continue installing?"), std::string::npos) << screens;
    EXPECT_EQ(slurp(p.target("DEST/PROG.EXE")), old_exe);
    EXPECT_EQ(tree_snapshot(p.target("DEST")).size(), 1u);
}

// Writing the new version fails half-way (a file-size limit: the write itself fails) or would not
// fit the drive's free space: the continue box says so, the old version keeps its name and bytes,
// and neither the patch, a backup nor a temporary is left.
TEST(PatchInstall, FailingWriteKeepsTheOldFile) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        rlim_t file_size_limit;   // 0: none
    };
    for (const Case& c : {Case{"FileSizeLimit", {}, 100000}, Case{"FreeSpace", {"--free=C:100000"}, 0}}) {
        SCOPED_TRACE(c.name);
        Product p;
        std::string old_exe = pattern_bytes(300000, 3);
        spit(p.src + "/old.exe", old_exe);
        spit(p.src + "/new.exe", changed(old_exe, 300000, Edited));
        ASSERT_EQ(pack({"patch", "--name=PROG.EXE", p.src + "/old.exe", p.src + "/new.exe", p.src + "/PROG.PAT"},
                       p.tmp.path).code, 0);
        ASSERT_EQ(p.library("product P\nversion 2\nfile src/PROG.PAT patch=yes\n").code, 0);
        fs::create_directories(p.target("DEST"));
        spit(p.target("DEST/PROG.EXE"), old_exe);
        rlim_t limit = c.file_size_limit;
        std::function<void()> in_child;
        if (limit != 0)
            in_child = [limit] {
                struct rlimit rl {limit, limit};
                setrlimit(RLIMIT_FSIZE, &rl);
            };
        RunResult r = finish(p.start_engine(kInstall, "Y", c.extra, "", in_child), 30);
        EXPECT_EQ(r.code, 7) << r.out << r.err;
        std::string screens = p.screen_text();
        EXPECT_NE(screens.find("Error on drive C.  Disk is full."), std::string::npos) << screens;
        EXPECT_NE(screens.find("Continue installing?"), std::string::npos) << screens;
        EXPECT_TRUE(slurp(p.target("DEST/PROG.EXE")) == old_exe) << "the old version is damaged or gone";
        EXPECT_EQ(tree_snapshot(p.target("DEST")).size(), 1u);   // no patch, backup or temporary
    }
}

TEST(PatchInstall, ManifestPatchNeedsAMemberNameOfItsOwn) {
    Product p;
    p.source("PROG.EXE", "new");
    p.source("OLD.EXE", "old");
    fs::create_directories(p.src + "/o");
    spit(p.src + "/o/PROG.EXE", "old");
    RunResult r = p.library("product P\nversion 2\nfile src/PROG.EXE patch-from=src/o/PROG.EXE\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("a patch member needs a name of its own"), std::string::npos) << r.err;
}

}  // namespace
