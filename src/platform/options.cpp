// Host options, default mounts, machine facts and the DOS environment block.
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/host_internal.h"

namespace host {
namespace detail {

// Turns the host command line into the state of one simulated machine and answers later questions
// from it. init clears that state, checks the options one by one, then builds mounts, environment,
// key script and clock from them in that order, because the later steps read what the earlier ones
// set. Checked machine facts lie in a map as normalised text, and a fact that was not given falls
// back to a table default or is derived from the drives. The query functions at the end read the
// same global g, so their answers follow changes made after init.
State g;

// Ends the process with status 2. The checks below count on it not returning: the cases of
// check_fact have no break after it, and code behind a failed check uses the value as if it were
// good.
[[noreturn]] void option_error(const std::string& message) {
    std::fprintf(stderr, "quillset: %s\n", message.c_str());
    std::fprintf(stderr, "quillset: --help lists the host options\n");
    std::fflush(stderr);
    exit_process(2);
}

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper_ascii(c);
    return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    // Comparing lengths first keeps b[i] in range and stops a prefix from matching, so "VG" is not
    // "VGA".
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    return true;
}

}  // namespace detail

using namespace detail;

namespace {

// ---- machine facts --------------------------------------------------------------------------
enum class FactType { Choice, YesNo, Number, Version, Hex2, Date, Time, Letters, ByteRanges };
struct FactSpec {
    // Written in lower case, because find_fact compares exactly and init lowers the user's
    // spelling before it looks a key up.
    const char* key;
    FactType type;
    const char* choices;  // for Choice: space separated
    const char* fallback; // nullptr: derived
};

// A fallback of "" is a real answer meaning nothing is set, while nullptr sends machine_fact on to
// its derived cases. A new row with nullptr therefore needs a case there, and a new key belongs in
// host_help_text too.
const FactSpec kFacts[] = {
    {"cpu", FactType::Choice, "8086 186 286 386 486", "486"},
    {"fpu", FactType::YesNo, nullptr, "yes"},
    {"video", FactType::Choice, "MDA HGC HGCPLUS INCOLOR CGA EGA PGA VGA MCGA", "VGA"},
    {"keyboard", FactType::Choice, "enhanced standard", "enhanced"},
    {"dos", FactType::Version, nullptr, "6.22"},
    {"country", FactType::Number, nullptr, "1"},
    {"codepage", FactType::Number, nullptr, "437"},
    {"conventional", FactType::Number, nullptr, "640"},
    {"ems", FactType::Number, nullptr, "0"},
    {"xms", FactType::Number, nullptr, "0"},
    {"extended", FactType::Number, nullptr, "0"},
    {"floppies", FactType::Number, nullptr, nullptr},
    {"com", FactType::Number, nullptr, "2"},
    {"lpt", FactType::Number, nullptr, "1"},
    {"mouse", FactType::YesNo, nullptr, "no"},
    {"netware", FactType::YesNo, nullptr, "no"},
    {"ansi", FactType::YesNo, nullptr, "no"},
    {"microchannel", FactType::YesNo, nullptr, "no"},
    {"cmos-floppy", FactType::Hex2, nullptr, nullptr},
    {"date", FactType::Date, nullptr, ""},
    {"time", FactType::Time, nullptr, ""},
    {"rows", FactType::Number, nullptr, "25"},
    {"largest-free", FactType::Number, nullptr, nullptr},
    // Facts the machine survey and the drive tests read (docs/machine-facts.md).
    {"ems-version", FactType::Version, nullptr, "4.00"},
    {"ems-free", FactType::Number, nullptr, ""},
    {"append", FactType::YesNo, nullptr, "no"},
    {"assign", FactType::YesNo, nullptr, "no"},
    {"share", FactType::YesNo, nullptr, "no"},
    {"dnet", FactType::YesNo, nullptr, "no"},
    {"boot-drive", FactType::Letters, nullptr, ""},
    {"floppy-letter", FactType::Letters, nullptr, "A"},
    {"phantom", FactType::Letters, nullptr, ""},
    {"doublespace", FactType::Letters, nullptr, ""},
    // Lead bytes of the double-byte character set: hexadecimal bytes and ranges, comma separated.
    {"lead-bytes", FactType::ByteRanges, nullptr, ""},
};

// Bytes of conventional memory the engine itself takes in the default largest free block.
constexpr uint64_t kEngineBytes = 200 * 1024;

// Returns a pointer into the static table, or nullptr for an unknown key. init treats that as a
// user error, while machine_fact answers with an empty string.
const FactSpec* find_fact(std::string_view key) {
    for (const auto& f : kFacts)
        if (key == f.key) return &f;
    return nullptr;
}

bool all_digits(std::string_view s) {
    // Empty text is refused, so "6." or ".22" fails as a version and "L:" fails as a byte count.
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One byte of one or two hexadecimal digits; -1 when it is not one.
int hex_byte(std::string_view s) {
    // The length limit keeps the result within 0 to 255. Empty text gives -1, which is how
    // parse_byte_ranges notices a missing end as in "81-" or an empty item between two commas.
    if (s.empty() || s.size() > 2) return -1;
    int v = 0;
    for (char c : s) {
        int d = hex_value(c);
        if (d < 0) return -1;
        // "9F" gives 9, then 9 * 16 + 15 = 159.
        v = v * 16 + d;
    }
    return v;
}

// "81-9F,E0-FC": comma-separated bytes or low-high ranges. False on any other text.
bool parse_byte_ranges(std::string_view v, std::vector<std::pair<int, int>>& out) {
    // Empty text is valid and means no ranges. On a false return the list may still hold the items
    // read before the bad one, so it must not be used.
    out.clear();
    if (v.empty()) return true;
    size_t i = 0;
    for (;;) {
        size_t comma = v.find(',', i);
        // After a trailing comma i equals the length of v. substr accepts that and yields an empty
        // item, which hex_byte then rejects.
        std::string_view item = v.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
        size_t dash = item.find('-');
        // Without a dash the whole item is taken as the low end and reused as the high end, so
        // "81" becomes the pair 0x81, 0x81. Both ends are inclusive.
        int low = hex_byte(item.substr(0, dash));
        int high = dash == std::string_view::npos ? low : hex_byte(item.substr(dash + 1));
        if (low < 0 || high < 0 || low > high) return false;
        out.emplace_back(low, high);
        if (comma == std::string_view::npos) return true;
        i = comma + 1;
    }
}

bool parse_date(std::string_view v, int& y, int& m, int& d) {
    // The fixed length and separators are checked before any substr, so each slice below is known
    // to exist. The outputs are left unset when this or the digit test fails.
    if (v.size() != 10 || v[4] != '-' || v[7] != '-') return false;
    if (!all_digits(v.substr(0, 4)) || !all_digits(v.substr(5, 2)) || !all_digits(v.substr(8, 2))) return false;
    y = std::atoi(std::string(v.substr(0, 4)).c_str());
    m = std::atoi(std::string(v.substr(5, 2)).c_str());
    d = std::atoi(std::string(v.substr(8, 2)).c_str());
    // February is listed with 29 days here and the leap year test below removes the 29th in other
    // years: 2000-02-29 passes through the rule for 400, 2023-02-29 does not.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1980 || y > 2099 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(m == 2 && d == 29 && !leap);
}

bool parse_time(std::string_view v, int& h, int& mi, int& s) {
    // Takes only the full HH:MM:SS form with two digits each, so "9:05:10" is refused. As in
    // parse_date, a false return can leave the outputs unset.
    if (v.size() != 8 || v[2] != ':' || v[5] != ':') return false;
    if (!all_digits(v.substr(0, 2)) || !all_digits(v.substr(3, 2)) || !all_digits(v.substr(6, 2))) return false;
    h = std::atoi(std::string(v.substr(0, 2)).c_str());
    mi = std::atoi(std::string(v.substr(3, 2)).c_str());
    s = std::atoi(std::string(v.substr(6, 2)).c_str());
    return h < 24 && mi < 60 && s < 60;
}

// Checks a value against its type and returns the spelling that is stored, so readers of a fact
// can compare it exactly whatever case the user typed. Bad input ends in option_error.
std::string check_fact(const FactSpec& f, std::string value) {
    std::string err = "bad value '" + value + "' for --machine " + f.key + ": ";
    switch (f.type) {
        case FactType::Choice: {
            // The table's own spelling is returned, not the user's, so "vga" is stored as "VGA".
            std::istringstream in(f.choices);
            std::string c;
            while (in >> c)
                if (equal_nocase(c, value)) return c;
            option_error(err + "use one of " + f.choices);
        }
        case FactType::YesNo:
            if (equal_nocase(value, "yes")) return "yes";
            if (equal_nocase(value, "no")) return "no";
            option_error(err + "use yes or no");
        case FactType::Number:
            // Ten digits reach at most 9999999999, which fits the 64-bit conversion, so the
            // comparison with the 32-bit limit is made on a true value. The length test comes
            // first for that reason.
            if (!all_digits(value) || value.size() > 10 || std::strtoull(value.c_str(), nullptr, 10) > 0xFFFFFFFFull)
                option_error(err + "use a whole number");
            // The round trip through a number drops leading zeros: "0640" is stored as "640".
            return std::to_string(std::strtoull(value.c_str(), nullptr, 10));
        case FactType::Version: {
            // At most two digits are allowed on each side of the dot, and both sides must be
            // present. The result has two decimals throughout: "6.22" stays, "5.0" becomes "5.00",
            // and "4.01" keeps its zero.
            auto dot = value.find('.');
            if (dot == std::string::npos || !all_digits(value.substr(0, dot)) || !all_digits(value.substr(dot + 1)) ||
                dot > 2 || value.size() - dot - 1 > 2)
                option_error(err + "use the form 6.22");
            int major = std::atoi(value.substr(0, dot).c_str());
            int minor = std::atoi(value.substr(dot + 1).c_str());
            if (value.size() - dot - 1 == 1) minor *= 10;  // "5.0" is 5.00, "3.3" is 3.30
            char buf[16];
            std::snprintf(buf, sizeof buf, "%d.%02d", major, minor);
            return buf;
        }
        case FactType::Hex2:
            if (value.size() != 2 || !std::isxdigit(static_cast<unsigned char>(value[0])) ||
                !std::isxdigit(static_cast<unsigned char>(value[1])))
                option_error(err + "use two hexadecimal digits, drive A: then B: (e.g. 40)");
            return upper_ascii(value);
        case FactType::Letters:
            // Drive letters, optionally as "L:H" pairs separated by commas ("D:C,E:C").
            for (char c : value)
                if (!ascii_letter(c) && c != ':' && c != ',')
                    option_error(err + "use drive letters (pairs as D:C, separated by commas)");
            return upper_ascii(value);
        case FactType::ByteRanges: {
            // The ranges are parsed only to check them. The text is what gets stored, and
            // is_dbcs_lead_byte parses it again.
            std::vector<std::pair<int, int>> ranges;
            if (!parse_byte_ranges(value, ranges))
                option_error(err + "use hexadecimal bytes and ranges separated by commas (e.g. 81-9F,E0-FC)");
            return upper_ascii(value);
        }
        case FactType::Date: {
            // The parts are dropped and the text is stored unchanged. init parses it once more for
            // the clock and relies on this check having passed.
            int y, m, d;
            if (!parse_date(value, y, m, d)) option_error(err + "use the form 1995-03-05 (1980 to 2099)");
            return value;
        }
        case FactType::Time: {
            int h, mi, s;
            if (!parse_time(value, h, mi, s)) option_error(err + "use the form 14:05:10");
            return value;
        }
    }
    return value;
}

// ---- option values -----------------------------------------------------------------------------
struct MountOption {
    DriveKind kind;
    // Host directories as typed, one per medium. Only a removable drive can have several, or none
    // when it starts empty.
    std::vector<std::string> paths;
    // The option as the user wrote it, with its dashes. The directories are resolved after the
    // whole command line has been read, and an error at that point must still name its option.
    std::string option;
};

// Resolves symbolic links and relative parts, so the result is absolute and has no trailing slash
// except for "/" itself. inside compares such paths as plain text and depends on that form.
std::string canonical_dir(const std::string& path, const std::string& option) {
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) option_error(option + ": no such directory: " + path);
    struct stat st;
    if (stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) option_error(option + ": not a directory: " + path);
    return buf;
}

// Gives 0 for A up to 25 for Z, the index into g.drives. Only the first character is looked at, so
// the caller has to check what follows it.
int drive_letter(std::string_view text, const std::string& option) {
    if (text.empty() || !ascii_letter(text[0])) option_error(option + ": expected a drive letter A to Z");
    return upper_ascii(text[0]) - 'A';
}

// "L:REST" -> letter, REST.
int split_letter(const std::string& value, const std::string& option, std::string& rest) {
    // "D:/data" gives 3 and the rest "/data". The rest may be empty, as in "A:", and each option
    // decides for itself whether that is allowed.
    if (value.size() < 2 || value[1] != ':' || !ascii_letter(value[0]))
        option_error(option + ": expected L:... with a drive letter L, got '" + value + "'");
    rest = value.substr(2);
    return upper_ascii(value[0]) - 'A';
}

std::vector<std::string> split_colons(const std::string& s) {
    std::vector<std::string> out;
    // Empty text gives no parts at all, not one empty part. That is what lets --floppy=A: describe
    // a drive without a medium.
    if (s.empty()) return out;
    size_t start = 0;
    while (true) {
        size_t c = s.find(':', start);
        // Empty parts are kept: "X::Y" gives "X", "" and "Y". The media list refuses them, while
        // for labels they hold the position of a medium without a name.
        out.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return out;
}

bool inside(const std::string& dir, const std::string& root) {
    if (dir == root) return true;
    if (root == "/") return true;
    // The character after the root must be a slash, or /data/ab would count as lying inside
    // /data/a.
    return dir.size() > root.size() && dir.compare(0, root.size(), root) == 0 && dir[root.size()] == '/';
}

// Finds the drive through which DOS code can see the engine directory and derives the DOS names
// from it. The drives must be in their final state. If no drive contains the directory,
// engine_drive is -1 and both DOS names stay empty.
void set_engine_location() {
    const std::string& dir = g.engine_dir_host;
    int best = -1;
    size_t best_len = 0;
    for (int d = 0; d < 26; ++d) {
        const Drive& drv = g.drives[d];
        if (!drv.by_option || !drv.medium()) continue;
        const std::string& root = drv.medium()->root;
        // Among drives mounted by option the longest root wins, being the closest to the engine,
        // and on a tie the lower letter stays. With D: on /a and E: on /a/b, the directory /a/b/c
        // is found on E:.
        if (inside(dir, root) && (best < 0 || root.size() > best_len)) {
            best = d;
            best_len = root.size();
        }
    }
    if (best < 0) {
        // The default mounts count only when no drive given by option holds the directory. A: is
        // tried before C:, so an untouched A:, whose root is the engine directory itself, gives
        // "A:\".
        for (int d : {0, 2}) {
            const Drive& drv = g.drives[d];
            if (!drv.by_option && drv.medium() && inside(dir, drv.medium()->root)) {
                best = d;
                break;
            }
        }
    }
    g.engine_drive = best;
    if (best < 0) return;
    const std::string& root = g.drives[best].medium()->root;
    // A root of "/" already ends in the separator, so one character is cut there. For other roots
    // the slash after them goes as well: /a/b/c under /a/b leaves "c", which becomes "E:\C\" on
    // drive E:.
    std::string rel = dir.size() > root.size() ? dir.substr(root == "/" ? 1 : root.size() + 1) : "";
    std::string dos = std::string(1, static_cast<char>('A' + best)) + ":\\";
    for (char c : rel) dos += c == '/' ? '\\' : c;
    if (!rel.empty()) dos += '\\';
    g.engine_dos_dir = utf8_to_cp437(upper_ascii(dos));
    // Only the file name is taken from the installer path. With --source the installer therefore
    // appears inside the source directory, wherever the host file really lies.
    std::string name = g.installer_host;
    auto slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    g.installer_dos = g.engine_dos_dir + utf8_to_cp437(upper_ascii(name));
}

std::string read_whole_file(const std::string& path, const std::string& option) {
    // Binary mode keeps the bytes as they are. An empty file gives an empty string and is no
    // error.
    std::ifstream in(path, std::ios::binary);
    if (!in) option_error(option + ": cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

const char* project_version() {
#ifdef QS_VERSION
    return QS_VERSION;
#else
    return "0.0.0";
#endif
}

// ---- init ----------------------------------------------------------------------------------------
std::string host_help_text() {
    // This text is written by hand beside kValued and kFacts. An option or fact added there shows
    // up here only when it is added here too.
    return
        "Host options (they are taken out before the engine reads its command line):\n"
        "  --installer=FILE        host path of the installer file (default: this program)\n"
        "  --source=DIR            run as if this program were copied into host directory DIR\n"
        "  --drive=L:PATH          mount host directory PATH as fixed drive L\n"
        "  --floppy=L:PATH[:PATH...]  removable drive L with a set of media, the first inserted\n"
        "                          (no PATH: the drive holds no medium)\n"
        "  --cdrom=L:PATH  --network=L:PATH  --ramdrive=L:PATH   other kinds of drive\n"
        "  --label=L:NAME[:NAME...]  volume label of drive L, one per medium\n"
        "  --free=L:BYTES          free space drive L reports\n"
        "  --readonly=L            the medium in drive L is write-protected\n"
        "  --machine=KEY=VALUE     a fact of the simulated machine: cpu fpu video keyboard dos\n"
        "                          country codepage conventional ems xms extended floppies com lpt\n"
        "                          mouse netware ansi microchannel cmos-floppy date time rows\n"
        "                          largest-free ems-version ems-free append assign share dnet\n"
        "                          boot-drive floppy-letter phantom doublespace lead-bytes\n"
        "  --env=NAME=VALUE        a variable of the DOS environment\n"
        "  --keys=FILE  --keys-text=TEXT   headless: keys come from this key script\n"
        "  --screen-log=FILE       append a screen snapshot at each key wait and at exit\n"
        "  --screen-log-attributes each snapshot also records the cells' colour attributes\n"
        "  --clock=virtual|real    virtual: delays return at once (default when headless)\n"
        "  --exec=dosbox|host|off  how child programs run: in DOSBox with the same drives (the\n"
        "                          default), as host processes with your rights outside the\n"
        "                          drives (only for scripts you trust), or not at all\n"
        "  --printer=N:FILE        printer port LPTn prints into host file FILE (appended)\n"
        "  --help                  this text, then the engine's own help\n"
        "  --version               print the project's version and exit\n"
        "Defaults: the engine directory is drive A: (removable), the current directory is drive C:\n"
        "(fixed, current drive). See docs/host-layer.md.\n";
}

// Returns the command line left for the engine, with the host options removed. The loop mostly
// checks and collects. Drives are built after it, so --label, --free and --readonly may stand
// before the option that mounts their drive.
std::vector<std::string> init(int argc, char** argv) {
    // Comes first because everything below adds to g. It also seeds g.env with COMSPEC and PATH,
    // which the --env options then replace or extend.
    reset_for_tests();
    g.initialised = true;
    // A write past a file-size limit fails with EFBIG (the disk-full answer) instead of ending
    // the process without its clean-up. Child programs get the default back.
    signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> rest;
    rest.push_back(argc > 0 && argv[0] ? argv[0] : "quillset");

    std::vector<std::pair<int, MountOption>> mounts;
    std::vector<std::pair<int, std::vector<std::string>>> labels;
    std::vector<std::pair<int, uint64_t>> frees;
    std::vector<int> readonly;
    std::string key_text;
    bool keys_given = false, help = false;
    std::string source, installer;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        // Only arguments that begin with two dashes are host options. Anything else, such as a
        // path or "-?", goes to the engine in its original order.
        if (arg.size() < 2 || arg[0] != '-' || arg[1] != '-') {
            rest.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2), value;
        bool has_value = false;
        auto eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }
        std::string option = "--" + name;
        if (name == "help") {
            if (has_value) option_error("--help takes no value");
            // Only noted here and acted on at the end, so a bad option elsewhere on the line is
            // still reported. --version, in contrast, exits on the spot and later arguments go
            // unread.
            help = true;
            continue;
        }
        if (name == "version") {
            if (has_value) option_error("--version takes no value");
            std::printf("quillset %s\n", project_version());
            exit_process(0);
        }
        if (name == "screen-log-attributes") {
            if (has_value) option_error("--screen-log-attributes takes no value");
            g.screen_log_attributes = true;
            continue;
        }
        // Options that need a value. A name added here also needs a branch in the chain below, or
        // it is accepted and then ignored.
        static constexpr const char* kValued[] = {"installer", "source", "drive", "floppy", "cdrom",
                                                  "network", "ramdrive", "label", "free", "readonly",
                                                  "machine", "env", "keys", "keys-text", "screen-log",
                                                  "clock", "exec", "printer"};
        bool known = false;
        for (const char* k : kValued) known |= name == k;
        if (!known) option_error("unknown host option " + option);
        if (!has_value) {
            // The value may be the next argument, so "--drive D:/x" equals "--drive=D:/x". That
            // argument is taken whatever it looks like, even when it starts with dashes.
            if (i + 1 >= argc) option_error(option + " needs a value");
            value = argv[++i];
        }
        if (name == "installer") {
            if (value.empty()) option_error("--installer needs a file name");
            installer = value;
        } else if (name == "source") {
            if (value.empty()) option_error("--source needs a directory");
            source = value;
        } else if (name == "drive" || name == "floppy" || name == "cdrom" || name == "network" ||
                   name == "ramdrive") {
            std::string path;
            int d = split_letter(value, option, path);
            MountOption m;
            m.option = option;
            m.kind = name == "drive" ? DRV_FIXED : name == "floppy" ? DRV_REMOVABLE : name == "cdrom" ? DRV_CDROM
                     : name == "network" ? DRV_NETWORK : DRV_RAMDRIVE;
            // Only a removable drive splits its path at colons. The other kinds hold a single
            // directory, whose name may then contain a colon.
            if (m.kind == DRV_REMOVABLE) {
                m.paths = split_colons(path);
                for (const auto& p : m.paths)
                    if (p.empty()) option_error(option + ": empty directory name in the media list");
            } else {
                if (path.empty()) option_error(option + ": needs a directory after the drive letter");
                m.paths.push_back(path);
            }
            for (const auto& [other, _] : mounts)
                if (other == d) option_error(std::string("drive ") + static_cast<char>('A' + d) + ": is mounted twice");
            mounts.push_back({d, m});
        } else if (name == "label") {
            std::string rest_text;
            int d = split_letter(value, option, rest_text);
            std::vector<std::string> names = split_colons(rest_text);
            for (auto& n : names) {
                bool exact = true;
                // The conversion comes before the length test because the limit of 11 counts code
                // page bytes. An accented letter takes two bytes in UTF-8 but one here.
                n = utf8_to_cp437(n, &exact);
                if (!exact) option_error("--label: the label has characters outside code page 437");
                if (n.size() > 11) option_error("--label: a volume label has at most 11 characters: " + n);
            }
            labels.push_back({d, names});
        } else if (name == "free") {
            std::string bytes;
            int d = split_letter(value, option, bytes);
            // Nineteen digits reach at most 9999999999999999999, which is below the 64-bit limit
            // of 18446744073709551615, so the conversion cannot overflow.
            if (!all_digits(bytes) || bytes.size() > 19) option_error("--free: expected L:BYTES, got '" + value + "'");
            frees.push_back({d, std::strtoull(bytes.c_str(), nullptr, 10)});
        } else if (name == "readonly") {
            // Accepts "D" and "D:" and nothing longer. An empty value passes this test and is
            // stopped by drive_letter.
            if (value.size() > 2 || (value.size() == 2 && value[1] != ':'))
                option_error("--readonly: expected a drive letter, got '" + value + "'");
            readonly.push_back(drive_letter(value, option));
        } else if (name == "machine") {
            auto e = value.find('=');
            if (e == std::string::npos) option_error("--machine: expected KEY=VALUE, got '" + value + "'");
            std::string key = value.substr(0, e);
            for (char& c : key) c = lower_ascii(c);
            const FactSpec* f = find_fact(key);
            if (!f) option_error("--machine: unknown fact '" + key + "'");
            // A repeated fact overwrites the earlier one, so the last on the command line counts.
            g.machine[key] = check_fact(*f, value.substr(e + 1));
        } else if (name == "env") {
            auto e = value.find('=');
            // The name must not be empty, but the value may be: "--env=NAME=" stores the entry
            // "NAME=". set_env_value differs here, since it removes a variable that is given an
            // empty value.
            if (e == std::string::npos || e == 0) option_error("--env: expected NAME=VALUE, got '" + value + "'");
            std::string entry = utf8_to_cp437(value);
            std::string var = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (auto& existing : g.env)
                if (existing.compare(0, var.size() + 1, var + "=") == 0) {
                    existing = entry;
                    replaced = true;
                }
            if (!replaced) g.env.push_back(entry);
        } else if (name == "keys") {
            // The texts of --keys and --keys-text are joined in command line order with nothing
            // between them, so they can be mixed to form one script.
            key_text += read_whole_file(value, option);
            keys_given = true;
        } else if (name == "keys-text") {
            key_text += value;
            keys_given = true;
        } else if (name == "screen-log") {
            if (value.empty()) option_error("--screen-log needs a file name");
            g.screen_log = value;
        } else if (name == "printer") {
            if (value.size() < 3 || value[0] < '1' || value[0] > '4' || value[1] != ':')
                option_error("--printer: expected N:FILE with a port number 1 to 4, got '" + value + "'");
            // Ports 1 to 4 map to indexes 0 to 3, so "2:out.txt" sets entry 1. The length test
            // above ensures that the file name is not empty.
            g.printer_file[value[0] - '1'] = value.substr(2);
        } else if (name == "clock") {
            if (value == "virtual") g.clock = ClockMode::Virtual;
            else if (value == "real") g.clock = ClockMode::Real;
            else option_error("--clock: use virtual or real");
            g.clock_given = true;
        } else if (name == "exec") {
            if (value == "dosbox") g.exec = ExecMode::Dosbox;
            else if (value == "host") g.exec = ExecMode::Host;
            else if (value == "off") g.exec = ExecMode::Off;
            else option_error("--exec: use dosbox, host or off");
        }
    }

    // The installer file and the engine directory.
    if (!installer.empty()) {
        g.installer_host = installer;
        if (installer[0] != '/') {
            char cwd[PATH_MAX];
            // A relative name is tied to the current directory now. If that directory cannot be
            // read, the name stays as typed.
            if (getcwd(cwd, sizeof cwd)) g.installer_host = std::string(cwd) + "/" + installer;
        }
    } else {
        char buf[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) {
            // readlink writes no terminator. The call leaves one byte of the buffer free for it.
            buf[n] = 0;
            g.installer_host = buf;
        } else {
            g.installer_host = rest[0];
        }
    }
    if (!source.empty()) {
        g.engine_dir_host = canonical_dir(source, "--source");
        // --source moves only the engine directory. installer_host still names the real file on
        // the host.
        g.source_mode = true;
    } else {
        std::string dir = g.installer_host;
        auto slash = dir.rfind('/');
        // "setup" gives ".", "/setup" gives "/", and "/opt/q/setup" gives "/opt/q". Without the
        // middle case the root directory would turn into an empty name.
        dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
        g.engine_dir_host = canonical_dir(dir, "--installer");
    }

    // Mounts: the defaults first, then the options that replace them.
    {
        Drive& a = g.drives[0];
        a.kind = DRV_REMOVABLE;
        a.media.push_back({g.engine_dir_host, ""});
        // current counts media from 1, and 0 stands for an empty drive.
        a.current = 1;
        Drive& c = g.drives[2];
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) option_error("cannot read the current directory");
        c.kind = DRV_FIXED;
        c.media.push_back({canonical_dir(cwd, "current directory"), ""});
        c.current = 1;
    }
    for (auto& [d, m] : mounts) {
        // A fresh Drive replaces the whole entry, so nothing of a default mount shines through.
        // Labels, free space and write protection must come after this loop, or they would be
        // lost.
        Drive drv;
        drv.kind = m.kind;
        drv.by_option = true;
        for (const auto& p : m.paths) drv.media.push_back({canonical_dir(p, m.option), ""});
        drv.current = drv.media.empty() ? 0 : 1;
        drv.read_only = m.kind == DRV_CDROM;
        g.drives[d] = drv;
    }
    for (auto& [d, names] : labels) {
        Drive& drv = g.drives[d];
        if (drv.kind == DRV_ABSENT) option_error(std::string("--label: drive ") + static_cast<char>('A' + d) + ": is not mounted");
        // An empty removable drive still accepts one label. It is kept in drv.labels, since there
        // is no medium to carry it.
        size_t limit = drv.kind == DRV_REMOVABLE ? std::max<size_t>(drv.media.size(), 1) : 1;
        if (names.size() > limit)
            option_error(std::string("--label: more labels than media for drive ") + static_cast<char>('A' + d) + ":");
        drv.labels = names;
        for (size_t i = 0; i < names.size() && i < drv.media.size(); ++i) drv.media[i].label = names[i];
    }
    for (auto& [d, bytes] : frees) {
        Drive& drv = g.drives[d];
        if (drv.kind == DRV_ABSENT) option_error(std::string("--free: drive ") + static_cast<char>('A' + d) + ": is not mounted");
        drv.free_given = true;
        drv.free_bytes = bytes;
    }
    for (int d : readonly) {
        Drive& drv = g.drives[d];
        if (drv.kind == DRV_ABSENT) option_error(std::string("--readonly: drive ") + static_cast<char>('A' + d) + ": is not mounted");
        drv.read_only = true;
    }
    g.current_drive = 2;
    // Runs after all mounts are in place, because it picks among the final drives.
    set_engine_location();

    // The environment block: defaults, then --env (an --env of the same name replaces one).
    {
        std::vector<std::string> given = std::move(g.env);
        g.env = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
        for (auto& e : given) {
            // var keeps the equals sign, so PATH= matches only the variable PATH and not a longer
            // name that starts the same way.
            std::string var = e.substr(0, e.find('=') + 1);
            bool replaced = false;
            for (auto& x : g.env)
                if (x.compare(0, var.size(), var) == 0) {
                    x = e;
                    replaced = true;
                }
            if (!replaced) g.env.push_back(e);
        }
    }

    // Headless mode and the key script.
    if (keys_given) {
        // Giving a script is enough for headless mode, even an empty one. read_key then ends the
        // process with status 254 at the first wait for a key.
        g.headless = true;
        std::string error;
        if (!parse_key_script(key_text, g.keys, error)) option_error("key script: " + error);
        for (const auto& k : g.keys) {
            // Ordinary keys carry -1 as their drive. For {Disk} events the drive and medium are
            // checked now, against the final mounts, so a mistake shows at the start and not in
            // the middle of a run.
            if (k.disk_drive < 0) continue;
            const Drive& drv = g.drives[k.disk_drive];
            std::string which = std::string("{Disk ") + static_cast<char>('A' + k.disk_drive) + " " +
                                std::to_string(k.disk_medium) + "}";
            if (drv.kind != DRV_REMOVABLE && drv.kind != DRV_CDROM)
                option_error("key script: " + which + ": the drive is not removable");
            if (k.disk_medium > static_cast<int>(drv.media.size()))
                option_error("key script: " + which + ": the drive's set has " + std::to_string(drv.media.size()) +
                             " media");
        }
    } else {
        // Nothing to draw on or nobody to type: headless with an empty key script. Output piped
        // elsewhere still draws, on the controlling terminal.
        g.headless = !find_draw_terminal();
    }
    // Needs the final headless flag, and an explicit --clock wins over it.
    if (!g.clock_given) g.clock = g.headless ? ClockMode::Virtual : ClockMode::Real;

    // Clock start.
    {
        struct tm tm {};
        time_t t = time(nullptr);
        localtime_r(&t, &tm);
        auto d = g.machine.find("date");
        auto tt = g.machine.find("time");
        if (d != g.machine.end()) {
            int y, m, dd;
            // The result is not tested, because check_fact let only valid dates into the map. tm
            // counts years from 1900 and months from 0, so 1995-03-05 becomes 95, 2 and 5.
            parse_date(d->second, y, m, dd);
            tm.tm_year = y - 1900;
            tm.tm_mon = m - 1;
            tm.tm_mday = dd;
            // A date alone starts the clock at midnight. A time alone keeps today's date.
            if (tt == g.machine.end()) tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
            g.clock_start_fixed = true;
        }
        if (tt != g.machine.end()) {
            int h, mi, s;
            parse_time(tt->second, h, mi, s);
            tm.tm_hour = h;
            tm.tm_min = mi;
            tm.tm_sec = s;
            g.clock_start_fixed = true;
        }
        // timegm reads the fields as if they were UTC, so the number stands for the local wall
        // clock without zone or summer time. A start at 14:05:10 lies 50710 seconds after that
        // day's midnight.
        g.clock_start_epoch = static_cast<int64_t>(timegm(&tm));
    }
    real_ms();  // starts the real clock
    install_stop_signal_handlers();

    if (help) {
        console_write(host_help_text());
        console_write("\n");
        rest.push_back("-?");
    }
    // The engine sees its own DOS path as the program name. When no drive holds the engine
    // directory the path is empty and the host name stays.
    if (!g.installer_dos.empty()) rest[0] = g.installer_dos;
    return rest;
}

void reset_for_tests() {
    remove_stop_signal_handlers();
    // Open printer files must be closed before g is overwritten below, since their descriptors are
    // stored nowhere else here.
    for (int& fd : g.printer_fd)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    reset_files();
    reset_screen();
    // The interceptor, the terminal state and the process facts outlive the reset. They are taken
    // out before the assignment and put back after it. A new field of State that must survive
    // needs the same treatment.
    auto interceptor = std::move(g.interceptor);
    TerminalState terminal = g.terminal;
    ProcessFacts process = g.process;
    g = State{};
    g.interceptor = std::move(interceptor);
    g.terminal = terminal;
    g.process = process;
    g.env = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
}

// ---- installer ---------------------------------------------------------------------------------
std::string installer_host_path() { return g.installer_host; }
std::string installer_dos_path() { return g.installer_dos; }
int engine_drive() { return g.engine_drive; }
std::string engine_dos_directory() { return g.engine_dos_dir; }

// ---- machine facts and environment -------------------------------------------------------------
std::string machine_fact(std::string_view key) {
    // A value given by option comes first, then the table's fallback, then a value derived from
    // the drives. An unknown key gives an empty string, which looks the same as a known fact that
    // is not set.
    auto it = g.machine.find(std::string(key));
    if (it != g.machine.end()) return it->second;
    const FactSpec* f = find_fact(key);
    if (!f) return "";
    if (f->fallback) return f->fallback;
    if (key == "floppies") {
        int n = 0;
        // Only A: and B: count, so the answer is 0, 1 or 2 however many other removable drives are
        // mounted.
        for (int d : {0, 1}) n += g.drives[d].kind == DRV_REMOVABLE;
        return std::to_string(n);
    }
    if (key == "cmos-floppy") {
        char buf[3];
        // One digit per drive, A: first. A removable A: without a removable B: gives "40".
        std::snprintf(buf, sizeof buf, "%X%X", g.drives[0].kind == DRV_REMOVABLE ? 4 : 0,
                      g.drives[1].kind == DRV_REMOVABLE ? 4 : 0);
        return buf;
    }
    if (key == "largest-free") {
        // With the default 640 this is 655360 - 204800 = 450560 bytes. The cast comes before the
        // multiplication because a large value times 1024 exceeds 32 bits, and the comparison
        // keeps a small machine from wrapping below zero.
        uint64_t conv = static_cast<uint64_t>(machine_fact_int("conventional", 640)) * 1024;
        return std::to_string(conv > kEngineBytes ? conv - kEngineBytes : 0);
    }
    return "";
}

int machine_fact_int(std::string_view key, int fallback) {
    std::string v = machine_fact(key);
    // yes and no become 1 and 0. Text that is empty or does not start with a digit gives the
    // caller's fallback, so "VGA" does.
    if (v.empty()) return fallback;
    if (v == "yes") return 1;
    if (v == "no") return 0;
    if (!std::isdigit(static_cast<unsigned char>(v[0]))) return fallback;
    // Reading stops at the first character that is no digit, so the version "6.22" gives 6. Larger
    // numbers are held at the largest int.
    unsigned long long n = std::strtoull(v.c_str(), nullptr, 10);
    return n > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int>(n);
}

bool is_dbcs_lead_byte(uint8_t byte) {
    std::vector<std::pair<int, int>> ranges;
    // The fact is parsed anew on each call, so no cached table can go stale. With "81-9F,E0-FC"
    // the byte 0x85 is a lead byte and 0xA0 is not. An unset fact has no ranges and gives false.
    if (!parse_byte_ranges(machine_fact("lead-bytes"), ranges)) return false;
    for (const auto& [low, high] : ranges)
        if (byte >= low && byte <= high) return true;
    return false;
}

// Refers to the live list, so set_env_value changes what the caller sees and can invalidate
// iterators into it.
const std::vector<std::string>& environment() { return g.env; }

// Names are compared with their case. The test for the equals sign right after the name keeps PATH
// from finding PATHEXT. A missing variable and an empty one both give an empty string.
std::string env_value(std::string_view name) {
    for (const auto& e : g.env)
        if (e.size() > name.size() && e[name.size()] == '=' && e.compare(0, name.size(), name) == 0)
            return e.substr(name.size() + 1);
    return "";
}

void set_env_value(std::string_view name, std::string_view value) {
    if (name.empty()) return;
    std::string prefix = std::string(name) + "=";
    for (auto it = g.env.begin(); it != g.env.end(); ++it)
        if (it->compare(0, prefix.size(), prefix) == 0) {
            // An empty value deletes the entry. erase invalidates the iterator, so the loop must
            // be left right after it.
            if (value.empty()) g.env.erase(it);
            else *it = prefix + std::string(value);
            return;
        }
    // Deleting a variable that does not exist does nothing.
    if (!value.empty()) g.env.push_back(prefix + std::string(value));
}

uint32_t largest_free_block() {
    if (g.largest_free_override) return g.largest_free;
    // A fact too large for 32 bits is capped instead of cut off, which would turn a huge block
    // into a small one.
    unsigned long long n = std::strtoull(machine_fact("largest-free").c_str(), nullptr, 10);
    return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

void set_largest_free_block_for_tests(uint32_t bytes) {
    // The flag is separate from the number so that a test can also set a block of 0 bytes. It
    // holds until reset_for_tests builds a new state.
    g.largest_free_override = true;
    g.largest_free = bytes;
}

}  // namespace host
