// The drive map: built once by the survey from the IOCTL answers, adjusted by ON DRIVE and
// DefineDrive; the drive tests that go beyond it; the VETCH.TMI dump.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "sysinfo/command_table.h"
#include "core/cursor.h"
#include "core/line.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "sysinfo/answers.h"
#include "sysinfo/sysinfo.h"

using sysinfo::answers;
using sysinfo::Regs;

namespace {

// Probe tracing is on for any non-zero drive_probe_diag; it only adds console output and does not
// alter what the probes decide.
bool trace() { return g_startup.drive_probe_diag != 0; }

Regs call21(Session& session, uint32_t ax, uint32_t bx = 0, uint32_t cx = 0, uint32_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    return answers(session).int21(r);
}

// Runs `query` with the critical-error box switched off; true when no critical error happened.
template <class F>
bool quietly(CriticalState& critical, F query) {
    // The caller's setting is saved rather than assumed, so this also works where the box is
    // already off. The happened flag is cleared before the query so an earlier error cannot spoil
    // the answer, and again afterwards so this error is not noticed later by someone else. A
    // pending error must therefore be read before calling this.
    uint8_t saved = critical.box_allowed;
    critical.box_allowed = 0;
    critical.happened = 0;
    query();
    bool clean = critical.happened == 0;
    critical.happened = 0;
    critical.box_allowed = saved;
    return clean;
}

// The card counts as present when five bytes, read through vector FFh at offset 10, spell exactly
// "D-Net"; upper and lower case matter.
bool dnet_card_present(Session& session) {
    bool present = answers(session).vector_bytes(0xFF, 10, 5) == "D-Net";
    if (trace()) host::console_write(present ? "\nDIGICARD is present\n" : "\nDIGICARD is absent\n");
    return present;
}

// Takes drives off the map when DOS cannot report their free space. It only ever lowers a class to
// ABSENT, so it has to run after the map is complete.
void dnet_check(Session& session) {
    if (trace()) host::console_write("\n*----- DIGICARD DETECTION LOOP -----*\n");
    for (int d = 0; d < 26; ++d) {
        DriveEntry& e = session.state<SysinfoState>().drive_map.entry[d];
        if (trace()) host::console_printf("\nDrive %c is ", 'A' + d);
        if (e.drive_class == DC_ABSENT) {
            if (trace()) host::console_write(" ABSENT");
            continue;
        }
        // Floppy and removable drives are not probed, so one without a disk keeps its place on the
        // map.
        if (e.drive_type == FLOPPY_OR_REMOVABLE) {
            if (trace()) host::console_write(" FLOPPY");
            continue;
        }
        Regs r;
        uint8_t saved = session.critical.box_allowed;
        session.critical.box_allowed = 0;
        session.critical.happened = 0;
        // DOS function 36h numbers drives from 1 (A = 1), while the map index starts at 0, hence d
        // + 1. AX = FFFFh is its answer for an invalid drive.
        r = call21(session, 0x3600, 0, 0, static_cast<uint32_t>(d + 1));
        int critical = session.critical.happened;
        session.critical.happened = 0;
        session.critical.box_allowed = saved;
        bool failed = critical || (r.ax & 0xFFFF) == 0xFFFF;
        if (failed) e.drive_class = DC_ABSENT;
        if (trace())
            host::console_printf(failed ? "\n  Freespace test = FAILED; Critical Error = %d"
                                        : "  Freespace test = PASSED; Critical Error = %d",
                                 critical);
    }
}

}  // namespace

// The class value is the index, so the order of the names has to follow the DC_ constants; a value
// outside 0 to 3 reads as ABSENT.
const char* drive_class_name(int c) {
    static const char* const k[] = {"ABSENT", "PRESENT", "LOCAL", "REMOTE"};
    return c >= 0 && c < 4 ? k[c] : "ABSENT";
}
// Indexed by the type value in the same way, with UNKNOWN for anything outside 0 to 2.
const char* drive_type_name(int t) {
    static const char* const k[] = {"UNKNOWN", "FLOPPY_OR_REMOVABLE", "FIXED_DRIVE"};
    return t >= 0 && t < 3 ? k[t] : "UNKNOWN";
}

