// Media verification: VerifyCorrectMedia, InstallSeries and SetCurrentMediaTo. Each of them
// decides the install-from drive, the drive libraries and disks are read from.
#include <string>
#include <vector>

#include "core/cursor.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/report.h"
#include "core/runtime.h"
#include "library/command_table.h"
#include "library/file_args.h"
#include "library/library.h"
#include "platform/host.h"
#include "sysinfo/sysinfo.h"
#include "ui/boxes.h"
#include "ui/dialog.h"
#include "vars/vars.h"

namespace {

void fatal(Session& session, int number) { report_error(session, number, session.report_line(), true); }

std::string letter_text(char c) { return std::string(1, c); }

// Dots are dropped so that a label read back in file-name form compares equal to the same label
// written plainly: INSTALLD.ISK and INSTALLDISK both give INSTALLDISK.
std::string without_dots(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '.') out += c;
    return out;
}

// A removable drive without a medium answers nothing (and raises no critical error here).
bool medium_in(char drive) {
    host::DriveInfo d = host::drive_info(drive - 'A');
    return d.kind != host::DRV_ABSENT && (d.kind != host::DRV_REMOVABLE || d.medium_present);
}

// A prefix match without regard to case: the label DISK accepts a volume named Disk1 but not DIS.
// An unlabelled volume fails whatever was asked for, because an empty name is refused first.
bool label_begins_with(Session& session, char drive, const std::string& label) {
    std::string have = without_dots(volume_label(session, drive));
    return !have.empty() && have.size() >= label.size() && starts_with_nocase(have, label);
}

bool file_on(char drive, const std::string& file) {
    uint8_t attr = 0;
    std::string path = letter_text(drive) + ":\\" + file;
    return host::get_attributes(path, attr) == host::E_OK && !(attr & (host::ATTR_DIRECTORY | host::ATTR_VOLUME));
}

// The medium is tested first so that neither label nor file is read from an empty drive. A
// criterion that was not given passes, so with neither given any medium would do; the caller
// therefore checks that at least one was given.
bool right_medium(Session& session, char drive, const MediaArgs& a) {
    if (!medium_in(drive)) return false;
    if (a.has_label && !label_begins_with(session, drive, a.label)) return false;
    if (a.has_file && !file_on(drive, a.file)) return false;
    return true;
}

// The one-character drive dialog: false when the user pressed Esc (escape allowed); `letter`
// gets the letter typed, 0 for none.
bool ask_drive_letter(Session& session, const LineList& lines, char current, char& letter) {
    // The field starts with the current drive. Typing b gives B and true, typing 5 gives 0 and
    // true, and Esc gives 0 and false, so callers must look at both results.
    std::string value(1, current);
    bool ok = input_line(session, -1, -1, "NONE", lines, value, 1, true);
    letter = ok && !value.empty() && is_letter(static_cast<unsigned char>(value[0])) ? ascii_upper(value[0]) : 0;
    return ok;
}

// The install-from drive, and the engine directory on it.
void set_install_from_drive(Session& session, char drive, bool move_engine_directory) {
    vars_state(session).predefined.install_from_drive = drive;
    session.startup.install_from_drive = drive;
    if (!move_engine_directory) return;
    // Only a path that begins with a drive is changed, and only in its letter: A:\SETUP becomes
    // B:\SETUP for drive B.
    if (session.startup.engine_directory.size() >= 2 && session.startup.engine_directory[1] == ':') session.startup.engine_directory[0] = drive;
    std::string& dir = vars_state(session).predefined.install_from_directory;
    if (dir.size() >= 2 && dir[1] == ':') dir[0] = drive;
}

// The engine directory's own drive wins over the variable, and A is the last resort. InstallSeries
// searches in the engine directory, so the drive it tests for a medium has to be that directory's.
char install_from_drive(Session& session) {
    const std::string& dir = session.startup.engine_directory;
    if (dir.size() >= 2 && dir[1] == ':') return ascii_upper(dir[0]);
    const char drive = vars_state(session).predefined.install_from_drive;
    return drive ? ascii_upper(drive) : 'A';
}

}  // namespace

