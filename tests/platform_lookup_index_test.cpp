// The index of names kept per directory: a directory is read once however many new names are
// looked up and made in it, changes made by other processes are seen by the next lookup, and kept
// directories never lead outside the drive.
#include <sys/wait.h>

#include <functional>

#include "faulty_system.h"
#include "platform_test_support.h"

using namespace platform_test;
using test_support::Call;
using test_support::FaultySystem;

namespace {

int write_dos(const std::string& dos, const std::string& data) {
    host::Handle h;
    int e = host::create_file(dos, 0, h);
    if (e != host::E_OK) return e;
    size_t put = 0;
    e = host::write_file(h, data.data(), data.size(), put);
    int c = host::close_file(h);
    return e != host::E_OK ? e : c;
}

// Runs `change` in a child process, as another program on the machine would make it.
void in_other_process(const std::function<void()>& change) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        change();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class LookupIndex : public HostTest {
protected:
    std::string base, root, outside;
    void SetUp() override {
        HostTest::SetUp();
        // On a RAM file system where there is one: tens of thousands of synced files are made.
        char templ[] = "/dev/shm/qs-index-XXXXXX";
        char* d = access("/dev/shm", W_OK) == 0 ? mkdtemp(templ) : nullptr;
        base = d ? std::string(d) : path("");
        root = base + "/root";
        outside = base + "/outside";
        fs::create_directories(root);
        fs::create_directories(outside);
        start({"--drive=D:" + root, "--keys-text="});
    }
    void TearDown() override {
        HostTest::TearDown();
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    // Directory reads while `count` new files are made in one directory, each one looked up first
    // as the installer does (missing), then created, written and put in place.
    uint64_t reads_for_new_files(const std::string& dir, int count) {
        fs::create_directories(root + "/" + dir);
        FaultySystem system;
        for (int i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "D:\\%s\\F%05d.DAT", dir.c_str(), i);
            uint8_t attr = 0;
            EXPECT_EQ(host::get_attributes(name, attr), host::E_FILE_NOT_FOUND) << name;
            EXPECT_EQ(write_dos(name, "x"), host::E_OK) << name;
        }
        return system.calls(Call::ListDirectory);
    }
};

// Quadratic growth shows as reads in step with the file count; the index reads the directory once.
TEST_F(LookupIndex, NewNamesInOneDirectoryCostNoFurtherReads) {
    uint64_t small = reads_for_new_files("SMALL", 5000);
    uint64_t large = reads_for_new_files("LARGE", 20000);
    EXPECT_LE(small, 2u);
    EXPECT_LE(large, small + 1) << "5,000 files: " << small << " reads; 20,000 files: " << large;
    // Every file is there, found in any spelling.
    uint8_t attr = 0;
    EXPECT_EQ(host::get_attributes("D:\\large\\f19999.dat", attr), host::E_OK);
    EXPECT_EQ(std::distance(fs::directory_iterator(root + "/LARGE"), fs::directory_iterator()), 20000);
}

struct OutsideCase {
    const char* name;
    std::function<void(const std::string& dir)> change;  // made by another process in D:\DIR
    const char* lookup;                                  // then looked up by the engine
    int expected;                                        // get_attributes' answer
};

class OutsideChange : public LookupIndex, public ::testing::WithParamInterface<OutsideCase> {};

// The engine first makes files in D:\DIR and misses a name there (so the directory has its
// index); another process then changes the directory; the next lookup sees the change.
TEST_P(OutsideChange, IsSeenByTheNextLookup) {
    const OutsideCase& c = GetParam();
    std::string dir = root + "/DIR";
    fs::create_directories(dir);
    ASSERT_EQ(write_dos("D:\\DIR\\MINE.DAT", "mine"), host::E_OK);
    ASSERT_EQ(write_dos("D:\\DIR\\OLD.TXT", "old"), host::E_OK);
    uint8_t attr = 0;
    ASSERT_EQ(host::get_attributes("D:\\DIR\\NEW.TXT", attr), host::E_FILE_NOT_FOUND);
    ASSERT_EQ(host::get_attributes("D:\\DIR\\new.txt", attr), host::E_FILE_NOT_FOUND);
    in_other_process([&] { c.change(dir); });
    EXPECT_EQ(host::get_attributes(c.lookup, attr), c.expected);
    // The engine's own file is still found after the change.
    EXPECT_EQ(host::get_attributes("D:\\DIR\\mine.dat", attr), host::E_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OutsideChange,
    ::testing::Values(
        OutsideCase{"FileMadeInTheSameSpelling", [](const std::string& d) { spit(d + "/NEW.TXT", "n"); },
                    "D:\\DIR\\NEW.TXT", host::E_OK},
        OutsideCase{"FileMadeInAnotherCase", [](const std::string& d) { spit(d + "/new.txt", "n"); },
                    "D:\\DIR\\NEW.TXT", host::E_OK},
        OutsideCase{"FileRemoved", [](const std::string& d) { fs::remove(d + "/OLD.TXT"); }, "D:\\DIR\\OLD.TXT",
                    host::E_FILE_NOT_FOUND},
        OutsideCase{"FileRenamedToAnotherCase", [](const std::string& d) { fs::rename(d + "/OLD.TXT", d + "/old.txt"); },
                    "D:\\DIR\\OLD.TXT", host::E_OK},
        OutsideCase{"DirectoryMadeInAnotherCase", [](const std::string& d) { fs::create_directories(d + "/sub/deep"); },
                    "D:\\DIR\\SUB\\DEEP", host::E_OK}),
    [](const ::testing::TestParamInfo<OutsideCase>& i) { return std::string(i.param.name); });

class KeptDirectory : public LookupIndex, public ::testing::WithParamInterface<bool> {};

// A directory the engine has written in, then moved out of the drive or replaced by a link that
// leads out of it, is not written through: the name is looked up again beneath the root.
TEST_P(KeptDirectory, NeverLeadsOutsideTheDrive) {
    FaultySystem system;
    if (GetParam()) system.lack(host::Capability::Openat2);
    fs::create_directories(root + "/SUB");
    ASSERT_EQ(write_dos("D:\\SUB\\A.DAT", "a"), host::E_OK);
    // Moved out of the drive: the name is gone.
    fs::rename(root + "/SUB", outside + "/SUB");
    EXPECT_EQ(write_dos("D:\\SUB\\B.DAT", "b"), host::E_PATH_NOT_FOUND);
    EXPECT_FALSE(fs::exists(outside + "/SUB/B.DAT"));
    // A link under the old name that leads out of the drive, relative or absolute.
    for (const std::string& target : {std::string("../outside/SUB"), outside + "/SUB"}) {
        fs::remove(root + "/SUB");
        fs::create_symlink(target, root + "/SUB");
        EXPECT_NE(write_dos("D:\\SUB\\C.DAT", "c"), host::E_OK) << target;
        EXPECT_FALSE(fs::exists(outside + "/SUB/C.DAT")) << target;
    }
    // A new directory under the old name is the one written in.
    fs::remove(root + "/SUB");
    fs::create_directories(root + "/SUB");
    ASSERT_EQ(write_dos("D:\\SUB\\D.DAT", "d"), host::E_OK);
    EXPECT_EQ(slurp(root + "/SUB/D.DAT"), "d");
    EXPECT_FALSE(fs::exists(outside + "/SUB/D.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Files, KeptDirectory, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "HandWalk" : "Openat2"; });

// The engine's own renames and removals keep the index true: old names go, new spellings answer.
TEST_F(LookupIndex, OwnRenamesAndRemovalsKeepTheIndexTrue) {
    fs::create_directories(root + "/DIR");
    ASSERT_EQ(write_dos("D:\\DIR\\ONE.DAT", "1"), host::E_OK);
    uint8_t attr = 0;
    ASSERT_EQ(host::get_attributes("D:\\DIR\\TWO.DAT", attr), host::E_FILE_NOT_FOUND);
    ASSERT_EQ(host::rename_file("D:\\DIR\\ONE.DAT", "D:\\DIR\\two.dat"), host::E_OK);
    EXPECT_EQ(host::get_attributes("D:\\DIR\\ONE.DAT", attr), host::E_FILE_NOT_FOUND);
    EXPECT_EQ(host::get_attributes("D:\\DIR\\TWO.DAT", attr), host::E_OK);
    ASSERT_EQ(host::duplicate_file("D:\\DIR\\TWO.DAT", "D:\\DIR\\Three.Dat"), host::E_OK);
    EXPECT_EQ(host::get_attributes("D:\\DIR\\THREE.DAT", attr), host::E_OK);
    ASSERT_EQ(host::delete_file("D:\\DIR\\TWO.DAT"), host::E_OK);
    EXPECT_EQ(host::get_attributes("D:\\DIR\\two.dat", attr), host::E_FILE_NOT_FOUND);
    ASSERT_EQ(host::make_directory("D:\\DIR\\Inner"), host::E_OK);
    ASSERT_EQ(write_dos("D:\\DIR\\INNER\\X.DAT", "x"), host::E_OK);
    ASSERT_EQ(host::delete_file("D:\\DIR\\INNER\\X.DAT"), host::E_OK);
    ASSERT_EQ(host::remove_directory("D:\\DIR\\INNER"), host::E_OK);
    EXPECT_EQ(host::get_attributes("D:\\DIR\\INNER", attr), host::E_FILE_NOT_FOUND);
    EXPECT_EQ(write_dos("D:\\DIR\\INNER\\Y.DAT", "y"), host::E_PATH_NOT_FOUND);
    // The same directory made again is written in, not the removed one.
    ASSERT_EQ(host::make_directory("D:\\DIR\\INNER"), host::E_OK);
    ASSERT_EQ(write_dos("D:\\DIR\\INNER\\Z.DAT", "z"), host::E_OK);
    EXPECT_EQ(slurp(root + "/DIR/INNER/Z.DAT"), "z");
}

}  // namespace
