// The default machine answers: the host layer's simulated machine seen through BIOS data,
// ports and interrupt registers (docs/machine-facts.md lists every fact and answer).
#include "sysinfo/answers.h"

#include <cctype>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/host.h"
#include "core/runtime.h"
#include "sysinfo/sysinfo.h"

namespace sysinfo {
namespace {

std::string fact(const char* key) { return host::machine_fact(key); }
// Both the numeric and the text form of the fact must agree, and the text must be exactly
// lower-case "yes"; a missing fact falls back to 0 and counts as no.
bool yes(const char* key) { return host::machine_fact_int(key, 0) == 1 && fact(key) == "yes"; }
int number(const char* key, int fallback) { return host::machine_fact_int(key, fallback); }

// MDA belongs here too, because the test picks the monochrome CRT controller address and not just
// the graphics cards.
bool hercules_family(const std::string& v) { return v == "MDA" || v == "HGC" || v == "HGCPLUS" || v == "INCOLOR"; }

// "D:C,E:C" -> the host letter of `letter`, 0 when none.
char pair_host(const std::string& pairs, char letter) {
    // The bound guarantees that `pairs[i + 2]` exists, so an empty or cut-off list simply finds
    // nothing. The comma test accepts a letter only at the start of a pair: for 'E' in "D:C,E:C"
    // the match is at index 4 and the result is the 'C' at index 6.
    for (size_t i = 0; i + 2 < pairs.size(); ++i)
        if (pairs[i] == letter && pairs[i + 1] == ':' && (i == 0 || pairs[i - 1] == ','))
            return pairs[i + 2];
    return 0;
}

int floppy_count() { return number("floppies", 0); }

// With one BIOS floppy unit both A: and B: reach it: the letter that is not mounted answers as
// the mounted one. Returns the drive whose mount answers for `drive`.
int physical_drive(int drive) {
    // With one floppy unit, A: mounted and B: absent, drive 1 is answered by drive 0. If both
    // letters or neither are mounted, or the other one is not removable, the drive stands for
    // itself.
    if ((drive == 0 || drive == 1) && floppy_count() == 1) {
        int other = 1 - drive;
        if (host::drive_info(drive).kind == host::DRV_ABSENT && host::drive_info(other).kind == host::DRV_REMOVABLE)
            return other;
    }
    return drive;
}

// A mounted drive wins over the "phantom" fact: the letter counts only while its drive, after the
// floppy mapping, is absent.
bool phantom(int drive) {
    std::string p = fact("phantom");
    return host::drive_info(physical_drive(drive)).kind == host::DRV_ABSENT &&
           p.find(static_cast<char>('A' + drive)) != std::string::npos;
}

// Works on a copy, so registers that a subfunction does not set return as they came in. Carry is
// cleared first and set again only by the failing branches, with the DOS error code in AX (15
// invalid drive, 1 invalid function).
Regs dos_ioctl(Regs r) {
    int drive = static_cast<int>(r.bx & 0xFF) - 1;   // BL, 1 = A
    // BL 0 means the current drive and has become -1 by the subtraction.
    if (drive < 0) drive = host::current_drive();
    Regs out = r;
    out.carry = false;
    if (drive > 25) {
        out.carry = true;
        out.ax = 15;
        return out;
    }
    host::DriveKind kind = host::drive_info(physical_drive(drive)).kind;
    switch (r.ax) {
        case 0x4409:  // remote?
            // Has to come before the DRV_ABSENT test, since a phantom's kind is absent as well.
            // Its carry stays clear, so a caller can tell it from a present drive only by AX and
            // DX.
            if (phantom(drive)) {
                out.ax = 0x0300;
                out.dx = 0x6000;
            } else if (kind == host::DRV_ABSENT) {
                out.carry = true;
                out.ax = 15;
            } else if (kind == host::DRV_NETWORK || kind == host::DRV_CDROM) {
                out.ax = 0;
                // Bit 12 of the attribute word in DX marks a remote drive. The local values below
                // leave it clear, and a RAM drive differs from other local drives only by lacking
                // the bits of 0x0042.
                out.dx = 0x1000;
            } else {
                out.ax = 0;
                out.dx = kind == host::DRV_RAMDRIVE ? 0x0800 : 0x0842;
            }
            return out;
        case 0x4408:  // removable?
            if (kind == host::DRV_ABSENT || phantom(drive)) {
                out.carry = true;
                out.ax = 15;
            } else if (kind == host::DRV_NETWORK || kind == host::DRV_CDROM) {
                out.carry = true;   // redirected drives do not answer: invalid function
                out.ax = 1;
            } else {
                // AX 0 means removable and 1 fixed, so a RAM drive answers as fixed.
                out.ax = kind == host::DRV_REMOVABLE ? 0 : 1;
            }
            return out;
        case 0x440E: {  // logical drive map
            // AL 0 says that the drive has just one letter. Only A: and B: sharing a single floppy
            // unit get further, where AL is the letter last in use (1 = A, 2 = B); a
            // "floppy-letter" fact other than "B" counts as A.
            if (drive > 1 || floppy_count() != 1) {
                out.ax = 0;
                return out;
            }
            std::string l = fact("floppy-letter");
            out.ax = (l == "B") ? 2 : 1;
            return out;
        }
        default:
            out.carry = true;
            out.ax = 1;
            return out;
    }
}

// DL is 0 for the current drive and 1 for A:. Failure is told by AX = FFFFh alone, the carry flag
// is not touched, so AX must be checked before the counts are multiplied.
Regs disk_free(Regs r) {
    int drive = static_cast<int>(r.dx & 0xFF);
    drive = drive == 0 ? host::current_drive() : drive - 1;
    Regs out = r;
    if (drive < 0 || drive > 25) {
        out.ax = 0xFFFF;
        return out;
    }
    int phys = physical_drive(drive);
    host::DriveInfo info = host::drive_info(phys);
    uint64_t free_bytes = 0, total = 0;
    // An absent drive is sorted out first, so the host is asked for space only where something is
    // mounted.
    if (info.kind == host::DRV_ABSENT || host::disk_space(phys, free_bytes, total) != host::E_OK) {
        out.ax = 0xFFFF;
        return out;
    }
    // One-byte sectors, one per cluster: AX x BX x CX is the host's byte count exactly.
    out.ax = 1;
    out.cx = 1;
    // BX is the free and DX the total cluster count, each held to 32 bits: a drive with 6 GB free
    // reports 4294967295 bytes, so the product is exact only below 4 GB.
    out.bx = static_cast<uint32_t>(std::min<uint64_t>(free_bytes, 0xFFFFFFFFu));
    out.dx = static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu));
    return out;
}

}  // namespace

