// Weak stand-ins for hooks that other subsystems answer. Each owner's strong definition
// replaces the stand-in at link time.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "interp/interpreter.h"
#include "interp/messages.h"
#include "interp/report.h"
#include "platform/host.h"
#include "vars/vars.h"

// Answers questions about drives, memory, processor and loaded drivers from what the host layer
// reports. Values go back as text, numbers in decimal, and yes/no questions as bool. Drive
// functions turn the letter into an index with A as 0, while machine functions read named facts
// and put a default in place of a missing one, such as a 486 processor or a VGA screen. No state
// is kept here, so a repeated question asks the host again.
#define QS_WEAK __attribute__((weak))


// Expects an upper-case drive letter, since the index is taken straight from letter - 'A'.
QS_WEAK std::string drive_builtin_value(BuiltinValue id, char letter) {
    int drive = letter - 'A';
    switch (id) {
        case BV_HOSTDRIVEOF: return "@";
        case BV_FREESPACEONDRIVE: case BV_TOTALSPACEONDRIVE: {
            uint64_t free_bytes = 0, total = 0;
            // A drive that cannot be queried reports "0", the same text as a full drive gives for
            // its free space.
            if (host::disk_space(drive, free_bytes, total) != host::E_OK) return "0";
            return std::to_string(id == BV_FREESPACEONDRIVE ? free_bytes : total);
        }
        case BV_VOLUMELABELOF: {
            std::string label;
            host::DriveInfo info = host::drive_info(drive);
            // Drops the dot that separates name and extension in a label: "MYDISK.V10" becomes
            // "MYDISKV10".
            for (char c : info.label) if (c != '.') label += c;
            // An empty label is still returned after the question. The line number gets + 1
            // because g_current_line counts from 0 and the message shows lines from 1.
            if (label.empty())
                ask_continue(fetch_message_line(119, {std::string(1, letter)}), g_current_line + 1);
            return label;
        }
        default: return "0";
    }
}
QS_WEAK std::string library_builtin_value(BuiltinValue id, const std::string&) {
    return id == BV_TEMPDIRECTORY ? "" : "0";
}
QS_WEAK std::string modem_builtin_value(BuiltinValue id) {
    // These three are numeric values, so their neutral answer is "0"; the others are texts and
    // come back empty.
    switch (id) {
        case BV_MODEMTYPE: case BV_MODEMSTAT: case BV_MODEMMAXBAUD: return "0";
        default: return "";
    }
}
// Narrows the drive down in steps: fixed drives first, then the other kinds, then removable drives
// after B, which have no class but UNKNOWN. A and B alone get as far as the floppy type.
QS_WEAK bool drive_class_of(char letter, const std::string& drive_class) {
    if (letter < 'A' || letter > 'Z') return false;
    host::DriveInfo info = host::drive_info(letter - 'A');
    if (drive_class == "FIXED") return info.kind == host::DRV_FIXED;
    if (info.kind != host::DRV_REMOVABLE) return drive_class == "UNKNOWN" && info.kind == host::DRV_ABSENT;
    if (letter > 'B') return drive_class == "UNKNOWN";
    // CMOS floppy types: high nibble drive A, low nibble drive B.
    int cmos = 0;
    std::string nibbles = host::machine_fact("cmos-floppy");
    if (!nibbles.empty()) cmos = (int)std::strtol(nibbles.c_str(), nullptr, 16);
    // A fact of "40" is read as hex 0x40, giving type 4 (FLOPPY144) for A and type 0 (UNKNOWN) for
    // B. A missing fact gives type 0 for both.
    int type = letter == 'A' ? (cmos >> 4) & 15 : cmos & 15;
    static const char* const kTypes[5] = {"", "FLOPPY360", "FLOPPY120", "FLOPPY720", "FLOPPY144"};
    if (drive_class == "UNKNOWN") return type == 0;
    // The range test guards the table index. A type above 4 matches no class name, not even
    // UNKNOWN.
    return type >= 1 && type <= 4 && drive_class == kTypes[type];
}
// Returns 0 both for a letter outside A to Z and for a drive whose size cannot be read.
QS_WEAK uint64_t media_total_bytes(char letter) {
    uint64_t free_bytes = 0, total = 0;
    if (letter < 'A' || letter > 'Z') return 0;
    if (host::disk_space(letter - 'A', free_bytes, total) != host::E_OK) return 0;
    return total;
}
QS_WEAK bool file_is_in_library(const std::string&) { return false; }
QS_WEAK std::vector<std::string> library_file_list() { return {}; }
QS_WEAK bool text_file_value_form(std::string&) { return false; }
QS_WEAK void full_path_search_status(const std::string&) {}

// ---- machine facts (the machine survey replaces these with its own answers) ------------------
namespace {
std::string fact(const char* key) { return host::machine_fact(key); }
bool fact_yes(const char* key) {
    std::string v = fact(key);
    for (auto& c : v) c = (char)std::tolower((unsigned char)c);
    // A missing fact is an empty string and so counts as no.
    return v == "yes" || v == "1" || v == "true" || v == "on";
}
bool video_is(const char* name) {
    std::string v = fact("video");
    for (auto& c : v) c = (char)std::toupper((unsigned char)c);
    if (v.empty()) v = "VGA";
    // The comparison is exact after the fact was put in upper case, so callers must pass the name
    // in upper case.
    return v == name;
}
}  // namespace

