// Drive and directory selection.
#include "ui/drives.h"

#include <algorithm>
#include <vector>

#include "core/cursor.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "script/reader.h"
#include "core/runtime.h"
#include "ui/boxes.h"
#include "ui/dialog.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "vars/vars.h"

namespace {

// Asks the user for the installation drive and directory and stores the answers in the session's
// predefined values. The command handlers have parse_selection turn a script line into required
// space, position, path and option bits. The bits go into the session's drive_options, which the
// routines here read, so they must be set before a selection starts. The drive selection offers a
// menu of the texts built by drive_menu_item; the directory selection repeats an input line until
// its checks pass. The extraction engine's entry points set bits themselves and then run the same
// two selections.
bool has(Session& session, uint16_t bit) { return (ui_of(session).drive_options & bit) != 0; }

std::string letter_text(char letter) { return std::string(1, letter); }

// Message lines with double empty lines reduced to one.
LineList message_lines(Session& session, int number, MessageArgs args) {
    // The first empty line of a run is kept and those after it are dropped. Callers pass " " for
    // the space text when no space is required, and that argument can leave an empty line next to
    // another one.
    LineList out;
    for (std::string& line : fetch_message(session, number, args)) {
        bool empty = line.find_first_not_of(' ') == std::string::npos;
        if (empty && !out.empty() && out.back().find_first_not_of(' ') == std::string::npos) continue;
        out.push_back(std::move(line));
    }
    return out;
}

void refuse(Session& session, int message, char letter) { attention_press_a_key_box(session, fetch_message(session, message, {letter_text(letter)})); }
bool confirm(Session& session, int message, char letter) { return attention_yes_no_box(session, fetch_message(session, message, {letter_text(letter)})) == 1; }

// The installation drive becomes `letter`: also the first character of the directory.
void set_installation_drive(Session& session, char letter) {
    // The rest of an existing path is kept: with letter D, "C:\APP" becomes "D:\APP". An empty
    // directory first becomes "D", and the length test then completes it to the root "D:\".
    vars_state(session).predefined.installation_drive = letter;
    std::string& dir = vars_state(session).predefined.installation_directory;
    if (dir.empty()) dir = std::string(1, letter);
    else dir[0] = letter;
    if (dir.size() == 1) dir += ":\\";
}

const struct {
    const char* name;
    uint16_t bit;
} kOptionWords[] = {
    {"AllowNetwork", DO_ALLOW_NETWORK},   {"AllowRAM", DO_ALLOW_RAM},
    {"BernoulliAsFixed", DO_BERNOULLI_AS_FIXED}, {"ConfirmRAM", DO_CONFIRM_RAM},
    {"DisallowNetwork", DO_DISALLOW_NETWORK}, {"NoGray", DO_NO_GRAY},
    {"RequireFixed", DO_REQUIRE_FIXED},   {"RequireNetwork", DO_REQUIRE_NETWORK},
    {"RequireRAM", DO_REQUIRE_RAM},       {"ShowAdequateDrives", DO_SHOW_ADEQUATE},
    {"ShowDrivesWithSpace", DO_SHOW_WITH_SPACE}, {"NoCreate", DO_NO_CREATE},
    {"NoRightsCheck", DO_NO_RIGHTS_CHECK}, {"AllowCDROM", DO_ALLOW_CDROM},
    {"DisallowInstallFromDrive", DO_DISALLOW_INSTALL_FROM}, {"AllowSingleSelection", DO_ALLOW_SINGLE},
};

}  // namespace

// Letter case does not matter. A result of 0 is what lets parse_selection go on and take the word
// as a path.
uint16_t drive_option_bit(std::string_view word) {
    for (const auto& o : kOptionWords)
        if (equal_nocase(word, o.name)) return o.bit;
    return 0;
}