// 037Fh is the control word that FNINIT sets. Without a coprocessor nothing is stored and the
// probe's word keeps its 0.
uint16_t MachineAnswers::fpu_control_word() { return fact("fpu") == "no" ? 0 : 0x037F; }
bool MachineAnswers::pushed_sp_differs() {
    std::string c = fact("cpu");
    return c == "8086" || c == "186";
}
// Processors after the 8086 use only the low five bits of the count: 33 & 31 = 1, and FFFFh
// shifted left once is FFFEh. The 8086 shifts all 33 times and ends at 0.
uint16_t MachineAnswers::shift_ffff_left_33() { return fact("cpu") == "8086" ? 0 : 0xFFFE; }
bool MachineAnswers::nested_task_flag_stays() { return fact("cpu") != "286"; }
bool MachineAnswers::alignment_flag_toggles() { return fact("cpu") == "486"; }

uint8_t MachineAnswers::bios_byte(uint16_t offset) {
    switch (offset) {
        // The BIOS keeps the number of the last row, not the row count: 25 rows give 24.
        case 0x84: return static_cast<uint8_t>(host::screen_rows() - 1);
        // Bit 4 is the enhanced keyboard flag; every fact value except "standard", a missing one
        // included, sets it.
        case 0x96: return fact("keyboard") == "standard" ? 0x00 : 0x10;
        default: return 0;
    }
}