QS_WEAK std::string machine_builtin_value(BuiltinValue id) {
    switch (id) {
        case BV_COUNTRYCODE: return std::to_string(host::machine_fact_int("country", 1000));
        case BV_EMSVERSION: {
            std::string v = fact("ems-version");
            // The memory size decides before the version: without expanded memory the answer is
            // "0" even if a version is set.
            if (host::machine_fact_int("ems", 0) <= 0) return "0";
            return v.empty() ? "4.00" : v;
        }
        case BV_EXPANDEDMEMORYPAGESACTIVE:
        case BV_EXPANDEDMEMORYPAGESAVAILABLE:
            // Expanded memory is counted in pages of 16 KB, so a fact of 1024 gives 64 pages.
            return std::to_string(host::machine_fact_int("ems", 0) / 16);
        case BV_EXTENDEDMEMORYAVAILABLE:
        case BV_EXTENDEDMEMORYPRESENT: return std::to_string(host::machine_fact_int("extended", 0));
        case BV_FREEENVIRONMENTBYTES: {
            size_t used = 0;
            for (const auto& e : host::environment()) used += e.size() + 1;
            // Each string counts with its terminator against a space of 1024 bytes. The test comes
            // before the subtraction because an unsigned result below 0 would wrap to a huge
            // number: 300 used gives 724, 1100 used gives 0.
            return std::to_string(used >= 1024 ? 0 : 1024 - used);
        }
        case BV_MAINMEMORY: return std::to_string(host::machine_fact_int("conventional", 640));
        case BV_XMSMEMORYAVAILABLE: return std::to_string(host::machine_fact_int("xms", 0));
        default: return "0";
    }
}

// The port number matters just for the two port questions; the others ignore it.
QS_WEAK bool machine_boolean(BooleanBuiltin id, int port) {
    std::string cpu = fact("cpu");
    if (cpu.empty()) cpu = "486";
    switch (id) {
        case BB_808X: return cpu == "8086" || cpu == "8088";
        case BB_8018X: case BB_80186: return cpu == "186" || cpu == "188" || cpu == "80186";
        case BB_80286: return cpu == "286" || cpu == "80286";
        case BB_80386: return cpu == "386" || cpu == "80386";
        case BB_80486: return cpu == "486" || cpu == "80486" || cpu == "586";
        case BB_PENTIUM: return false;
        case BB_CGA: return video_is("CGA");
        case BB_EGA: return video_is("EGA");
        case BB_VGA: return video_is("VGA");
        case BB_MCGA: return video_is("MCGA");
        case BB_MDA: return video_is("MDA");
        case BB_HGC: return video_is("HGC");
        case BB_HGCPLUS: return video_is("HGCPLUS");
        case BB_HERCULESINCOLOR: return video_is("INCOLOR");
        case BB_PGA: case BB_PGC: return video_is("PGA");
        // Here and for the coprocessor a missing fact means present, unlike the fact_yes() answers
        // below, where it means absent.
        case BB_ENHANCEDKEYBOARD: return fact("keyboard").empty() || fact("keyboard") == "enhanced";
        case BB_MATHCOPROCESSORPRESENT: return fact("fpu").empty() || fact_yes("fpu");
        case BB_ANSILOADED: return fact_yes("ansi");
        case BB_APPENDLOADED: return fact_yes("append");
        case BB_ASSIGNLOADED: return fact_yes("assign");
        case BB_SHARELOADED: return fact_yes("share");
        case BB_MICROCHANNEL: return fact_yes("microchannel");
        case BB_MOUSEDRIVERLOADED: return fact_yes("mouse");
        case BB_NOVELLLOADED: return fact_yes("netware");
        case BB_COMPORTPRESENT: return port >= 1 && port <= 4 && port <= host::machine_fact_int("com", 2);
        case BB_PRINTERPORTPRESENT: return port >= 1 && port <= 4 && port <= host::machine_fact_int("lpt", 1);
        case BB_WINDOWSDOSBOX: return !host::env_value("windir").empty() || !host::env_value("WINDIR").empty();
        default: return false;
    }
}

QS_WEAK bool drive_boolean(BooleanBuiltin id, char letter) {
    // Concerns the whole machine, so it is answered before the letter is checked; the caller's
    // letter does not matter.
    if (id == BB_NETWORK) {
        for (int d = 0; d < 26; ++d)
            if (host::drive_info(d).kind == host::DRV_NETWORK) return true;
        return false;
    }
    if (letter < 'A' || letter > 'Z') return false;
    host::DriveInfo info = host::drive_info(letter - 'A');
    bool changeable = info.kind == host::DRV_REMOVABLE || info.kind == host::DRV_CDROM;
    switch (id) {
        case BB_DRIVEISPRESENT: return info.kind != host::DRV_ABSENT;
        case BB_DRIVEISCDROM: return info.kind == host::DRV_CDROM;
        case BB_DRIVEISRAM: return info.kind == host::DRV_RAMDRIVE;
        case BB_DRIVEISREMOTE: return info.kind == host::DRV_NETWORK;
        case BB_DRIVEISREMOVABLE: case BB_DRIVEISREMOVEABLE: return info.kind == host::DRV_REMOVABLE;
        case BB_DRIVEISDOUBLESPACE: return false;
        case BB_DRIVEISBERNOULLI: {
            if (info.kind != host::DRV_REMOVABLE || !info.medium_present) return false;
            uint64_t f = 0, t = 0;
            // 9437184 is 9 * 1024 * 1024: a removable medium must hold more than 9 MB, which
            // leaves ordinary floppies out.
            return host::disk_space(letter - 'A', f, t) == host::E_OK && t > 9437184ull;
        }
        case BB_DRIVEISREADY: case BB_MEDIAISPRESENT:
            // Drives with changeable media also need a medium inside; other drives that exist
            // count as ready.
            return info.kind != host::DRV_ABSENT && (!changeable || info.medium_present);
        case BB_MEDIAISWRITEPROTECTED: return info.kind == host::DRV_REMOVABLE && info.medium_present && info.read_only;
        default: return false;
    }
}


