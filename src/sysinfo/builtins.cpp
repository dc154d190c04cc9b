// The built-in values and condition words the machine survey and the drive map answer: their
// rows (its module, in command_table.cpp, points to them).
#include <cstdio>
#include <string>

#include "core/ascii.h"
#include "core/cursor.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "sysinfo/command_table.h"
#include "sysinfo/sysinfo.h"
#include "vars/vars.h"

namespace {

using Operand = const std::string&;
using Out = std::string&;
using Error = int&;

// ---- values ----------------------------------------------------------------------------------

std::string number(uint64_t n) { return std::to_string(n); }

void ems_version_text(Session& session, Operand, Out v) {
    // The version comes in hundredths, so 320 prints as "3.20" and 400 as "4.00". No expanded
    // memory gives a plain "0" and not "0.00".
    uint32_t n = ems_version(session);
    if (n == 0) {
        v = "0";
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u", n / 100, n % 100);
    v = text;
}

// Drive values: `o` is the drive letter, upper-cased.
int drive_number(Operand o) { return o[0] - 'A' + 1; }

void host_drive_of(Session& session, Operand o, Out v) {
    ensure_survey(session);
    // The result is dropped because the call is needed for the host letter it leaves in the drive
    // map; reading `doublespace_host` before it would give the answer of an earlier query.
    drive_is_doublespace(session, o[0]);
    v.assign(1, session.state<SysinfoState>().drive_map.doublespace_host);
}

// The dot between the name and extension parts of the label is left out: "MYDISK.ONE" becomes
// "MYDISKONE". Characters are appended, so `v` has to arrive empty.
void volume_label_of(Session& session, Operand o, Out v) {
    ensure_survey(session);
    for (char c : volume_label(session, o[0]))
        if (c != '.') v += c;
    // A drive without a label is reported to the user with its letter in the message, and the
    // value stays empty if the run goes on.
    if (v.empty()) ask_continue(session, fetch_message_line(session, 119, {o}), session.report_line());
}

}  // namespace

// Rows with a Letter operand run the survey before they touch the drive map, while the other rows
// ask their query directly. The lambdas capture nothing, which lets them turn into plain function
// pointers in a constexpr table. A new drive row has to call `ensure_survey` itself.
constexpr BuiltinValueRow kSysinfoValues[] = {
    {"COUNTRYCODE", 11, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = number(country_code(session)); }},
    {"EMSVERSION", 19, ValueOperand::None, 0, ems_version_text},
    {"EXPANDEDMEMORYPAGESACTIVE", 21, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = number(ems_pages_total(session)); }},
    {"EXPANDEDMEMORYPAGESAVAILABLE", 22, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = number(ems_pages_free(session)); }},
    {"EXTENDEDMEMORYAVAILABLE", 23, ValueOperand::None, 0,
     [](Session& session, Operand, Out v) { v = number(extended_memory_bios_kb(session)); }},
    {"EXTENDEDMEMORYPRESENT", 24, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = number(extended_memory_cmos_kb(session)); }},
    {"FREEENVIRONMENTBYTES", 28, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = number(environment_free_bytes(session.startup)); }},
    {"HOSTDRIVEOF", 30, ValueOperand::Letter, 0, host_drive_of},
    {"FREESPACEONDRIVE", 33, ValueOperand::Letter, 0,
     [](Session& session, Operand o, Out v) {
         ensure_survey(session);
         // The space queries count drives from 1 = A, so the letter is converted first; C becomes
         // 3.
         v = number(free_space(session, drive_number(o)));
     }},
    {"MAINMEMORY", 34, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = number(conventional_memory_kb(session)); }},
    {"TOTALSPACEONDRIVE", 54, ValueOperand::Letter, 0,
     [](Session& session, Operand o, Out v) {
         ensure_survey(session);
         v = number(total_space(session, drive_number(o)));
     }},
    {"VOLUMELABELOF", 55, ValueOperand::Letter, 0, volume_label_of},
    {"XMSMEMORYAVAILABLE", 57, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = number(xms_largest_free_kb(session)); }},
};