uint16_t MachineAnswers::bios_word(uint16_t offset) {
    if (offset < 0x08) {  // serial port bases
        // Each port has one word, so offset 2 gives n = 2 and 2F8h. A port beyond the "com" count
        // reads 0, the BIOS mark for no port. Offsets below 8 keep n within 1 to 4 and the index
        // inside the table.
        int n = offset / 2 + 1;
        static const uint16_t kBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
        return n <= number("com", 2) ? kBase[n - 1] : 0;
    }
    if (offset < 0x10) {  // parallel port bases
        // Same scheme as the serial ports, counted from offset 8: 0Ah gives n = 2 and 278h if
        // "lpt" is at least 2.
        int n = (offset - 8) / 2 + 1;
        static const uint16_t kBase[4] = {0x378, 0x278, 0x3BC, 0x2BC};
        return n <= number("lpt", 1) ? kBase[n - 1] : 0;
    }
    // The CRT controller's port address: 3B4h on monochrome adapters, 3D4h on colour ones.
    if (offset == 0x63) return hercules_family(fact("video")) ? 0x3B4 : 0x3D4;
    return 0;
}

uint8_t MachineAnswers::port_in(uint16_t port) {
    if (port == 0x3BA) {
        // Hercules cards: bit 7 follows the vertical retrace; bits 4-6 name the card.
        std::string v = fact("video");
        // A plain MDA shows no changing retrace bit, which is what separates it from the Hercules
        // cards; it returns before the read counter moves.
        if (v == "MDA") return 0x00;
        uint8_t id = v == "HGCPLUS" ? 0x10 : v == "INCOLOR" ? 0x50 : 0x00;
        // The counter goes up before it is used, so from a fresh object reads 1 to 63 have bit 7
        // clear, 64 to 127 have it set, and so on. A probe must poll at least 64 times to see a
        // change. The counter lives in the object and is not reset between probes.
        return static_cast<uint8_t>(id | (((++retrace_reads_ / 64) & 1) ? 0x80 : 0x00));
    }
    return 0xFF;
}

// Writes are dropped, so no later `port_in` answer depends on them.
void MachineAnswers::port_out(uint16_t, uint8_t) {}

uint8_t MachineAnswers::cmos(uint8_t reg) {
    int ext = number("extended", 0);
    switch (reg) {
        // The fact is read as hexadecimal, one digit per drive: "42" gives 42h, with A: in the
        // high and B: in the low half. An empty fact gives 0, no drives.
        case 0x10: return static_cast<uint8_t>(std::strtol(fact("cmos-floppy").c_str(), nullptr, 16));
        // Registers 17h and 18h are the low and high byte of the extended memory in KB: 15360 is
        // 3C00h and gives 00h and 3Ch. Both come from the fact that also answers INT 15h function
        // 88h.
        case 0x17: return static_cast<uint8_t>(ext & 0xFF);
        case 0x18: return static_cast<uint8_t>((ext >> 8) & 0xFF);
        default: return 0;
    }
}

Regs MachineAnswers::int10(Regs r) {
    std::string v = fact("video");
    if (r.ax == 0x1A00) {
        // Display combination: answered by PGA, VGA and MCGA BIOSes; older ones leave BX alone.
        int code = v == "PGA" ? 6 : v == "VGA" ? 8 : v == "MCGA" ? 12 : -1;
        // AL = 1Ah is the sign that the function exists. For other cards AX stays 1A00h, and the
        // caller must not use BX.
        if (code >= 0) {
            r.ax = 0x1A;
            r.bx = static_cast<uint32_t>(code);
        }
        return r;
    }
    if ((r.ax >> 8) == 0x12 && (r.bx & 0xFF) == 0x10) {  // EGA information
        // A BIOS without this function leaves BL at 10h, which is how the caller sees that there
        // is no EGA or later card.
        if (v == "EGA" || v == "VGA" || v == "PGA" || v == "MCGA") r.bx = 0x0003;  // BH 0 colour, BL 256 KB
        return r;
    }
    return r;
}

Regs MachineAnswers::int11() {
    Regs r;
    int f = floppy_count();
    // Bit 0 says that floppies exist and bits 6-7 hold their number less one: two drives give 41h,
    // and 61h with the video bits. With no floppy both fields stay 0.
    if (f > 0) r.ax = 0x0001 | static_cast<uint32_t>(((f - 1) & 3) << 6);
    r.ax |= 0x0020;  // 80 x 25 colour
    return r;
}

Regs MachineAnswers::int12() {
    Regs r;
    r.ax = static_cast<uint32_t>(number("conventional", 640));
    return r;
}

