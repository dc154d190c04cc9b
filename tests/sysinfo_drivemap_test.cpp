// The drive map built from the simulated machine: mount sets and machine facts, and answers
// that no mount gives put in through the answer seam.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "sysinfo/command_table.h"
#include "interp/interpreter.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "core/line.h"
#include "sysinfo_test_support.h"

namespace {

using namespace sysinfo_test;

constexpr const char* F = "FLOPPY_OR_REMOVABLE";
constexpr const char* X = "FIXED_DRIVE";

struct MapCase {
    const char* name;
    std::vector<std::string> options;  // "{T}" stands for the temporary directory
    std::string map;                   // expected map_text()
};

void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name << ": options " << ::testing::PrintToString(c.options) << ", map " << ::testing::PrintToString(c.map);
}

class DriveMapTable : public SysinfoTest, public ::testing::WithParamInterface<MapCase> {};

std::string expand_tmp(std::string s, const std::string& tmp) {
    for (size_t at; (at = s.find("{T}")) != std::string::npos;) s.replace(at, 3, tmp);
    return s;
}

TEST_P(DriveMapTable, Builds) {
    const MapCase& c = GetParam();
    for (const char* sub : {"b", "d", "e", "n", "r", "s"}) dir(sub);
    std::vector<std::string> options;
    for (const auto& o : c.options) options.push_back(expand_tmp(o, tmp));
    start(options);
    build_drive_map(session);
    std::string expected = c.map;
    for (size_t at; (at = expected.find("$F")) != std::string::npos;) expected.replace(at, 2, F);
    for (size_t at; (at = expected.find("$X")) != std::string::npos;) expected.replace(at, 2, X);
    EXPECT_EQ(map_text(), expected) << c.name;
}

const MapCase kMapCases[] = {
    // One floppy answers to both letters: B is left out.
    {"default mounts", {}, "A:LOCAL/$F C:LOCAL/$X"},
    {"two floppies", {"--floppy=B:{T}/b"}, "A:LOCAL/$F B:LOCAL/$F C:LOCAL/$X"},
    // An empty floppy drive is still in the map: nothing reads its medium.
    {"empty second floppy", {"--floppy=B:"}, "A:LOCAL/$F B:LOCAL/$F C:LOCAL/$X"},
    // With a network drive the types are not settled from the floppy count: B keeps DOS's answer.
    {"one floppy and a network drive", {"--network=N:{T}/n"}, "A:LOCAL/$F B:LOCAL/$F C:LOCAL/$X N:REMOTE/$X"},
    // The only floppy was last used as B: B gets A's entry.
    {"single floppy last used as B", {"--machine=floppy-letter=B"}, "B:LOCAL/$F C:LOCAL/$X"},
    {"fixed and RAM drives", {"--drive=D:{T}/d", "--ramdrive=R:{T}/r"}, "A:LOCAL/$F C:LOCAL/$X D:LOCAL/$X R:LOCAL/$X"},
    // A CD-ROM drive answers as a redirected (remote) drive, so B keeps DOS's answer here too.
    {"CD-ROM drive", {"--cdrom=S:{T}/s"}, "A:LOCAL/$F B:LOCAL/$F C:LOCAL/$X S:REMOTE/$X"},
    // A phantom network answer (no D-Net card) takes out every later drive that is not removable.
    {"phantom answer", {"--drive=D:{T}/d", "--drive=F:{T}/e", "--machine=phantom=E"}, "A:LOCAL/$F C:LOCAL/$X D:LOCAL/$X"},
    // With a D-Net card the phantom answer is not noted; the card's free-space check takes E out.
    {"phantom with D-Net card",
     {"--drive=D:{T}/d", "--drive=F:{T}/e", "--machine=phantom=E", "--machine=dnet=yes"},
     "A:LOCAL/$F C:LOCAL/$X D:LOCAL/$X F:LOCAL/$X"},
    // DOS 3.00: drives found by selecting each in turn.
    {"old DOS", {"--machine=dos=3.00", "--drive=D:{T}/d"}, "A:LOCAL/$F C:LOCAL/$X D:LOCAL/$X"},
    {"no floppy in the BIOS count", {"--machine=floppies=0", "--drive=D:{T}/d"}, "A:LOCAL/$F C:LOCAL/$X D:LOCAL/$X"},
};

