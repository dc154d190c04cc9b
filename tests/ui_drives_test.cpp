// Drive and directory selection: the menu items, the automatic choice, the directory question.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "interp/interpreter.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "startup/startup.h"
#include "ui/boxes.h"
#include "ui/drives.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "vars/vars.h"

#include "ui_test_support.h"

namespace {

namespace fs = std::filesystem;


// Runs the drive menu and the directory question against drives that are really folders in a
// temporary tree, so created directories can be checked on disk. SetUp builds the tree, and start
// maps folders to C: and A: and queues the keys. The test then sets drive options or predefined
// values and calls the selection function, which leaves its result in the predefined installation
// drive and directory. What the user was shown is checked through screens().
class UiDrives : public ui_test::ScreenTest {
protected:
    UiDrives() : ScreenTest("drives") {}

    std::string root;

    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // folders. A tree left by an earlier run is removed first.
        root = (fs::temp_directory_path() / ("qs_ui_drives_" + std::to_string(::getpid()))).string();
        fs::remove_all(root);
        fs::create_directories(root + "/c");
        fs::create_directories(root + "/n");
        fs::create_directories(root + "/a");
    }
    void TearDown() override {
        ScreenTest::TearDown();
        vars_state(session).predefined = PredefinedValues{};
        // The host is reset before the tree goes, as its drives still point into these folders.
        host::reset_for_tests();
        fs::remove_all(root);
    }
    // Drive C: and floppy A: under root (C: with 4,000,000 bytes free), then `options`.
    void start(const std::string& keys, std::vector<std::string> options = {}) {
        // Needed because some tests call start twice: the directory chosen in the first run would
        // otherwise be the starting value of the second.
        vars_state(session).predefined = PredefinedValues{};
        // The standard drives go in front, so a test's own options follow them on the command
        // line.
        options.insert(options.begin(),
                       {"--drive=C:" + root + "/c", "--floppy=A:" + root + "/a", "--free=C:4000000"});
        ScreenTest::start(session, keys, options);
    }
    // Returns the whole screen log as one string, for tests that ask whether a text appeared at
    // some time and not on which screen.
    std::string screens() const {
        std::ifstream in(log_path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(UiDrives, OptionWordsAndThousands) {
    start("");
    EXPECT_EQ(drive_option_bit("requirefixed"), DO_REQUIRE_FIXED);
    EXPECT_EQ(drive_option_bit("AllowSingleSelection"), DO_ALLOW_SINGLE);
    EXPECT_EQ(drive_option_bit("NOGRAY"), DO_NO_GRAY);
    // A known word with something added must give 0, so words are matched in full, though without
    // regard to case.
    EXPECT_EQ(drive_option_bit("RequireFixedX"), 0);
    EXPECT_EQ(with_thousands(session, 5000000), "5,000,000");
    EXPECT_EQ(with_thousands(session, 999), "999");
    EXPECT_EQ(with_thousands(session, 1000), "1,000");
}

TEST_F(UiDrives, MenuItemsDimmedOrLeftOut) {
    start("");
    DriveFacts fixed;
    fixed.present = true;
    fixed.type = DT_FIXED;
    fixed.free = 4000000;
    std::string item = drive_menu_item(session, 'C', fixed, 5000000);
    // With 4,000,000 bytes free and 5,000,000 needed the item is dimmed, which the trailing FF
    // byte marks. Without the mark the item ends in the closing bracket of the free-space text.
    EXPECT_EQ(item, "C:  " + fetch_message_line(session, 103) + "  " + fetch_message_line(session, 105, {"4,000,000"}) + "\xFF");
    ui_of(session).drive_options = DO_NO_GRAY;
    EXPECT_EQ(drive_menu_item(session, 'C', fixed, 5000000).back(), ')');
    ui_of(session).drive_options = DO_SHOW_ADEQUATE;
    // An empty string means that the drive is left out of the menu altogether.
    EXPECT_EQ(drive_menu_item(session, 'C', fixed, 5000000), "");
    ui_of(session).drive_options = 0;
    EXPECT_EQ(drive_menu_item(session, 'C', fixed, 1000).back(), ')');  // enough space: not dimmed

    DriveFacts floppy;
    floppy.present = true;
    floppy.type = DT_REMOVABLE;
    // A floppy's free space is neither shown nor compared, so the item is not dimmed even though
    // 5,000,000 bytes are needed.
    EXPECT_EQ(drive_menu_item(session, 'A', floppy, 5000000), "A:  " + fetch_message_line(session, 104));
    ui_of(session).drive_options = DO_REQUIRE_FIXED;
    EXPECT_EQ(drive_menu_item(session, 'A', floppy, 0), "");
    ui_of(session).drive_options = 0;
    // Copied from the fixed drive, so that the CD-ROM flag alone decides whether the item is left
    // out.
    DriveFacts cd = fixed;
    cd.cdrom = true;
    EXPECT_EQ(drive_menu_item(session, 'D', cd, 0), "");
    ui_of(session).drive_options = DO_ALLOW_CDROM;
    EXPECT_NE(drive_menu_item(session, 'D', cd, 0), "");
}

TEST_F(UiDrives, RequireFixedWithOneFixedDriveAsksNothing) {
    start("");
    ui_of(session).drive_options = DO_REQUIRE_FIXED;
    // The old directory is on another drive: just the letter is exchanged, giving C:\APP. With no
    // directory set, the second half expects the root, C:\.
    vars_state(session).predefined.installation_directory = "D:\\APP";
    determine_installation_drive(session, 0, -1, 3);
    EXPECT_EQ(vars_state(session).predefined.installation_drive, 'C');
    EXPECT_EQ(vars_state(session).predefined.installation_directory, "C:\\APP");
    EXPECT_EQ(ui_of(session).drive_options, DO_REQUIRE_FIXED);  // kept for the next command

    start("");
    ui_of(session).drive_options = DO_REQUIRE_FIXED;
    determine_installation_drive(session, 0, -1, 3);
    EXPECT_EQ(vars_state(session).predefined.installation_directory, "C:\\");
}

TEST_F(UiDrives, AllowSingleSelectionShowsTheMenu) {
    start("{Enter}");
    ui_of(session).drive_options = DO_REQUIRE_FIXED | DO_ALLOW_SINGLE;
    determine_installation_drive(session, 0, -1, 3);
    EXPECT_EQ(vars_state(session).predefined.installation_drive, 'C');
    // Once the menu has been shown the options are used up, whereas the automatic choice in the
    // test above keeps them.
    EXPECT_EQ(ui_of(session).drive_options, 0);
    std::string s = screens();
    EXPECT_NE(s.find("SELECT A DRIVE FOR INSTALLATION"), std::string::npos);
    EXPECT_NE(s.find("C:  " + fetch_message_line(session, 103)), std::string::npos);
    EXPECT_EQ(s.find("A:  "), std::string::npos);
}

TEST_F(UiDrives, MenuWithTwoDrivesAndTypeAhead) {
    // The c moves the bar to the item that begins with that letter, and Enter takes it.
    start("c{Enter}");
    determine_installation_drive(session, 0, -1, 3);
    EXPECT_EQ(vars_state(session).predefined.installation_drive, 'C');
    std::string s = screens();
    EXPECT_NE(s.find("A:  " + fetch_message_line(session, 104)), std::string::npos);
}

TEST_F(UiDrives, DirectoryQuestionRefusalsAndAcceptance) {
    // C:\MY DIR (blank) and C:\SUPERPROG (nine characters) are refused; C:\APP\DATA.1 is taken.
    std::string clear = "{Home}" + std::string() + "{Del}{Del}{Del}{Del}{Del}{Del}{Del}{Del}{Del}{Del}{Del}{Del}{Del}{Del}";
    // The blank after each Enter dismisses the refusal. The refused path remains in the field, so
    // it is cleared before the next try; the longest, C:\SUPERPROG, has 12 characters, fewer than
    // the Dels in clear.
    start("C:\\MY DIR{Enter} " + clear + "C:\\SUPERPROG{Enter} " + clear + "C:\\APP\\DATA.1{Enter}");
    determine_installation_directory(session, "", 0, -1, 8);
    EXPECT_EQ(vars_state(session).predefined.installation_directory, "C:\\APP\\DATA.1");
    EXPECT_EQ(vars_state(session).predefined.installation_drive, 'C');
    EXPECT_TRUE(vars_state(session).predefined.installation_directory_set);
    // Both levels are created, as APP did not exist either.
    EXPECT_TRUE(fs::is_directory(root + "/c/APP/DATA.1"));
    std::string s = screens();
    EXPECT_NE(s.find("PLEASE CHOOSE YOUR INSTALLATION DIRECTORY"), std::string::npos);
    EXPECT_NE(s.find(fetch_message_line(session, 106)), std::string::npos);
}

TEST_F(UiDrives, DirectoryOnARemovableDriveUnderRequireFixed) {
    // A: is a floppy, so RequireFixed refuses it with message 13. Home and six Dels clear the six
    // characters of A:\APP for the second try.
    start("A:\\APP{Enter} {Home}{Del}{Del}{Del}{Del}{Del}{Del}C:\\OK{Enter}");
    ui_of(session).drive_options = DO_REQUIRE_FIXED | DO_NO_CREATE;
    determine_installation_directory(session, "", 0, -1, 8);
    EXPECT_EQ(vars_state(session).predefined.installation_directory, "C:\\OK");
    EXPECT_FALSE(fs::exists(root + "/c/OK"));  // NoCreate
    EXPECT_NE(screens().find(fetch_message_line(session, 13)), std::string::npos);
}

TEST_F(UiDrives, NetworkDirectoryAsksAndChecksRights) {
    // The key after Enter answers the question whether to use a network drive.
    start("N:\\NET{Enter}" + std::string(1, yes_char(session)), {"--network=N:" + root + "/n", "--free=N:9000000"});
    determine_installation_directory(session, "", 1000, -1, 8);
    EXPECT_EQ(vars_state(session).predefined.installation_directory, "N:\\NET");
    EXPECT_NE(screens().find(fetch_message_line(session, 12, {"N"})), std::string::npos);
    // The rights check must leave no file of this name behind in the directory.
    EXPECT_FALSE(fs::exists(root + "/n/NET/AMMAGATL.EDZ"));
    EXPECT_TRUE(fs::is_directory(root + "/n/NET"));

    // No answer is queued this time, because AllowNetwork drops the question. The search for
    // message 12 works because start begins a new log; the first run did show it.
    start("N:\\NET2{Enter}", {"--network=N:" + root + "/n", "--free=N:9000000"});
    ui_of(session).drive_options = DO_ALLOW_NETWORK | DO_NO_RIGHTS_CHECK;
    determine_installation_directory(session, "", 1000, -1, 8);
    EXPECT_EQ(vars_state(session).predefined.installation_directory, "N:\\NET2");
    EXPECT_EQ(screens().find(fetch_message_line(session, 12, {"N"})), std::string::npos);
}

TEST_F(UiDrives, InsufficientSpaceAsksToContinue) {
    // C: has 4,000,000 bytes free and 5,000,000 are asked for below, so the extra key says yes to
    // going on regardless.
    start("C:\\BIG{Enter}" + std::string(1, yes_char(session)));
    determine_installation_directory(session, "", 5000000, -1, 8);
    EXPECT_EQ(vars_state(session).predefined.installation_directory, "C:\\BIG");
    EXPECT_NE(screens().find(fetch_message_line(session, 18, {"C"})), std::string::npos);
}

TEST_F(UiDrives, EscapeLeavesTheDirectory) {
    start("{Esc}");
    ui_of(session).prompts.allow_escape = true;
    vars_state(session).predefined.installation_directory = "C:\\KEEP";
    determine_installation_directory(session, "", 0, -1, 8);
    EXPECT_EQ(vars_state(session).predefined.installation_directory, "C:\\KEEP");
    // Esc keeps the earlier directory but does not count it as chosen, so the flag tells the two
    // outcomes apart.
    EXPECT_FALSE(vars_state(session).predefined.installation_directory_set);
}

}  // namespace