Regs MachineAnswers::int13(Regs r) {
    // AH=03h write: the simulated unit answers write-protect (03h), not ready (80h) or done,
    // and the medium is never touched.
    if ((r.ax >> 8) == 0x03) {
        // Units are BIOS numbers in DL. One at or above the floppy count, such as hard disk 80h,
        // leaves `drive` at -1 and is refused as an invalid request (AH 01h) without asking the
        // host about it.
        int unit = static_cast<int>(r.dx & 0xFF);
        int drive = -1;
        if (unit < floppy_count()) {
            drive = unit;
            if (host::drive_info(drive).kind != host::DRV_REMOVABLE) drive = physical_drive(drive);
        }
        host::DriveInfo info = drive >= 0 ? host::drive_info(drive) : host::DriveInfo{};
        // Carry starts set and only the successful branch clears it. A missing medium is tested
        // before write protection, because a drive without a disk has to answer not ready. Success
        // puts one written sector in AL.
        r.carry = true;
        if (drive < 0 || info.kind != host::DRV_REMOVABLE) r.ax = 0x0100;
        else if (!info.medium_present) r.ax = 0x8000;
        else if (info.read_only) r.ax = 0x0300;
        else {
            r.carry = false;
            r.ax = 0x0001;
        }
    }
    return r;
}

Regs MachineAnswers::int15(Regs r) {
    uint8_t ah = static_cast<uint8_t>(r.ax >> 8);
    if (ah == 0x88) {
        // AX holds KB in 16 bits: the mask makes 65536 KB wrap to 0.
        r.ax = static_cast<uint32_t>(number("extended", 0)) & 0xFFFF;
        r.carry = false;
    } else if (ah == 0xC0) {
        r.carry = false;
        r.ax = 0;
        // The real call returns a pointer to the table. `Regs` has no segment registers, so BX
        // carries the byte itself, and bit 1 stands for the Micro Channel.
        r.bx = yes("microchannel") ? 0x02 : 0x00;  // the feature byte at offset 5 of the table
    } else {
        r.carry = true;
        // AH 86h with carry is the BIOS reply for an unsupported function.
        r.ax = 0x8600;
    }
    return r;
}

Regs MachineAnswers::int21(Regs r) {
    uint8_t ah = static_cast<uint8_t>(r.ax >> 8);
    switch (ah) {
        // AL reports 26 drive letters whether or not the requested drive exists, so a caller has
        // to read the current drive back (19h) to learn if the change worked.
        case 0x0E: host::set_current_drive(static_cast<int>(r.dx & 0xFF)); r.ax = 0x0E1A; return r;
        case 0x19: r.ax = 0x1900 | static_cast<uint32_t>(host::current_drive()); return r;
        case 0x2A: {
            host::DateTime t = host::now();
            r.cx = static_cast<uint32_t>(t.year);
            // Month in DH and day in DL: 9 March is 0309h. The time below is packed the same way,
            // hour and minute in CX, second and hundredths in DX.
            r.dx = static_cast<uint32_t>(t.month << 8 | t.day);
            r.ax = static_cast<uint32_t>(0x2A00 | (t.weekday & 7));
            return r;
        }
        case 0x2C: {
            host::DateTime t = host::now();
            r.cx = static_cast<uint32_t>(t.hour << 8 | t.minute);
            r.dx = static_cast<uint32_t>(t.second << 8 | t.hundredths);
            return r;
        }
        // Major version in AL and minor in AH, so 6.20 is 1406h.
        case 0x30: r.ax = static_cast<uint32_t>(g_startup.dos_minor << 8 | g_startup.dos_major); return r;
        case 0x32: {  // drive parameter block
            int drive = static_cast<int>(r.dx & 0xFF);
            drive = drive == 0 ? host::current_drive() : drive - 1;
            // The range check comes first, so the host is asked only about drives 0 to 25. A drive
            // that DOS does not run through a block driver of its own gets AL = FFh.
            host::DriveKind k = drive >= 0 && drive < 26 ? host::drive_info(physical_drive(drive)).kind : host::DRV_ABSENT;
            if (k == host::DRV_ABSENT || k == host::DRV_NETWORK || k == host::DRV_CDROM) {
                r.ax = 0x32FF;
                return r;
            }
            r.ax = 0x3200;
            // The unit within its driver: the BIOS driver holds A:, B:, C:... in order; every
            // RAM drive has a driver of its own.
            r.cx = k == host::DRV_RAMDRIVE ? 0 : static_cast<uint32_t>(drive);
            return r;
        }
        case 0x33:
            if ((r.ax & 0xFF) == 0x05) {
                std::string b = fact("boot-drive");
                // The result in DL is 1 for A:. A missing fact means C:, which gives 3; the letter
                // must be upper case for the subtraction to hold.
                char l = b.empty() ? 'C' : b[0];
                r.dx = static_cast<uint32_t>(l - 'A' + 1);
            }
            return r;
        case 0x35: return r;
        case 0x36: return disk_free(r);
        case 0x38:
            r.carry = false;
            r.bx = static_cast<uint32_t>(number("country", 1));
            return r;
        case 0x44: return dos_ioctl(r);
        // Allocation fails in every case with error 8, which makes it a pure size query: BX is the
        // largest free block in 16-byte paragraphs, 40960 for 655360 bytes, and at most FFFFh.
        case 0x48: r.carry = true; r.ax = 8; r.bx = std::min<uint32_t>(host::largest_free_block() / 16, 0xFFFF); return r;
        case 0x65:
            r.carry = false;
            r.bx = static_cast<uint32_t>(number("codepage", 437));
            return r;
        case 0xE2: {  // NetWare directory services: effective rights of the root
            r.ax = yes("netware") ? 0 : 0xE2FF;
            // CX is filled even without NetWare, so the caller must look at AL first (FFh then).
            r.cx = 0xFF;  // all rights
            return r;
        }
        case 0xE9:
            r.ax = yes("netware") ? 0x0001 : 0xE900;
            return r;
        case 0xEA:
            // Without NetWare AX comes back unchanged, so only the cleared AX shows that a shell
            // has answered.
            if (yes("netware")) r.ax = 0x0000;
            return r;
        default: return r;
    }
}

