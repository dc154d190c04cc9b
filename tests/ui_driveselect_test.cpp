// Drive and directory selection through the real engine: the drive menu and the directory
// question driven by key scripts over mounted drives, checked on the screen log and the disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup_e2e.h"
#include "sysinfo_test_support.h"
#include "ui/drives.h"
#include "ui/state.h"

namespace {

using namespace startup_e2e;

// Runs the installed engine as a child process against throwaway directories that stand in for
// drives, then judges it by its exit code, its screen log and what it left on disk. An Install
// writes the script into p, and run_with mounts c as C: plus whatever drives a test adds, feeds
// the keys and returns the result. The screen log must be read before the Install goes out of
// scope, because its destructor deletes the tree. The last test skips the child process and asks
// the menu code directly for its item texts, after the machine has been surveyed.
struct Install {
    std::string dir;
    explicit Install(const std::string& script) {
        // The process id keeps parallel test runs apart, and the counter keeps apart several
        // Installs in one process, such as s and t in one test or the one made on each pass of a
        // loop.
        dir = (fs::temp_directory_path() / ("qs_drivesel_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++)))
                  .string();
        fs::remove_all(dir);
        // The script goes into p and c becomes drive C:. The other three exist on disk but are no
        // drive until a test mounts them through its mounts list.
        for (const char* sub : {"p", "c", "d", "n", "b"}) fs::create_directories(dir + "/" + sub);
        std::string crlf;
        for (char c : script) {
            // The engine gets its script with CR LF line ends, so "SoLong\n" is written as
            // "SoLong\r\n". The scripts passed in must hold bare LF, or a line would end in two
            // CRs.
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        spit(dir + "/p/setup.inf", crlf);
    }
    ~Install() { fs::remove_all(dir); }
    static int& counter() {
        static int n = 0;
        return n;
    }
    // Each mount is a complete command-line option in which {T} stands for this Install's
    // directory, so "--drive=D:{T}/d" mounts its subdirectory d as D:. C: is mounted on every call
    // and needs no entry.
    RunResult run_with(const std::string& keys, const std::vector<std::string>& mounts) {
        std::vector<std::string> args{"--source=" + dir + "/p", "--drive=C:" + dir + "/c", "--keys-text=" + keys,
                                      "--screen-log=" + dir + "/screen.log"};
        for (const std::string& m : mounts) {
            std::string a = m;
            // The search restarts at the front after each replacement, so an option may hold {T}
            // more than once. It ends only because the directory name itself doesn't contain {T}.
            for (size_t at; (at = a.find("{T}")) != std::string::npos;) a.replace(at, 3, dir);
            args.push_back(a);
        }
        args.push_back("setup.inf");
        return run(bin("quillset"), args, dir, 60);
    }
    std::string log() const { return slurp(dir + "/screen.log"); }
    bool has(const std::string& text) const { return log().find(text) != std::string::npos; }
};


// Keys that empty an input field whatever default it shows: End moves behind the text, then 40
// backspaces remove up to 40 characters. A longer default would leave its first characters in
// front of the path typed next.
std::string erase() {
    std::string k = "{End}";
    for (int i = 0; i < 40; ++i) k += "{Backspace}";
    return k;
}

TEST(DriveSelection, MenuListsDrivesWithSpaceAndTakesTheChosenOne) {
    Install s("DetermineInstallationDrive 5000000\nPopUp \"Chosen [InstallationDirectory]\"\nSoLong\n");
    // The d moves to the D: item and Enter takes it; x closes the pop-up that prints the result.
    // The --free options fix the sizes, so the figures checked below don't depend on the host's
    // disk.
    RunResult r = s.run_with("d{Enter}x", {"--drive=D:{T}/d", "--free=C:4000000", "--free=D:9000000"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    for (const char* text : {"SELECT A DRIVE FOR INSTALLATION",
                             "You'll need 5000000 bytes of available space for fixed drive installation.",
                             "A:  a removable drive", "C:  a local fixed drive  (4,000,000 bytes available)",
                             "D:  a local fixed drive  (9,000,000 bytes available)", "Chosen D:\\"})
        EXPECT_TRUE(s.has(text)) << text;
}

TEST(DriveSelection, ShowAdequateDrivesLeavesOutSmallDrives) {
    Install s("DetermineInstallationDrive 5000000 ShowAdequateDrives DisallowNetwork\n"
            "PopUp \"Chosen [InstallationDirectory]\"\nSoLong\n");
    // C: has 4,000,000 bytes against 5,000,000 needed and N: is ruled out by DisallowNetwork, so
    // A: and D: remain. Enter without moving therefore takes A:, which is listed although no free
    // space is given for it.
    RunResult r = s.run_with("{Enter}x", {"--drive=D:{T}/d", "--network=N:{T}/n", "--free=C:4000000",
                                          "--free=D:9000000", "--free=N:9000000"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_FALSE(s.has("C:  a local fixed drive"));
    EXPECT_FALSE(s.has("N:  a remote fixed drive"));
    EXPECT_TRUE(s.has("D:  a local fixed drive  (9,000,000 bytes available)"));
    EXPECT_TRUE(s.has("A:  a removable drive"));
    EXPECT_TRUE(s.has("Chosen A:\\"));  // the first item
}

TEST(DriveSelection, NetworkDrivesAndTooLittleSpace) {
    // C: has too little space: message 15, Yes shows the menu again; then the network drive.
    Install s("DetermineInstallationDrive 5000000 RequireNetwork\nPopUp \"Chosen [InstallationDirectory]\"\n"
            "DetermineInstallationDrive 5000000\nPopUp \"Then [InstallationDirectory]\"\nSoLong\n");
    // One literal per step: N: is taken from the RequireNetwork menu and the pop-up closed; c
    // picks the small C: and y asks for another try; n then picks N: and x closes the second
    // pop-up.
    RunResult r = s.run_with("{Enter}x" "c{Enter}y" "n{Enter}x",
                             {"--network=N:{T}/n", "--free=C:4000000", "--free=N:9000000"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_TRUE(s.has("N:  a remote fixed drive  (9,000,000 bytes available)"));
    EXPECT_TRUE(s.has("Chosen N:\\"));
    EXPECT_TRUE(s.has("Drive C might not have sufficient space.  Try another?"));
    EXPECT_TRUE(s.has("Then N:\\"));
}

TEST(DriveSelection, OneFixedDriveWithRequireFixedAsksNothing) {
    // The directory is preset on D: to show that only the drive part is replaced: with C: as the
    // single fixed drive, D:\APP becomes C:\APP.
    Install s("[InstallationDirectory] := D:\\APP\nDetermineInstallationDrive RequireFixed\n"
            "PopUp \"Dir [InstallationDirectory]\"\nSoLong\n");
    // The single key is for the pop-up. If a menu did open, it would swallow the x and the pop-up
    // would have no key left.
    RunResult r = s.run_with("x", {});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_TRUE(s.has("Dir C:\\APP"));
    EXPECT_FALSE(s.has("SELECT A DRIVE"));

    // The same single drive, but AllowSingleSelection brings the menu up anyway, so an Enter is
    // needed before the x. No directory was set beforehand, and the result is the bare root C:\.
    Install t("DetermineInstallationDrive RequireFixed AllowSingleSelection\n"
            "PopUp \"Dir [InstallationDirectory]\"\nSoLong\n");
    r = t.run_with("{Enter}x", {});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_TRUE(t.has("SELECT A DRIVE FOR INSTALLATION"));
    EXPECT_TRUE(t.has("C:  a local fixed drive"));
    EXPECT_FALSE(t.has("A:  a removable drive"));
    EXPECT_TRUE(t.has("Dir C:\\"));
}

TEST(DriveSelection, NoSuitableDriveEndsTheEngine) {
    // No RAM drive is mounted, so nothing qualifies. The x answers the message, and the script
    // must stop there instead of going on to its pop-up.
    Install s("DetermineInstallationDrive RequireRAM AllowSingleSelection\nPopUp \"not reached\"\nSoLong\n");
    RunResult r = s.run_with("x", {});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_TRUE(s.has("Sorry, no suitable installation drive is present."));
    EXPECT_FALSE(s.has("not reached"));
}

TEST(DriveSelection, DirectoryQuestionRefusesBadPathsAndCreatesTheDirectory) {
    Install s("DetermineInstallationDirectory C:\\MY\nPopUp \"Dir [InstallationDirectory]\"\nSoLong\n");
    // Three refused answers, then a good one. MY DIR holds a blank, SUPERPROG has nine letters
    // where a DOS name allows eight, and Q: isn't mounted. The x after each of them closes its
    // message, and the field is emptied again before the next try; the last x closes the pop-up.
    std::string keys = erase() + "C:\\MY DIR{Enter}x" + erase() + "C:\\SUPERPROG{Enter}x" + erase() +
                       "Q:\\APP{Enter}x" + erase() + "C:\\APP\\DATA.1{Enter}x";
    RunResult r = s.run_with(keys, {});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_TRUE(s.has("PLEASE CHOOSE YOUR INSTALLATION DIRECTORY"));
    EXPECT_TRUE(s.has("(USE A FIXED OR REMOVABLE DRIVE)"));
    EXPECT_TRUE(s.has("Please choose a full path (include \":\\\")."));
    EXPECT_TRUE(s.has("Drive Q isn't present.  Try another?"));
    EXPECT_TRUE(s.has("Dir C:\\APP\\DATA.1"));
    // Both levels, APP and DATA.1, have to be made, since c starts out empty.
    EXPECT_TRUE(fs::is_directory(s.dir + "/c/APP/DATA.1"));
}

TEST(DriveSelection, RemovableRefusedUnderRequireFixed) {
    Install s("DetermineInstallationDirectory 1000 RequireFixed NoCreate\nPopUp \"Dir [InstallationDirectory]\"\nSoLong\n");
    // B: is refused and x closes the message; C:\APP is then accepted and the last x closes the
    // pop-up.
    std::string keys = erase() + "B:\\APP{Enter}x" + erase() + "C:\\APP{Enter}x";
    RunResult r = s.run_with(keys, {"--floppy=B:{T}/b"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_TRUE(s.has("(USE A FIXED DRIVE)"));
    // The directory question groups the digits, while the heading of the drive menu prints the
    // same kind of figure plain, as 5000000.
    EXPECT_TRUE(s.has("You'll need 1,000 bytes of available space"));
    EXPECT_TRUE(s.has("You must install to a fixed drive.  Please select another."));
    EXPECT_TRUE(s.has("Dir C:\\APP"));
    EXPECT_FALSE(fs::exists(s.dir + "/c/APP"));  // NoCreate
}

TEST(DriveSelection, TooLittleRealSpaceAsksOnAnyDrive) {
    // The directory question compares the drive's real free space, removable drives included:
    // No asks the directory again (C: is taken then), Yes takes the drive at once.
    struct Case {
        const char* path;
        const char* mount;
        const char* free;
        // Whether the free space given falls short of the 5,000,000 bytes both directory questions
        // ask for: 1000 does, 9000000 doesn't.
        bool asked;
    } cases[] = {
        {"B:\\APP", "--floppy=B:{T}/b", "--free=B:1000", true},
        {"B:\\APP", "--floppy=B:{T}/b", "--free=B:9000000", false},
        {"D:\\APP", "--drive=D:{T}/d", "--free=D:1000", true},
        {"D:\\APP", "--drive=D:{T}/d", "--free=D:9000000", false},
    };
    for (const Case& c : cases) {
        Install s("DetermineInstallationDirectory 5000000 NoCreate\nPopUp \"Dir [InstallationDirectory]\"\n"
                  "DetermineInstallationDirectory 5000000 NoCreate\nPopUp \"Then [InstallationDirectory]\"\nSoLong\n");
        std::string path = c.path;
        // When the question comes up, the first round answers n and falls back to C:\OTHER, and
        // the second answers y and keeps the path; each x closes a pop-up. When it doesn't, an n
        // or y would be a stray key, so both rounds are just path, Enter and x.
        std::string keys = c.asked ? erase() + path + "{Enter}n" + erase() + "C:\\OTHER{Enter}x" + erase() + path + "{Enter}yx"
                                   : erase() + path + "{Enter}x" + erase() + path + "{Enter}x";
        // C: gets 9,000,000 bytes so that the fallback C:\OTHER passes the same space check
        // without a question of its own.
        RunResult r = s.run_with(keys, {c.mount, c.free, "--free=C:9000000"});
        EXPECT_EQ(r.code, 31) << c.path << c.free << r.out << r.err;
        std::string question = std::string("Drive ") + path[0] + " doesn't have sufficient space.  Continue anyway?";
        EXPECT_EQ(s.has(question), c.asked) << c.path << " " << c.free;
        // The first pop-up shows the fallback when the question was asked, since No rejects the
        // path. The second shows the path in both cases.
        EXPECT_TRUE(s.has(std::string("Dir ") + (c.asked ? "C:\\OTHER" : c.path))) << c.path << " " << c.free;
        EXPECT_TRUE(s.has("Then " + path)) << c.path << " " << c.free;
    }
}

TEST(DriveSelection, DriveLetterInputFollowsTheDriveMap) {
    // A mounted drive that DefineDrive calls absent is refused (message 17); a letter that only
    // DefineDrive made present is taken.
    Install s("DefineDrive Q local fixed\nDefineDrive D absent\nDialog [InstallFromDrive]\n\"Which drive?\"\nEndDialog\n"
              "PopUp \"From [InstallFromDrive]\"\nSoLong\n");
    // D is refused and its message closed with x; the question then returns and takes Q, and the
    // last x closes the pop-up.
    RunResult r = s.run_with("D{Enter}x" "Q{Enter}x", {"--drive=D:{T}/d"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_TRUE(s.has("Which drive?"));
    EXPECT_TRUE(s.has("Drive D isn't present.  Try another?"));
    EXPECT_FALSE(s.has("Drive Q isn't present."));
    EXPECT_TRUE(s.has("From Q"));
}

TEST(DriveSelection, NetworkDirectoryConfirmationAndRights) {
    // Without AllowNetwork: message 12 (No asks again), then the rights probe passes.
    Install s("DetermineInstallationDirectory\nPopUp \"Dir [InstallationDirectory]\"\n"
            "DetermineInstallationDirectory AllowNetwork NoRightsCheck\nPopUp \"Then [InstallationDirectory]\"\nSoLong\n");
    // After n the question returns with N:\APP still in the field, so a bare Enter offers it again
    // and y accepts it. The second question runs with AllowNetwork and gets no y or n, only the x
    // for its pop-up.
    std::string keys = erase() + "N:\\APP{Enter}n" + "{Enter}y" + "x" + erase() + "N:\\TWO{Enter}x";
    RunResult r = s.run_with(keys, {"--network=N:{T}/n"});
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_TRUE(s.has("Drive N is a network drive.  Shall we use it?"));
    EXPECT_TRUE(s.has("Dir N:\\APP"));
    EXPECT_TRUE(s.has("Then N:\\TWO"));
    EXPECT_TRUE(fs::is_directory(s.dir + "/n/APP"));
    // The directory must be there, but no file of this name may be left in it once the rights
    // check is over.
    EXPECT_FALSE(fs::exists(s.dir + "/n/APP/AMMAGATL.EDZ"));
    EXPECT_TRUE(fs::is_directory(s.dir + "/n/TWO"));
}

TEST(DriveSelection, ForcedDriveSkipsTheMenuAndIsAccepted) {
    Install s("DetermineInstallationDrive\nIf DRIVEISPRESENT Q .AND. .NOT. DRIVEISREMOVABLE Q\nPopUp \"Q fixed\"\nEndIf\n"
            "DetermineInstallationDirectory NoCreate\nPopUp \"Dir [InstallationDirectory]\"\nSoLong\n");
    std::vector<std::string> extra;
    // The n answers the door handle question, which makes Q a fixed drive, and x closes the "Q
    // fixed" pop-up. Q: has no directory behind it, so the script asks with NoCreate.
    std::string keys = "n" "x" + erase() + "Q:\\APP{Enter}x";
    // The arguments are built by hand because ON DRIVE Q has to follow the script name, which
    // run_with puts last.
    std::vector<std::string> args{"--source=" + s.dir + "/p", "--drive=C:" + s.dir + "/c", "--keys-text=" + keys,
                                  "--screen-log=" + s.dir + "/screen.log", "setup.inf", "ON", "DRIVE", "Q"};
    RunResult r = run(bin("quillset"), args, s.dir, 60);
    EXPECT_EQ(r.code, 31) << r.out << r.err;
    EXPECT_TRUE(s.has("Is drive Q a removable disk type with a door handle?"));
    EXPECT_FALSE(s.has("SELECT A DRIVE"));
    EXPECT_TRUE(s.has("Q fixed"));
    EXPECT_TRUE(s.has("Dir Q:\\APP"));
}

}  // namespace

// The drive menu's items over the drive map, in process: the dimmed marker.
namespace {

// Calls the survey and the menu item code in process, so a test can set the option bits itself and
// look at the raw item text, including a marker byte that is awkward to find in a screen log.
class DriveMenuItems : public sysinfo_test::SysinfoTest {
protected:
    test_support::TestSession session;   // the run the test works in
};

TEST_F(DriveMenuItems, TooLittleSpaceIsDimmedUnlessNoGray) {
    start({"--free=C:4000000", "--drive=D:" + dir("d"), "--free=D:9000000", "--network=N:" + dir("n"),
           "--cdrom=S:" + dir("s")});
    // The survey has to come after start has set up the drives and before drive_facts is asked
    // about them.
    survey_machine(session);
    DriveFacts c = drive_facts(session, 'C');
    EXPECT_TRUE(c.present);
    EXPECT_EQ(c.type, DT_FIXED);
    EXPECT_EQ(c.free, 4000000);
    EXPECT_TRUE(drive_facts(session, 'N').remote);
    EXPECT_TRUE(drive_facts(session, 'S').cdrom);
    EXPECT_EQ(drive_facts(session, 'A').type, DT_REMOVABLE);

    // Each assignment below replaces the whole option set, so the cases don't build on each other.
    ui_of(session).drive_options = 0;
    std::string item = drive_menu_item(session, 'C', c, 5000000);
    // An empty text means the drive is left out of the menu. The check must stop the test here,
    // because back() on an empty string is undefined.
    ASSERT_FALSE(item.empty());
    // A trailing 0xFF marks a dimmed item: C: has 4,000,000 bytes and 5,000,000 are asked for. D:,
    // with 9,000,000, gets no marker.
    EXPECT_EQ(item.back(), '\xFF');
    EXPECT_NE(drive_menu_item(session, 'D', drive_facts(session, 'D'), 5000000).back(), '\xFF');
    EXPECT_NE(drive_menu_item(session, 'A', drive_facts(session, 'A'), 5000000).back(), '\xFF');  // removable: never dimmed
    EXPECT_EQ(drive_menu_item(session, 'S', drive_facts(session, 'S'), 0), "");                   // CD-ROM without AllowCDROM
    ui_of(session).drive_options = DO_ALLOW_CDROM;
    EXPECT_NE(drive_menu_item(session, 'S', drive_facts(session, 'S'), 0), "");
    ui_of(session).drive_options = DO_NO_GRAY;
    EXPECT_NE(drive_menu_item(session, 'C', c, 5000000).back(), '\xFF');
    // The same shortage on C: now drops the item altogether, where no options at all only dimmed
    // it.
    ui_of(session).drive_options = DO_SHOW_ADEQUATE;
    EXPECT_EQ(drive_menu_item(session, 'C', c, 5000000), "");
    EXPECT_NE(drive_menu_item(session, 'D', drive_facts(session, 'D'), 5000000), "");
    // The space asked for is 0 here, so the drive's kind alone decides: the local D: is left out
    // and N: stays.
    ui_of(session).drive_options = DO_REQUIRE_NETWORK;
    EXPECT_EQ(drive_menu_item(session, 'D', drive_facts(session, 'D'), 0), "");
    EXPECT_NE(drive_menu_item(session, 'N', drive_facts(session, 'N'), 0), "");
}

}  // namespace
