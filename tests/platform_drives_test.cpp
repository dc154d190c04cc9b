// Drives: kinds, media sets, labels, free space, write protection and the critical-error path.
#include "platform_test_support.h"

using namespace platform_test;

namespace {

// One entry per handler call. The context isn't stored because the handler checks it on the spot.
struct CriticalCall {
    int code, drive;
    bool write;
};
// Its address doubles as the context handed to set_critical_handler, which is how the handler can
// tell that its own context came back.
std::vector<CriticalCall> g_calls;
// Must hold at least one answer while the handler is registered: size() - 1 wraps on an empty
// vector.
std::vector<int> g_answers;  // answers in turn; the last repeats
// -1 turns this off, since the count it is compared with is at least 1.
int g_insert_on_call = -1;    // insert medium 1 of the failing drive on this call number

// Logs the call, then changes the disk if asked, then answers. With answers {1, 1, 3}, calls 1 to
// 3 get 1, 1 and 3, and a fourth would get 3 again.
int recording_handler(void* context, int code, int drive, bool write) {
    EXPECT_EQ(context, &g_calls);  // the context it was registered with comes back
    g_calls.push_back({code, drive, write});
    // The count already includes this call, so numbering starts at 1. The disk goes in before the
    // answer is returned, so a retry finds it.
    if (static_cast<int>(g_calls.size()) == g_insert_on_call) host::insert_medium(drive, 1);
    size_t i = std::min(g_calls.size() - 1, g_answers.size() - 1);
    return g_answers[i];
}

class Drives : public HostTest {
protected:
    std::string m1, m2, fixed;
    void SetUp() override {
        HostTest::SetUp();
        m1 = mkdir("m1");
        m2 = mkdir("m2");
        fixed = mkdir("fixed");
        spit(m1 + "/ONE.TXT", "1");
        spit(m2 + "/TWO.TXT", "2");
        // These globals outlive a test. Clearing them keeps one test's calls and answers out of
        // the next; the default answer 3 fails at once instead of retrying.
        g_calls.clear();
        g_answers = {3};
        g_insert_on_call = -1;
    }
};

// Labels pair with folders by position: m1 is DISK1, m2 is DISK2. Media count from 1 and 0 empties
// the drive, while drives count from 0 (A: is 0).
TEST_F(Drives, MediaSetsAndLabels) {
    start({"--floppy=A:" + m1 + ":" + m2, "--label=A:DISK1:DISK2", "--floppy=B:", "--keys-text="});
    host::DriveInfo a = host::drive_info(0);
    EXPECT_EQ(a.kind, host::DRV_REMOVABLE);
    EXPECT_EQ(a.medium_index, 1);
    EXPECT_EQ(a.medium_count, 2);
    EXPECT_EQ(a.label, "DISK1");
    host::Handle h;
    ASSERT_EQ(host::open_file("A:\\ONE.TXT", host::OPEN_READ, h), host::E_OK);
    host::close_file(h);
    ASSERT_EQ(host::change_directory("A:\\"), host::E_OK);
    ASSERT_EQ(host::insert_medium(0, 2), host::E_OK);
    EXPECT_EQ(host::drive_info(0).label, "DISK2");
    // The same path now fails because lookups go to m2, which holds only TWO.TXT.
    EXPECT_EQ(host::open_file("A:\\ONE.TXT", host::OPEN_READ, h), host::E_FILE_NOT_FOUND);
    ASSERT_EQ(host::open_file("A:\\TWO.TXT", host::OPEN_READ, h), host::E_OK);
    host::close_file(h);
    EXPECT_EQ(host::insert_medium(0, 3), host::E_INVALID_FUNCTION);
    EXPECT_EQ(host::insert_medium(2, 1), host::E_INVALID_DRIVE);  // C: is fixed
    ASSERT_EQ(host::insert_medium(0, 0), host::E_OK);
    EXPECT_FALSE(host::drive_info(0).medium_present);
    EXPECT_EQ(host::drive_info(0).label, "");
    EXPECT_FALSE(host::drive_info(1).medium_present);
    EXPECT_EQ(host::drive_info(1).medium_count, 0);
}

// With no handler registered the caller gets the plain not-ready code; the next test shows how a
// handler changes that. Drive 5 (F:) is not configured, which is a different error from being
// empty.
TEST_F(Drives, EmptyDriveWithoutHandlerIsNotReady) {
    start({"--floppy=A:", "--keys-text="});
    host::Handle h;
    EXPECT_EQ(host::open_file("A:\\X", host::OPEN_READ, h), host::E_NOT_READY);
    uint64_t f, t;
    EXPECT_EQ(host::disk_space(0, f, t), host::E_NOT_READY);
    std::vector<host::FindEntry> found;
    EXPECT_EQ(host::find_files("A:\\*.*", 0, found), host::E_NOT_READY);
    EXPECT_EQ(host::disk_space(5, f, t), host::E_INVALID_DRIVE);
}

TEST_F(Drives, EmptyDriveGoesThroughTheCriticalPath) {
    start({"--floppy=A:" + m1, "--keys-text="});
    host::set_critical_handler(recording_handler, &g_calls);
    // The drive keeps its media set while empty, so the handler can put medium 1 back later.
    host::insert_medium(0, 0);
    host::Handle h;
    // Fail (and Ignore) give the failed-on-critical-error code.
    for (int answer : {3, 0}) {
        g_calls.clear();
        g_answers = {answer};
        EXPECT_EQ(host::open_file("A:\\ONE.TXT", host::OPEN_READ, h), host::E_FAIL_ON_INT24);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].code, 2);
        EXPECT_EQ(g_calls[0].drive, 0);
        EXPECT_FALSE(g_calls[0].write);
    }
    // Retry asks again; once the disk is in, the open goes through.
    g_calls.clear();
    g_answers = {1};
    // Calls 1 and 2 answer retry with the drive still empty; call 3 inserts the disk and answers
    // retry, so the open succeeds after exactly three calls.
    g_insert_on_call = 3;
    ASSERT_EQ(host::open_file("A:\\ONE.TXT", host::OPEN_READ, h), host::E_OK);
    host::close_file(h);
    EXPECT_EQ(g_calls.size(), 3u);
    // Free space of an empty drive: the handler is asked, then the drive is not ready.
    host::insert_medium(0, 0);
    g_calls.clear();
    g_answers = {0};
    uint64_t f, t;
    EXPECT_EQ(host::disk_space(0, f, t), host::E_NOT_READY);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(Drives, WriteProtectedMedium) {
    start({"--floppy=A:" + m1, "--readonly=A", "--keys-text="});
    EXPECT_TRUE(host::drive_info(0).read_only);
    host::Handle h;
    ASSERT_EQ(host::open_file("A:\\ONE.TXT", host::OPEN_READ, h), host::E_OK);  // reading is fine
    host::close_file(h);
    EXPECT_EQ(host::create_file("A:\\NEW.TXT", 0, h), host::E_WRITE_PROTECT);
    EXPECT_EQ(host::delete_file("A:\\ONE.TXT"), host::E_WRITE_PROTECT);
    EXPECT_EQ(host::open_file("A:\\ONE.TXT", host::OPEN_WRITE, h), host::E_WRITE_PROTECT);
    // Up to here no handler was set and the write-protect code came back directly. From now on a
    // refused write asks the handler first, with code 0 and the write flag set.
    host::set_critical_handler(recording_handler, &g_calls);
    g_answers = {1, 1, 3};  // retry twice, then fail
    EXPECT_EQ(host::make_directory("A:\\DIR"), host::E_FAIL_ON_INT24);
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].code, 0);
    EXPECT_TRUE(g_calls[0].write);
    EXPECT_FALSE(fs::exists(m1 + "/DIR"));
    EXPECT_TRUE(fs::exists(m1 + "/ONE.TXT"));
}

