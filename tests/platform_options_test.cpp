// Host options: removal from the argument list, errors, default mounts, the installer's DOS path,
// machine facts, the environment block and the clock.
#include <unistd.h>

#include "platform_test_support.h"

using namespace platform_test;

namespace {

// Gives the DOS name the tests expect for the running test program. Only the case changes; nothing
// is cut to eight characters. The cast to unsigned char is needed because toupper is undefined for
// negative values.
std::string exe_name_upper() {
    std::string p = fs::read_symlink("/proc/self/exe").filename().string();
    for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return p;
}

class Options : public HostTest {};


TEST_F(Options, RemovalKeepsEngineArgumentsInOrder) {
    std::string d = mkdir("d");
    // Host options are mixed with engine arguments on purpose. "--env" takes its value from the
    // next argument, so FOO=bar must vanish with it. What remains is the program name and five
    // engine arguments, six in all.
    auto args = start({"-x", "--drive=D:" + d, "ARG", "--machine=cpu=386", "--env", "FOO=bar", "ON", "DRIVE", "E"});
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[1], "-x");
    EXPECT_EQ(args[2], "ARG");
    EXPECT_EQ(args[3], "ON");
    EXPECT_EQ(args[5], "E");
    // The option name ends at the first '=', which leaves "cpu=386" to be split again into fact
    // and value.
    EXPECT_EQ(host::machine_fact("cpu"), "386");
    EXPECT_EQ(host::env_value("FOO"), "bar");
    EXPECT_EQ(host::drive_info(3).kind, host::DRV_FIXED);
}

TEST_F(Options, HelpPrintsHostTextAndAsksForEngineHelp) {
    testing::internal::CaptureStdout();
    auto args = start({"--help"});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("--floppy=L:PATH"), std::string::npos);
    EXPECT_NE(out.find("--keys-text=TEXT"), std::string::npos);
    ASSERT_EQ(args.size(), 2u);
    // The option is replaced, not just removed: the engine receives its own help switch in its
    // place.
    EXPECT_EQ(args[1], "-?");
}

TEST_F(Options, BadOptionsEndWithCodeTwoAndAMessage) {
    std::string d = mkdir("d");
    struct Case {
        // A whole option list, since some errors need two options together, such as D: being
        // mounted twice. Others lean on the default mounts: {Disk A 5} fails because the default
        // A: has a single medium.
        std::vector<std::string> options;
        // Often this is the sample value the message offers, not the rejected one: the impossible
        // date 1995-02-30 is answered with 1995-03-05.
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown host option --bogus"},
        {{"--"}, "unknown host option --"},
        {{"--drive=1:" + d}, "drive letter"},
        {{"--drive=D:" + tmp + "/missing"}, "no such directory"},
        {{"--drive=D:"}, "needs a directory"},
        {{"--drive=D:" + d, "--cdrom=D:" + d}, "mounted twice"},
        {{"--floppy=A:" + d + "::" + d}, "empty directory"},
        {{"--machine=cpu=999"}, "8086 186 286 386 486"},
        {{"--machine=turbo=yes"}, "unknown fact 'turbo'"},
        {{"--machine=cpu"}, "KEY=VALUE"},
        {{"--machine=date=1995-02-30"}, "1995-03-05"},
        {{"--machine=time=25:00:00"}, "14:05:10"},
        {{"--machine=mouse=maybe"}, "yes or no"},
        {{"--machine=conventional=lots"}, "whole number"},
        {{"--machine=dos=six"}, "6.22"},
        {{"--clock=fast"}, "virtual or real"},
        {{"--exec=maybe"}, "host or off"},
        {{"--label=Q:NAME"}, "not mounted"},
        {{"--label=C:TOOLONGALABEL"}, "at most 11"},
        {{"--free=C:lots"}, "L:BYTES"},
        {{"--readonly=CD"}, "drive letter"},
        {{"--env==x"}, "NAME=VALUE"},
        {{"--keys-text={Foo}"}, "unknown key name {Foo}"},
        {{"--keys-text={Disk A 5}"}, "has 1 media"},
        {{"--keys-text={Disk C 1}"}, "not removable"},
        {{"--keys=" + tmp + "/nokeys"}, "cannot read"},
        {{"--help=yes"}, "no value"},
        {{"--screen-log"}, "needs a value"},
    };
    for (const auto& c : cases) {
        // Every case starts the host afresh, so mounts and facts of the previous case must be
        // cleared first.
        host::reset_for_tests();
        EXPECT_EQ(start_code(c.options), 2) << c.options[0];
        // Bad key scripts are reported here too, at startup, before any key is read.
        EXPECT_NE(last_stderr.find(c.message), std::string::npos) << c.options[0] << ": " << last_stderr;
    }
}