std::string with_thousands(Session& session, int64_t value) {
    // The digits are grouped without the sign, which is put back at the end. A separator goes
    // before each digit that has a multiple of three digits from itself to the end, except the
    // first digit: 1234567 gets one at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567.
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string sep = fetch_message_line(session, 5);
    char s = sep.empty() ? ',' : sep[0];
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0) out += s;
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// The tests that leave a drive out for any type come first, then each type decides for itself. The
// text must begin with the drive letter, because determine_installation_drive reads the choice
// back from that first character.
std::string drive_menu_item(Session& session, char letter, const DriveFacts& d, int64_t required) {
    if (!d.present) return "";
    if (has(session, DO_REQUIRE_NETWORK) && !d.remote) return "";
    if (has(session, DO_DISALLOW_NETWORK) && d.remote) return "";
    if (has(session, DO_REQUIRE_RAM) && (d.type == DT_REMOVABLE || !d.ram)) return "";
    if (!has(session, DO_ALLOW_CDROM) && d.cdrom) return "";
    if (has(session, DO_DISALLOW_INSTALL_FROM) && letter == ascii_upper(vars_state(session).predefined.install_from_drive) && d.type == DT_REMOVABLE)
        return "";
    // Builds "X:  kind  free space"; `kind` is the number of the message that names the sort of
    // drive. It is used where the free space is part of the item.
    auto spaced = [&](int kind) {
        std::string text = std::string(1, letter) + ":  " + fetch_message_line(session, kind) + "  " +
                           fetch_message_line(session, 105, {with_thousands(session, d.free)});
        // The mark is appended as the last character of the text. Free space equal to the
        // requirement already counts as too little here.
        if (!has(session, DO_NO_GRAY) && d.free <= required) text += '\xFF';  // dimmed: too little space
        return text;
    };
    if (d.remote && d.type != DT_REMOVABLE) {
        if (has(session, DO_SHOW_ADEQUATE) && d.free <= required) return "";
        return spaced(102);
    }
    // A removable drive is listed without its free space. Under RequireFixed it stays in the menu
    // only as a Bernoulli drive with BernoulliAsFixed, and ShowAdequateDrives then also demands
    // enough space.
    if (d.type == DT_REMOVABLE) {
        if (!has(session, DO_REQUIRE_FIXED)) return std::string(1, letter) + ":  " + fetch_message_line(session, 104);
        if (has(session, DO_BERNOULLI_AS_FIXED) && d.bernoulli && !(has(session, DO_SHOW_ADEQUATE) && d.free <= required))
            return spaced(103);
        return "";
    }
    if (d.type == DT_FIXED) {
        // With 1000 bytes required and 500 free, ShowAdequateDrives alone leaves the drive out.
        // Adding ShowDrivesWithSpace brings it back, because that option asks only for a free
        // value other than 0 and -1. With neither option the drive is listed whatever its space.
        if (has(session, DO_SHOW_ADEQUATE) && d.free > required) return spaced(103);
        if (has(session, DO_SHOW_ADEQUATE) && !has(session, DO_SHOW_WITH_SPACE)) return "";
        if (has(session, DO_SHOW_WITH_SPACE) && (d.free == 0 || d.free == -1)) return "";
        return spaced(103);
    }
    return "";
}

