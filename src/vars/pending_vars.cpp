// Weak stand-ins for hooks that other subsystems answer. Each owner's strong definition
// replaces the stand-in at link time.
#include <cctype>
#include <string>
#include <vector>

#include "platform/host.h"
#include "vars/vars.h"

#define QS_WEAK __attribute__((weak))

QS_WEAK int current_report_line() { return 0; }

QS_WEAK std::string drive_builtin_value(BuiltinValue id, char) {
    return id == BV_HOSTDRIVEOF ? "@" : id == BV_VOLUMELABELOF ? "" : "0";
}
QS_WEAK std::string library_builtin_value(BuiltinValue id, const std::string&) {
    return id == BV_TEMPDIRECTORY ? "" : "0";
}
QS_WEAK std::string modem_builtin_value(BuiltinValue id) {
    switch (id) {
        case BV_MODEMTYPE: case BV_MODEMSTAT: case BV_MODEMMAXBAUD: return "0";
        default: return "";
    }
}
QS_WEAK bool drive_class_of(char, const std::string& drive_class) { return drive_class == "UNKNOWN"; }
QS_WEAK uint64_t media_total_bytes(char letter) {
    uint64_t free_bytes = 0, total = 0;
    if (letter < 'A' || letter > 'Z') return 0;
    if (host::disk_space(letter - 'A', free_bytes, total) != host::E_OK) return 0;
    return total;
}
QS_WEAK bool file_is_in_library(const std::string&) { return false; }
QS_WEAK std::vector<std::string> library_file_list() { return {}; }
QS_WEAK bool text_file_value_form(std::string&) { return false; }

// ---- machine facts (the machine survey replaces these with its own answers) ------------------
namespace {
std::string fact(const char* key) { return host::machine_fact(key); }
bool fact_yes(const char* key) {
    std::string v = fact(key);
    for (auto& c : v) c = (char)std::tolower((unsigned char)c);
    return v == "yes" || v == "1" || v == "true" || v == "on";
}
bool video_is(const char* name) {
    std::string v = fact("video");
    for (auto& c : v) c = (char)std::toupper((unsigned char)c);
    if (v.empty()) v = "VGA";
    return v == name;
}
}  // namespace

QS_WEAK std::string machine_builtin_value(BuiltinValue id) {
    switch (id) {
        case BV_COUNTRYCODE: return std::to_string(host::machine_fact_int("country", 1000));
        case BV_EMSVERSION: {
            std::string v = fact("ems-version");
            if (host::machine_fact_int("ems", 0) <= 0) return "0";
            return v.empty() ? "4.00" : v;
        }
        case BV_EXPANDEDMEMORYPAGESACTIVE:
        case BV_EXPANDEDMEMORYPAGESAVAILABLE:
            return std::to_string(host::machine_fact_int("ems", 0) / 16);
        case BV_EXTENDEDMEMORYAVAILABLE:
        case BV_EXTENDEDMEMORYPRESENT: return std::to_string(host::machine_fact_int("extended", 0));
        case BV_FREEENVIRONMENTBYTES: {
            size_t used = 0;
            for (const auto& e : host::environment()) used += e.size() + 1;
            return std::to_string(used >= 1024 ? 0 : 1024 - used);
        }
        case BV_MAINMEMORY: return std::to_string(host::machine_fact_int("conventional", 640));
        case BV_XMSMEMORYAVAILABLE: return std::to_string(host::machine_fact_int("xms", 0));
        default: return "0";
    }
}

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
            return host::disk_space(letter - 'A', f, t) == host::E_OK && t > 9437184ull;
        }
        case BB_DRIVEISREADY: case BB_MEDIAISPRESENT:
            return info.kind != host::DRV_ABSENT && (!changeable || info.medium_present);
        case BB_MEDIAISWRITEPROTECTED: return info.kind == host::DRV_REMOVABLE && info.medium_present && info.read_only;
        default: return false;
    }
}

// ---- entry points of this folder still being built -------------------------------------------
QS_WEAK bool directory_exists(const std::string&) { return false; }
QS_WEAK bool directory_allowable(const std::string&) { return false; }
QS_WEAK LevelTables g_level_tables[kCallLevels];
QS_WEAK int g_last_defined_level = -1;
QS_WEAK TextArraySlot g_text_arrays[kTextArraySlots];
QS_WEAK bool g_no_syntax_check = false;
QS_WEAK bool g_directory_checking = false;
QS_WEAK bool g_expansion_override = false;
QS_WEAK PredefinedValues g_predefined;
QS_WEAK BuiltinState g_builtin_state;
QS_WEAK NumberedRegister g_numbered_register;
QS_WEAK int find_text_array(const std::string&) { return -1; }
QS_WEAK int text_array_count(int) { return 0; }
QS_WEAK std::string text_array_element(int, int) { return ""; }
QS_WEAK void set_text_array(int, const std::vector<std::string>&) {}
QS_WEAK LineNode* define_variables(LineNode* head, bool) { return head; }
QS_WEAK void check_name_collision(int, const char*, int) {}
QS_WEAK int kind_of_reference(const char*) { return 0; }
QS_WEAK const std::string& last_reference_address() { static std::string s; return s; }
QS_WEAK void variable_value_text(std::string&) {}
QS_WEAK void set_variable_from_text(const std::string&, const std::string&) {}
QS_WEAK bool find_number_variable(const std::string&, int32_t*&) { return false; }
QS_WEAK void assign_line(const char*) {}
QS_WEAK std::vector<std::string> list_variables() { return {}; }
QS_WEAK void reset_variable_store() {}
QS_WEAK void expand_text(std::string&) {}
QS_WEAK void expand_text(char*, size_t) {}
QS_WEAK void expand_segment(std::string&, bool) {}
QS_WEAK void expand_segment(char*, size_t, bool) {}
QS_WEAK void expand_builtin_values(std::string&) {}
QS_WEAK void evaluate_text_value(std::string&) {}
QS_WEAK void evaluate_number_value(std::string&) {}
QS_WEAK void assign_text_array(int, const std::string&, const std::string*) {}
QS_WEAK void text_array_element_text(std::string&) {}
QS_WEAK void full_path_to(std::string& text) { text.clear(); }
QS_WEAK void substring_of(std::string&) {}
QS_WEAK int32_t evaluate_expression(const std::string&) { return 0; }
QS_WEAK int32_t evaluate_flat_expression(const std::string&) { return 0; }
QS_WEAK int32_t text_to_number(const std::string&) { return 0; }
QS_WEAK bool evaluate_condition(const std::string&) { return false; }
QS_WEAK void replace_boolean_builtins(std::string&) {}
QS_WEAK void evaluate_flat_condition(std::string&) {}
QS_WEAK bool evaluate_simple_condition(const std::string&) { return false; }
QS_WEAK bool directory_check(const std::string&) { return true; }
QS_WEAK bool check_full_path(const std::string&) { return true; }