TEST_F(Options, DefaultMountsAndTheInstallerPath) {
    // With no mount options, C: is the directory the program was started in and A: is the one
    // holding the engine. Both expected paths are taken before the start.
    std::string here = fs::current_path().string();
    std::string engine_dir = fs::canonical("/proc/self/exe").parent_path().string();
    auto args = start({"--keys-text="});
    host::DriveInfo a = host::drive_info(0), c = host::drive_info(2);
    EXPECT_EQ(a.kind, host::DRV_REMOVABLE);
    EXPECT_TRUE(a.medium_present);
    EXPECT_EQ(a.medium_count, 1);
    EXPECT_EQ(c.kind, host::DRV_FIXED);
    // Samples B:, D:, E: and Z: to show that nothing beyond A: and C: is mounted by default.
    for (int d : {1, 3, 4, 25}) EXPECT_EQ(host::drive_info(d).kind, host::DRV_ABSENT) << d;
    EXPECT_EQ(host::current_drive(), 2);
    // Filled beforehand, so the empty result proves that the call wrote to it. The root directory
    // is reported as an empty string, without a backslash.
    std::string cwd = "x";
    EXPECT_EQ(host::get_current_directory(0, cwd), host::E_OK);
    EXPECT_EQ(cwd, "");
    EXPECT_EQ(host::host_path_of("C:\\"), fs::canonical(here).string());
    EXPECT_EQ(host::host_path_of("A:\\"), engine_dir);
    EXPECT_EQ(host::engine_drive(), 0);
    EXPECT_EQ(host::engine_dos_directory(), "A:\\");
    EXPECT_EQ(host::installer_dos_path(), "A:\\" + exe_name_upper());
    EXPECT_EQ(args[0], host::installer_dos_path());
    EXPECT_EQ(host::installer_host_path(), fs::read_symlink("/proc/self/exe").string());
}

TEST_F(Options, SourceDirectoryInsideAnotherDriveIsTheInstallFromDrive) {
    std::string cd = mkdir("cd");
    std::string setup = mkdir("cd/setup");
    spit(setup + "/SCRIPT.INF", "x");
    start({"--cdrom=D:" + cd, "--source=" + setup, "--keys-text="});
    EXPECT_EQ(host::engine_drive(), 3);
    EXPECT_EQ(host::engine_dos_directory(), "D:\\SETUP\\");
    EXPECT_EQ(host::installer_dos_path(), "D:\\SETUP\\" + exe_name_upper());
    // A: still holds the source directory as a floppy by default.
    EXPECT_EQ(host::host_path_of("A:\\SCRIPT.INF"), setup + "/SCRIPT.INF");
    // The installer file opens at its DOS path although it is not really in DIR.
    host::Handle h;
    // The script directory holds only SCRIPT.INF, so this open succeeds only if the host maps the
    // installer's DOS path to the real executable.
    ASSERT_EQ(host::open_file(host::installer_dos_path(), host::OPEN_READ, h), host::E_OK);
    char magic[4];
    size_t got = 0;
    ASSERT_EQ(host::read_file(h, magic, 4, got), host::E_OK);
    // The literal is split because a hex escape takes every hex digit that follows, and the E of
    // ELF is one. Using the count read keeps a short read from comparing unset bytes.
    EXPECT_EQ(std::string(magic, got), std::string("\x7f" "ELF"));
    host::close_file(h);
    ASSERT_EQ(host::open_installer(h), host::E_OK);
    host::close_file(h);
}