// Rebuilds the whole map. Every entry is reset first, so changes made by set_forced_drive_entry or
// cmd_DefineDrive are lost when this runs again. The order matters: classes come first, then the
// counts, and the guesses in step 7 rest on both.
void build_drive_map(Session& session) {
    DriveMap& m = session.state<SysinfoState>().drive_map;
    // 1.
    for (DriveEntry& e : m.entry) e = DriveEntry();
    m.doublespace_host = '@';
    // 2. Floppy count.
    Regs eq = answers(session).int11();
    // Bit 0 of the equipment word says floppies exist and bits 6 and 7 hold their number less one.
    // AX = 0041h gives bit 0 set and (41h >> 6) & 3 = 1, so two floppies.
    m.floppy_count = (eq.ax & 1) ? static_cast<int>(((eq.ax >> 6) & 3) + 1) : 0;
    if (trace()) host::console_printf("\nFloppy drives present? INT: 11 ax = %x", eq.ax & 0xFFFF);
    // 3. Current drive.
    Regs cur = call21(session, 0x1900);
    // Kept until step 8, which selects this drive again, because the older DOS branch changes the
    // current drive as it probes.
    int current = cur.al();
    if (trace()) host::console_printf("\nFirst Physical Drive? INT: 21 Service: 19 ax = %x", cur.ax & 0xFFFF);
    if (current != 0 && current < 26) m.entry[current].drive_class = DC_PRESENT;

    // The IOCTL drive queries need DOS 3.10. survey_machine has by then rounded the minor number
    // down to tens, so 3.05 arrives as 3.0 and takes the older path.
    bool ioctl = g_startup.dos_major > 3 || (g_startup.dos_major == 3 && g_startup.dos_minor != 0);
    if (ioctl) {
        // 4.
        bool phantom_note = false;
        // Asks DOS about each letter: first whether it is remote, then, unless it is absent,
        // whether its media is removable.
        for (int d = 0; d < 26; ++d) {
            DriveEntry& e = m.entry[d];
            if (trace()) host::console_printf("\n* Drive %c:", 'A' + d);
            bool dnet = dnet_card_present(session);
            Regs r = call21(session, 0x4409, static_cast<uint32_t>(d + 1));
            if (trace())
                host::console_printf("\nRemote drive? INT: 21 Service: 4409 ax = %x dx = %x carry = %x", r.ax & 0xFFFF,
                                     r.dx & 0xFFFF, r.carry ? 1 : 0);
            // Once seen, this answer stays noted for the rest of the loop: from this letter on,
            // every drive that is not removable is marked ABSENT below. A D-Net card suppresses
            // the note.
            if (!dnet && !r.carry && (r.ax & 0xFFFF) == 0x0300 && (r.dx & 0xFFFF) == 0x6000) phantom_note = true;
            // Error 1 (function not supported) proves nothing against the drive, so it stays
            // PRESENT; error 15 means an invalid drive. Any other error leaves the class as steps
            // 1 and 3 set it.
            if (r.carry) {
                if ((r.ax & 0xFFFF) == 1) e.drive_class = DC_PRESENT;
                else if ((r.ax & 0xFFFF) == 15) e.drive_class = DC_ABSENT;
            } else if (r.dx & 0x1000) {
                // The remote bit is tested before the size of DX, so 9000h is REMOTE. Of the
                // others, 0800h is below 4000h and so LOCAL, while 8000h, the SUBST bit, is just
                // PRESENT.
                e.drive_class = DC_REMOTE;
            } else if ((r.dx & 0xFFFF) < 0x4000) {
                e.drive_class = DC_LOCAL;
            } else {
                e.drive_class = DC_PRESENT;
            }
            if (e.drive_class != DC_ABSENT) {
                Regs t = call21(session, 0x4408, static_cast<uint32_t>(d + 1));
                if (trace())
                    host::console_printf("\nRemoveable or fixed? ax = %x carry = %x", t.ax & 0xFFFF, t.carry ? 1 : 0);
                // Only 0 and 1 settle the type. Another value, such as error 15, leaves it as it
                // was for step 7 to fill in.
                uint32_t ax = t.ax & 0xFFFF;
                if (ax == 0) e.drive_type = FLOPPY_OR_REMOVABLE;
                else if (ax == 1) e.drive_type = FIXED_DRIVE;
                if (phantom_note && e.drive_type != FLOPPY_OR_REMOVABLE) e.drive_class = DC_ABSENT;
            }
        }
    } else {
        // 5. Older DOS: select each drive and see whether the current drive follows.
        int previous = 25;
        for (int d = 0; d < 26; ++d) {
            call21(session, 0x0E00, 0, 0, static_cast<uint32_t>(d));
            Regs r = call21(session, 0x1900);
            if (trace())
                host::console_printf("Current drive? INT: 21 Service = 19 ax = %x dx = %x", r.ax & 0xFFFF, r.dx & 0xFFFF);
            int now = r.al();
            // Selecting a letter that does not exist leaves the current drive alone. With A to C
            // valid the answers run 0, 1, 2, 2, so D equals its predecessor and becomes ABSENT.
            m.entry[d].drive_class = now != previous ? DC_LOCAL : DC_ABSENT;
            previous = now;
        }
    }
    // 6.
    m.present_count = m.remote_count = 0;
    // Both counts are taken afresh from the finished classes; a single remote drive is enough to
    // skip the guesses of step 7.
    for (const DriveEntry& e : m.entry) {
        if (e.drive_class != DC_ABSENT) ++m.present_count;
        if (e.drive_class == DC_REMOTE) ++m.remote_count;
    }
    // A is typed as removable whatever the probes said, even where its class is ABSENT.
    m.entry[0].drive_type = FLOPPY_OR_REMOVABLE;
    // 7. Types from the floppy count, only without network drives.
    if (m.remote_count == 0) {
        int f = m.floppy_count, p = m.present_count;
        auto present = [&](int d) { return m.entry[d].drive_class != DC_ABSENT; };
        // With one floppy, DOS offers B as a second name for A, so B is dropped and no longer
        // counted. For A, B and C present, p goes from 3 to 2 and an untyped C becomes fixed.
        if (f == 1) {
            if (present(1)) --p;
            m.entry[1].drive_class = DC_ABSENT;
            for (int d = 2; d < 26; ++d)
                if (present(d) && m.entry[d].drive_type == TYPE_UNKNOWN) m.entry[d].drive_type = FIXED_DRIVE;
        } else if (f == p) {
            for (int d = 1; d < 26; ++d)
                if (present(d) && m.entry[d].drive_type == TYPE_UNKNOWN) m.entry[d].drive_type = FLOPPY_OR_REMOVABLE;
        } else if (f == p - 1 && present(2)) {
            m.entry[2].drive_type = FIXED_DRIVE;
            if (present(1)) m.entry[1].drive_type = FLOPPY_OR_REMOVABLE;
        } else if (f > 1 && present(1)) {
            m.entry[1].drive_type = FLOPPY_OR_REMOVABLE;
        }
        // What is still untyped from this letter on becomes fixed. For f = 2 the loop starts at
        // index 1, but B, if present, was already typed above.
        int from = f == 0 ? 0 : f - 1;  // the letter with number f (A = 1)
        for (int d = from; d < 26; ++d)
            if (present(d) && m.entry[d].drive_type == TYPE_UNKNOWN) m.entry[d].drive_type = FIXED_DRIVE;
        m.present_count = p;
    }
    // 8.
    call21(session, 0x0E00, 0, 0, static_cast<uint32_t>(current));
    // 9. Single-floppy letter swap.
    Regs l = call21(session, 0x440E, 1);
    // AL = 0 means the drive has just one letter. Otherwise AL is the letter last used for it,
    // from 1: AL = 2 gives idx 1, so B takes over A's entry and A's is reset.
    if (!l.carry && l.al() != 0) {
        int idx = l.al() - 1;
        if (idx > 0 && idx < 26) {
            m.entry[idx] = m.entry[0];
            m.entry[0] = DriveEntry();
        }
    }
    // 10.
    if (dnet_card_present(session)) dnet_check(session);
}