// The cases match the whole of AX with AL 0 for the installation checks. A resident program
// changes AL (FFh, or 80h for the XMS driver); if it is absent, the registers come back as they
// were.
Regs MachineAnswers::int2f(Regs r) {
    switch (r.ax) {
        case 0xB700: if (yes("append")) r.ax = 0xB7FF; return r;
        case 0x0600: if (yes("assign")) r.ax = 0x06FF; return r;
        case 0x1000: if (yes("share")) r.ax = 0x10FF; return r;
        case 0x4300: if (number("xms", 0) > 0) r.ax = 0x4380; return r;
        case 0x150B: {
            bool any = false;
            // The signature in BX means that some CD-ROM drive exists at all; AX then tells
            // whether the drive in CX (0 = A) is one. Without any, BX stays as the caller set it.
            for (int d = 0; d < 26; ++d) any = any || host::drive_info(d).kind == host::DRV_CDROM;
            if (!any) return r;
            r.bx = 0xADAD;
            int d = static_cast<int>(r.cx);
            r.ax = d >= 0 && d < 26 && host::drive_info(d).kind == host::DRV_CDROM ? 0x5AD8 : 0;
            return r;
        }
        case 0x4A11: {
            std::string pairs = fact("doublespace");
            if (pairs.empty() || r.bx != 0x0001) return r;
            char h = pair_host(pairs, static_cast<char>('A' + (r.dx & 0xFF)));
            r.ax = 0;
            // Bit 7 of BL marks a compressed drive and the low bits give its host: with "D:C" and
            // DL = 3 the answer is 82h. An uncompressed drive gets its own number back. AX 0 alone
            // only says that the driver is there.
            r.bx = h ? static_cast<uint32_t>(0x80 + (h - 'A')) : static_cast<uint32_t>(r.dx & 0xFF);
            return r;
        }
        default: return r;
    }
}

Regs MachineAnswers::int33(Regs r) {
    if (r.ax == 0) {
        // Only the reset function is answered: AX FFFFh with two buttons in BX, or 0 in both
        // without a driver.
        r.ax = yes("mouse") ? 0xFFFF : 0;
        r.bx = yes("mouse") ? 2 : 0;
    }
    return r;
}

