// Boot files: the boot-drive question, the file-location questions, the modify mode and its menu,
// example copies, the boot-file blocks, SetModifyModeTo and RejectActiveDevices.
#include <vector>

#include "core/cursor.h"
#include "core/keywords.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/node.h"
#include "core/report.h"
#include "core/runtime.h"
#include "core/settings.h"
#include "library/library.h"
#include "platform/host.h"
#include "sysfiles/command_table.h"
#include "sysfiles/sysfiles.h"
#include "sysinfo/sysinfo.h"
#include "ui/boxes.h"
#include "ui/dialog.h"
#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "vars/vars.h"

namespace sysfiles {

namespace {

// Indexed by BootFile, and bit 1 << i of the file masks stands for entry i, so the order must not
// change. The "_" in position 0 is a placeholder that each user overwrites with the drive letter.
constexpr const char* kTemplates[kBootFiles] = {"_:\\AUTOEXEC.BAT", "_:\\CONFIG.SYS", "_:\\STARTUP.CMD"};

// Falls back to C while the predefined boot drive holds no letter, so a path can be built before
// the drive question has been asked.
char boot_letter(Session& session) {
    char c = ascii_upper(vars_state(session).predefined.boot_drive);
    return is_letter(static_cast<unsigned char>(c)) ? c : 'C';
}

// The path with its extension (from the "." of its last name) made ".EXM".
std::string example_name(const std::string& path) {
    size_t slash = path.find_last_of("\\:");
    // The dot is looked for after the last separator, so a dot in a directory name is not taken
    // for the extension. C:\CONFIG.SYS gives C:\CONFIG.EXM; a name without a dot just gets ".EXM"
    // appended, and a name already ending in .EXM comes back unchanged.
    size_t dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ".EXM";
}

// Overwrites all the working paths with root-directory names on the boot drive. A file whose
// example copy is already prepared keeps its .EXM name, so later edits still go to the copy.
void paths_from_boot_drive(Session& session, SysFileState& st) {
    for (int i = 0; i < kBootFiles; ++i) {
        std::string p = kTemplates[i];
        p[0] = boot_letter(session);
        st.path[i] = p;
        if (st.example_prepared[i]) st.path[i] = example_name(p);
    }
    publish_state(session, st);
}

bool exists(const std::string& path) {
    uint8_t attr = 0;
    return host::get_attributes(path, attr) == host::E_OK;
}

// Settles the boot drive once per session state. A preset letter is the default, otherwise C if
// that drive is present. With neither, the question is forced even when confirmations are switched
// off, because the paths need a letter.
void ask_boot_drive(Session& session) {
    SysFileState& st = session.state<SysFileState>();
    if (st.boot_drive_asked) return;
    st.boot_drive_asked = true;
    char def = vars_state(session).predefined.boot_drive;
    bool forced = false;
    if (!is_letter(static_cast<unsigned char>(def))) {
        def = drive_present(session, 'C') ? 'C' : ' ';
        forced = def == ' ';
    }
    char answer = ascii_upper(def);
    if (session.settings.sys_file_confirmation || forced) {
        for (;;) {
            // A blank default means no drive was found, so the field starts empty. The result of
            // input_line is not looked at: the loop ends on a letter and on nothing else.
            std::string buffer(1, def);
            if (buffer == " ") buffer.clear();
            input_line(session, -1, -1, "NONE", fetch_message(session, 22), buffer, 1, true);
            trim_leading(buffer);
            // [BootDrive] holds exactly one letter: anything else is asked again.
            if (!buffer.empty() && is_letter(static_cast<unsigned char>(buffer[0]))) {
                answer = ascii_upper(buffer[0]);
                break;
            }
        }
    }
    vars_state(session).predefined.boot_drive = answer;
    if (drive_removable(session, answer))
        press_a_key_box(session, -1, -1, "NONE", fetch_message(session, 52, {std::string(1, answer)}));
}

// One file-location question; the answer (drive present, a full path) becomes the file's path.
void confirm_path(Session& session, int which) {
    // Loops until a path is accepted or the user declines to retry after a drive error. Leaving
    // the input or clearing the field counts as accepting the path shown, which then goes through
    // the same checks as a typed one.
    SysFileState& st = session.state<SysFileState>();
    for (;;) {
        std::string buffer = st.path[which];
        if (!input_line(session, -1, -1, "NONE", fetch_message(session, 21, {st.path[which]}), buffer, 53, true) ||
            buffer.empty())
            buffer = st.path[which];
        upper_case_text(session, buffer);
        collapse_blanks(buffer);
        char letter = buffer.empty() ? ' ' : ascii_upper(buffer[0]);
        if (buffer.size() < 2 || buffer[1] != ':' || !drive_present(session, letter)) {
            if (attention_yes_no_box(session, fetch_message(session, 17, {std::string(1, letter)}))) continue;
            return;  // the path stays as it was
        }
        if (!check_full_path(buffer)) {
            press_a_key_box(session, -1, -1, "NONE", fetch_message(session, 106));
            continue;
        }
        // The accepted drive becomes the boot drive and replaces the letter in the other files'
        // paths, whose directories stay. Entering D:\CONFIG.SYS turns C:\AUTOEXEC.BAT into
        // D:\AUTOEXEC.BAT.
        vars_state(session).predefined.boot_drive = letter;
        for (int i = 0; i < kBootFiles; ++i)
            if (i != which && !st.path[i].empty()) st.path[i][0] = letter;
        st.path[which] = buffer;
        st.confirmed[which] = buffer;
        publish_state(session, st);
        return;
    }
}

// Redirects one boot file to its .EXM name, once per file. The source comes from boot_file_path
// and not from st.path, since st.path may already hold the .EXM name.
void prepare_example_copy(Session& session, int which, uint8_t options) {
    SysFileState& st = session.state<SysFileState>();
    if (st.example_prepared[which]) return;
    st.example_prepared[which] = true;
    const std::string original = boot_file_path(session, st, static_cast<BootFile>(which));
    std::string exm = example_name(original);
    if (exists(exm)) {
        // Attributes are cleared first because a read-only file could not be deleted.
        host::set_attributes(exm, 0);
        host::delete_file(exm);
    }
    FileKind kind = boot_kind(static_cast<BootFile>(which));
    // The copy is skipped when the options forbid it, the original does not exist or its backed_up
    // bit is already set. The path is switched to the .EXM name in all these cases.
    if (!(options & OPT_NO_BACKUP) && exists(original) && !(st.backed_up & kind)) {
        if (host::duplicate_file(original, exm) == host::E_OK) st.backed_up |= kind;
        else ask_continue(session, fetch_message_line(session, 93), session.report_line());
    }
    st.path[which] = exm;
    publish_state(session, st);
}

void prepare_example_copies(Session& session, uint8_t mask, uint8_t options) {
    for (int i = 0; i < kBootFiles; ++i)
        if (mask & (1 << i)) prepare_example_copy(session, i, options);
}

// Settles how boot files are treated before a block runs. The path rebuild for the no-questions
// case is repeated on each call; the part after the mode_decided test, with the menu and the
// location questions, runs once until SetModifyModeTo UNDECIDED clears that flag.
void decide_mode(Session& session, uint8_t options) {
    SysFileState& st = session.state<SysFileState>();
    if (st.no_inquiry || !session.settings.sys_file_confirmation) {
        paths_from_boot_drive(session, st);
        if (st.mode == MODE_EXAMPLE)
            for (auto& p : st.path) p = example_name(p);
        publish_state(session, st);
    }
    if (st.mode_decided) return;
    st.mode_decided = true;
    // NoInquiry asks nothing, the menu included: the mode stays as the script set it.
    if (st.mode == MODE_UNDECIDED && !st.no_inquiry) {
        // Files whose bit is not set in system_files stay empty strings, so the message still
        // receives its three values in fixed positions.
        std::string shown[kBootFiles];
        for (int i = 0; i < kBootFiles; ++i) {
            if (!(st.system_files & (1 << i))) continue;
            shown[i] = st.path[i];
            if (shown[i].empty()) {
                shown[i] = kTemplates[i];
                shown[i][0] = boot_letter(session);
            }
        }
        open_window(session, 2, -1, fetch_message(session, 53, {shown[0], shown[1], shown[2]}), ui_of(session).attrs.popup);
        std::vector<MenuItem> items;
        for (const std::string& line : fetch_message(session, 116)) items.push_back(MenuItem{line, {}, {}});
        int chosen = show_menu(session, -1, 19, "NONE", items, 1);
        close_window(session);
        // Any other menu result leaves the mode undecided, and mode_decided keeps the menu from
        // coming back on the next block.
        if (chosen == 1) st.mode = MODE_MODIFY;
        else if (chosen == 2) st.mode = MODE_EXAMPLE;
        else if (chosen == 3) st.mode = MODE_BYPASS;
    }
    // In a preview the location questions are still asked, but the mode then becomes bypass, which
    // makes boot_file_block skip to the end of the block.
    if (session.install_mode == 2) {
        if (st.mode != MODE_BYPASS) locate_boot_files(session, 0, true, options);
        st.mode = MODE_BYPASS;
    }
    if (st.mode == MODE_EXAMPLE) st.example = true;
    if (st.mode != MODE_BYPASS && !st.no_inquiry) locate_boot_files(session, 0, true, options);
}

}  // namespace

FileKind boot_kind(BootFile which) {
    return which == BOOT_AUTOEXEC ? KIND_AUTOEXEC : which == BOOT_CONFIG ? KIND_CONFIG : KIND_STARTUP;
}

// A path confirmed by the user wins over the template on the boot drive. st.path is deliberately
// not consulted, as it may name the example copy.
std::string boot_file_path(Session& session, const SysFileState& st, BootFile which) {
    if (!st.confirmed[which].empty()) return st.confirmed[which];
    std::string p = kTemplates[which];
    p[0] = boot_letter(session);
    return p;
}

// The order matters: the drive letter is needed to build the paths, and the paths must be
// confirmed before example copies are made from them. With mark false no copies are made and
// located stays clear, so a later call goes through the steps again.
void locate_boot_files(Session& session, uint8_t mask_extra, bool mark, uint8_t options) {
    SysFileState& st = session.state<SysFileState>();
    if (st.located) return;
    ask_boot_drive(session);
    paths_from_boot_drive(session, st);
    // Bits 0 to 2 select the three files. For example, system_files 1 with mask_extra 2 gives 3,
    // which asks about AUTOEXEC.BAT and CONFIG.SYS.
    uint8_t mask = static_cast<uint8_t>((st.system_files | mask_extra) & 0x07);
    if (session.settings.sys_file_confirmation)
        for (int i = 0; i < kBootFiles; ++i)
            if (mask & (1 << i)) confirm_path(session, i);
    if (mark && st.mode == MODE_EXAMPLE) prepare_example_copies(session, mask, options);
    if (mark) st.located = true;
}

void boot_file_block(Session& session, BootFile which, uint8_t options, LineNode* start, LineNode* end) {
    SysFileState& st = session.state<SysFileState>();
    decide_mode(session, options);
    if (st.mode == MODE_BYPASS) {
        // Moving the current node to the block's end keeps its lines from being carried out;
        // without an end node the position is left alone.
        if (end) session.node = end;
        return;
    }
    // Needed even after locate_boot_files, which covers just the files in its mask; for a file
    // already prepared the call returns at once.
    if (st.mode == MODE_EXAMPLE) prepare_example_copy(session, which, options);
    if (st.path[which].empty()) paths_from_boot_drive(session, st);
    modify_text_file(session, st.path[which], boot_kind(which), options, start, end);
}

// Returns one flag per entry of names, in the same order. Names must be upper case, because each
// line is raised to upper case before the substring search; MOUSE.SYS is found in
// "device=c:\dos\mouse.sys". Just the first 255 characters of a line are searched.
std::vector<bool> active_drivers(std::string_view config, const std::vector<std::string>& names) {
    constexpr size_t kLineLength = 255;
    std::vector<bool> active(names.size(), false);
    size_t pos = 0;
    while (pos <= config.size()) {
        size_t cr = config.find('\r', pos);
        // A last line without a carriage return ends at the end of the text; pos then becomes size
        // + 1, which stops the loop.
        if (cr == std::string_view::npos) cr = config.size();
        std::string line(config.substr(pos, std::min(cr - pos, kLineLength)));
        collapse_blanks(line);
        line = ascii_upper(line);
        // rfind with position 0 is a prefix test, so lines starting with REM or DEVICEHIGH= do not
        // count.
        if (line.rfind("DEVICE=", 0) == 0 || line.rfind("DEVICE =", 0) == 0)
            for (size_t i = 0; i < names.size(); ++i)
                if (line.find(names[i]) != std::string::npos) active[i] = true;
        pos = cr + 1;
    }
    return active;
}

}  // namespace sysfiles