// Overrides the survey for one drive. The class becomes plain PRESENT, so an earlier REMOTE or
// LOCAL is forgotten; kind 1 means removable and any other value fixed. A character that is not a
// letter is ignored.
void set_forced_drive_entry(Session& session, char letter, int kind) {
    letter = ascii_upper(letter);
    if (letter < 'A' || letter > 'Z') return;
    DriveEntry& e = session.state<SysinfoState>().drive_map.entry[letter - 'A'];
    e.drive_class = DC_PRESENT;
    e.drive_type = kind == 1 ? FLOPPY_OR_REMOVABLE : FIXED_DRIVE;
}

void cmd_DefineDrive(Session& session, Line& line) {
    const char* rest = argument_rest(line, 1);
    // The first argument must be one letter followed by a blank: "D remote" passes, "D: remote" is
    // reported as error 116 and leaves the map alone.
    if (!has_argument(line, 1) || !is_letter(static_cast<unsigned char>(rest[0])) || rest[1] != ' ') {
        report_error(session, 116, session.report_line(), true);
        return;
    }
    // The entry starts again from PRESENT and unknown type, so words left out do not keep the
    // survey's findings.
    DriveEntry& e = session.state<SysinfoState>().drive_map.entry[ascii_upper(static_cast<unsigned char>(rest[0])) - 'A'];
    e.drive_class = DC_PRESENT;
    e.drive_type = TYPE_UNKNOWN;
    // Class and type are set independently and a later word overrides an earlier one of its kind.
    // Words that match nothing are passed over.
    for (int n = 2; n <= 10; ++n) {
        if (!has_argument(line, n)) break;
        std::string w = argument_word(line, n);
        // By the leading letters: an abbreviation ("rem") or a longer word ("LocalDisk") counts.
        auto is = [&](const char* word) {
            // An empty word is ruled out first, since it would count as the beginning of every
            // keyword.
            return !w.empty() && (starts_with_nocase(word, w) || starts_with_nocase(w, word));
        };
        // The order decides short forms: "rem" fits both remote and removeable and is taken as
        // remote; "remov" can only be removeable.
        if (is("local")) e.drive_class = DC_LOCAL;
        else if (is("remote")) e.drive_class = DC_REMOTE;
        else if (is("absent")) e.drive_class = DC_ABSENT;
        else if (is("fixed")) e.drive_type = FIXED_DRIVE;
        else if (is("removeable") || is("removable")) e.drive_type = FLOPPY_OR_REMOVABLE;
    }
}