TEST_F(Drives, KindsAndFreeSpace) {
    // R: and E: may share a folder because nothing is written through either. Drive numbers are
    // letter offsets: D is 3, E is 4, N is 13, R is 17.
    start({"--cdrom=D:" + m1, "--network=N:" + m2, "--ramdrive=R:" + fixed, "--drive=E:" + fixed,
           "--free=E:123456", "--keys-text="});
    EXPECT_EQ(host::drive_info(3).kind, host::DRV_CDROM);
    EXPECT_TRUE(host::drive_info(3).read_only);
    host::Handle h;
    EXPECT_EQ(host::create_file("D:\\X.TXT", 0, h), host::E_ACCESS_DENIED);  // a CD cannot be written
    EXPECT_EQ(host::drive_info(13).kind, host::DRV_NETWORK);
    EXPECT_EQ(host::drive_info(17).kind, host::DRV_RAMDRIVE);
    uint64_t f = 0, t = 0;
    ASSERT_EQ(host::disk_space(4, f, t), host::E_OK);
    EXPECT_EQ(f, 123456u);
    EXPECT_GE(t, f);
    // No --free is given for C:, so its figures can only be bounded. The ceiling is 2^31 - 32768,
    // whatever the size of the disk beneath.
    ASSERT_EQ(host::disk_space(2, f, t), host::E_OK);
    EXPECT_LE(f, 2147450880u);
    EXPECT_LE(t, 2147450880u);
    EXPECT_GT(f, 0u);
    // -1 and 26 lie just outside A: to Z: (0 to 25) and must read as absent.
    EXPECT_EQ(host::drive_info(-1).kind, host::DRV_ABSENT);
    EXPECT_EQ(host::drive_info(26).kind, host::DRV_ABSENT);
}