INSTANTIATE_TEST_SUITE_P(Mounts, DriveMapTable, ::testing::ValuesIn(kMapCases),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return test_support::name_from_words(i.param.name); });

// Answers put in through the seam: every IOCTL answer the build reads.
struct Ioctl : sysinfo::MachineAnswers {
    int floppies = 2;
    std::map<int, sysinfo::Regs> remote, removable;  // by drive index
    sysinfo::Regs int11() override {
        sysinfo::Regs r;
        if (floppies) r.ax = 1 | static_cast<uint32_t>((floppies - 1) << 6);
        return r;
    }
    sysinfo::Regs int21(sysinfo::Regs r) override {
        int d = static_cast<int>(r.bx & 0xFF) - 1;
        if (r.ax == 0x4409 || r.ax == 0x4408) {
            auto& table = r.ax == 0x4409 ? remote : removable;
            auto it = table.find(d);
            if (it != table.end()) return it->second;
            sysinfo::Regs absent;
            absent.carry = true;
            absent.ax = 15;
            return absent;
        }
        if (r.ax == 0x440E) return sysinfo::Regs{};
        return MachineAnswers::int21(r);
    }
};

sysinfo::Regs answer(uint32_t ax, uint32_t dx, bool carry) {
    sysinfo::Regs r;
    r.ax = ax;
    r.dx = dx;
    r.carry = carry;
    return r;
}

TEST_F(SysinfoTest, IoctlAnswersSetClassAndType) {
    start();
    Ioctl a;
    a.floppies = 2;
    a.remote[0] = answer(0, 0x0842, false);   // A local
    a.remote[1] = answer(1, 0, true);         // B: function not supported -> PRESENT
    a.remote[2] = answer(0, 0x0842, false);   // C local
    a.remote[3] = answer(0, 0x8000, false);   // D substituted -> PRESENT
    a.remote[4] = answer(5, 0, true);         // E: another error leaves the entry as it was
    a.removable[0] = answer(0, 0, false);
    a.removable[1] = answer(0x0F, 0, true);   // UNKNOWN, settled from the floppy count
    a.removable[2] = answer(0x0F, 0, true);
    a.removable[3] = answer(1, 0, false);
    sysinfo::set_answers_for_tests(session, &a);
    build_drive_map(session);
    // f = 2, p = 4: neither f = p nor f = p - 1; f > 1 and B present: B removable; from B on
    // the unknown ones fixed.
    EXPECT_EQ(map_text(), std::string("A:LOCAL/") + F + " B:PRESENT/" + F + " C:LOCAL/" + X + " D:PRESENT/" + X);
    EXPECT_EQ(session.state<SysinfoState>().drive_map.floppy_count, 2);
}

TEST_F(SysinfoTest, EveryPresentDriveAFloppyWhenTheCountsAgree) {
    start();
    Ioctl a;
    a.floppies = 2;
    a.remote[0] = answer(0, 0x0842, false);
    a.remote[1] = answer(0, 0x0842, false);
    a.removable[0] = answer(0x0F, 0, true);
    a.removable[1] = answer(0x0F, 0, true);
    sysinfo::set_answers_for_tests(session, &a);
    build_drive_map(session);
    EXPECT_EQ(map_text(), std::string("A:LOCAL/") + F + " B:LOCAL/" + F);
}

TEST_F(SysinfoTest, OneFixedDriveMoreThanFloppies) {
    start();
    Ioctl a;
    a.floppies = 2;
    for (int d : {0, 1, 2}) {
        a.remote[d] = answer(0, 0x0842, false);
        a.removable[d] = answer(0x0F, 0, true);
    }
    sysinfo::set_answers_for_tests(session, &a);
    build_drive_map(session);
    EXPECT_EQ(map_text(), std::string("A:LOCAL/") + F + " B:LOCAL/" + F + " C:LOCAL/" + X);
}

TEST_F(SysinfoTest, ProbeTraceWithQ) {
    start({"--machine=dnet=yes"});
    g_startup.drive_probe_diag = 1;
    testing::internal::CaptureStdout();
    build_drive_map(session);
    host::console_flush();
    std::string out = testing::internal::GetCapturedStdout();
    for (const char* text : {"\nFloppy drives present? INT: 11 ax = ", "\nFirst Physical Drive? INT: 21 Service: 19 ax = 1902",
                             "\n* Drive A:", "\nDIGICARD is present\n",
                             "\nRemote drive? INT: 21 Service: 4409 ax = 0 dx = 842 carry = 0",
                             "\nRemoveable or fixed? ax = 1 carry = 0", "\n*----- DIGICARD DETECTION LOOP -----*\n",
                             "\nDrive A is  FLOPPY", "\nDrive B is  ABSENT",
                             "\nDrive C is   Freespace test = PASSED; Critical Error = 0"})
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out.substr(0, 600);
}