namespace {

// ---- condition words -------------------------------------------------------------------------

// A fact of the survey, and a query asked after it.
template <bool MachineFacts::*Fact> bool fact(Session& session, Operand, Error) {
    // The facts have no meaning until the survey has run, so each word triggers it before reading.
    // The member pointer is a template argument, which gives every table row its own plain
    // function without captured data.
    ensure_survey(session);
    return session.state<SysinfoState>().machine.*Fact;
}
template <bool (*Query)(Session&)> bool query(Session& session, Operand, Error) {
    // Some queries build on survey results, so it runs first here as well.
    ensure_survey(session);
    return Query(session);
}

// Port tests: the operand is the port number 1 to 4 in digits; anything else is false.
template <bool (*Port)(Session&, int)> bool on_port(Session& session, Operand w, Error) {
    // Stays 0 for an empty operand, which the range check then refuses. Leading zeros are
    // harmless: "03" is port 3.
    int port = 0;
    for (char c : w) {
        if (!is_digit((unsigned char)c)) return false;
        port = port * 10 + (c - '0');
        // Stops a long digit string before it can overflow `port`. The characters after it go
        // unread, but the value is already above 4 and the answer is false anyway.
        if (port > 100) break;
    }
    if (port < 1 || port > 4) return false;
    ensure_survey(session);
    return Port(session, port);
}

// The drive letter the operand starts with, upper-cased; 0 when it starts with no letter.
char drive_letter(Operand w) {
    char l = w.empty() ? 0 : ascii_upper(w[0]);
    return is_letter((unsigned char)l) ? l : 0;
}

// Drive tests on a letter operand: false without a letter.
template <bool (*Test)(Session&, char)> bool on_drive(Session& session, Operand w, Error) {
    // Only the first character counts, so "C", "c:" and "C:\DOS" all ask about drive C. The survey
    // is not started for an operand without a letter.
    char l = drive_letter(w);
    if (!l) return false;
    ensure_survey(session);
    return Test(session, l);
}

// There is no range check: `l` must be an upper-case letter, which gives index 0 to 25.
const DriveEntry& map_entry(Session& session, char l) { return session.state<SysinfoState>().drive_map.entry[l - 'A']; }
// `drive_is_ram` returns a number and not a bool, so this wrapper gives it the signature that
// `on_drive` takes as a template argument. `dos_box` does the same for `query`, dropping the
// session.
bool ram(Session& session, char l) { return drive_is_ram(session, l) != 0; }
bool dos_box(Session&) { return windows_dos_box(); }

// DRIVEISREADY: the operand must be one letter of a present drive (else error 105).
bool drive_ready(Session& session, Operand w, Error e) {
    char l = drive_letter(w);
    // `drive_present` needs the survey. The tests in the next condition run from left to right, so
    // it is reached only for a valid operand, for which the survey has been made here. "C:" has
    // two characters and therefore ends in error 105.
    if (l && w.size() == 1) ensure_survey(session);
    if (!l || w.size() != 1 || !drive_present(session, l)) {
        e = 105;
        return false;
    }
    return drive_is_ready(session, l);
}

// MEDIAISWRITEPROTECTED: the operand must start with a letter (else error 116).
bool write_protected(Session& session, Operand w, Error e) {
    // Less strict than `drive_ready`: "A:" is accepted, since only the first character is used.
    char l = drive_letter(w);
    if (!l) {
        e = 116;
        return false;
    }
    ensure_survey(session);
    return media_is_write_protected(session, l);
}

// DRIVECLASSOF: `w` is "L=CLASS".
bool drive_class_of(Session& session, Operand w, Error) {
    ensure_survey(session);
    // The letter is used as it stands and position 1, the '=', is skipped: "A=FLOPPY144" splits
    // into 'A' and "FLOPPY144". The operand must have at least two characters, with an upper-case
    // letter first.
    char letter = w[0];
    std::string drive_class = w.substr(2);
    const DriveEntry& e = map_entry(session, letter);
    if (drive_class == "FIXED") return e.drive_type == FIXED_DRIVE;
    // Only a match returns here. UNKNOWN asked of a floppy drive goes on, because a drive without
    // a CMOS type counts as unknown too.
    if (drive_class == "UNKNOWN" && e.drive_type == TYPE_UNKNOWN) return true;
    if (e.drive_type != FLOPPY_OR_REMOVABLE) return false;
    // CMOS describes only A: and B:, so a removable drive with a later letter has no known class.
    if (letter > 'B') return drive_class == "UNKNOWN";
    uint8_t cmos = cmos_floppy_types(session);
    // A: is in the high half of the byte and B: in the low half: 42h makes A: type 4 (FLOPPY144)
    // and B: type 2 (FLOPPY120).
    int type = letter == 'A' ? (cmos >> 4) & 15 : cmos & 15;
    static const char* const kTypes[5] = {"", "FLOPPY360", "FLOPPY120", "FLOPPY720", "FLOPPY144"};
    if (drive_class == "UNKNOWN") return type == 0;
    // The range check guards the table index. A type of 5 or more matches no class at all, not
    // even UNKNOWN, which needs 0.
    return type >= 1 && type <= 4 && drive_class == kTypes[type];
}

// MEDIACLASSOF: `w` is "L=CLASS"; the medium's total bytes (0 when the query fails) decide.
bool media_class_of(Session& session, Operand w, Error) {
    ensure_survey(session);
    // Letters count from 1 = A for the query. A total of 0 fails each of the five named classes
    // below.
    uint64_t total = total_space(session, w[0] - 'A' + 1);
    std::string cls = w.substr(2);
    // The limits are the data bytes of standard formatted disks, 362496 for 360 KB and 730112 for
    // 720 KB. Each class reaches from above the next smaller disk to below the next larger one, so
    // neighbours overlap: 500000 bytes pass as both FLOPPY360 and FLOPPY720, but 362496 only as
    // FLOPPY360.
    if (cls == "FLOPPY360") return total > 0 && total < 730112;
    if (cls == "FLOPPY720") return total > 362496 && total < 1213952;
    if (cls == "FLOPPY120") return total > 730122 && total < 1457664;
    if (cls == "FLOPPY144") return total == 1457664;
    if (cls == "FIXED") return total > 1457664;
    // Any other class name is true for every medium, even when the size query has failed.
    return true;
}

constexpr auto kNone = ConditionOperand::None;
constexpr auto kWord = ConditionOperand::Word;
constexpr auto kClass = ConditionOperand::Class;
using M = MachineFacts;

}  // namespace

