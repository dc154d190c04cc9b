// Built-in values and boolean built-ins that read the machine and the drives, through the
// variable store's expansion and condition evaluator.
#include <gtest/gtest.h>

#include "interp/interpreter.h"
#include "sysinfo_test_support.h"

namespace {

using namespace sysinfo_test;

// Runs built-in names as script text: a test starts a simulated machine, surveys it, then expands
// a string or evaluates a condition and compares the result. The fixture replaces the session's
// error port with one that records the error number and throws, so a store error leaves the
// evaluator at once and error_of can report which one it was. The survey comes before the
// built-ins, which read the facts and the drive map it leaves in the session. The diskette test
// swaps in its own machine answers after that survey.
class BuiltinTest : public SysinfoTest {
protected:
    // Static because the port object has no pointer to the fixture. It therefore outlives each
    // test, and SetUp has to empty it.
    static inline std::vector<int> errors;
    // Every error of the store ends the run where the reporter would.
    struct EndAtError final : VarsErrors {
        // The number is recorded before the throw, since the exception unwinds straight out of the
        // expansion or evaluation that raised it.
        void error(Session&, int number, const std::string&, bool) override {
            errors.push_back(number);
            throw Ended(-number);
        }
    };
    void SetUp() override {
        SysinfoTest::SetUp();
        errors.clear();
        session.set_port<VarsErrors>(std::make_unique<EndAtError>());
    }
    void TearDown() override {
        // The port is taken out while the session is still in use by this fixture, before the base
        // class tears down.
        session.set_port<VarsErrors>(nullptr);
        SysinfoTest::TearDown();
    }
    // Takes its argument by value because expand_text rewrites the string in place.
    std::string expanded(std::string text) {
        expand_text(session, text);
        return text;
    }
    // Returns the last error number, or 0 when the condition raised none; the condition's own
    // value is dropped. Clearing first keeps an earlier call's number from being returned.
    int error_of(const std::string& condition) {
        errors.clear();
        try {
            evaluate_condition(session, condition);
        } catch (const Ended&) {
        }
        return errors.empty() ? 0 : errors.back();
    }
};

TEST_F(BuiltinTest, ValuesAboutDrivesAndMemory) {
    start({"--drive=D:" + dir("d"), "--free=D:4000000", "--label=D:DATA.DISK", "--machine=doublespace=D:H",
           "--machine=conventional=512", "--machine=ems=1024", "--machine=xms=2048", "--machine=extended=3072",
           "--machine=dos=6.22"});
    survey_machine(session);
    EXPECT_EQ(expanded("FREESPACEONDRIVE D"), "4000000");
    // A drive that is not there has 0 bytes free and raises no error.
    EXPECT_EQ(expanded("FREESPACEONDRIVE Q"), "0");
    // The lower-case letter must work too. The total is only bounded from below, by the free space
    // given for D.
    EXPECT_EQ(std::stoull(expanded("TOTALSPACEONDRIVE d")) >= 4000000ull, true);
    // The dot inside the label is dropped, and the brackets show that the text around a built-in
    // stays as it was.
    EXPECT_EQ(expanded("<VOLUMELABELOF D>"), "<DATADISK>");
    // C is not a DoubleSpace drive, so its host reads as @.
    EXPECT_EQ(expanded("HOSTDRIVEOF D HOSTDRIVEOF C"), "H @");
    EXPECT_EQ(expanded("MAINMEMORY KB"), "512 KB");
    EXPECT_EQ(expanded("EMSVERSION"), "4.00");
    // EMS pages are 16 KB, so 1024 KB gives 64. No separate free figure is set, so both counts
    // agree.
    EXPECT_EQ(expanded("EXPANDEDMEMORYPAGESACTIVE/EXPANDEDMEMORYPAGESAVAILABLE"), "64/64");
    EXPECT_EQ(expanded("XMSMEMORYAVAILABLE EXTENDEDMEMORYAVAILABLE EXTENDEDMEMORYPRESENT"), "2048 3072 3072");
    // The last digit of the minor version is lost: 6.22 reads as 6.20.
    EXPECT_EQ(expanded("DOSVERSION"), "6.20");
    EXPECT_EQ(expanded("COUNTRYCODE"), "1");
    EXPECT_EQ(expanded("FREEENVIRONMENTBYTES"), std::to_string(environment_free_bytes()));
}

TEST_F(BuiltinTest, MachineBooleans) {
    // The windir name is in lower case on purpose: WINDOWSDOSBOX depends on that exact spelling.
    start({"--machine=cpu=386", "--machine=fpu=no", "--machine=video=EGA", "--machine=mouse=yes", "--machine=com=1",
           "--machine=lpt=2", "--env=windir=C:\\WINDOWS", "--machine=share=yes"});
    survey_machine(session);
    struct C {
        const char* text;
        bool value;
    };
    // Ports are checked on both sides of the count: with one serial port, 1 is present and 2 is
    // not. A port number beyond the configured ones gives false, not an error.
    const C cases[] = {{"80386", true},         {"80486", false},           {"808X .OR. 8018X .OR. 80286", false},
                       {"EGA .AND. .NOT. VGA", true}, {"MATHCOPROCESSORPRESENT", false}, {"ENHANCEDKEYBOARD", true},
                       {"MOUSEDRIVERLOADED", true}, {"COMPORTPRESENT 1", true}, {"COMPORTPRESENT 2", false},
                       {"PRINTERPORTPRESENT 2", true}, {"PRINTERPORTPRESENT 5", false}, {"WINDOWSDOSBOX", true},
                       {"SHARELOADED .AND. .NOT. APPENDLOADED", true}, {"NOVELLLOADED", false}, {"MICROCHANNEL", false},
                       {"ANSILOADED", false},  {"Pentium", false},         {"NETWORK", false}};
    for (const C& c : cases) EXPECT_EQ(evaluate_condition(session, c.text + std::string(" = Y")), c.value) << c.text;
}

TEST_F(BuiltinTest, DriveBooleansAndClasses) {
    // B: is given without a directory, which makes it a drive with no diskette in it. The
    // cmos-floppy value is what yields FLOPPY144 for A and FLOPPY720 for B below.
    start({"--floppy=B:", "--network=N:" + dir("n"), "--ramdrive=R:" + dir("r"), "--cdrom=S:" + dir("s"),
           "--machine=cmos-floppy=43", "--machine=floppies=2"});
    survey_machine(session);
    struct C {
        const char* text;
        bool value;
    };
    // An absent drive such as Q gives false or UNKNOWN in these cases. The network drive N has
    // class FIXED because only removable and fixed are told apart for it.
    const C cases[] = {
        {"DRIVEISPRESENT B", true},     {"DRIVEISPRESENT Q", false},   {"DRIVEISREMOVABLE A", true},
        {"DRIVEISREMOVEABLE B", true},  {"DRIVEISREMOVABLE C", false}, {"DRIVEISREMOTE N", true},
        {"DRIVEISREMOTE C", false},     {"DRIVEISRAM R", true},        {"DRIVEISRAM C", false},
        {"DRIVEISCDROM S", true},       {"DRIVEISCDROM N", false},     {"DRIVEISDOUBLESPACE C", false},
        {"DRIVEISBERNOULLI B", false},  {"NETWORK", true},
        // The empty floppy: false, and no prompt.
        {"DRIVEISREADY B", false},      {"MEDIAISPRESENT B", false},   {"DRIVEISREADY C", true},
        {"MEDIAISPRESENT A", true},     {"MEDIAISPRESENT Q", false},   {"MEDIAISWRITEPROTECTED A", false},
        {"DRIVECLASSOF A = FLOPPY144", true}, {"DRIVECLASSOF A = FLOPPY720", false},
        {"DRIVECLASSOF B = FLOPPY720", true}, {"DRIVECLASSOF C = FIXED", true},
        {"DRIVECLASSOF N = FIXED", true},    {"DRIVECLASSOF Q = UNKNOWN", true},
        {"MEDIACLASSOF C = FIXED", true},    {"MEDIACLASSOF Q = UNKNOWN", true},
        {"MEDIACLASSOF Q = FLOPPY360", false},
    };
    // The parentheses are needed because some cases hold their own comparison: (DRIVECLASSOF A =
    // FLOPPY720) must become false first, and that result is then compared with Y.
    for (const C& c : cases) EXPECT_EQ(evaluate_condition(session, "(" + std::string(c.text) + ") = Y"), c.value) << c.text;
    // The checks on the empty B: must leave the critical-error box allowed again, or later real
    // errors would show no box.
    EXPECT_EQ(session.critical.box_allowed, 1);
    EXPECT_EQ(error_of("DRIVEISREADY Q = Y"), 105);  // not present
    // A digit is no drive letter, which is a different error from a valid letter without a drive.
    EXPECT_EQ(error_of("MEDIAISWRITEPROTECTED 1 = Y"), 116);
}

TEST_F(BuiltinTest, DirectoryBooleansOnMountedDrives) {
    // The directories are made directly on the host under the folder behind C:, because C: itself
    // is mounted read-only.
    std::string c = tmp + "/c";
    fs::create_directories(c + "/APP/SUB");
    fs::create_directories(c + "/EMPTY");
    start({"--floppy=B:", "--readonly=C"});
    survey_machine(session);
    EXPECT_TRUE(evaluate_condition(session, "DIRECTORYEXISTS C:\\APP = Y"));
    EXPECT_FALSE(evaluate_condition(session, "DIRECTORYEXISTS C:\\NONE = Y"));
    EXPECT_FALSE(evaluate_condition(session, "DIRECTORYEXISTS Q:\\APP = Y"));
    EXPECT_TRUE(evaluate_condition(session, "DIRECTORYISEMPTY C:\\EMPTY = Y"));
    // APP holds no files, but its subdirectory SUB is enough to make it not empty.
    EXPECT_FALSE(evaluate_condition(session, "DIRECTORYISEMPTY C:\\APP = Y"));
    EXPECT_TRUE(evaluate_condition(session, "DIRECTORYALLOWABLE C:\\APP = Y"));     // exists
    EXPECT_FALSE(evaluate_condition(session, "DIRECTORYALLOWABLE C:\\NEW\\DIR = Y"));  // read-only medium
    // Neither level of the refused path may be left behind by the check.
    EXPECT_FALSE(fs::exists(c + "/NEW"));
    EXPECT_FALSE(evaluate_condition(session, "DIRECTORYALLOWABLE B:\\NEW = Y"));    // no medium, no prompt
    EXPECT_EQ(session.critical.box_allowed, 1);
}

}  // namespace