TEST_F(SysinfoTest, DefineDriveAndForcedDrive) {
    start();
    build_drive_map(session);
    auto define = [this](const char* text) {
        std::strcpy(session.line.text, text);
        record_arguments(session.line);
        cmd_DefineDrive(session, session.line);
    };
    define("DefineDrive Q remote fixed");
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['Q' - 'A'].drive_class, DC_REMOTE);
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['Q' - 'A'].drive_type, FIXED_DRIVE);
    define("DefineDrive q REM REMOVE");
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['Q' - 'A'].drive_class, DC_REMOTE);
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['Q' - 'A'].drive_type, FLOPPY_OR_REMOVABLE);
    define("DefineDrive Q fixed removable");
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['Q' - 'A'].drive_type, FLOPPY_OR_REMOVABLE);
    define("DefineDrive Q LocalDisk FIX");
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['Q' - 'A'].drive_class, DC_LOCAL);
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['Q' - 'A'].drive_type, FIXED_DRIVE);
    define("DefineDrive Q fixed local");
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['Q' - 'A'].drive_class, DC_LOCAL);
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['Q' - 'A'].drive_type, FIXED_DRIVE);
    define("DefineDrive Q nothing");  // present, kind undetermined
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['Q' - 'A'].drive_class, DC_PRESENT);
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['Q' - 'A'].drive_type, TYPE_UNKNOWN);
    define("DefineDrive C absent whatever");
    EXPECT_FALSE(drive_present(session, 'C'));

    set_forced_drive_entry(session, 't', 1);
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['T' - 'A'].drive_class, DC_PRESENT);
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['T' - 'A'].drive_type, FLOPPY_OR_REMOVABLE);
    set_forced_drive_entry(session, 'U', 2);
    EXPECT_EQ(session.state<SysinfoState>().drive_map.entry['U' - 'A'].drive_type, FIXED_DRIVE);
}

TEST_F(SysinfoTest, MapChangesLastTheRun) {
    start({"--drive=D:" + dir("d")});
    survey_machine(session);
    std::strcpy(session.line.text, "DefineDrive Q remote fixed");
    record_arguments(session.line);
    cmd_DefineDrive(session, session.line);
    set_forced_drive_entry(session, 'T', 1);
    host::set_current_drive(3);  // a script changes to D:
    EXPECT_TRUE(evaluate_condition(session, "DRIVEISREMOTE Q = Y"));
    EXPECT_TRUE(evaluate_condition(session, "DRIVEISREMOVABLE T = Y"));
    EXPECT_TRUE(evaluate_condition(session, "DRIVEISPRESENT D = Y"));
}

TEST_F(SysinfoTest, SpaceLabelsAndDriveTests) {
    start({"--drive=D:" + dir("d"), "--free=D:4000000", "--label=D:MS-RAMDRIVE", "--ramdrive=R:" + dir("r"),
           "--label=R:RAMDISK", "--cdrom=S:" + dir("s"), "--network=N:" + dir("n"), "--label=C:PROGRAMS123",
           "--machine=doublespace=D:C", "--floppy=B:"});
    build_drive_map(session);
    EXPECT_EQ(free_space(session, 4), 4000000u);
    EXPECT_GE(total_space(session, 4), 4000000u);
    EXPECT_EQ(free_space(session, 26), 0u);            // Z: absent
    EXPECT_EQ(free_space(session, 2), 0u);             // B: no medium
    EXPECT_EQ(volume_label(session, 'C'), "PROGRAMS.123");
    EXPECT_EQ(volume_label(session, 'B'), "");
    // RAM drive score: unit 0, one FAT, one head, one sector per cluster, the free-space call.
    EXPECT_EQ(drive_is_ram(session, 'R'), 5);
    // The label alone gives 2; with the free-space criterion that makes 3.
    EXPECT_EQ(drive_is_ram(session, 'D'), 3);
    EXPECT_EQ(drive_is_ram(session, 'C'), 0);
    EXPECT_EQ(drive_is_ram(session, 'A'), 0);          // removable
    EXPECT_EQ(drive_is_ram(session, 'S'), 0);          // no drive parameter block
    EXPECT_TRUE(drive_is_cdrom(session, 'S'));
    EXPECT_FALSE(drive_is_cdrom(session, 'N'));
    EXPECT_TRUE(drive_is_doublespace(session, 'D'));
    EXPECT_EQ(session.state<SysinfoState>().drive_map.doublespace_host, 'C');
    EXPECT_FALSE(drive_is_doublespace(session, 'C'));
    EXPECT_EQ(session.state<SysinfoState>().drive_map.doublespace_host, '@');
    EXPECT_TRUE(network_in_use(session));            // N:, not the CD-ROM
    EXPECT_FALSE(drive_is_bernoulli(session, 'C'));    // fixed
    EXPECT_EQ(session.critical.box_allowed, 1);     // switched on again
}