// Drives count from 1 here (A = 1), unlike the map index. Zero stands for a full disk as well as
// for an absent or unreadable drive.
uint64_t free_space(Session& session, int drive) {
    if (drive < 1 || drive > 26 || !drive_present(session, static_cast<char>('A' + drive - 1))) return 0;
    Regs r;
    bool clean = quietly(session.critical, [&] { r = call21(session, 0x3600, 0, 0, static_cast<uint32_t>(drive)); });
    if (!clean || (r.ax & 0xFFFF) == 0xFFFF) return 0;
    // Sectors per cluster times free clusters times bytes per sector, widened to 64 bits before
    // multiplying. 8 * 1000 * 512 gives 4096000 bytes.
    return static_cast<uint64_t>(r.ax) * r.bx * r.cx;
}

// Uses DX, the total clusters, where free_space uses BX. The map is not consulted and only AX =
// FFFFh counts as failure; the box is still kept off for an empty drive.
uint64_t total_space(Session& session, int drive) {
    if (drive < 1 || drive > 26) return 0;
    Regs r;
    quietly(session.critical, [&] { r = call21(session, 0x3600, 0, 0, static_cast<uint32_t>(drive)); });
    if ((r.ax & 0xFFFF) == 0xFFFF) return 0;
    return static_cast<uint64_t>(r.ax) * r.cx * r.dx;
}