Regs MachineAnswers::int67(Regs r) {
    uint8_t ah = static_cast<uint8_t>(r.ax >> 8);
    int kb = number("ems", 0);
    if (ah == 0x42) {
        std::string f = fact("ems-free");
        // Free memory can never exceed the total, and a missing "ems-free" fact means that all of
        // it is free. Pages are 16 KB, so 1024 KB gives 64.
        int free_kb = f.empty() ? kb : std::min(kb, number("ems-free", kb));
        r.ax = 0;
        r.dx = static_cast<uint32_t>(kb / 16);
        r.bx = static_cast<uint32_t>(free_kb / 16);
    } else if (ah == 0x40) {
        r.ax = 0;  // status: the manager works
    } else if (ah == 0x43) {
        // Allocate BX pages: AH 0 and a handle in DX, or 87h (too few pages in all) / 88h
        // (too few free pages).
        std::string f = fact("ems-free");
        int free_pages = (f.empty() ? kb : std::min(kb, number("ems-free", kb))) / 16;
        uint32_t wanted = r.bx & 0xFFFF;
        // The total is tested before the free count, or a request that can never be met would get
        // the temporary error 88h. With 1024 KB in all and 512 KB free, 70 pages give 87h, 40 give
        // 88h and 32 succeed. The handle is always 1 and nothing is recorded, so the counts from
        // 42h do not drop afterwards.
        if (wanted > static_cast<uint32_t>(kb / 16)) r.ax = 0x8700;
        else if (wanted > static_cast<uint32_t>(free_pages)) r.ax = 0x8800;
        else r.ax = 0, r.dx = 1;
    } else if (ah == 0x45) {
        r.ax = 0;  // handle released
    } else if (ah == 0x46) {
        std::string v = fact("ems-version");  // "4.00"
        int major = std::atoi(v.c_str());
        // The minor digit is taken from the third character, so the major version must have one
        // digit: "4.00" gives 40h and "3.2" gives 32h, one BCD digit in each half of AL.
        int minor = v.size() > 2 ? (v[2] - '0') : 0;
        r.ax = static_cast<uint32_t>((major & 15) << 4 | (minor & 15));
    }
    return r;
}

Regs MachineAnswers::xms_call(Regs r) {
    if ((r.ax >> 8) == 0x08) {
        // Largest free block (AX) and total free memory (DX) are the same here, as if the memory
        // were in one piece.
        r.ax = static_cast<uint32_t>(number("xms", 0)) & 0xFFFF;
        r.dx = r.ax;
    }
    return r;
}

std::string MachineAnswers::vector_bytes(int vector, int offset, int length) {
    std::string out(static_cast<size_t>(length), '\0');
    // The signature appears only when there is expanded memory; otherwise the bytes are zeros. It
    // is cut to `length` but not filled up to it: 5 gives "EMMXX" and 10 gives just the eight
    // characters.
    if (vector == 0x67 && offset == 0x0A && number("ems", 0) > 0) out = std::string("EMMXXXX0").substr(0, length);
    if (vector == 0xFF && offset == 10 && yes("dnet")) out = std::string("D-Net").substr(0, length);
    return out;
}

bool MachineAnswers::read_boot_sector(int drive, BootSector& out) {
    if (drive < 0 || drive > 25) return false;
    int phys = physical_drive(drive);
    host::DriveKind k = host::drive_info(phys).kind;
    if (k == host::DRV_ABSENT || k == host::DRV_NETWORK || k == host::DRV_CDROM) return false;
    // Reading the medium: an empty drive goes through the critical-error path.
    uint64_t f = 0, t = 0;
    // Asked only for success or failure; both counts are thrown away. `out` is untouched whenever
    // the function returns false.
    if (host::disk_space(phys, f, t) != host::E_OK) return false;
    // A RAM drive shows a single FAT and one head, while floppies and fixed disks have two FATs
    // and at least two heads.
    if (k == host::DRV_RAMDRIVE) out = {1, 1, 1};
    else if (k == host::DRV_REMOVABLE) out = {1, 2, 2};
    else out = {8, 2, 16};
    return true;
}

// Row 9 of the escape sequence counts from 1, so a working ANSI driver leaves the cursor at row 8
// counted from 0.
int MachineAnswers::cursor_row_after_ansi_probe() { return yes("ansi") ? 8 : 0; }

MachineAnswers& answers(Session& session) {
    SysinfoState& state = session.state<SysinfoState>();
    return state.answers_for_tests ? *state.answers_for_tests : state.default_answers;
}
// Only the pointer is stored: the caller keeps ownership, and the object must live until the
// pointer is replaced or reset to nullptr.
void set_answers_for_tests(Session& session, MachineAnswers* a) { session.state<SysinfoState>().answers_for_tests = a; }

}  // namespace sysinfo