void determine_installation_drive(Session& session, int64_t required, int column, int row) {
    // A drive forced at startup settles the matter, so nothing is asked and the predefined values
    // stay as they are.
    if (session.startup.forced_drive_given) return;
    int present = 0, fixed = 0;
    char only_present = 0, only_fixed = 0;
    for (char l = 'A'; l <= 'Z'; ++l) {
        DriveFacts d = drive_facts(session, l);
        if (!d.present) continue;
        ++present;
        only_present = l;
        if (d.type == DT_FIXED) {
            ++fixed;
            only_fixed = l;
        }
    }
    // With exactly one fixed drive and fixed drives required there is nothing to choose, so it is
    // taken without a menu. BernoulliAsFixed prevents the shortcut because a removable drive may
    // qualify too; AllowSingleSelection asks for the menu even with one candidate.
    if (has(session, DO_REQUIRE_FIXED) && !has(session, DO_BERNOULLI_AS_FIXED) && fixed == 1 && !has(session, DO_ALLOW_SINGLE)) {
        set_installation_drive(session, only_fixed);
        return;
    }
    // With a single drive present, a drive that is already set wins over the one found. Setting it
    // again still brings the first character of the directory into line.
    if (present == 1 && !has(session, DO_ALLOW_SINGLE)) {
        const char chosen = vars_state(session).predefined.installation_drive;
        char letter = chosen ? chosen : only_present;
        set_installation_drive(session, letter);
        return;
    }
    std::string space = required ? fetch_message_line(session, 58, {std::to_string(required)}) : " ";
    open_window(session, row, column, message_lines(session, 69, {space}), ui_of(session).attrs.popup);
    // Each pass reads the drives again and builds a new menu, so a disk changed after a declined
    // question is seen on the next round.
    for (;;) {
        one_moment_box(session, 1);
        std::vector<MenuItem> items;
        for (char l = 'A'; l <= 'Z'; ++l) {
            std::string text = drive_menu_item(session, l, drive_facts(session, l), required);
            if (!text.empty()) items.push_back(MenuItem{text, {}, {}});
        }
        one_moment_box(session, 0);
        // With no drive left to offer, the question window is closed before message 16 is shown
        // and the program is ended.
        if (items.empty()) {
            close_window(session);
            press_a_key_box(session, -1, -1, "NONE", fetch_message(session, 16));
            end_program(session);
        }
        if (session.state<ScriptState>().test_mode) notice_box(session, "Creating drive menu");
        // The menu goes nine rows below the question window's row, so the default row 3 gives 12;
        // a row of -1 is handed on unchanged.
        int chosen = show_menu(session, column, row == -1 ? -1 : row + 9, "NONE", items, 1);
        // Neither 0 nor 255 is an item number. The loop ends without touching the drive set
        // before.
        if (chosen == 255 || chosen == 0) break;
        // Item numbers start at 1 and skip the drives left out, so the letter comes from the
        // item's text. With A, C and D listed, choice 2 is items[1], which is C.
        char letter = ascii_upper(items[static_cast<size_t>(chosen - 1)].text[0]);
        DriveFacts d = drive_facts(session, letter);
        if (!has(session, DO_ALLOW_RAM) && has(session, DO_CONFIRM_RAM) && d.ram && !confirm(session, 9, letter)) continue;
        // A yes to message 15 goes back to the menu and a no takes the drive despite the lack of
        // space, the reverse of the RAM question above.
        if (d.free < required && confirm(session, 15, letter)) continue;
        set_installation_drive(session, letter);
        break;
    }
    close_window(session);
    // parse_selection adds bits with OR, so bits left standing here would also apply to the next
    // selection.
    ui_of(session).drive_options = 0;
}

bool valid_full_path_text(const std::string& path) { return check_full_path(path); }