// Several words share one test: 8018X and 80186, PGA and PGC, and both spellings of
// DRIVEISREMOVABLE. MEDIAISPRESENT and DRIVEISREADY both end in `drive_is_ready`, but the first
// goes through `on_drive` and is just false for a bad operand, where the second sets error 105.
constexpr ConditionWordRow kSysinfoWords[] = {
    {"808X", kNone, 0, 0, fact<&M::cpu_8086>},
    {"8018X", kNone, 0, 0, fact<&M::cpu_80186>},
    {"80186", kNone, 0, 0, fact<&M::cpu_80186>},
    {"80286", kNone, 0, 0, fact<&M::cpu_80286>},
    {"80386", kNone, 0, 0, fact<&M::cpu_80386>},
    {"80486", kNone, 0, 0, fact<&M::cpu_80486>},
    {"PENTIUM", kNone, 0, 0, fact<&M::cpu_pentium>},
    {"CGA", kNone, 0, 0, fact<&M::cga>},
    {"ANSILOADED", kNone, 0, 0, fact<&M::ansi>},
    {"COMPORTPRESENT", kWord, 116, 0, on_port<serial_port>},
    {"APPENDLOADED", kNone, 0, 0, query<append_resident>},
    {"ASSIGNLOADED", kNone, 0, 0, query<assign_resident>},
    {"SHARELOADED", kNone, 0, 0, query<share_resident>},
    {"DRIVECLASSOF", kClass, 148, 116, drive_class_of},
    {"DRIVEISBERNOULLI", kWord, 143, 0, on_drive<drive_is_bernoulli>},
    {"DRIVEISCDROM", kWord, 116, 0, on_drive<drive_is_cdrom>},
    {"DRIVEISDOUBLESPACE", kWord, 116, 0, on_drive<drive_is_doublespace>},
    {"DRIVEISPRESENT", kWord, 151, 0, on_drive<drive_present>},
    {"DRIVEISRAM", kWord, 152, 0, on_drive<ram>},
    {"DRIVEISREADY", kWord, 105, 0, drive_ready},
    {"DRIVEISREMOTE", kWord, 153, 0, on_drive<drive_remote>},
    {"DRIVEISREMOVABLE", kWord, 154, 0, on_drive<drive_removable>},
    {"DRIVEISREMOVEABLE", kWord, 154, 0, on_drive<drive_removable>},
    {"EGA", kNone, 0, 0, fact<&M::ega>},
    {"ENHANCEDKEYBOARD", kNone, 0, 0, fact<&M::enhanced_keyboard>},
    {"HGC", kNone, 0, 0, fact<&M::hgc>},
    {"HGCPLUS", kNone, 0, 0, fact<&M::hgcplus>},
    {"HERCULESINCOLOR", kNone, 0, 0, fact<&M::incolor>},
    {"MATHCOPROCESSORPRESENT", kNone, 0, 0, fact<&M::coprocessor>},
    {"MCGA", kNone, 0, 0, fact<&M::mcga>},
    {"MDA", kNone, 0, 0, fact<&M::mda>},
    {"MEDIACLASSOF", kClass, 125, 125, media_class_of},
    {"MEDIAISPRESENT", kWord, 116, 0, on_drive<drive_is_ready>},
    {"MEDIAISWRITEPROTECTED", kWord, 105, 0, write_protected},
    {"MICROCHANNEL", kNone, 0, 0, query<micro_channel>},
    {"MOUSEDRIVERLOADED", kNone, 0, 0, query<mouse_driver>},
    {"NETWORK", kNone, 0, 0, query<network_in_use>},
    {"NOVELLLOADED", kNone, 0, 0, query<netware_shell>},
    {"PGA", kNone, 0, 0, fact<&M::pga>},
    {"PGC", kNone, 0, 0, fact<&M::pga>},
    {"PRINTERPORTPRESENT", kWord, 116, 0, on_port<parallel_port>},
    {"VGA", kNone, 0, 0, fact<&M::vga>},
    {"WINDOWSDOSBOX", kNone, 0, 0, query<dos_box>},
};