namespace {

using namespace sysinfo_test;

// Diskettes of every size, answered by the free-space call (total bytes in DX with one-byte
// sectors and one sector per cluster).
struct Diskette : sysinfo::MachineAnswers {
    uint32_t total = 0;
    sysinfo::Regs int21(sysinfo::Regs r) override {
        // Only the free-space call for drive A (DL = 1) is answered here; other calls go on to the
        // simulated machine. The registers are wider than 16 bits, so a total such as 1457664 fits
        // in DX.
        if ((r.ax >> 8) == 0x36 && (r.dx & 0xFF) == 1) {
            r.ax = 1;
            r.bx = 0;
            r.cx = 1;
            r.dx = total;
            return r;
        }
        return MachineAnswers::int21(r);
    }
};

class MediaClassTest : public BuiltinTest {};

TEST_F(MediaClassTest, TotalSpaceDecidesTheClass) {
    start();
    survey_machine(session);
    Diskette a;
    // Installed after the survey, so the drive map comes from the normal mounts. The session works
    // through this pointer, so changing a.total in the loop takes effect at the next condition.
    sysinfo::set_answers_for_tests(session, &a);
    struct C {
        uint32_t total;
        const char* cls;
        bool value;
    };
    // These are the edges between classes. 737280 bytes match both FLOPPY720 and FLOPPY120,
    // 1457664 is still FLOPPY144, and one byte more is FIXED. A total of 0 is UNKNOWN, not the
    // smallest diskette.
    const C cases[] = {{362496, "FLOPPY360", true},  {362496, "FLOPPY720", false}, {737280, "FLOPPY720", true},
                       {737280, "FLOPPY360", false}, {737280, "FLOPPY120", true},  {1213952, "FLOPPY120", true},
                       {1213952, "FLOPPY720", false}, {1457664, "FLOPPY144", true}, {1457664, "FIXED", false},
                       {1457665, "FIXED", true},     {0, "FLOPPY360", false},      {0, "UNKNOWN", true}};
    for (const C& c : cases) {
        a.total = c.total;
        std::string text = std::string("(MEDIACLASSOF A = ") + c.cls + ") = Y";
        EXPECT_EQ(evaluate_condition(session, text), c.value) << c.total << " " << c.cls;
    }
}

}  // namespace