// Expects an upper-case letter. No label, a failed search and a critical error all give the empty
// string.
std::string volume_label(Session& session, char letter) {
    if (letter < 'A' || letter > 'Z') return "";
    std::vector<host::FindEntry> found;
    std::string pattern = std::string(1, letter) + ":\\*.*";
    int rc = 0;
    bool clean = quietly(session.critical, [&] { rc = host::find_files(pattern, host::ATTR_VOLUME, found); });
    if (!clean || rc != host::E_OK) return "";
    for (const auto& e : found)
        if (e.attr & host::ATTR_VOLUME) {
            return ascii_upper(e.name);
        }
    return "";
}

// Scores the signs of a RAM disk and returns the score, or 0 below 3. Five geometry signs count
// one each and a known label two, so a label alone is not enough but a label with one sign is. One
// FAT and one sector per cluster reach 3, as the cluster size is counted from the boot sector and
// again from DOS.
int drive_is_ram(Session& session, char letter) {
    if (letter < 'A' || letter > 'Z') return 0;
    int d = letter - 'A';
    if (drive_removable(session, letter)) return 0;
    int score = 0;
    bool failed = false;
    quietly(session.critical, [&] {
        Regs dpb = call21(session, 0x3200, 0, 0, static_cast<uint32_t>(d + 1));
        if (dpb.al() == 0xFF) {
            failed = true;
            // Leaves only the lambda, so quietly still restores the critical-error state; the
            // failed flag carries the result out.
            return;
        }
        if ((dpb.cx & 0xFF) == 0) ++score;
        sysinfo::BootSector b;
        if (answers(session).read_boot_sector(d, b)) {
            if (b.fat_count == 1) ++score;
            if (b.heads == 1) ++score;
            if (b.sectors_per_cluster == 1) ++score;
        }
        Regs f = call21(session, 0x3600, 0, 0, static_cast<uint32_t>(d + 1));
        if ((f.ax & 0xFFFF) == 1) ++score;
    });
    if (failed) return 0;
    std::string label = volume_label(session, letter);
    std::string plain;
    // A label can come back as a file name with a dot, so MS-RAMDR.IVE has to be joined up before
    // it equals MS-RAMDRIVE.
    for (char c : label)
        if (c != '.') plain += c;
    for (const char* known : {"MS-RAMDRIVE", "RDV", "VDISK", "Niftys_Disk", "PC-KWIK DR"})
        if (equal_nocase(plain, known)) score += 2;
    return score > 2 ? score : 0;
}

// Asks the CD-ROM extensions through the multiplex interrupt, with drives from 0 (A = 0). BX =
// ADADh shows that they answered; AX then tells whether the drive is theirs.
bool drive_is_cdrom(Session& session, char letter) {
    if (g_startup.dos_major < 3 || letter < 'A' || letter > 'Z') return false;
    Regs r;
    r.ax = 0x150B;
    r.cx = static_cast<uint32_t>(letter - 'A');
    r = answers(session).int2f(r);
    return (r.bx & 0xFFFF) == 0xADAD && (r.ax & 0xFFFF) != 0;
}

// Each call also rewrites doublespace_host, which thus belongs to the drive asked about last; '@',
// the character before 'A', means none.
bool drive_is_doublespace(Session& session, char letter) {
    char& host_letter = session.state<SysinfoState>().drive_map.doublespace_host;
    if (letter < 'A' || letter > 'Z') {
        host_letter = '@';
        return false;
    }
    Regs r;
    r.ax = 0x4A11;
    r.bx = 0x0001;
    r.dx = static_cast<uint32_t>(letter - 'A');
    r = answers(session).int2f(r);
    if ((r.ax & 0xFFFF) == 0 && (r.bx & 0xFFFF) > 0x80) {
        // The low byte less 80h is the host's number from 0: BL = 83h gives 3, drive D.
        host_letter = static_cast<char>((r.bl() - 0x80) + 'A');
        return true;
    }
    host_letter = '@';
    return false;
}

bool drive_is_bernoulli(Session& session, char letter) {
    if (letter < 'A' || letter > 'Y') return false;
    if (!drive_removable(session, letter)) return false;
    // More than 9 MB (9 * 1024 * 1024) is beyond a floppy. A drive that gives no size counts as 0
    // and fails the test.
    return total_space(session, letter - 'A' + 1) > 9437184ull;
}

