// Built-in value names: found anywhere in a text (also inside longer words), one replacement
// per pass, the first name of the search order that occurs winning each pass. The names are the
// rows of the session's modules (its ModuleIndex); the variable store's own rows and its module
// are here.
#include <cstdio>

#include "core/cursor.h"
#include "core/messages.h"
#include "core/report.h"
#include "codec/crc32.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "vars/internal.h"

namespace vars {
namespace {

// Limit on replacements in one text: 2000 go through and the 2001st fails.
constexpr int kMaxPasses = 2000;

// ---- values ----------------------------------------------------------------------------------

const char* const kUnits[21] = {"", " one", " two", " three", " four", " five", " six", " seven",
                                " eight", " nine", " ten", " eleven", " twelve", " thirteen",
                                " fourteen", " fifteen", " sixteen", " seventeen", " eighteen",
                                " nineteen", " twenty"};
const char* const kTens[10] = {"", "", " twenty", " thirty", " fourty", " fifty", " sixty",
                               " seventy", " eighty", " ninety"};
// Six scales for six groups of three digits, which is where the 18-digit limit of text_for_number
// comes from.
const char* const kScales[6] = {"", " thousand", " million", " billion", " trillion", " quadrillion"};

// Takes 0 to 99. The words carry a leading blank so that they can simply be joined; after a hyphen
// the + 1 skips it, so 57 gives " fifty-seven".
std::string two_digits(int n) {
    if (n <= 20) return kUnits[n];
    std::string out = kTens[n / 10];
    if (n % 10) out += std::string("-") + (kUnits[n % 10] + 1);
    return out;
}

}  // namespace

// Spells a number in groups of three from the left; the argument must hold digits only. "1204"
// splits into "1" and "204" and becomes "one thousand two hundred and four".
std::string text_for_number(const std::string& digits) {
    if (digits.empty() || digits.size() > 18) return "";
    std::string out;
    // Only the first group may be short. Seven digits give a first group of 1 and three groups in
    // all; a multiple of three starts with a full group.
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
                // 204 needs the "and", 200 does not.
                if (group.substr(1) != "00") words += " and";
            }
            last_two = (group[1] - '0') * 10 + (group[2] - '0');
        } else {
            last_two = std::stoi(group);
        }
        words += two_digits(last_two);
        out += words;
        // An all-zero group names no scale, so 1000000 does not pick up a "thousand" from its
        // middle group.
        if (group != "000") out += kScales[groups - 1 - g];
    }
    if (!out.empty() && out[0] == ' ') out.erase(0, 1);
    return out;
}

namespace {

std::string file_extension_of(const std::string& path) {
    size_t slash = path.find_last_of("\\:");
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    // The first dot after the last separator counts, so "C:\A\B.TAR.GZ" gives ".TAR.GZ", dot
    // included. file_name_of cuts at the same dot and gives "B", so the path, name and extension
    // parts join up to the whole again.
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
    // Keeps the separator, "C:\A\" for the example above; a bare file name gives an empty text.
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool file_exists(const std::string& path) {
    uint8_t attr = 0;
    // Whatever entry has readable attributes counts as existing, so a name can be taken by
    // something other than a plain file.
    return host::get_attributes(path, attr) == host::E_OK;
}

}  // namespace
}  // namespace vars

// The backup name of an existing file: sequential ".01" to ".99", or ".BAK"; none for a boot
// file's .EXM copy. Used by the BACKUPNAMEFOR built-in and by installation with BackUp.
std::string backup_name_for(Session& session, const std::string& path) {
    const BuiltinState& state = vars_state(session).builtin_state;
    if (state.modifying_boot_file && path.size() >= 4 &&
        equal_nocase(path.substr(path.size() - 4), ".EXM"))
        return "";
    size_t slash = path.find_last_of("\\:");
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find('.', start);
    std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    if (state.bak_backup_mode) return stem + ".BAK";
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
    // The usual CRC-32 form: start with all bits set, carry the value from block to block, and
    // invert it at the end.
    uint32_t crc = 0xFFFFFFFFu;
    std::vector<uint8_t> buffer(16384);
    for (;;) {
        size_t got = 0;
        if (host::read_file(h, buffer.data(), buffer.size(), got) != host::E_OK || got == 0) break;
        crc = crc32_update(crc, buffer.data(), got);
    }
    host::close_file(h);
    char text[16];
    // Upper-case hex without leading zeros. An empty file leaves the start value, whose inverse
    // prints as "0", the same text as for a file that cannot be opened.
    std::snprintf(text, sizeof text, "%lX", (unsigned long)~crc);
    return text;
}


