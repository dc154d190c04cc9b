// The machine and drive answers of the built-in values and the boolean built-ins.
#include <string>

#include "core/cursor.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "sysinfo/sysinfo.h"
#include "vars/vars.h"

std::string survey_drive_value(BuiltinValue id, char letter) {
    ensure_survey();
    int drive = letter - 'A' + 1;
    switch (id) {
        case BV_HOSTDRIVEOF:
            drive_is_doublespace(letter);
            return std::string(1, g_drive_map.doublespace_host);
        case BV_FREESPACEONDRIVE: return std::to_string(free_space(drive));
        case BV_TOTALSPACEONDRIVE: return std::to_string(total_space(drive));
        case BV_VOLUMELABELOF: {
            std::string label;
            for (char c : volume_label(letter))
                if (c != '.') label += c;
            if (label.empty()) ask_continue(fetch_message_line(119, {std::string(1, letter)}), report_line());
            return label;
        }
        default: return "0";
    }
}

std::string survey_machine_value(BuiltinValue id) {
    switch (id) {
        case BV_COUNTRYCODE: return std::to_string(country_code());
        case BV_EMSVERSION: {
            uint32_t v = ems_version();
            if (v == 0) return "0";
            char text[16];
            std::snprintf(text, sizeof text, "%u.%02u", v / 100, v % 100);
            return text;
        }
        case BV_EXPANDEDMEMORYPAGESACTIVE: return std::to_string(ems_pages_total());
        case BV_EXPANDEDMEMORYPAGESAVAILABLE: return std::to_string(ems_pages_free());
        case BV_EXTENDEDMEMORYAVAILABLE: return std::to_string(extended_memory_bios_kb());
        case BV_EXTENDEDMEMORYPRESENT: return std::to_string(extended_memory_cmos_kb());
        case BV_FREEENVIRONMENTBYTES: return std::to_string(environment_free_bytes());
        case BV_FREERUNMEMORY: return std::to_string(largest_dos_block());
        case BV_MAINMEMORY: return std::to_string(conventional_memory_kb());
        case BV_XMSMEMORYAVAILABLE: return std::to_string(xms_largest_free_kb());
        case BV_SYSTEMDATE: return system_date_text();
        case BV_SYSTEMTIME: return system_time_text();
        default: return "0";
    }
}

bool survey_machine_boolean(BooleanBuiltin id, int port) {
    ensure_survey();
    const MachineFacts& m = g_machine;
    switch (id) {
        case BB_808X: return m.cpu_8086;
        case BB_8018X: case BB_80186: return m.cpu_80186;
        case BB_80286: return m.cpu_80286;
        case BB_80386: return m.cpu_80386;
        case BB_80486: return m.cpu_80486;
        case BB_PENTIUM: return m.cpu_pentium;
        case BB_CGA: return m.cga;
        case BB_EGA: return m.ega;
        case BB_VGA: return m.vga;
        case BB_MCGA: return m.mcga;
        case BB_MDA: return m.mda;
        case BB_HGC: return m.hgc;
        case BB_HGCPLUS: return m.hgcplus;
        case BB_HERCULESINCOLOR: return m.incolor;
        case BB_PGA: case BB_PGC: return m.pga;
        case BB_ENHANCEDKEYBOARD: return m.enhanced_keyboard;
        case BB_MATHCOPROCESSORPRESENT: return m.coprocessor;
        case BB_ANSILOADED: return m.ansi;
        case BB_APPENDLOADED: return append_resident();
        case BB_ASSIGNLOADED: return assign_resident();
        case BB_SHARELOADED: return share_resident();
        case BB_MICROCHANNEL: return micro_channel();
        case BB_MOUSEDRIVERLOADED: return mouse_driver();
        case BB_NOVELLLOADED: return netware_shell();
        case BB_COMPORTPRESENT: return serial_port(port);
        case BB_PRINTERPORTPRESENT: return parallel_port(port);
        case BB_WINDOWSDOSBOX: return windows_dos_box();
        default: return false;
    }
}

bool survey_drive_boolean(BooleanBuiltin id, char letter) {
    ensure_survey();
    if (id == BB_NETWORK) return network_in_use();
    if (letter < 'A' || letter > 'Z') return false;
    const DriveEntry& e = g_drive_map.entry[letter - 'A'];
    switch (id) {
        case BB_DRIVEISPRESENT: return e.drive_class != DC_ABSENT;
        case BB_DRIVEISCDROM: return drive_is_cdrom(letter);
        case BB_DRIVEISRAM: return drive_is_ram(letter) != 0;
        case BB_DRIVEISREMOTE: return e.drive_class == DC_REMOTE;
        case BB_DRIVEISREMOVABLE: case BB_DRIVEISREMOVEABLE: return e.drive_type == FLOPPY_OR_REMOVABLE;
        case BB_DRIVEISDOUBLESPACE: return drive_is_doublespace(letter);
        case BB_DRIVEISBERNOULLI: return drive_is_bernoulli(letter);
        case BB_DRIVEISREADY: case BB_MEDIAISPRESENT: return drive_is_ready(letter);
        case BB_MEDIAISWRITEPROTECTED: return media_is_write_protected(letter);
        default: return false;
    }
}

bool survey_drive_class_of(char letter, const std::string& drive_class) {
    ensure_survey();
    if (letter < 'A' || letter > 'Z') return false;
    const DriveEntry& e = g_drive_map.entry[letter - 'A'];
    if (drive_class == "FIXED") return e.drive_type == FIXED_DRIVE;
    if (drive_class == "UNKNOWN" && e.drive_type == TYPE_UNKNOWN) return true;
    if (e.drive_type != FLOPPY_OR_REMOVABLE) return false;
    if (letter > 'B') return drive_class == "UNKNOWN";
    uint8_t cmos = cmos_floppy_types();
    int type = letter == 'A' ? (cmos >> 4) & 15 : cmos & 15;
    static const char* const kTypes[5] = {"", "FLOPPY360", "FLOPPY120", "FLOPPY720", "FLOPPY144"};
    if (drive_class == "UNKNOWN") return type == 0;
    return type >= 1 && type <= 4 && drive_class == kTypes[type];
}

uint64_t survey_media_total_bytes(char letter) {
    ensure_survey();
    if (letter < 'A' || letter > 'Z') return 0;
    return total_space(letter - 'A' + 1);
}
