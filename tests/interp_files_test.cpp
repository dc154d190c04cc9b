// File and directory commands and the shared path routines on a mounted drive C:.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "library/paths.h"
#include "core/settings.h"
#include "interp_test_support.h"
#include "platform/host.h"
#include "sysinfo/sysinfo.h"

namespace fs = std::filesystem;

namespace {

using interp_test::Ended;
using interp_test::Script;

// Runs file and directory script lines, and the path routines behind them, against a fresh
// temporary directory mounted as drive C:, then checks the outcome on the real file system and
// through host calls. SetUp must create the directory before starting the headless host, which is
// given its path as an option; TearDown stops the host before deleting the tree. The helpers touch
// and has take paths relative to that root, while scripts and host calls name the same files under
// C:\.
class InterpFiles : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the test works in
    void SetUp() override {
        char tmpl[] = "/tmp/qs_interp_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // mkdtemp writes the final name into tmpl, so the path is usable only after that call;
        // canonical then resolves any symbolic link in it.
        root_ = fs::canonical(tmpl);
        interp_test::start_headless_host({"--drive=C:" + root_.string()});
    }
    void TearDown() override {
        test_support::stop_host();
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void touch(const std::string& rel, const std::string& text = "x") {
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel) << text;
    }
    bool has(const std::string& rel) { return fs::exists(root_ / rel); }

    fs::path root_;
};

TEST_F(InterpFiles, DirectoriesAndFiles) {
    touch("OLD.TXT", "old");
    // None of the target directories exist beforehand, so CreateFile and SetLogFileTo have to make
    // the missing parents themselves. The CreateFile path reaches the script with doubled
    // backslashes and still means DATA\SUB\NEW.DAT.
    Script s{
        "CreateDirectoryIfNecessary C:\\APP\\BIN\\TOOLS\\",
        "CreateFile C:\\\\DATA\\\\SUB\\\\NEW.DAT",
        "RenameFile C:\\OLD.TXT to NEWER.TXT",
        "SetLogFileTo C:\\LOGS\\DEEP\\INSTALL.LOG",
        "SetFileAttrTo 21 for C:\\NEWER.TXT",
        "ChangeDirectoryTo C:\\APP\\BIN",
    };
    s.run();
    EXPECT_TRUE(fs::is_directory(root_ / "APP" / "BIN" / "TOOLS"));
    EXPECT_TRUE(has("DATA/SUB/NEW.DAT"));
    EXPECT_EQ(fs::file_size(root_ / "DATA" / "SUB" / "NEW.DAT"), 0u);
    EXPECT_FALSE(has("OLD.TXT"));
    EXPECT_TRUE(has("NEWER.TXT"));
    EXPECT_TRUE(fs::is_directory(root_ / "LOGS" / "DEEP"));
    EXPECT_EQ(s.session.settings.log_file, "C:\\LOGS\\DEEP\\INSTALL.LOG");
    uint8_t attr = 0;
    ASSERT_EQ(host::get_attributes("C:\\NEWER.TXT", attr), host::E_OK);
    // The script's 21 is read as hexadecimal. The mask leaves other attribute bits out of the
    // check.
    EXPECT_EQ(attr & 0x21, 0x21);
    std::string cwd;
    host::get_current_directory(0, cwd);
    // The host gives the current directory without drive letter or leading backslash.
    EXPECT_EQ(cwd, "APP\\BIN");
    host::set_attributes("C:\\NEWER.TXT", 0);
}

TEST_F(InterpFiles, RemoveDirectoryTreeKeepsTheCurrentDirectory) {
    touch("TREE/A.TXT");
    touch("TREE/SUB/B.TXT");
    touch("TREE/SUB/DEEP/C.TXT");
    touch("KEEP/K.TXT");
    // A read-only, hidden file in the middle of the tree must not stop the removal.
    host::set_attributes("C:\\TREE\\SUB\\B.TXT", host::ATTR_READONLY | host::ATTR_HIDDEN);
    host::change_directory("C:\\KEEP");
    remove_directory_tree(session, "C:\\TREE");
    EXPECT_FALSE(has("TREE"));
    EXPECT_TRUE(has("KEEP/K.TXT"));
    std::string cwd;
    host::get_current_directory(0, cwd);
    EXPECT_EQ(cwd, "KEEP");
    remove_directory_tree(session, "C:\\MISSING");  // nothing there: nothing happens
}

TEST_F(InterpFiles, MakeDirectoryPathLimits) {
    EXPECT_TRUE(make_directory_path(session, "C:\\"));
    EXPECT_TRUE(make_directory_path(session, "C:"));
    EXPECT_TRUE(make_directory_path(session, "C:\\ONE\\TWO"));
    EXPECT_TRUE(is_directory("C:\\ONE\\TWO"));
    // Longer than 65 characters: error 47, which ends the program.
    EXPECT_THROW(make_directory_path(session, "C:\\" + std::string(70, 'A')), Ended);
}

TEST_F(InterpFiles, PathRoutinesAskTheDrivesNotTheDriveMap) {
    // DefineDrive changes what the engine assumes of a drive, not what the drive holds: the
    // path routines keep working on C: called absent, and Q: made present has no root to remove
    // (removing a drive's root would ask message 43 first, and no key is waiting).
    ensure_survey(session);
    touch("TREE/A.TXT");
    Script s{
        "DefineDrive C absent",
        "DefineDrive Q local fixed",
        "CreateDirectoryIfNecessary C:\\APP\\BIN",
        "ChangeDirectoryTo C:\\APP",
        "RemoveDirectoryTree C:\\TREE",
        "RemoveDirectoryTree Q:\\",
    };
    // The script runs in the fixture's session, so the drive changes it makes are the ones
    // drive_present reads below.
    s.run(session);
    EXPECT_FALSE(drive_present(session, 'C'));
    EXPECT_TRUE(drive_present(session, 'Q'));
    EXPECT_TRUE(fs::is_directory(root_ / "APP" / "BIN"));
    EXPECT_FALSE(has("TREE"));
    std::string cwd;
    host::get_current_directory(0, cwd);
    EXPECT_EQ(cwd, "APP");
    EXPECT_TRUE(is_directory("C:\\"));
    EXPECT_FALSE(is_directory("Q:\\"));
}

TEST_F(InterpFiles, RenameWithoutTheWordToIsRefused) {
    touch("A.TXT");
    Script s{"RenameFile C:\\A.TXT B.TXT"};
    EXPECT_THROW(s.run(), Ended);
    EXPECT_TRUE(has("A.TXT"));
}

}  // namespace