void determine_installation_directory(Session& session, const std::string& default_path, int64_t required, int column, int row) {
    std::string text = default_path;
    if (text.empty()) {
        const std::string& dir = vars_state(session).predefined.installation_directory;
        std::string name = library_default_directory(session);
        // Just a bare root such as "C:\" gets the library's directory name appended, giving
        // "C:\APP" for the name APP. A longer directory is offered as it stands.
        bool root = dir.size() == 3 && dir[1] == ':' && dir[2] == '\\';
        text = !name.empty() && root ? dir + name : dir;
    }
    upper_case_text(session, text);
    std::string space = required ? fetch_message_line(session, 58, {with_thousands(session, required)}) : " ";
    LineList question = message_lines(session, 55, {fetch_message_line(session, has(session, DO_REQUIRE_FIXED) ? 56 : 57), space});
    // Each refusal shows its message and asks again with `text` as typed, so the user corrects the
    // path instead of starting over. The predefined values change only after the loop, once a path
    // has passed.
    for (;;) {
        // Esc and an empty answer both give up: the options are cleared and the earlier directory
        // stays in force.
        if (!input_line(session, row, column, "NONE", question, text, 63, true) || text.empty()) {
            ui_of(session).drive_options = 0;
            return;
        }
        upper_case_text(session, text);
        if (!check_full_path(text)) {
            attention_press_a_key_box(session, fetch_message(session, 106));
            continue;
        }
        char letter = text[0];
        DriveFacts d = drive_facts(session, letter);
        // A forced drive is accepted even when it is not found to be present.
        if (!d.present && !session.startup.forced_drive_given) {
            refuse(session, 17, letter);
            continue;
        }
        if (has(session, DO_REQUIRE_NETWORK) && !d.remote) {
            refuse(session, 14, letter);
            continue;
        }
        int64_t f = d.type == DT_REMOVABLE ? required + 1 : d.free;
        if (d.remote && has(session, DO_SHOW_ADEQUATE) && required >= f) {
            refuse(session, 11, letter);
            continue;
        }
        if (d.type == DT_REMOVABLE) {
            if (has(session, DO_REQUIRE_FIXED) && !(has(session, DO_BERNOULLI_AS_FIXED) && has(session, DO_SHOW_ADEQUATE) && d.bernoulli &&
                                           d.free > required)) {
                refuse(session, 13, letter);
                continue;
            }
        } else if (d.type == DT_FIXED) {
            // These are the menu's rules for a fixed drive, applied to a typed path: more space
            // than required under ShowAdequateDrives, any space under ShowDrivesWithSpace, no
            // condition with neither.
            bool ok = (has(session, DO_SHOW_ADEQUATE) && required < f) || (!has(session, DO_SHOW_ADEQUATE) && !has(session, DO_SHOW_WITH_SPACE)) ||
                      (has(session, DO_SHOW_WITH_SPACE) && f > 0);
            if (!ok) {
                refuse(session, 13, letter);
                continue;
            }
        } else if (!session.startup.forced_drive_given) {
            continue;
        }
        if (d.remote && !has(session, DO_ALLOW_NETWORK) && !confirm(session, 12, letter)) continue;
        if (!has(session, DO_ALLOW_RAM) && has(session, DO_CONFIRM_RAM) && d.ram && !confirm(session, 9, letter)) continue;
        // The real free space of any drive, removable ones included.
        bool accepted_now = false;
        // A yes to message 18 accepts the path in spite of the space, and it also skips the rights
        // test below.
        if (d.free < required) {
            if (!confirm(session, 18, letter)) continue;
            accepted_now = true;
        }
        // The rights test applies to remote drives only. It removes the directories it made
        // itself, so the chosen path still has to be created after the loop.
        if (!accepted_now && !has(session, DO_NO_RIGHTS_CHECK) && d.remote &&
            !(d.type == DT_FIXED && network_rights_test(text))) {
            attention_press_a_key_box(session, fetch_message(session, 7, {letter_text(letter)}));
            continue;
        }
        break;
    }
    if (!has(session, DO_NO_CREATE)) make_directory_levels(text);
    vars_state(session).predefined.installation_directory = text.substr(0, 79);
    vars_state(session).predefined.installation_drive = text[0];
    vars_state(session).predefined.installation_directory_set = true;
    ui_of(session).drive_options = 0;
}

namespace {

// The up to four arguments: required space, @xy, option words and (directory) a default path.
int parse_selection(Session& session, const Line& line, bool directory, int64_t& required, int& column, int& row, std::string& path) {
    // The words may come in any order because each is recognised by its form: digits are the
    // space, "@xy(" the position, then the option words, and what remains is the path. The first
    // empty argument ends the list.
    for (int n = 1; n <= 4; ++n) {
        std::string word = argument_word(line, n);
        if (word.empty()) break;
        if (std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // More than 15 digits count as the largest value, because std::stoll throws on a
            // number that does not fit.
            required = word.size() > 15 ? INT64_MAX : std::stoll(word);
        } else if (starts_with_nocase(word, "@xy(")) {
            MenuOptions o;
            std::string title;
            if (int e = parse_menu_options(session, word, o, title)) return e;
            column = o.column;
            row = o.row;
        } else if (uint16_t bit = drive_option_bit(word)) {
            ui_of(session).drive_options |= bit;
        } else if (directory) {
            // Error 48 is returned for a path over 79 characters, the same length the stored
            // directory is cut to. For the drive command such a leftover word is ignored.
            if (word.size() > 79) return 48;
            path = word;
        }
    }
    return 0;
}

}  // namespace

void cmd_DetermineInstallationDrive(Session& session, Line& line) {
    int64_t required = 0;
    int column = -1, row = 3;
    std::string path;
    if (int e = parse_selection(session, line, false, required, column, row, path)) {
        report_error(session, e, session.report_line(), true);
        return;
    }
    // The flag is set just while the selection runs. It is raised after the arguments have parsed,
    // so an error return leaves it untouched.
    vars_state(session).builtin_state.determine_drive_in_progress = true;
    determine_installation_drive(session, required, column, row);
    vars_state(session).builtin_state.determine_drive_in_progress = false;
}