using namespace sysfiles;

namespace {
// The current node is the command's own line, and the block runs from there to the node carrying
// the matching end token.
void boot_command(Session& session, const Line& line, BootFile which, int end_token) {
    LineNode* start = session.node;
    LineNode* end = block_end(start, end_token);
    boot_file_block(session, which, parse_block_options(session.state<SysFileState>(), line, false), start, end);
}
}  // namespace

void cmd_ModifyAutoexecBat(Session& session, Line& line) { boot_command(session, line, BOOT_AUTOEXEC, TK_EndModifyAutoexecBat); }
void cmd_ModifyConfigSys(Session& session, Line& line) { boot_command(session, line, BOOT_CONFIG, TK_EndModifyConfigSys); }
void cmd_ModifyStartupCmd(Session& session, Line& line) { boot_command(session, line, BOOT_STARTUP, TK_EndModifyStartupCmd); }

void cmd_SetModifyModeTo(Session& session, Line& line) {
    SysFileState& st = session.state<SysFileState>();
    std::string word = argument_word(line, 1);
    if (equal_nocase(word, "UNDECIDED")) {
        st.mode = MODE_UNDECIDED;
        // Clearing the flag lets decide_mode show its menu again at the next block. The other two
        // words set the mode and leave the flag as it is.
        st.mode_decided = false;
    } else if (equal_nocase(word, "EXAMPLE")) {
        st.mode = MODE_EXAMPLE;
    } else if (equal_nocase(word, "MODIFY")) {
        st.mode = MODE_MODIFY;
    } else {
        report_error(session, 116, session.report_line(), true);
    }
}

