// A modification block: options, the one-moment box, the backup, loading the file, the
// subcommands, writing it back under a temporary name, the notices and the run-wide flags.
#include <cstring>
#include <vector>

#include "codec/crc32.h"
#include "core/cursor.h"
#include "core/keywords.h"
#include "core/line.h"
#include "core/messages.h"
#include "core/node.h"
#include "core/report.h"
#include "core/settings.h"
#include "library/paths.h"
#include "platform/host.h"
#include "sysfiles/command_table.h"
#include "sysfiles/sysfiles.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "ui/viewer.h"
#include "ui/window.h"
#include "vars/vars.h"

namespace sysfiles {

void create_sysfiles_state(Session& session) { session.create_state<SysFileState>(); }

// Adds to the bits gathered so far and takes only the low three; it doesn't clear any.
void note_system_files(SysFileState& st, uint8_t system_files) {
    st.system_files = static_cast<uint8_t>(st.system_files | (system_files & 0x07));
}

void publish_state(Session& session, const SysFileState& st) {
    BuiltinState& shown = vars_state(session).builtin_state;
    // Changed kinds go in the low four bits and backed-up kinds in the high four. With KIND_CONFIG
    // (2) in both, the record is 0x22. File names are copied only when known, so an empty path
    // doesn't wipe a name shown earlier.
    shown.boot_file_record = static_cast<uint8_t>((st.modified & 0x0F) | (st.backed_up << 4));
    shown.text_file_modified = st.text_file_modified;
    if (!st.path[BOOT_AUTOEXEC].empty()) shown.autoexec_name = st.path[BOOT_AUTOEXEC];
    if (!st.path[BOOT_CONFIG].empty()) shown.config_name = st.path[BOOT_CONFIG];
    if (!st.path[BOOT_STARTUP].empty()) shown.startup_name = st.path[BOOT_STARTUP];
    if (st.modified) session.run.reboot_needed = true;
}

uint8_t parse_block_options(SysFileState& st, const Line& line, bool keep_first) {
    static const struct {
        const char* word;
        uint8_t bit;
    } kOptions[] = {{"Quietly", OPT_QUIETLY},
                    {"NoBackup", OPT_NO_BACKUP},
                    {"NoInquiry", OPT_NO_INQUIRY},
                    {"IncludeDisabled", OPT_INCLUDE_DISABLED},
                    {"NoClone", OPT_NO_CLONE}};
    std::vector<std::string> words;
    std::string rest = argument_rest(line, 1), w;
    for (char c : rest) {
        if (is_space(static_cast<unsigned char>(c))) {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) words.push_back(w);
    uint8_t options = 0;
    size_t floor = keep_first ? 1 : 0;
    while (words.size() > floor) {
        bool found = false;
        for (const auto& o : kOptions)
            if (equal_nocase(words.back(), o.word)) {
                options |= o.bit;
                found = true;
                break;
            }
        if (!found) break;
        words.pop_back();
    }
    // Unlike the other options, which hold for this block, this one is also stored in the state
    // and is not reset here when a later block lacks it.
    if (options & OPT_NO_INQUIRY) st.no_inquiry = true;
    return options;
}

namespace {

// A file (not a directory) of that name exists.
bool exists(const std::string& path) {
    uint8_t attr = 0;
    return host::get_attributes(path, attr) == host::E_OK && !(attr & host::ATTR_DIRECTORY);
}

// KIND_OTHER has no bit in `modified` or `backed_up`, whose published record has room for four
// kinds, so such files are backed up and announced block by block.
bool has_marks(FileKind kind) { return kind != KIND_OTHER; }

// The backup name: none for a boot file's or WIN.INI's example copy.
std::string backup_name(Session& session, const std::string& path, FileKind kind) {
    if (has_marks(kind) && ends_with_nocase(path, ".EXM")) return "";
    return backup_name_for(session, path);
}

bool full_path(const std::string& p) {
    return p.size() >= 3 && is_letter(static_cast<unsigned char>(p[0])) && p[1] == ':' && p[2] == '\\';
}

// Keeps the old version under the backup name. True when one was made.
bool make_backup(Session& session, const std::string& path, const std::string& backup, FileKind kind, uint8_t options) {
    SysFileState& st = session.state<SysFileState>();
    if (backup.empty() || (options & OPT_NO_BACKUP) || !exists(path)) return false;
    // A marked kind is backed up once. A second copy after an earlier block's change would replace
    // the original text with the already modified one.
    if (has_marks(kind) && (st.backed_up & kind)) return false;
    // In .BAK mode the backup of an earlier run makes way (only now that a new one is made).
    if (vars_state(session).builtin_state.bak_backup_mode && exists(backup)) {
        // Attributes are cleared first because a read-only file can refuse deletion.
        host::set_attributes(backup, 0);
        host::delete_file(backup);
    }
    bool made;
    if (full_path(backup)) {
        made = duplicate_checked(session, path, backup);
    } else {
        // A failed copy does not end the block by itself: after the question the caller gets false
        // and carries on without a backup.
        made = host::duplicate_file(path, backup) == host::E_OK;
        if (!made) ask_continue(session, fetch_message_line(session, 93), session.report_line());
    }
    if (made && has_marks(kind)) {
        st.backed_up |= kind;
        publish_state(session, st);
    }
    return made;
}

// Clearing the mark lets a later block make the backup again. Call this only for a backup made by
// the present block; otherwise the copy of an earlier block's original would be lost.
void drop_backup(Session& session, SysFileState& st, const std::string& backup, FileKind kind) {
    host::delete_file(backup);
    if (has_marks(kind)) {
        st.backed_up &= static_cast<uint8_t>(~kind);
        publish_state(session, st);
    }
}

enum class Load { Read, Missing, Failed };

// The file into the document, and the CRC-32 of its bytes.
Load load_file(const std::string& path, TextDocument& doc, uint32_t& crc) {
    crc = 0xFFFFFFFFu;
    host::Handle h;
    int e = host::open_file(path, host::OPEN_READ, h);
    if (e == host::E_FILE_NOT_FOUND || e == host::E_PATH_NOT_FOUND) {
        start_new_document(doc);
        return Load::Missing;
    }
    if (e != host::E_OK) return Load::Failed;
    LineReader reader(doc);
    std::vector<char> buffer(65536);
    for (;;) {
        size_t got = 0;
        if (host::read_file(h, buffer.data(), buffer.size(), got) != host::E_OK) {
            host::close_file(h);
            return Load::Failed;
        }
        if (got == 0) break;
        crc = crc32_update(crc, buffer.data(), got);
        reader.feed(buffer.data(), got);
    }
    host::close_file(h);
    reader.finish();
    crc = ~crc;
    return Load::Read;
}

enum class Write { Written, Same, Failed };

// Writes the document under a temporary name; it takes the file's name only when it is complete
// and differs from what the file held.
Write write_file(const std::string& path, const TextDocument& doc, bool existed, uint32_t old_crc) {
    uint8_t attr = host::ATTR_ARCHIVE;
    // The default is set again after a failed query, so nothing depends on what the call left in
    // `attr`. An existing file keeps its attributes, with the archive bit added.
    if (host::get_attributes(path, attr) != host::E_OK) attr = host::ATTR_ARCHIVE;
    attr = static_cast<uint8_t>((attr | host::ATTR_ARCHIVE) & ~(host::ATTR_DIRECTORY | host::ATTR_VOLUME));
    host::Handle h;
    if (host::create_file(path, attr, h, true) != host::E_OK) return Write::Failed;
    uint32_t crc = 0xFFFFFFFFu;
    bool ok = true;
    write_document(doc, [&](const char* p, size_t n) {
        // write_document can't be stopped from its sink, so after the first failure the remaining
        // pieces are ignored. A short write counts as a failure too.
        if (!ok) return;
        crc = crc32_update(crc, p, n);
        size_t put = 0;
        if (host::write_file(h, p, n, put) != host::E_OK || put != n) ok = false;
    });
    if (!ok) {
        host::discard_file(h);
        return Write::Failed;
    }
    // Subcommands can report a change and still yield the same bytes, for instance when two edits
    // cancel out; the file is then left alone. A file that did not exist has no old CRC to compare
    // and is written in any case.
    if (existed && ~crc == old_crc) {
        host::discard_file(h);
        return Write::Same;
    }
    return host::close_file(h) == host::E_OK ? Write::Written : Write::Failed;
}

// Only the flags that belong to this block are touched, so the call that ends it must get the same
// `kind` and `text_file_block` as the one that began it.
void set_in_progress(Session& session, FileKind kind, bool text_file_block, bool on) {
    BuiltinState& flags = vars_state(session).builtin_state;
    if (text_file_block) flags.modify_text_file_in_progress = on;
    if (kind == KIND_AUTOEXEC) flags.modify_autoexec_in_progress = on;
    if (kind == KIND_CONFIG) flags.modify_config_in_progress = on;
    if (kind == KIND_STARTUP) flags.modify_startup_in_progress = on;
    flags.modifying_boot_file = on && kind != KIND_OTHER && kind != KIND_WININI;
}

void show_notices(Session& session, const std::string& path, const std::string& backup, bool backup_exists) {
    LineList lines = fetch_message(session, 50);
    lines.push_back(path);
    open_window(session, 10, -1, lines, ui_of(session).attrs.popup);
    flush_output(session);
    host::delay_ms(2000);
    // With a backup, the first box gives way after two seconds to one that waits for a key and
    // names both files. Without one, the box stays a third second and closes by itself.
    if (backup_exists) {
        close_window(session);
        press_a_key_box(session, -1, -1, "NONE", fetch_message(session, 51, {path, backup}));
    } else {
        host::delay_ms(1000);
        close_window(session);
    }
}

}  // namespace

void modify_text_file(Session& session, const std::string& path, FileKind kind, uint8_t options, LineNode* start, LineNode* end) {
    bool text_file_block = start && start->token == TK_ModifyTextFile;
    set_in_progress(session, kind, text_file_block, true);
    SysFileState& st = session.state<SysFileState>();
    // Every way out has to go through this: it clears the in-progress flags, puts the line number
    // back to the block's first line and hands over to the code behind the block.
    auto finish = [&]() {
        set_in_progress(session, kind, text_file_block, false);
        session.line_number = start ? start->line : session.line_number;
        finish_block(session, end);
    };
    if (!(options & OPT_QUIETLY)) {
        one_moment_box(session, 1);
        one_moment_box(session, 0);
    }
    std::string backup = backup_name(session, path, kind);
    // This must be read before make_backup, which sets the same mark. The backup is made before it
    // is known whether anything will change, so each path below that writes nothing drops it again
    // if `made` is set.
    bool backed_up_before = has_marks(kind) && (st.backed_up & kind);
    bool made = make_backup(session, path, backup, kind, options);

    TextDocument doc;
    uint32_t old_crc = 0;
    Load load = Load::Missing;
    bool example_copy = st.mode == MODE_EXAMPLE && kind != KIND_OTHER && kind != KIND_WININI;
    // `load` stays Missing here, so write_file makes no comparison with an example file that may
    // already exist.
    if ((options & OPT_NO_CLONE) && example_copy) {
        start_new_document(doc);  // the example file holds the block's own lines alone
    } else {
        load = load_file(path, doc, old_crc);
    }
    if (load == Load::Failed) {
        // A file that cannot be read is never replaced: the block changes nothing.
        if (made) drop_backup(session, st, backup, kind);
        ask_continue(session, fetch_message_line(session, 92, {path}), session.report_line());
        return finish();
    }

    TextEditor editor(doc, kind, host::env_value("PATH"), [&session](std::string& text) { expand_text(session, text); });
    for (LineNode* node = start ? start->next : nullptr; node && node != end; node = node->next) {
        if (!node->text || !*node->text) continue;
        session.line_number = node->line;
        trace_line(session, node->text, node->line);
        // Subcommands work on the document in memory alone, so an error in the third line also
        // discards the first two and the file keeps its old content. The line number set above
        // makes the report point at the failing subcommand.
        int error = editor.run(node->text);
        if (error) {
            if (made) drop_backup(session, st, backup, kind);
            report_error(session, error, session.report_line(), true);
            return finish();
        }
    }
    if (start) session.line_number = start->line;
    if (editor.path_too_long()) st.path_too_long = true;

    bool changed = editor.changed();
    if (changed) {
        Write w = write_file(path, doc, load == Load::Read, old_crc);
        if (w == Write::Failed) {
            changed = false;
            if (made) drop_backup(session, st, backup, kind);
            // Reset because the backup is already gone; the general clean-up below would otherwise
            // drop it a second time.
            made = false;
            ask_continue(session, fetch_message_line(session, 91) + " " + path, session.report_line());
        } else if (w == Write::Same) {
            changed = false;
        }
    }
    if (changed && !(options & OPT_QUIETLY)) {
        // A marked kind is announced only until its `modified` bit is set, so this test has to
        // come before that bit is set below.
        bool first = kind == KIND_OTHER || !(st.modified & kind);
        if (first) {
            // The backup may come from this block or, for a marked kind, from an earlier one. A
            // file that was not read has no old version to point to.
            bool backup_exists = load == Load::Read && !(options & OPT_NO_BACKUP) && !backup.empty() &&
                                 (made || backed_up_before);
            show_notices(session, path, backup, backup_exists);
        }
    }
    if (!changed && made) drop_backup(session, st, backup, kind);
    if (changed) {
        // Other files set their flag in any mode, but a marked kind counts as modified only in
        // MODE_MODIFY, so work on example copies does not ask for a reboot through publish_state.
        if (kind == KIND_OTHER) st.text_file_modified = true;
        else if (st.mode == MODE_MODIFY) st.modified |= kind;
        publish_state(session, st);
    }
    finish();
}

}  // namespace sysfiles

using namespace sysfiles;

void cmd_ModifyTextFile(Session& session, Line& line) {
    LineNode* start = session.node;
    LineNode* end = block_end(start, TK_EndModifyTextFile);
    uint8_t options = parse_block_options(session.state<SysFileState>(), line, true);
    std::string name = argument_word(line, 1);
    if (name.empty()) {
        report_error(session, 11, session.report_line(), true);
        // Moves on to the block's end so that its subcommand lines are not taken for commands.
        if (end) session.node = end;
        return;
    }
    name = ascii_upper(name);
    collapse_backslashes(name);
    // The name is searched for anywhere in the path, so "C:\OLD\CONFIG.SYS" also goes to the boot
    // file code, which then receives the kind of file and not the path typed here. The search
    // minds case and needs the upper-casing above.
    if (name.find("AUTOEXEC.BAT") != std::string::npos) return boot_file_block(session, BOOT_AUTOEXEC, options, start, end);
    if (name.find("CONFIG.SYS") != std::string::npos) return boot_file_block(session, BOOT_CONFIG, options, start, end);
    if (name.find("STARTUP.CMD") != std::string::npos) return boot_file_block(session, BOOT_STARTUP, options, start, end);
    FileKind kind = name.find("WIN.INI") != std::string::npos ? KIND_WININI : KIND_OTHER;
    modify_text_file(session, name, kind, options, start, end);
}