TEST_F(Options, InstallerOptionNamesTheEngineDirectory) {
    std::string prod = mkdir("prod");
    spit(prod + "/setup", "x");
    std::string here = fs::current_path().string();
    // The relative installer path and the default C: both depend on the current directory at
    // start, so it must be changed before the call.
    ASSERT_EQ(chdir(tmp.c_str()), 0);
    start({"--installer=prod/setup", "--keys-text="});
    // The current directory belongs to the whole process, so it is put back at once. The installer
    // path checked below is already absolute and does not suffer from this.
    EXPECT_EQ(chdir(here.c_str()), 0);
    EXPECT_EQ(host::installer_host_path(), tmp + "/prod/setup");
    // A: is the engine directory; C: (the directory we started in) holds it too, but A: comes first.
    EXPECT_EQ(host::installer_dos_path(), "A:\\SETUP");
    host::Handle h;
    ASSERT_EQ(host::open_installer(h), host::E_OK);
    host::close_file(h);
    // The second start needs a clean host, or the mounts of the first would still be there.
    host::reset_for_tests();
    ASSERT_EQ(chdir(tmp.c_str()), 0);
    // The new A: is an empty directory without the engine, so the search moves on to C:. That is
    // tmp, the directory at start, and prod/setup below it becomes C:\PROD\SETUP.
    start({"--installer=prod/setup", "--floppy=A:" + mkdir("f"), "--keys-text="});
    EXPECT_EQ(chdir(here.c_str()), 0);
    EXPECT_EQ(host::engine_drive(), 2);  // A: replaced: the default C: holds the engine directory
    EXPECT_EQ(host::installer_dos_path(), "C:\\PROD\\SETUP");
}

TEST_F(Options, MountOptionsReplaceDefaults) {
    std::string f1 = mkdir("f1"), f2 = mkdir("f2"), c = mkdir("c");
    // "B:" with no path mounts a floppy drive with nothing in it. The drive exists as removable
    // but has no medium.
    start({"--floppy=A:" + f1 + ":" + f2, "--drive=C:" + c, "--floppy=B:", "--ramdrive=R:" + c,
           "--network=N:" + c, "--keys-text="});
    EXPECT_EQ(host::drive_info(0).medium_count, 2);
    EXPECT_EQ(host::host_path_of("A:\\"), f1);
    EXPECT_EQ(host::host_path_of("C:\\"), c);
    EXPECT_FALSE(host::drive_info(1).medium_present);
    EXPECT_EQ(host::drive_info(1).kind, host::DRV_REMOVABLE);
    // Indexes are the letter's distance from A, so R: is 17 and N: is 13.
    EXPECT_EQ(host::drive_info(17).kind, host::DRV_RAMDRIVE);
    EXPECT_EQ(host::drive_info(13).kind, host::DRV_NETWORK);
    // Derived from the mounts, not set by an option. The empty B: counts as well, since drives are
    // counted and not media.
    EXPECT_EQ(host::machine_fact("floppies"), "2");
    // This fact follows the mounts too: it is "40" with the default A: alone and "44" once B: is
    // there.
    EXPECT_EQ(host::machine_fact("cmos-floppy"), "44");
    // The engine directory is on no option-mounted drive and A: was replaced: C: is not it either.
    EXPECT_EQ(host::engine_drive(), -1);
    EXPECT_EQ(host::installer_dos_path(), "");
}