void cmd_VerifyCorrectMedia(Session& session, Line& line) {
    UiState& ui = ui_of(session);
    std::string text = ascii_upper(line.text + line.keyword_pos);
    size_t i = 0;
    while (i < text.size() && !is_space(static_cast<unsigned char>(text[i]))) ++i;
    MediaArgs a = parse_verify_media_args(std::string_view(text).substr(i));
    if (a.error) return fatal(session, a.error);
    // With neither a label nor a file there is nothing to test, so the question is asked once and
    // the letter typed is taken as it is.
    bool given = a.has_label || a.has_file;
    char drive = a.drive;
    for (;;) {
        if (given && right_medium(session, drive, a)) break;
        LineList lines = fetch_message(session, 72, {letter_text(drive)});
        if (!a.disk_name.empty()) for (auto& l : fetch_message(session, 108, {a.disk_name})) lines.push_back(l);
        if (a.has_file) for (auto& l : fetch_message(session, 109, {a.file})) lines.push_back(l);
        if (a.has_label) for (auto& l : fetch_message(session, 110, {a.label})) lines.push_back(l);
        lines.emplace_back();
        for (auto& l : fetch_message(session, 111)) lines.push_back(l);
        for (auto& l : fetch_message(session, 112)) lines.push_back(l);
        bool saved = ui.prompts.allow_escape;
        // Esc has to work in this dialog whatever the flag was, so it is forced on here and put
        // back before the next question.
        ui.prompts.allow_escape = true;
        char letter = 0;
        bool answered = ask_drive_letter(session, lines, drive, letter);
        ui.prompts.allow_escape = saved;
        if (!answered || letter == 0) {
            // Reached by Esc or by an entry that is not a letter. Yes leaves the loop with the
            // drive last tried, without testing it again; No ends the installation.
            if (attention_yes_no_box(session, fetch_message(session, 49))) break;
            quit_installation(session, false);
        }
        drive = letter;
        if (!given) break;
    }
    set_install_from_drive(session, drive, false);
}

void cmd_InstallSeries(Session& session, Line& line) {
    SeriesArgs a = parse_install_series_args(argument_rest(line, 1));
    if (a.error) return fatal(session, a.error);
    std::string names[2];
    int count = 0;
    if (int e = series_candidates(a.name, names, count)) return fatal(session, e);
    const uint8_t mask = host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_ARCHIVE;
    for (;;) {
        // Read anew in each round, because the end of the loop moves the engine directory to the
        // letter just typed.
        char drive = install_from_drive(session);
        std::string found;
        one_moment_box(session, 1);
        if (medium_in(drive)) {
            for (int k = 0; k < count && found.empty(); ++k) {
                std::vector<host::FindEntry> entries;
                host::find_files(session.startup.engine_directory + names[k], mask, entries);
                for (const host::FindEntry& e : entries)
                    if (!(e.attr & (host::ATTR_DIRECTORY | host::ATTR_VOLUME))) {
                        found = ascii_upper(e.name);
                        break;
                    }
            }
            // Here the whole label must match, dots and case aside, unlike the prefix match of
            // VerifyCorrectMedia. A file on a disk with the wrong label counts as not found.
            if (!found.empty() && a.has_label && !equal_nocase(without_dots(volume_label(session, drive)), without_dots(a.label)))
                found.clear();
        }
        one_moment_box(session, 0);
        if (!found.empty()) {
            std::string path = session.startup.engine_directory + "\\" + found;
            collapse_backslashes(path);
            use_series_library(session, path);
            return;
        }
        // No other disk can be put into such a drive, so asking is no use: the command ends
        // quietly when escape is allowed and with error 24 otherwise.
        if (!drive_removable(session, drive)) {
            if (ui_of(session).prompts.allow_escape) return;
            return fatal(session, 24);
        }
        std::string what = !a.prompt.empty() ? a.prompt : !a.name.empty() ? a.name : !a.label.empty() ? a.label : " ";
        LineList lines = fetch_message(session, 83, {what, letter_text(drive)});
        for (auto& l : fetch_message(session, 111)) lines.push_back(l);
        char letter = 0;
        for (;;) {
            if (!ask_drive_letter(session, lines, drive, letter)) return;  // escaped
            if (letter == 0) continue;
            if (!drive_present(session, letter)) {
                if (attention_yes_no_box(session, fetch_message(session, 17, {letter_text(letter)}))) continue;
                // The user gives up: with escape allowed that ends the command as Esc does;
                // otherwise the series is not found, as on a fixed drive.
                if (ui_of(session).prompts.allow_escape) return;
                return fatal(session, 24);
            }
            // A drive that is not removable has to be confirmed: Yes asks for a letter again, No
            // keeps the one typed.
            if (!drive_removable(session, letter) && attention_yes_no_box(session, fetch_message(session, 68, {letter_text(letter)}))) continue;
            break;
        }
        // The engine directory moves too, since the next round searches there.
        set_install_from_drive(session, letter, true);
    }
}

void cmd_SetCurrentMediaTo(Session& session, Line& line) {
    if (!has_argument(line, 1)) return fatal(session, 11);
    std::string w = argument_word(line, 1);
    int32_t n = text_to_number(w);
    if (n <= 0 || n > 255) return fatal(session, 11);
    set_current_disk(session, n);
}