std::string current_directory() {
    int drive = host::current_drive();
    std::string dir;
    host::get_current_directory(0, dir);
    // Drive 0 is A. With an empty dir the text ends in two backslashes, which is what collapse_bs
    // is here for.
    std::string out = std::string(1, (char)('A' + drive)) + ":\\" + dir + "\\";
    collapse_bs(out);
    return out;
}

std::string dos_version(const StartupState& startup) {
    char text[16];
    int minor = (startup.dos_minor / 10) * 10;
    std::snprintf(text, sizeof text, "%d.%02d", startup.dos_major, minor);
    return text;
}

std::string command_line_with(const StartupState& startup, const std::string& word) {
    if (word.empty()) return "";
    for (int i = 1; i <= 9; ++i)
        if (find_nocase(startup.command_line[i], word) != std::string::npos) return startup.command_line[i];
    return "";
}

std::string command_line(const StartupState& startup) {
    std::string out = startup.command_line[0];
    for (int i = 1; i < 10; ++i)
        if (!startup.command_line[i].empty()) out += " " + startup.command_line[i];
    return out;
}

std::string clock_text(bool date) {
    host::DateTime t = host::now();
    char text[32];
    if (date)
        std::snprintf(text, sizeof text, "%02u/%02u/%02u", (unsigned)t.month, (unsigned)t.day, (unsigned)t.year);
    else
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", (unsigned)t.hour, (unsigned)t.minute, (unsigned)t.second);
    return text;
}

using Operand = const std::string&;
using Out = std::string&;
const BuiltinState& state(Session& session) { return vars_state(session).builtin_state; }

// The variable store's own values: the engine state it keeps, the command line, files, texts.
constexpr BuiltinValueRow kRows[] = {
    {"ACTIVEBUTTON", 0, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = state(session).active_button; }},
    {"BACKUPNAMEFOR", 1, ValueOperand::Word, 0, [](Session& session, Operand o, Out v) { v = backup_name_for(session, ascii_upper(o)); }},
    {"AUTOEXECNAME", 2, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = state(session).autoexec_name; }},
    {"CONFIGNAME", 3, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = state(session).config_name; }},
    {"STARTUPNAME", 4, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = state(session).startup_name; }},
    {"CHOICETEXT", 5, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = state(session).choice_text; }},
    {"COMMANDLINEPARAMETERWITH", 6, ValueOperand::Word, 0, [](Session& session, Operand o, Out v) { v = command_line_with(session.startup, o); }},
    {"CRCOFFILE", 7, ValueOperand::Word, 116, [](Session&, Operand o, Out v) { v = crc_of_file(o); }},
    {"QUILLSETDIRECTORY", 9, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = session.startup.engine_directory; }},
    {"COMMANDLINE", 10, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = command_line(session.startup); }},
    {"COMPLETIONSTATUS", 12, ValueOperand::None, 0,
     [](Session& session, Operand, Out v) {
         uint8_t s = state(session).completion_status;
         v = s == 1 ? "unfinished" : s == 2 ? "finished" : "dontcare";
     }},
    {"DOSERRORCODE", 14, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = decimal(state(session).dos_error_code); }},
    {"OSERRORCODE", 15, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = decimal(state(session).dos_error_code); }},
    {"DOSEXITCODE", 16, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = decimal(state(session).dos_exit_code); }},
    {"OSEXITCODE", 17, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = decimal(state(session).dos_exit_code); }},
    {"DOSVERSION", 18, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = dos_version(session.startup); }},
    {"ENVIRONMENTSTRINGFOR", 20, ValueOperand::Word, 51, [](Session&, Operand o, Out v) { v = host::env_value(ascii_upper(o)); }},
    {"FILEEXTENSIONOF", 25, ValueOperand::Word, 51, [](Session&, Operand o, Out v) { v = file_extension_of(ascii_upper(o)); }},
    {"FILENAMEOF", 26, ValueOperand::Word, 51, [](Session&, Operand o, Out v) { v = file_name_of(ascii_upper(o)); }},
    {"PATHNAMEOF", 27, ValueOperand::Word, 51, [](Session&, Operand o, Out v) { v = path_name_of(ascii_upper(o)); }},
    {"FREERUNMEMORY", 29, ValueOperand::None, 0, [](Session&, Operand, Out v) { v = std::to_string(host::largest_free_block()); }},
    // Inside DETERMINEINSTALLATIONDRIVE (the keyword and the condition word built on it) the name
    // is left alone, so that the condition word can still be tested.
    {"INSTALLATIONDRIVE", 31, ValueOperand::None, 0,
     [](Session& session, Operand, Out v) {
         char d = vars_state(session).predefined.installation_drive;
         v = d ? std::string(1, d) : "";
     },
     "DETERMINE"},
    {"INSTALLMODE", 32, ValueOperand::None, 0,
     [](Session& session, Operand, Out v) { v = session.install_mode == 1 ? "Uninstall" : session.install_mode == 2 ? "Preview" : "Install"; }},
    {"NOCHARACTER", 42, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = std::string(1, no(session)); }},
    {"NOWORD", 43, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = fetch_message_line(session, 3); }},
    {"OSVERSION", 44, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = dos_version(session.startup); }},
    {"SCRIPTERRORCODE", 47, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = decimal(session.run.script_error_code); }},
    {"SIZEOFFILE", 48, ValueOperand::Word, 0, [](Session&, Operand o, Out v) { v = std::to_string(file_size(o)); }},
    {"SYSTEMDATE", 50, ValueOperand::None, 0, [](Session&, Operand, Out v) { v = clock_text(true); }},
    {"SYSTEMTIME", 51, ValueOperand::None, 0, [](Session&, Operand, Out v) { v = clock_text(false); }},
    {"TEXTFORNUMBER", 53, ValueOperand::Digits, 0, [](Session&, Operand o, Out v) { v = text_for_number(o); }},
    {"CURRENTDIRECTORY", 56, ValueOperand::None, 0, [](Session&, Operand, Out v) { v = current_directory(); }},
    {"YESCHARACTER", 58, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = std::string(1, yes(session)); }},
    {"YESWORD", 59, ValueOperand::None, 0, [](Session& session, Operand, Out v) { v = fetch_message_line(session, 1); }},
};