// Returns -1 if either network call fails; a real mask is one byte, 0 to 255, so the two cannot be
// confused.
int network_rights(Session& session, char letter) {
    if (letter < 'A' || letter > 'Z') return -1;
    Regs h = call21(session, 0xE900, 0, 0, static_cast<uint32_t>(letter - 'A' + 1));
    if (h.ah() != 0) return -1;
    Regs r = call21(session, 0xE200, 0, 0, 0);
    if (r.al() != 0) return -1;
    return static_cast<int>(r.cx & 0xFF);
}

bool drive_is_ready(Session& session, char letter) {
    if (!drive_present(session, letter)) return false;
    std::vector<host::FindEntry> found;
    std::string pattern = std::string(1, letter) + ":\\*.*";
    // The search result is ignored on purpose of the test: an empty disk is still ready, and only
    // a critical error makes the drive not ready.
    return quietly(session.critical, [&] { host::find_files(pattern, 0x37, found); });
}

bool media_is_write_protected(Session& session, char letter) {
    if (letter < 'A' || letter > 'Z') return false;
    Regs r;
    r.ax = 0x0301;            // write one sector (the data just read back, so nothing changes)
    r.cx = 0x0001;            // cylinder 0, sector 1
    r.dx = 0x0100 | static_cast<uint32_t>(letter - 'A');  // head 1, BIOS unit
    r = answers(session).int13(r);
    // Only BIOS error 03h says write-protected. False also covers other errors, such as a missing
    // disk, so it does not prove that the disk can be written.
    return r.carry && r.ah() == 0x03;
}

void create_sysinfo_state(Session& session) { session.create_state<SysinfoState>(); }

void dump_drive_map(Session& session, const std::string& heading) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Read before any file call below, so the dump shows the error number as it stood on entry.
    int saved_error = session.state<SysinfoState>().dos_error_number;
    host::Handle h;
    int rc = host::open_file("VETCH.TMI", host::OPEN_READWRITE, h);
    if (rc == host::E_FILE_NOT_FOUND) {
        // Created in place (not through a temporary name): the dump is appended to by later calls.
        rc = host::create_file("VETCH.TMI", 0, h);
        if (rc == host::E_OK) {
            host::close_file(h);
            rc = host::open_file("VETCH.TMI", host::OPEN_READWRITE, h);
        }
    }
    if (rc != host::E_OK) return;
    uint32_t pos = 0;
    // Moves to the end so that each dump follows the earlier ones.
    host::seek_file(h, 0, host::SEEK_FROM_END, pos);
    std::string out = heading;
    host::DateTime t = host::now();
    char stamp[64];
    // The remainders keep both table indexes in range: month 1 gives 12 % 12 = 0 for Jan and month
    // 12 gives 23 % 12 = 11 for Dec.
    std::snprintf(stamp, sizeof stamp, "%s %s %02d %02d:%02d:%02d %4d", kDays[t.weekday % 7],
                  kMonths[(t.month + 11) % 12], t.day, t.hour, t.minute, t.second, t.year);
    out += stamp;
    out += "\r\n  _doserrno: " + std::to_string(saved_error) + "\r\n";
    for (int d = 0; d < 26; ++d) {
        char letter = static_cast<char>('A' + d);
        const DriveEntry& e = session.state<SysinfoState>().drive_map.entry[d];
        out += std::string("Drive: ") + letter + " is " + drive_class_name(e.drive_class) + "\r\n";
        out += std::string("     type:") + drive_type_name(e.drive_type) + "\r\n";
        // The RAM test runs for every letter, absent ones too, so the dump itself probes drives.
        int score = drive_is_ram(session, letter);
        char line[80];
        std::snprintf(line, sizeof line, "RAMtest>> Drive %c: %s; RetVal = %d\n", letter,
                      score ? "is RAM" : "is not RAM", score);
        out += line;
        out += "\r\n";
        if (e.drive_type == FIXED_DRIVE && e.drive_class == DC_REMOTE) {
            int rights = network_rights(session, letter);
            out += "     rights: " + std::to_string(rights < 0 ? 0 : rights) + "\r\n";
        }
    }
    size_t put = 0;
    host::write_file(h, out.data(), out.size(), put);
    host::close_file(h);
}