TEST_F(Options, MachineFactsAndDefaults) {
    start({"--keys-text="});
    struct {
        const char* key;
        const char* value;
    } defaults[] = {{"cpu", "486"}, {"fpu", "yes"}, {"video", "VGA"}, {"keyboard", "enhanced"},
                    {"dos", "6.22"}, {"country", "1"}, {"codepage", "437"}, {"conventional", "640"},
                    {"ems", "0"}, {"xms", "0"}, {"extended", "0"}, {"floppies", "1"}, {"com", "2"},
                    {"lpt", "1"}, {"mouse", "no"}, {"netware", "no"}, {"ansi", "no"},
                    {"microchannel", "no"}, {"cmos-floppy", "40"}, {"rows", "25"},
                    {"largest-free", "450560"}, {"date", ""}, {"time", ""}, {"nosuch", ""}};
    // An unset date or time and an unknown name all give an empty string, so a caller cannot tell
    // them apart.
    for (const auto& d : defaults) EXPECT_EQ(host::machine_fact(d.key), d.value) << d.key;
    // The default is the conventional memory less 200 KB: 640 * 1024 - 200 * 1024 = 450560.
    EXPECT_EQ(host::largest_free_block(), 450560u);
    EXPECT_EQ(host::screen_rows(), 25);

    host::reset_for_tests();
    // Fact names and word values ignore case and are stored in one form: "ega" becomes "EGA" and
    // the DOS version 3.3 becomes "3.30".
    start({"--machine=video=ega", "--machine=DOS=3.3", "--machine=conventional=512", "--machine=mouse=YES",
           "--machine=rows=50", "--keys-text="});
    EXPECT_EQ(host::machine_fact("video"), "EGA");
    EXPECT_EQ(host::machine_fact("dos"), "3.30");
    // The -1 passed in differs from the expected 1, so the result cannot be that argument handed
    // back.
    EXPECT_EQ(host::machine_fact_int("mouse", -1), 1);
    // The block follows the conventional fact: 524288 - 204800 = 319488 bytes.
    EXPECT_EQ(host::largest_free_block(), 512u * 1024 - 200 * 1024);
    EXPECT_EQ(host::screen_rows(), 50);
    // A value set this way takes precedence over the one worked out from the facts.
    host::set_largest_free_block_for_tests(1234);
    EXPECT_EQ(host::largest_free_block(), 1234u);
}

TEST_F(Options, EnvironmentBlockIsItsOwn) {
    // Put into the real process environment to show that it does not leak into the DOS block.
    setenv("QS_HOST_ONLY", "1", 1);
    start({"--env=PATH=C:\\DOS", "--env=TEMP=C:\\TMP", "--env=windir=C:\\WINDOWS", "--keys-text="});
    const auto& env = host::environment();
    // Three options give four entries, because the host puts COMSPEC first and then keeps the
    // order of the options.
    ASSERT_EQ(env.size(), 4u);
    EXPECT_EQ(env[0], "COMSPEC=C:\\COMMAND.COM");
    EXPECT_EQ(env[1], "PATH=C:\\DOS");
    EXPECT_EQ(env[2], "TEMP=C:\\TMP");
    EXPECT_EQ(host::env_value("windir"), "C:\\WINDOWS");
    // Names keep the case they were given and are looked up exactly, so "windir" is found and
    // "WINDIR" is not.
    EXPECT_EQ(host::env_value("WINDIR"), "");
    EXPECT_EQ(host::env_value("QS_HOST_ONLY"), "");
    unsetenv("QS_HOST_ONLY");
}

TEST_F(Options, VirtualClockStartsAtTheGivenDateAndTime) {
    start({"--machine=date=1995-03-05", "--machine=time=14:05:10", "--keys-text="});
    host::DateTime t = host::now();
    EXPECT_EQ(t.year, 1995);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 10);
    EXPECT_EQ(t.weekday, 0);  // a Sunday
    uint64_t before = host::ticks_ms();
    // 61 seconds carry into the minutes, so 14:05:10 becomes 14:06:11. The exact checks below work
    // because this clock does not depend on how fast the test runs.
    host::delay_ms(61000);
    EXPECT_GE(host::ticks_ms() - before, 61000u);
    t = host::now();
    EXPECT_EQ(t.minute, 6);
    EXPECT_EQ(t.second, 11);
}

TEST_F(Options, RealClockDelays) {
    start({"--clock=real", "--keys-text="});
    uint64_t before = host::ticks_ms();
    // Here the time really passes, so the delay is kept short. Only a lower bound is checked, as a
    // real wait may run over.
    host::delay_ms(30);
    EXPECT_GE(host::ticks_ms() - before, 30u);
}

}  // namespace