// Replaces one built-in name; false when the text holds none.
bool replace_one(Session& session, std::string& text) {
    std::string u = upper_cased(session, text);
    ValueMatch m = session.modules().find_first_value(u);
    if (!m.row) return false;
    const BuiltinValueRow& b = *m.row;
    size_t at = m.at;
    size_t end = at + m.length;
    std::string operand;
    switch (b.operand) {
        case ValueOperand::None: break;
        case ValueOperand::Word: {
            if (end >= text.size() || !blank(text[end])) {
                if (b.missing_error) fail(session, b.missing_error);
                break;
            }
            size_t p = end;
            while (p < text.size() && blank(text[p])) ++p;
            operand = word_at(text, p);
            end = p + operand.size();
            break;
        }
        case ValueOperand::Letter: {
            size_t p = end;
            while (p < text.size() && blank(text[p])) ++p;
            if (p >= text.size() || !letter(text[p])) fail(session, 5);
            operand.assign(1, ascii_upper(text[p]));
            end = p + 1;
            break;
        }
        case ValueOperand::Digits: {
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
    std::string value;
    b.value(session, operand, value);
    if (text.size() - (end - at) + value.size() > (size_t)kWorkTextMax) fail(session, 199);
    text.replace(at, end - at, value);
    return true;
}

}  // namespace

void builtins_in(Session& session, std::string& text) {
    for (int pass = 0; replace_one(session, text); ++pass)
        if (pass >= kMaxPasses) fail(session, 199);   // a value that brings its own name back without end
}

}  // namespace vars

const Module kVarsModule = {"vars", {}, {}, {}, nullptr, vars::kRows, vars::kOwnConditionWords, create_vars_state,
                           save_vars_level, restore_vars_level};

void expand_builtin_values(Session& session, std::string& text) {
    vars::guarded_void(session, [&] { vars::builtins_in(session, text); });
}

uint32_t file_size(const std::string& path) {
    host::Handle h = -1;
    uint32_t n = 0;
    if (host::open_file(path, host::OPEN_READ, h) != host::E_OK) return 0;
    if (host::file_length(h, n) != host::E_OK) n = 0;
    host::close_file(h);
    return n;
}