TEST_F(SysinfoTest, CdromAloneIsNoNetwork) {
    start({"--cdrom=S:" + dir("s")});
    build_drive_map(session);
    EXPECT_TRUE(drive_remote(session, 'S'));
    EXPECT_FALSE(network_in_use(session));
}

TEST_F(SysinfoTest, BernoulliIsALargeRemovableDrive) {
    start({"--floppy=B:" + dir("b"), "--free=B:20000000"});
    build_drive_map(session);
    EXPECT_TRUE(drive_is_bernoulli(session, 'B'));
}

TEST_F(SysinfoTest, EmptyFloppyNeverPrompts) {
    start({"--floppy=B:"});
    build_drive_map(session);
    std::vector<uint16_t> before(host::screen_cells(), host::screen_cells() + 2000);
    EXPECT_FALSE(drive_is_ready(session, 'B'));
    EXPECT_TRUE(drive_is_ready(session, 'C'));
    EXPECT_FALSE(media_is_write_protected(session, 'B'));
    EXPECT_EQ(free_space(session, 2), 0u);
    std::vector<uint16_t> after(host::screen_cells(), host::screen_cells() + 2000);
    EXPECT_EQ(before, after);  // no critical-error box was drawn
    EXPECT_EQ(session.critical.box_allowed, 1);
    EXPECT_EQ(session.critical.happened, 0);
}

TEST_F(SysinfoTest, WriteProtectLeavesTheDisketteAlone) {
    std::string b = dir("b");
    spit(b + "/DATA.TXT", "contents");
    start({"--floppy=B:" + b, "--readonly=B"});
    build_drive_map(session);
    EXPECT_TRUE(media_is_write_protected(session, 'B'));
    EXPECT_FALSE(media_is_write_protected(session, 'A'));
    EXPECT_FALSE(media_is_write_protected(session, 'C'));  // no floppy unit 2
    EXPECT_EQ(slurp(b + "/DATA.TXT"), "contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(b), fs::directory_iterator()), 1);
}

TEST_F(SysinfoTest, DumpAppendsOneBlockPerHeading) {
    start({"--network=N:" + dir("n"), "--machine=netware=yes"});
    build_drive_map(session);
    session.state<SysinfoState>().dos_error_number = 5;
    dump_drive_map(session, "before mkdir");
    dump_drive_map(session, "after mkdir");
    EXPECT_EQ(session.state<SysinfoState>().dos_error_number, 5);
    std::string dump = slurp(tmp + "/c/VETCH.TMI");
    size_t count = 0;
    for (size_t at = 0; (at = dump.find("Drive: ", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 52u);
    EXPECT_EQ(dump.rfind("before mkdirSun Mar 05 14:05:10 1995\r\n  _doserrno: 5\r\n", 0), 0u) << dump.substr(0, 80);
    EXPECT_NE(dump.find("after mkdir"), std::string::npos);
    EXPECT_NE(dump.find("Drive: C is LOCAL\r\n     type:FIXED_DRIVE\r\nRAMtest>> Drive C: is not RAM; RetVal = 0\n\r\n"),
              std::string::npos);
    EXPECT_NE(dump.find("Drive: N is REMOTE\r\n     type:FIXED_DRIVE\r\nRAMtest>> Drive N: is not RAM; RetVal = 0\n\r\n"
                        "     rights: 255\r\n"),
              std::string::npos);
    EXPECT_NE(dump.find("Drive: Z is ABSENT\r\n     type:UNKNOWN\r\n"), std::string::npos);
}

}  // namespace