// Reads driver names from the block's lines, looks for them in the boot drive's CONFIG.SYS and, if
// some are active, asks whether to go on.
void cmd_RejectActiveDevices(Session& session, Line&) {
    constexpr size_t kDrivers = 20, kNameLength = 12;
    constexpr uint32_t kFileLimit = 65536;
    LineNode* start = session.node;
    LineNode* end = block_end(start, TK_EndRejectActiveDevices);
    // The normal returns go through here, so the line number is back on the command and the block
    // is finished on each of them.
    auto finish = [&]() {
        session.line_number = start->line;
        finish_block(session, end);
    };
    std::vector<std::string> names;
    // Blank lines do not use up one of the 20 places. Lines beyond the twentieth name are ignored.
    for (LineNode* node = start->next; node && node != end && names.size() < kDrivers; node = node->next) {
        if (!node->text || !*node->text) continue;
        session.line_number = node->line;
        std::string name = node->text;
        expand_text(session, name);
        collapse_blanks(name);
        // The cut to 12 characters, the length of an 8.3 name with its dot, comes after expansion
        // so that it applies to the final name.
        if (name.size() > kNameLength) name.resize(kNameLength);
        name = ascii_upper(name);
        if (!name.empty()) names.push_back(name);
    }
    session.line_number = start->line;
    if (names.empty()) return finish();
    ask_boot_drive(session);
    std::string path = "_:\\CONFIG.SYS";
    path[0] = boot_letter(session);
    host::Handle h;
    // A CONFIG.SYS that cannot be opened is treated as having no active drivers, without a
    // message.
    if (host::open_file(path, host::OPEN_READ, h) != host::E_OK) return finish();
    uint32_t length = 0;
    host::file_length(h, length);
    if (length >= kFileLimit) {
        host::close_file(h);
        ask_continue(session, fetch_message_line(session, 20), session.report_line());
        return finish();
    }
    std::string data(length, '\0');
    size_t got = 0;
    if (length) host::read_file(h, data.data(), length, got);
    host::close_file(h);
    // Drops the unread tail after a short read, so that no zero bytes are searched.
    data.resize(got);
    std::vector<bool> active = active_drivers(data, names);
    // Ten rows hold two columns: names[2] and names[12] share row 2. This relies on the limit of
    // 20 names; a larger kDrivers would index past the tenth row.
    std::vector<std::string> shown(10, std::string(5, ' '));
    int last = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!active[i]) continue;
        if (i < 10) shown[i] += names[i];
        else shown[i - 10] += std::string(17, ' ') + names[i];
        // Tracks the lowest row in use. With names[2] and names[13] active it ends at 3, so rows 0
        // to 3 are shown and rows 0 and 1 are blank.
        last = std::max(last, static_cast<int>(i % 10));
    }
    if (last >= 0) {
        LineList lines = fetch_message(session, 70);
        for (int i = 0; i <= last; ++i) lines.push_back(shown[static_cast<size_t>(i)]);
        // Refusing the question ends the installation; accepting it continues after the block.
        if (!yes_no_box(session, -1, -1, "NONE", lines)) quit_installation(session, false);
    }
    finish();
}