TEST_F(Drives, ChildProgramsRunInTheCurrentDirectory) {
    start({"--drive=C:" + fixed, "--keys-text="});
    ASSERT_EQ(host::make_directory("C:\\WORK"), host::E_OK);
    ASSERT_EQ(host::change_directory("C:\\WORK"), host::E_OK);
    int code = -1;
    // True means the program ran, even with a nonzero exit code, which comes back separately. The
    // relative OUT.TXT shows which directory it ran in.
    ASSERT_TRUE(host::run_program("echo ran > OUT.TXT; exit 3", code));
    EXPECT_EQ(code, 3);
    EXPECT_EQ(slurp(fixed + "/WORK/OUT.TXT"), "ran\n");
    EXPECT_FALSE(host::run_program("/no/such/program", code));
    host::reset_for_tests();
    start({"--drive=C:" + fixed, "--exec=off", "--keys-text="});
    EXPECT_FALSE(host::run_program("echo x > OFF.TXT", code));
    EXPECT_FALSE(fs::exists(fixed + "/OFF.TXT"));
}

}  // namespace

namespace {
class Printers : public HostTest {};

TEST_F(Printers, PortsWithAFilePrintIntoIt) {
    std::string out = path("lpt2.txt");
    // Port 3 gets a file although the machine has two ports, to show that the port count wins: its
    // status stays 0x08 and its file is never made. Ports count from 1.
    start({"--machine=lpt=2", "--printer=2:" + out, "--printer=3:" + path("lpt3.txt"), "--keys-text="});
    EXPECT_EQ(host::printer_status(1), 0x08);  // no printer attached
    EXPECT_EQ(host::printer_status(2), 0x90);
    EXPECT_EQ(host::printer_status(3), 0x08);  // beyond the machine's two ports
    for (char c : std::string("page\f")) EXPECT_EQ(host::printer_write(2, static_cast<uint8_t>(c)), 0x90);
    EXPECT_EQ(host::printer_write(1, 'x'), 0x08);
    EXPECT_EQ(host::printer_write(5, 'x'), 0x08);
    EXPECT_EQ(slurp(out), "page\f");
    EXPECT_FALSE(fs::exists(path("lpt3.txt")));
    host::reset_for_tests();
    EXPECT_EQ(start_code({"--printer=5:x"}), 2);
}
}  // namespace