void cmd_DetermineInstallationDirectory(Session& session, Line& line) {
    int64_t required = 0;
    int column = -1, row = 8;
    std::string path;
    if (int e = parse_selection(session, line, true, required, column, row, path)) {
        report_error(session, e, session.report_line(), true);
        return;
    }
    vars_state(session).builtin_state.determine_directory_in_progress = true;
    determine_installation_directory(session, path, required, column, row);
    vars_state(session).builtin_state.determine_directory_in_progress = false;
}

// ---- for the extraction engine ---------------------------------------------------------------

void choose_installation_drive(Session& session, uint32_t bytes, int row, bool require_fixed) {
    if (require_fixed) ui_of(session).drive_options |= DO_REQUIRE_FIXED;
    determine_installation_drive(session, bytes, -1, row);
    PredefinedValues& predefined = vars_state(session).predefined;
    // When no drive was chosen or set before, C is assumed, so the extraction engine gets a drive
    // in any case.
    char drive = predefined.installation_drive ? predefined.installation_drive : 'C';
    predefined.installation_drive = drive;
    // Replaces the whole directory by the root, dropping a subdirectory that
    // set_installation_drive had kept.
    predefined.installation_directory = std::string(1, drive) + ":\\";
}

void choose_installation_directory(Session& session, uint32_t bytes, int row) {
    ui_of(session).drive_options |= DO_NO_RIGHTS_CHECK;
    // The empty default makes the question start from the current installation directory.
    determine_installation_directory(session, "", bytes, -1, row);
}

std::string library_default_directory(Session& session) {
    ScreenRun* run = session.port<ScreenRun>();
    return run ? run->default_directory(session) : std::string();
}

namespace {
// The levels of "X:\A\B" that did not exist and were made, in order.
std::vector<std::string> make_levels(const std::string& path) {
    std::vector<std::string> made;
    // The scan starts behind "X:\" and cuts the path at each backslash and at its end. For
    // "C:\A\B" the cuts at 4 and 6 give "C:\A" and then "C:\A\B", so a parent is made before its
    // child.
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\') continue;
        std::string level = path.substr(0, i);
        if (level.size() <= 3) continue;
        uint8_t attr = 0;
        // A level that already exists is not listed, which keeps network_rights_test from removing
        // a directory it did not make. A level that cannot be made is not listed either, and the
        // scan goes on.
        if (host::get_attributes(level, attr) == host::E_OK) continue;
        if (host::make_directory(level) == host::E_OK) made.push_back(level);
    }
    return made;
}
}  // namespace

// The result tells whether the path exists afterwards, not whether something was made, so a
// directory that was already there gives true. A root needs no check.
bool make_directory_levels(const std::string& path) {
    make_levels(path);
    uint8_t attr = 0;
    return path.size() <= 3 || host::get_attributes(path, attr) == host::E_OK;
}

// `directory` must not be empty, since its last character is read. The result is true only if all
// four bytes were written and came back the same through a second open; the file and the new
// levels are removed whether or not that worked.
bool network_rights_test(const std::string& directory) {
    std::vector<std::string> made = make_levels(directory);
    std::string file = directory + (directory.back() == '\\' ? "" : "\\") + "AMMAGATL.EDZ";
    bool ok = false;
    host::Handle h = -1;
    if (host::create_file(file, 0, h) == host::E_OK) {
        size_t put = 0;
        bool wrote = host::write_file(h, "TEST", 4, put) == host::E_OK && put == 4;
        host::close_file(h);
        char back[4] = {};
        size_t got = 0;
        if (wrote && host::open_file(file, host::OPEN_READ, h) == host::E_OK) {
            ok = host::read_file(h, back, 4, got) == host::E_OK && got == 4 && std::string(back, 4) == "TEST";
            host::close_file(h);
        }
        host::delete_file(file);
    }
    // The deepest directory goes first, because a directory has to be empty before it can be
    // removed.
    for (auto it = made.rbegin(); it != made.rend(); ++it) host::remove_directory(*it);
    return ok;
}

