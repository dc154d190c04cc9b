// Built-in value names: found anywhere in a text (also inside longer words), one replacement
// per pass, the first name of the table order that occurs winning each pass.
#include <array>
#include <cstdio>
#include <cstring>

#include "core/cursor.h"
#include "core/messages.h"
#include "core/report.h"
#include "codec/crc32.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "vars/internal.h"

namespace vars {
namespace {

enum Operand : uint8_t { OP_NONE, OP_WORD, OP_LETTER, OP_DIGITS };

struct BuiltinName {
    const char* name;
    Operand operand;
    int missing_error;      // word operands: error when no blank follows (0: empty operand)
};

// In search order; indexed by BuiltinValue.
constexpr BuiltinName kBuiltins[BV_Count] = {
    {"ACTIVEBUTTON", OP_NONE, 0},
    {"BACKUPNAMEFOR", OP_WORD, 0},
    {"AUTOEXECNAME", OP_NONE, 0},
    {"CONFIGNAME", OP_NONE, 0},
    {"STARTUPNAME", OP_NONE, 0},
    {"CHOICETEXT", OP_NONE, 0},
    {"COMMANDLINEPARAMETERWITH", OP_WORD, 0},
    {"CRCOFFILE", OP_WORD, 116},
    {"CRCOFLIBRARYFILE", OP_WORD, 116},
    {"QUILLSETDIRECTORY", OP_NONE, 0},
    {"COMMANDLINE", OP_NONE, 0},
    {"COUNTRYCODE", OP_NONE, 0},
    {"COMPLETIONSTATUS", OP_NONE, 0},
    {"DISKCOUNT", OP_NONE, 0},
    {"DOSERRORCODE", OP_NONE, 0},
    {"OSERRORCODE", OP_NONE, 0},
    {"DOSEXITCODE", OP_NONE, 0},
    {"OSEXITCODE", OP_NONE, 0},
    {"DOSVERSION", OP_NONE, 0},
    {"EMSVERSION", OP_NONE, 0},
    {"ENVIRONMENTSTRINGFOR", OP_WORD, 51},
    {"EXPANDEDMEMORYPAGESACTIVE", OP_NONE, 0},
    {"EXPANDEDMEMORYPAGESAVAILABLE", OP_NONE, 0},
    {"EXTENDEDMEMORYAVAILABLE", OP_NONE, 0},
    {"EXTENDEDMEMORYPRESENT", OP_NONE, 0},
    {"FILEEXTENSIONOF", OP_WORD, 51},
    {"FILENAMEOF", OP_WORD, 51},
    {"PATHNAMEOF", OP_WORD, 51},
    {"FREEENVIRONMENTBYTES", OP_NONE, 0},
    {"FREERUNMEMORY", OP_NONE, 0},
    {"HOSTDRIVEOF", OP_LETTER, 0},
    {"INSTALLATIONDRIVE", OP_NONE, 0},
    {"INSTALLMODE", OP_NONE, 0},
    {"FREESPACEONDRIVE", OP_LETTER, 0},
    {"MAINMEMORY", OP_NONE, 0},
    {"MODEMINITSTRING", OP_NONE, 0},
    {"MODEMTYPE", OP_NONE, 0},
    {"MODEMSTAT", OP_NONE, 0},
    {"MODEMMAXBAUD", OP_NONE, 0},
    {"MODEMDIALPREFIX", OP_NONE, 0},
    {"MODEMDIALSUFFIX", OP_NONE, 0},
    {"MODEMLASTNUMBER", OP_NONE, 0},
    {"NOCHARACTER", OP_NONE, 0},
    {"NOWORD", OP_NONE, 0},
    {"OSVERSION", OP_NONE, 0},
    {"REQUIREDSPACEFORINSTALL", OP_NONE, 0},
    {"QUESIZE", OP_NONE, 0},
    {"SCRIPTERRORCODE", OP_NONE, 0},
    {"SIZEOFFILE", OP_WORD, 0},
    {"SIZEOFGROUP", OP_WORD, 0},
    {"SYSTEMDATE", OP_NONE, 0},
    {"SYSTEMTIME", OP_NONE, 0},
    {"TEMPDIRECTORY", OP_DIGITS, 0},
    {"TEXTFORNUMBER", OP_DIGITS, 0},
    {"TOTALSPACEONDRIVE", OP_LETTER, 0},
    {"VOLUMELABELOF", OP_LETTER, 0},
    {"CURRENTDIRECTORY", OP_NONE, 0},
    {"XMSMEMORYAVAILABLE", OP_NONE, 0},
    {"YESCHARACTER", OP_NONE, 0},
    {"YESWORD", OP_NONE, 0},
};

// First-letter buckets over the upper-cased names, each in table order.
struct Buckets {
    std::array<std::vector<uint8_t>, 26> by_letter;
    std::array<uint8_t, BV_Count> length{};
    Buckets() {
        for (int i = 0; i < BV_Count; ++i) {
            by_letter[kBuiltins[i].name[0] - 'A'].push_back((uint8_t)i);
            length[i] = (uint8_t)std::strlen(kBuiltins[i].name);
        }
    }
};
const Buckets& buckets() {
    static const Buckets b;
    return b;
}

constexpr int kMaxPasses = 2000;

// ---- values ----------------------------------------------------------------------------------

const char* const kUnits[21] = {"", " one", " two", " three", " four", " five", " six", " seven",
                                " eight", " nine", " ten", " eleven", " twelve", " thirteen",
                                " fourteen", " fifteen", " sixteen", " seventeen", " eighteen",
                                " nineteen", " twenty"};
const char* const kTens[10] = {"", "", " twenty", " thirty", " fourty", " fifty", " sixty",
                               " seventy", " eighty", " ninety"};
const char* const kScales[6] = {"", " thousand", " million", " billion", " trillion", " quadrillion"};

std::string two_digits(int n) {
    if (n <= 20) return kUnits[n];
    std::string out = kTens[n / 10];
    if (n % 10) out += std::string("-") + (kUnits[n % 10] + 1);
    return out;
}

}  // namespace

std::string text_for_number(const std::string& digits) {
    if (digits.empty() || digits.size() > 18) return "";
    std::string out;
    size_t first = digits.size() % 3;
    if (first == 0) first = 3;
    size_t groups = (digits.size() + 2) / 3;
    size_t pos = 0;
    for (size_t g = 0; g < groups; ++g) {
        size_t len = g == 0 ? first : 3;
        std::string group = digits.substr(pos, len);
        pos += len;
        std::string words;
        int last_two;
        if (len == 3) {
            int h = group[0] - '0';
            words += kUnits[h];
            if (h != 0) {
                words += " hundred";
                if (group.substr(1) != "00") words += " and";
            }
            last_two = (group[1] - '0') * 10 + (group[2] - '0');
        } else {
            last_two = std::stoi(group);
        }
        words += two_digits(last_two);
        out += words;
        if (group != "000") out += kScales[groups - 1 - g];
    }
    if (!out.empty() && out[0] == ' ') out.erase(0, 1);
    return out;
}

namespace {

std::string file_extension_of(const std::string& path) {
    size_t slash = path.find_last_of("\\:");
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find('.', start);
    return dot == std::string::npos ? "" : path.substr(dot);
}

std::string file_name_of(const std::string& path) {
    size_t slash = path.find_last_of("\\:");
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find('.', start);
    return path.substr(start, (dot == std::string::npos ? path.size() : dot) - start);
}

std::string path_name_of(const std::string& path) {
    size_t slash = path.find_last_of("\\:");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool file_exists(const std::string& path) {
    uint8_t attr = 0;
    return host::get_attributes(path, attr) == host::E_OK;
}

}  // namespace
}  // namespace vars

// The backup name of an existing file: sequential ".01" to ".99", or ".BAK"; none for a boot
// file's .EXM copy. Used by the BACKUPNAMEFOR built-in and by installation with BackUp.
std::string backup_name_for(const std::string& path) {
    if (g_builtin_state.modifying_boot_file && path.size() >= 4 &&
        equal_nocase(path.substr(path.size() - 4), ".EXM"))
        return "";
    size_t slash = path.find_last_of("\\:");
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find('.', start);
    std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    if (g_builtin_state.bak_backup_mode) return stem + ".BAK";
    std::string candidate;
    for (int n = 1; n <= 99; ++n) {
        char ext[8];
        std::snprintf(ext, sizeof ext, ".%02d", n);
        candidate = stem + ext;
        if (!vars::file_exists(candidate)) return candidate;
    }
    return candidate;
}

namespace vars {
namespace {

std::string crc_of_file(std::string path) {
    collapse_bs(path);
    host::Handle h;
    if (host::open_file(path, host::OPEN_READ, h) != host::E_OK) return "0";
    uint32_t crc = 0xFFFFFFFFu;
    std::vector<uint8_t> buffer(16384);
    for (;;) {
        size_t got = 0;
        if (host::read_file(h, buffer.data(), buffer.size(), got) != host::E_OK || got == 0) break;
        crc = crc32_update(crc, buffer.data(), got);
    }
    host::close_file(h);
    char text[16];
    std::snprintf(text, sizeof text, "%lX", (unsigned long)~crc);
    return text;
}


std::string current_directory() {
    int drive = host::current_drive();
    std::string dir;
    host::get_current_directory(0, dir);
    std::string out = std::string(1, (char)('A' + drive)) + ":\\" + dir + "\\";
    collapse_bs(out);
    return out;
}

std::string dos_version() {
    char text[16];
    int minor = (g_startup.dos_minor / 10) * 10;
    std::snprintf(text, sizeof text, "%d.%02d", g_startup.dos_major, minor);
    return text;
}

std::string command_line_with(const std::string& word) {
    if (word.empty()) return "";
    for (int i = 1; i <= 9; ++i)
        if (find_nocase(g_startup.command_line[i], word) != std::string::npos) return g_startup.command_line[i];
    return "";
}

std::string value_of(BuiltinValue id, const std::string& operand, char letter) {
    const BuiltinState& s = g_builtin_state;
    switch (id) {
        case BV_ACTIVEBUTTON: return s.active_button;
        case BV_BACKUPNAMEFOR: return backup_name_for(ascii_upper(operand));
        case BV_AUTOEXECNAME: return s.autoexec_name;
        case BV_CONFIGNAME: return s.config_name;
        case BV_STARTUPNAME: return s.startup_name;
        case BV_CHOICETEXT: return s.choice_text;
        case BV_COMMANDLINEPARAMETERWITH: return command_line_with(operand);
        case BV_CRCOFFILE: return crc_of_file(operand);
        case BV_QUILLSETDIRECTORY: return g_startup.engine_directory;
        case BV_COMMANDLINE: {
            std::string out = g_startup.command_line[0];
            for (int i = 1; i < 10; ++i)
                if (!g_startup.command_line[i].empty()) out += " " + g_startup.command_line[i];
            return out;
        }
        case BV_COUNTRYCODE:
            return s.country_code ? std::to_string(s.country_code) : machine_builtin_value(id);
        case BV_COMPLETIONSTATUS:
            return s.completion_status == 1 ? "unfinished" : s.completion_status == 2 ? "finished" : "dontcare";
        case BV_DOSERRORCODE: case BV_OSERRORCODE: return decimal(s.dos_error_code);
        case BV_DOSEXITCODE: case BV_OSEXITCODE: return decimal(s.dos_exit_code);
        case BV_DOSVERSION: case BV_OSVERSION: return dos_version();
        case BV_ENVIRONMENTSTRINGFOR: return host::env_value(ascii_upper(operand));
        case BV_FILEEXTENSIONOF: return file_extension_of(ascii_upper(operand));
        case BV_FILENAMEOF: return file_name_of(ascii_upper(operand));
        case BV_PATHNAMEOF: return path_name_of(ascii_upper(operand));
        case BV_FREERUNMEMORY: return std::to_string(host::largest_free_block());
        case BV_INSTALLATIONDRIVE:
            return g_predefined.installation_drive ? std::string(1, g_predefined.installation_drive) : "";
        case BV_INSTALLMODE: return g_install_mode == 1 ? "Uninstall" : g_install_mode == 2 ? "Preview" : "Install";
        case BV_NOCHARACTER: return std::string(1, no());
        case BV_NOWORD: return fetch_message_line(3);
        case BV_YESCHARACTER: return std::string(1, yes());
        case BV_YESWORD: return fetch_message_line(1);
        case BV_SCRIPTERRORCODE: return decimal(g_script_error_code);
        case BV_SIZEOFFILE: return std::to_string(file_size(operand));
        case BV_SYSTEMDATE: case BV_SYSTEMTIME: {
            host::DateTime t = host::now();
            char text[32];
            if (id == BV_SYSTEMDATE)
                std::snprintf(text, sizeof text, "%02u/%02u/%02u", (unsigned)t.month, (unsigned)t.day, (unsigned)t.year);
            else
                std::snprintf(text, sizeof text, "%02u:%02u:%02u", (unsigned)t.hour, (unsigned)t.minute, (unsigned)t.second);
            return text;
        }
        case BV_TEXTFORNUMBER: return text_for_number(operand);
        case BV_CURRENTDIRECTORY: return current_directory();
        case BV_HOSTDRIVEOF: case BV_FREESPACEONDRIVE: case BV_TOTALSPACEONDRIVE: case BV_VOLUMELABELOF:
            return drive_builtin_value(id, letter);
        case BV_CRCOFLIBRARYFILE: case BV_DISKCOUNT: case BV_REQUIREDSPACEFORINSTALL: case BV_QUESIZE:
        case BV_SIZEOFGROUP: case BV_TEMPDIRECTORY:
            return library_builtin_value(id, operand);
        case BV_MODEMINITSTRING: case BV_MODEMTYPE: case BV_MODEMSTAT: case BV_MODEMMAXBAUD:
        case BV_MODEMDIALPREFIX: case BV_MODEMDIALSUFFIX: case BV_MODEMLASTNUMBER:
            return modem_builtin_value(id);
        default: return machine_builtin_value(id);
    }
}

// INSTALLATIONDRIVE inside DETERMINEINSTALLATIONDRIVE (the keyword and the boolean name built
// on it) is left alone, so that the boolean can still be tested.
bool inside_keyword(const std::string& u, size_t i, int id) {
    return id == BV_INSTALLATIONDRIVE && i >= 9 && u.compare(i - 9, 9, "DETERMINE") == 0;
}

// The first name of the table order occurring in `u` (upper-cased text), with its position.
bool find_first_builtin(const std::string& u, int& id, size_t& at) {
    const auto& b = buckets();
    id = BV_Count;
    for (size_t i = 0; i < u.size(); ++i) {
        unsigned char c = (unsigned char)u[i];
        if (c < 'A' || c > 'Z') continue;
        for (uint8_t candidate : b.by_letter[c - 'A']) {
            if (candidate >= id) break;
            const char* name = kBuiltins[candidate].name;
            size_t n = b.length[candidate];
            if (i + n > u.size() || u[i + 1] != name[1]) continue;
            if (std::memcmp(u.data() + i, name, n) == 0 && !inside_keyword(u, i, candidate)) {
                id = candidate;
                at = i;
                break;
            }
        }
        if (id == 0) break;
    }
    return id < BV_Count;
}

// Replaces one built-in name; false when the text holds none.
bool replace_one(std::string& text) {
    std::string u = upper_cased(text);
    int id;
    size_t at;
    if (!find_first_builtin(u, id, at)) return false;
    const BuiltinName& b = kBuiltins[id];
    size_t end = at + std::strlen(b.name);
    std::string operand;
    char letter_operand = 0;
    switch (b.operand) {
        case OP_NONE: break;
        case OP_WORD: {
            if (end >= text.size() || !blank(text[end])) {
                if (b.missing_error) fail(b.missing_error);
                break;
            }
            size_t p = end;
            while (p < text.size() && blank(text[p])) ++p;
            operand = word_at(text, p);
            end = p + operand.size();
            break;
        }
        case OP_LETTER: {
            size_t p = end;
            while (p < text.size() && blank(text[p])) ++p;
            if (p >= text.size() || !letter(text[p])) fail(5);
            letter_operand = ascii_upper(text[p]);
            end = p + 1;
            break;
        }
        case OP_DIGITS: {
            size_t p = end;
            while (p < text.size() && blank(text[p])) ++p;
            std::string word = word_at(text, p);
            if (word.size() > 69) word.resize(69);
            size_t last = std::string::npos;
            for (size_t k = 0; k < word.size(); ++k)
                if (digit(word[k])) {
                    operand += word[k];
                    last = k;
                }
            end = last == std::string::npos ? end : p + last + 1;
            break;
        }
    }
    std::string value = value_of((BuiltinValue)id, operand, letter_operand);
    if (text.size() - (end - at) + value.size() > (size_t)kWorkTextMax) fail(199);
    text.replace(at, end - at, value);
    return true;
}

}  // namespace

void builtins_in(std::string& text) {
    for (int pass = 0; replace_one(text); ++pass)
        if (pass >= kMaxPasses) fail(199);   // a value that brings its own name back without end
}

}  // namespace vars

void expand_builtin_values(std::string& text) {
    vars::guarded_void([&] { vars::builtins_in(text); });
}

uint32_t file_size(const std::string& path) {
    host::Handle h = -1;
    uint32_t n = 0;
    if (host::open_file(path, host::OPEN_READ, h) != host::E_OK) return 0;
    if (host::file_length(h, n) != host::E_OK) n = 0;
    host::close_file(h);
    return n;
}
