// The extraction engine: GetQuedFiles, the install run, the replacement decision, unpacking
// through the decoders (each member's source and sink), the sizing pass, uninstall, the quit
// procedure, the progress display and the log.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "library/command_table.h"
#include "core/cursor.h"
#include "core/line.h"
#include "core/messages.h"
#include "library/paths.h"
#include "core/report.h"
#include "core/settings.h"
#include "codec/crc32.h"
#include "codec/explode.h"
#include "codec/inflate_raw.h"
#include "codec/stream.h"
#include "library/library.h"
#include "ui/drives.h"
#include "core/runtime.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "vars/vars.h"

namespace {

// These bits live in g_run.options. read_options rebuilds them from zero for a command, and
// install_queue and uninstall_queue clear them when a run ends.
constexpr uint8_t kOptNoThermometer = 0x01, kOptNoInterruption = 0x02, kOptOnePerLine = 0x04,
                  kOptQuietly = 0x08, kOptShowJustOne = 0x10, kOptBackUp = 0x80;
// Shared limit for read_packed and write_target.
constexpr int kRetries = 15;

// What a pass over the queue does. The sizing pass only adds up the space the queued members
// need: no windows, no log, no disk changes, nothing written, and the queue's counts stay.
enum class QueuePass { Install, Sizing, Uninstall };

// One pass over the queue: its options, where its members go, what it has learnt of the disk,
// its windows and its buffers. run_queue and uninstall_queue make it and hand it to every step.
struct QueueRun {
    uint8_t options = 0;
    uint32_t needed = 0;               // the sizing pass's sum
    std::string target_dir;
    int32_t target_dir_index = -1;
    std::string target_path;
    host::Handle target = -1;          // the member being written, under its temporary name
    bool target_absent = false;        // the replacement decision found no file under the target name
    std::vector<std::string> made_dirs;  // target directories made (or found) during this run
    uint64_t free_left = 0;
    char free_drive = 0;               // the drive free_left tells about (0: ask again)
    char drive = 'C';
    bool user_abort = false;
    uint32_t initial_quesize = 0;
    int first_window = -1, second_window = -1;
    std::vector<char> work;
    std::vector<char> inflate_work;    // deflated members unpack through this larger area
    std::vector<char> pending;         // unpacked bytes gathered for the target

    bool has(uint8_t opt) const { return (options & opt) != 0; }
};

bool framed(Session& session) { return popup_frame_present(session); }

void collapse_bs(std::string& s) { collapse_backslashes(s); }

// Directories and volume labels count as absent. attr is filled in only when the result is true.
bool exists(const std::string& path, uint8_t* attr = nullptr) {
    uint8_t a = 0;
    if (host::get_attributes(path, a) != host::E_OK) return false;
    if (a & (host::ATTR_DIRECTORY | host::ATTR_VOLUME)) return false;
    if (attr) *attr = a;
    return true;
}

// A member name that could leave its target directory is refused.
bool safe_member_name(const std::string& name) {
    // With separators and colons refused below, a name stays a single path component. Dots inside
    // it, as in "A..B", therefore cannot climb, and just the whole names "." and ".." need a test
    // of their own.
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/' || c == ':' || u < 32) return false;
    }
    return true;
}

// ---- progress display --------------------------------------------------------------------------

// The progress windows of an install pass.
bool display_on(const QueueRun& run) { return !run.has(kOptQuietly); }

void open_progress_windows(Session& session, QueueRun& run) {
    UiState& ui = ui_of(session);
    run.first_window = run.second_window = -1;
    LineList first;
    bool just_one = run.has(kOptShowJustOne);
    first.push_back(std::string(71, ' '));
    int extra = just_one ? (framed(session) ? 2 : 5) : 6;
    for (int i = 0; i < extra; ++i) first.emplace_back(" ");
    open_titled_window(session, 7, 4, first, ui.attrs.popup, fetch_message_line(session, run.has(kOptNoInterruption) ? 65 : 64));
    run.first_window = ui.windows.top;
    if (just_one && !run.has(kOptNoThermometer)) {
        const WindowRecord& w = ui.windows[run.first_window];
        draw_short_bar(session, 0, 1, 9, (w.width - 40) / 2 + 4);
    }
    if (!run.has(kOptNoThermometer)) {
        LineList second;
        int row, col;
        if (just_one) {
            second.push_back(fetch_message_line(session, 122));
            if (!framed(session)) second.emplace_back(" ");
            second.push_back(std::string(40, framed(session) && !ui.display.plain_frames ? '\xB0' : '-'));
            if (!framed(session)) {
                second.emplace_back(" ");
                second.emplace_back(" ");
            }
            row = framed(session) ? 18 : 19;
            col = framed(session) ? 19 : 20;
        } else {
            second.push_back(fetch_message_line(session, 38));
            second.push_back(std::string(60, ' '));
            second.emplace_back(" ");
            second.emplace_back(" ");
            row = framed(session) ? 18 : 19;
            col = framed(session) ? 9 : 10;
        }
        open_titled_window(session, row, col, second, ui.attrs.popup, fetch_message_line(session, 37));
        run.second_window = ui.windows.top;
    }
    flush_output_throttled(session);
}

void close_progress_windows(Session& session, QueueRun& run) {
    if (run.second_window >= 0 && ui_of(session).windows.top == run.second_window) close_window(session);
    if (run.first_window >= 0 && ui_of(session).windows.top == run.first_window) close_window(session);
    run.first_window = run.second_window = -1;
}

void show_file_name(Session& session, const QueueRun& run) {
    if (!display_on(run) || run.first_window < 0 || run.first_window > ui_of(session).windows.top) return;
    const WindowRecord& w = ui_of(session).windows[run.first_window];
    if (run.has(kOptShowJustOne)) {
        std::string name = run.target_path;
        int room = w.width - (framed(session) ? 3 : 2);
        if (static_cast<int>(name.size()) > room && room > 3) name = "..." + name.substr(name.size() - (room - 3));
        int pos = (w.top + (framed(session) ? 1 : 0)) * kScreenCols + w.left;
        draw_window_row(session, pos, w.width, ".c" + name, w.attr);
    } else {
        // The names follow each other at the first window's text cursor and wrap to new lines.
        teletype_write_in(session, run.first_window, "  " + run.target_path + (run.has(kOptOnePerLine) ? "\n" : ""));
    }
    flush_output_throttled(session);
}

int file_bar_column(Session& session) { return framed(session) ? 10 : 11; }

void advance_file_bar(Session& session, const QueueRun& run, uint32_t packed_read, uint32_t packed_size) {
    if (!display_on(run) || run.second_window < 0) return;
    if (run.has(kOptShowJustOne)) {
        if (run.first_window < 0) return;
        const WindowRecord& w = ui_of(session).windows[run.first_window];
        draw_short_bar(session, static_cast<int32_t>(packed_read), static_cast<int32_t>(packed_size), 9,
                       (w.width - 40) / 2 + 4);
    } else {
        draw_long_bar(session, static_cast<int32_t>(packed_read), static_cast<int32_t>(packed_size), 19, file_bar_column(session));
    }
}

void complete_file_bar(Session& session, const QueueRun& run) {
    if (!display_on(run) || run.has(kOptNoThermometer) || run.has(kOptShowJustOne)) return;
    blank_long_bar(session, 19, file_bar_column(session));
}

void advance_queue_bar(Session& session, const QueueRun& run) {
    if (!display_on(run) || run.second_window < 0 || run.initial_quesize == 0) return;
    int32_t done = static_cast<int32_t>(run.initial_quesize - std::min(run.initial_quesize, queue_of(session).quesize));
    if (run.has(kOptShowJustOne)) {
        // On the window's row of 40 cells, under the "Current Queue" line.
        const WindowRecord& w = ui_of(session).windows[run.second_window];
        draw_short_bar(session, done, static_cast<int32_t>(run.initial_quesize), w.top + 2, 20);
    } else {
        draw_long_bar(session, done, static_cast<int32_t>(run.initial_quesize), 20, file_bar_column(session));
    }
}

// ---- unpacking one member ----------------------------------------------------------------------

void discard_target(QueueRun& run) {
    if (run.target >= 0) host::discard_file(run.target);
    run.target = -1;
}

// Polls for a key between reads: true when the run must stop.
bool interruption_requested(Session& session, QueueRun& run) {
    if (!ui_of(session).prompts.allow_exit || run.has(kOptNoInterruption) || !host::key_pending()) return false;
    uint16_t k = host::read_key();
    if (k == host::key::CtrlX) {
        LineList lines = fetch_message(session, 26);
        for (const auto& l : fetch_message(session, 74)) lines.push_back(l);
        open_window(session, -1, -1, lines, ui_of(session).attrs.attention);
        for (;;) {
            uint8_t r = reduce_key(host::read_key());
            if (r == static_cast<uint8_t>(yes_char(session))) {
                close_window(session);
                discard_target(run);
                quit_installation(session, false);
            }
            if (r == static_cast<uint8_t>(no_char(session))) break;
        }
        close_window(session);
        return false;
    }
    if (attention_yes_no_box(session, fetch_message(session, 24))) {
        run.user_abort = true;
        return true;
    }
    return false;
}

// Writes to the target, tried 15 times: Continue when it all went out, DiskFull for a full disk or
// a file-size limit, Error when the rest cannot go out for another reason.
SinkStatus write_target(host::Handle target, const char* data, size_t n) {
    size_t put = 0;
    int e = host::E_OK;
    for (int attempt = 0; attempt < kRetries; ++attempt) {
        e = host::write_file(target, data, n, put);
        if (e == host::E_OK && put == n) return SinkStatus::Continue;
        if (put > 0 || e == host::E_DISK_FULL) break;  // the rest cannot go to this disk
    }
    return e == host::E_DISK_FULL ? SinkStatus::DiskFull : SinkStatus::Error;
}

// One member's unpacking: the decoder's source (the member's packed bytes in the library; it polls
// for an interruption between reads) and its sink (the target, through a buffer that gathers the
// output into large writes), with the counts, the CRC and the reason it stopped. The sink asks
// nothing: an answer other than Continue ends the decode, and unpack_member deals with the reason
// once the decoder has returned.
struct MemberUnpack final : ByteSource, ByteSink {
    Session& session;                        // the run the interruption question is asked in
    QueueRun& run;
    const uint32_t packed_size, unpacked_size;
    const bool crc_flag;
    uint32_t packed_read = 0, written = 0;
    uint32_t crc = 0xFFFFFFFFu;              // running; complemented when checked
    size_t pending_used = 0;
    SinkStatus stop = SinkStatus::Continue;  // why writing stopped

    MemberUnpack(Session& s, QueueRun& r, uint32_t packed, uint32_t unpacked, bool with_crc)
        : session(s), run(r), packed_size(packed), unpacked_size(unpacked), crc_flag(with_crc) {}

    unsigned read(char* buffer, unsigned size) override {
        if (stop != SinkStatus::Continue) return 0;
        if (interruption_requested(session, run)) return 0;
        uint32_t left = packed_size - packed_read;
        unsigned want = std::min<uint32_t>(size, left);
        if (want == 0) return 0;
        size_t got = 0;
        for (int attempt = 0; attempt < kRetries; ++attempt) {
            got = read_library_data(session, buffer, want);
            if (got > 0) break;
        }
        packed_read += static_cast<uint32_t>(got);
        return static_cast<unsigned>(got);
    }

    // Stop: the member yields more bytes than its entry promises (it is damaged). DiskFull: no room
    // for them (free space left, or the disk refused them). Error: the target refused them.
    SinkStatus write(char* buffer, unsigned n) override {
        if (stop != SinkStatus::Continue) return stop;
        if (static_cast<uint64_t>(written) + n > unpacked_size) return stop = SinkStatus::Stop;
        written += n;
        if (n > run.free_left) return stop = SinkStatus::DiskFull;
        // Bytes are gathered and written in large pieces.
        if (pending_used + n > run.pending.size()) {
            SinkStatus flushed = flush();
            if (flushed != SinkStatus::Continue) return stop = flushed;
        }
        if (n > run.pending.size()) {
            SinkStatus put = write_target(run.target, buffer, n);
            if (put != SinkStatus::Continue) return stop = put;
        } else {
            std::memcpy(run.pending.data() + pending_used, buffer, n);
            pending_used += n;
        }
        run.free_left -= std::min<uint64_t>(run.free_left, n);
        if (crc_flag) crc = crc32_update(crc, reinterpret_cast<const uint8_t*>(buffer), n);
        if (packed_size > 10240 && !run.has(kOptShowJustOne) && !run.has(kOptNoThermometer) && !run.has(kOptQuietly))
            advance_file_bar(session, run, packed_read, packed_size);
        else if (run.has(kOptShowJustOne) && !run.has(kOptQuietly))
            advance_file_bar(session, run, packed_read, packed_size);
        return SinkStatus::Continue;
    }

    // Writes the gathered bytes to the target.
    SinkStatus flush() {
        size_t n = pending_used;
        pending_used = 0;
        return n == 0 ? SinkStatus::Continue : write_target(run.target, run.pending.data(), n);
    }

    // The member is given up: no room, or the target refused its bytes.
    bool abandoned() const { return stop == SinkStatus::DiskFull || stop == SinkStatus::Error; }
};

// The disk-full question (messages 88 and 60), asked once writing has stopped for want of room:
// No quits, Yes gives the member up.
void ask_disk_full(Session& session, QueueRun& run) {
    LineList lines = fetch_message(session, 88, {std::string(1, run.drive)});
    for (const auto& l : fetch_message(session, 60)) lines.push_back(l);
    if (!attention_yes_no_box(session, lines)) {
        discard_target(run);
        quit_installation(session, false);
    }
    run.free_drive = 0;  // room may have been made meanwhile
}

// Once the decoder has returned, or a write after it has stopped: a full disk asks its question.
void ask_if_disk_full(Session& session, QueueRun& run, SinkStatus stop) {
    if (stop == SinkStatus::DiskFull) ask_disk_full(session, run);
}

// 0 when the whole member is in the target, -1 when not (the caller reports it). A given-up
// member's bytes are not written further.
int unpack_member(Session& session, QueueRun& run, MemberUnpack& m, PackMethod method) {
    if (m.unpacked_size == 0) return 0;
    int result = 0;
    if (method == PM_Implode) {
        ExplodeResult r = explode(m, m, run.work.data());
        ask_if_disk_full(session, run, m.stop);
        complete_file_bar(session, run);
        result = (m.abandoned() || r != ExplodeResult::Ok) ? -1 : 0;
    } else if (method == PM_Deflate) {
        InflateResult r = inflate_raw(m, m, m.packed_size, run.inflate_work.data(), run.inflate_work.size());
        ask_if_disk_full(session, run, m.stop);
        if (r != InflateResult::Ok) return -1;
        complete_file_bar(session, run);
        result = m.abandoned() ? -1 : 0;
    } else {
        while (m.written < m.unpacked_size) {
            unsigned want = static_cast<unsigned>(std::min<size_t>(kExplodeWorkSize, m.unpacked_size - m.written));
            unsigned got = m.read(run.work.data(), want);
            if (got == 0) break;
            if (m.write(run.work.data(), got) != SinkStatus::Continue) break;
        }
        ask_if_disk_full(session, run, m.stop);
        complete_file_bar(session, run);
        result = (m.abandoned() || m.written < m.unpacked_size) ? -1 : 0;
    }
    if (!m.abandoned()) {
        SinkStatus flushed = m.flush();
        ask_if_disk_full(session, run, flushed);
        if (flushed != SinkStatus::Continue) result = -1;
    }
    if (m.stop == SinkStatus::Stop || m.written != m.unpacked_size) result = -1;
    return result;
}

// ---- target directory --------------------------------------------------------------------------

void choose_installation_place(Session& session, QueuePass pass) {
    VarsState& store = vars_state(session);
    if (store.predefined.installation_directory_set) return;
    const bool sizing = pass == QueuePass::Sizing;
    for (int i = 0; i < library_of(session).count && !store.predefined.installation_directory_set; ++i) {
        if (!member_byte(session, i, MF_Queue) || member_word(session, i, MF_DirIndex) != 0) continue;
        uint32_t bytes = sizing ? 0 : queue_of(session).quesize;
        store.builtin_state.determine_drive_in_progress = true;
        choose_installation_drive(session, bytes, 3, library_of(session).drive_choice == 3);
        std::string dir = store.predefined.installation_directory;
        if (!dir.empty() && dir.back() != '\\') dir += '\\';
        dir += library_of(session).default_directory;
        if (dir.size() > 79) dir.resize(79);
        store.predefined.installation_directory = dir;
        store.builtin_state.determine_drive_in_progress = false;
        store.builtin_state.determine_directory_in_progress = true;
        choose_installation_directory(session, bytes, sizing ? 3 : 8);
        store.builtin_state.determine_directory_in_progress = false;
        store.predefined.installation_directory_set = true;
    }
}

// False when the run must skip the member (a report was made). An install pass makes the
// directory.
bool compute_target_directory(Session& session, QueueRun& run, uint16_t index, QueuePass pass) {
    const bool sizing = pass == QueuePass::Sizing;
    std::string dir;
    std::string install = vars_state(session).predefined.installation_directory;
    if (index >= 0x8000) {
        int slot = index - 0x8000;
        std::string text = slot >= 1 && slot <= static_cast<int>(queue_of(session).targets.size()) ? queue_of(session).targets[slot - 1] : "";
        collapse_blanks(text);
        size_t blank = text.find(' ');
        if (blank != std::string::npos) text.resize(blank);
        expand_text(session, text);
        if (text.size() > 66) {
            ask_continue(session, fetch_message_line(session, 30), session.report_line());
            quit_installation(session, false);
        }
        if (text.size() >= 3 && text[1] == ':' && text[2] == '\\') {
            dir = text;
        } else {
            if (!vars_state(session).predefined.installation_directory_set) {
                choose_installation_drive(session, sizing ? 0 : queue_of(session).quesize, 3, library_of(session).drive_choice == 3);
                choose_installation_directory(session, sizing ? 0 : queue_of(session).quesize, sizing ? 3 : 8);
                vars_state(session).predefined.installation_directory_set = true;
                install = vars_state(session).predefined.installation_directory;
            }
            dir = install + "\\" + text;
            collapse_bs(dir);
        }
    } else if (index >= 1 && index <= library_of(session).directories.size()) {
        std::string text = library_of(session).directories[index - 1];
        expand_text(session, text);
        const char drive = vars_state(session).predefined.installation_drive;
        if (text.size() >= 2 && text[1] == ':') dir = text;
        else if (!text.empty() && text[0] == '\\') dir = std::string(1, drive ? drive : 'C') + ":" + text;
        else dir = install + "\\" + text;
        expand_text(session, dir);
        collapse_bs(dir);
    } else {
        dir = install;
    }
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    if (dir.size() == 3 && dir.back() == '\\' && dir[1] == ':') dir.pop_back();
    expand_text(session, dir);
    run.target_dir = dir;
    if (pass == QueuePass::Install && session.install_mode == 0 && dir.size() > 2) {
        // Members of one directory are often spread through the library: each directory is made
        // (or found) once per run.
        auto& made = run.made_dirs;
        if (std::find(made.begin(), made.end(), dir) == made.end()) {
            make_directory_path(session, dir);
            if (is_directory(dir)) made.push_back(dir);
        }
    }
    return true;
}

// ---- replacement decision ----------------------------------------------------------------------

bool replacement_question(Session& session, const QueueRun& run, bool& asked_yes) {
    if (!session.settings.read_only_inquiry) {
        asked_yes = true;
        return true;
    }
    LineList lines = fetch_message(session, 63, {run.target_path});
    for (const auto& l : fetch_message(session, 59)) lines.push_back(l);
    bool yes = attention_yes_no_box(session, lines) != 0;
    asked_yes = yes;
    return yes;
}

void count_skip(Session& session, int i) {
    if (queue_of(session).queued) --queue_of(session).queued;
    queue_of(session).quesize -= std::min(queue_of(session).quesize, round_up_2048(member_long(session, i, MF_Size)));
}

// True: write the member.
bool decide_replacement(Session& session, QueueRun& run, int i) {
    uint8_t q = member_byte(session, i, MF_Queue);
    uint8_t attr = 0;
    run.target_absent = false;
    if (q == 0xFF) return true;
    if (!exists(run.target_path, &attr)) {
        run.target_absent = true;
        return true;
    }
    bool asked_yes = false;
    if (attr & host::ATTR_READONLY) {
        if (!replacement_question(session, run, asked_yes)) return false;
    }
    // Writing replaces the old file as it stands: its attributes stay until the complete new
    // version takes its name (create_file over a read-only file), so a failure leaves it untouched.
    if (!session.settings.replacement_inquiry) return true;
    if (q & kModeNoReplace) return false;
    host::Handle h = -1;
    if (host::open_file(run.target_path, host::OPEN_READ, h) != host::E_OK) {
        ask_continue(session, fetch_message_line(session, 89, {run.target_path}), session.report_line());
        quit_installation(session, false);
    }
    if (q & kModeIfNewer) {
        uint16_t d = 0, t = 0;
        host::get_file_datetime(h, d, t);
        host::close_file(h);
        uint16_t md = member_word(session, i, MF_Date), mt = member_word(session, i, MF_Time);
        if (md < d || (md == d && mt <= t)) return false;
    } else {
        host::close_file(h);
    }
    if ((q & kModeInquire) && !asked_yes) {
        bool dummy = false;
        if (!replacement_question(session, run, dummy)) return false;
    }
    return true;
}

// ---- installing one member ---------------------------------------------------------------------

void log_date_line(Session& session, int i) {
    uint16_t d = member_word(session, i, MF_Date), t = member_word(session, i, MF_Time);
    char line[96];
    std::snprintf(line, sizeof line, "  %2.0u/%2.0u/%2.0u  %2.0u:%2.0u:%2.0u  %ld\n", (d >> 5) & 15u, d & 31u,
                  80u + ((d >> 9) & 0x7Fu), t >> 11, (t >> 5) & 63u, (t & 31u) * 2,
                  static_cast<long>(member_long(session, i, MF_Size)));
    log_write(session, line);
}

// False when the run stops.
bool install_member(Session& session, QueueRun& run, int i, QueuePass pass) {
    const bool sizing = pass == QueuePass::Sizing;
    queue_of(session).current_member = i;
    if (member_byte(session, i, MF_Mark) != kEntryMark) {
        report_error(session, 82, session.report_line(), true);
        return false;
    }
    if (!sizing && !switch_to_disk(session, member_byte(session, i, MF_Disk))) {
        // A disk beyond the library's disks: the member cannot be read.
        ask_continue(session, fetch_message_line(session, 61, {member_name(session, i)}), session.report_line());
        return true;
    }
    if (!sizing) seek_library(session, member_long(session, i, MF_Offset));
    uint8_t flags = member_byte(session, i, MF_Packing);
    const PackMethod method = packing_method(flags);
    bool patch = (flags & kPackPatch) != 0;
    uint16_t index = member_word(session, i, MF_DirIndex);
    if (static_cast<int32_t>(index) != run.target_dir_index) {
        if (!compute_target_directory(session, run, index, pass)) return true;
        run.target_dir_index = index;
    }
    std::string name = member_name(session, i);
    char joined[600];
    std::snprintf(joined, sizeof joined, "%s%c%s", run.target_dir.c_str(), '\\', name.c_str());
    run.target_path = ascii_upper(joined);
    if (!safe_member_name(name)) {
        std::string text = fetch_message_line(session, 97);
        if (log_is_open(session)) log_error_line(session, text + "\n");
        ask_continue(session, text + ": " + run.target_path, session.report_line());
        return true;
    }
    if (method == PM_None) {
        std::string text = fetch_message_line(session, 85);
        if (log_is_open(session)) log_error_line(session, text + "\n");
        ask_continue(session, text, session.report_line());
        return true;
    }
    if (!decide_replacement(session, run, i)) {
        if (sizing) set_member_byte(session, i, MF_Queue, 4);
        else count_skip(session, i);
        return true;
    }
    uint32_t size = member_long(session, i, MF_Size);
    if (sizing) {
        run.needed += round_up_2048(size);
        if (exists(run.target_path)) {
            run.needed -= std::min(run.needed, round_up_2048(file_size(run.target_path)));
            set_member_byte(session, i, MF_Queue, 0xFF);
        }
        return true;
    }
    run.drive = run.target_path.size() > 1 && run.target_path[1] == ':' ? run.target_path[0] : 'C';
    bool preview = session.install_mode == 2;
    // The old file stays under its name, untouched, until the new version is complete and its CRC
    // is right; then one rename puts the new one in its place (the backup is made just before).
    bool back_up = false;
    if (!preview) {
        back_up = run.has(kOptBackUp) && !run.target_absent && exists(run.target_path);
        // The free space left from the last answer, less what was written since, is asked again
        // only when it cannot hold this member: a full disk is still seen before the member.
        if (run.free_drive != run.drive || size > run.free_left) {
            uint64_t free_bytes = 0, total = 0;
            if (host::disk_space(run.drive - 'A', free_bytes, total) != host::E_OK) free_bytes = 0;
            run.free_left = free_bytes;
            run.free_drive = run.drive;
        }
        if (host::create_file(run.target_path, 0, run.target, true) != host::E_OK) {
            run.target = -1;
            std::string text = fetch_message_line(session, 97);
            if (log_is_open(session)) log_error_line(session, text + "\n");
            ask_continue(session, text + ": " + run.target_path, session.report_line());
            return true;
        }
    }
    if (log_is_open(session)) log_write(session, run.target_path + "\n");
    show_file_name(session, run);
    MemberUnpack unpack(session, run, member_long(session, i, MF_PackedSize), size, member_long(session, i, MF_Crc) != 0);
    int result = 0;
    if (!preview) {
        switch_to_disk(session, library_of(session).current_disk);
        result = unpack_member(session, run, unpack, method);
    } else {
        host::delay_ms(250);
    }
    if (result != -1) {
        if (queue_of(session).queued) --queue_of(session).queued;
        queue_of(session).quesize -= std::min(queue_of(session).quesize, round_up_2048(size));
    } else {
        discard_target(run);
    }
    if (run.user_abort) {
        discard_target(run);
        if (log_is_open(session)) log_error_line(session, "User Aborted");
        return false;
    }
    if (result == -1) {
        std::string text = fetch_message_line(session, 61, {run.target_path});
        if (log_is_open(session)) log_error_line(session, text + "\n");
        ask_continue(session, text, session.report_line());
        advance_queue_bar(session, run);
        return true;
    }
    bool crc_bad = !preview && unpack.crc_flag && unpack.unpacked_size != 0 && ~unpack.crc != member_long(session, i, MF_Crc);
    if (crc_bad) {
        if (log_is_open(session)) log_error_line(session, "CRC Error\n");
        if (unpack.packed_size != 0) {
            LineList lines = fetch_message(session, 75);
            for (const auto& l : fetch_message(session, 62, {run.target_path})) lines.push_back(l);
            if (!attention_yes_no_box(session, lines)) {
                discard_target(run);
                quit_installation(session, false);
            }
        }
    }
    advance_queue_bar(session, run);
    if (!preview) {
        if (crc_bad) {
            // A file whose contents are known to be wrong is not put in place.
            discard_target(run);
            return true;
        }
        host::set_file_datetime(run.target, member_word(session, i, MF_Date), member_word(session, i, MF_Time));
        if (log_is_open(session)) log_date_line(session, i);
        // The backup is a second name of the old file (cleared attributes, as a renamed file gets
        // them), so the target's own name never goes missing.
        std::string backup;
        if (back_up) {
            backup = backup_name_for(session, run.target_path);
            if (duplicate_checked(session, run.target_path, backup)) host::set_attributes(backup, 0);
            else backup.clear();
        }
        int closed = host::close_file(run.target);
        run.target = -1;
        if (closed != host::E_OK) {
            // Not in place after all (the disk refused the last of it): the old file is still there.
            if (!backup.empty()) host::delete_file(backup);
            ++queue_of(session).queued;
            queue_of(session).quesize += round_up_2048(size);
            std::string text = fetch_message_line(session, 61, {run.target_path});
            if (log_is_open(session)) log_error_line(session, text + "\n");
            ask_continue(session, text, session.report_line());
            return true;
        }
        // A made file already carries the archive bit alone, so that case needs no second write.
        uint8_t attributes = member_byte(session, i, MF_Attributes);
        if (patch) apply_patch_member(session, run.target_path);
        else if (attributes != host::ATTR_ARCHIVE) host::set_attributes(run.target_path, attributes);
    } else if (log_is_open(session)) {
        log_date_line(session, i);
    }
    return true;
}

void empty_queue(Session& session) {
    queue_of(session).all_queued = false;
    queue_of(session).target_slot = 1;
    for (int i = 0; i < library_of(session).count; ++i) {
        set_member_byte(session, i, MF_Queue, 0);
        if (i < static_cast<int>(library_of(session).saved_index.size())) set_member_word(session, i, MF_DirIndex, library_of(session).saved_index[i]);
    }
    queue_of(session).queued = 0;
    close_library(session);
}

// False when the line is refused (a report was made).
bool read_options(Session& session, const Line& line, uint8_t& options) {
    options = 0;
    for (int n = 1; n <= kArgumentCount && has_argument(line, n); ++n) {
        std::string w = argument_word(line, n);
        const char* c = w.c_str();
        static const struct { const char* word; uint8_t bit; } kOptions[] = {
            {"NoThermometer", kOptNoThermometer}, {"NoInterruption", kOptNoInterruption},
            {"OnePerLine", kOptOnePerLine},       {"Quietly", kOptQuietly},
            {"ShowJustOne", kOptShowJustOne},     {"BackUp", kOptBackUp}};
        bool found = false;
        for (const auto& o : kOptions)
            if (starts_with_nocase(c, o.word)) {
                options |= o.bit;
                found = true;
                break;
            }
        if (found) continue;
        if (starts_with_nocase(c, "NoInsertionPrompt") || starts_with_nocase(c, "RequireEmpty") ||
            starts_with_nocase(c, "ForMedia")) {
            report_error(session, 134, session.report_line(), true);
            return false;
        }
        report_error(session, 116, session.report_line(), true);
        return false;
    }
    return true;
}

}  // namespace

// ---- log -------------------------------------------------------------------------------------

void create_library_state(Session& session) { session.create_state<LibraryState>(); }

bool log_is_open(Session& session) { return session.state<LibraryState>().log >= 0; }

void open_log(Session& session) {
    if (session.settings.log_file.empty()) {
        session.settings.log_file = vars_state(session).predefined.installation_directory + "\\LOGFILE";
        collapse_backslashes(session.settings.log_file);
    }
    const std::string& name = session.settings.log_file;
    // The log's directory is made first (the installation directory may not exist yet).
    size_t slash = name.find_last_of('\\');
    if (session.install_mode == 0 && slash != std::string::npos && slash > 2) {
        std::string dir = name.substr(0, slash);
        if (!is_directory(dir)) make_directory_path(session, dir);
    }
    // What a killed run left in the log's directory goes now, even when the log is only appended to.
    size_t cut = name.find_last_of("\\:");
    host::remove_stale_temporaries(cut == std::string::npos ? std::string() : name.substr(0, cut + 1));
    host::Handle h = -1;
    uint32_t pos = 0;
    if (host::open_file(name, host::OPEN_READWRITE, h) == host::E_OK) {
        host::seek_file(h, 0, host::SEEK_FROM_END, pos);
    } else if (host::create_new_file(name, 0, h) == host::E_OK) {
        // a new log, under its own name from its first line
    } else {
        ask_continue(session, fetch_message_line(session, 89, {name}), session.report_line());
        end_program(session);
    }
    session.state<LibraryState>().log = h;
}

void log_write(Session& session, const std::string& text) {
    host::Handle log = session.state<LibraryState>().log;
    if (log < 0) return;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    size_t put = 0;
    host::write_file(log, out.data(), out.size(), put);
}

void log_error_line(Session& session, const std::string& text) {
    log_write(session, "     " + text + (text.empty() || text.back() != '\n' ? "\n" : ""));
    close_log(session);
}

void close_log(Session& session) {
    host::Handle& log = session.state<LibraryState>().log;
    if (log >= 0) host::close_file(log);
    log = -1;
}

// ---- runs ------------------------------------------------------------------------------------

namespace {

// The sizing pass's sum (0 for the other passes).
uint32_t run_queue(Session& session, QueuePass pass, uint8_t options) {
    if (queue_of(session).queued == 0) return 0;
    const bool install = pass == QueuePass::Install;
    QueueRun run;
    run.options = options;
    choose_installation_place(session, pass);
    // What a killed run left in the installation directory goes before the first member, even
    // when none of this run's files lands there (other directories are swept with their first file).
    if (install && session.install_mode == 0 && !vars_state(session).predefined.installation_directory.empty())
        host::remove_stale_temporaries(vars_state(session).predefined.installation_directory);
    run.initial_quesize = queue_of(session).quesize;
    const bool shown = install && display_on(run);
    if (shown) open_progress_windows(session, run);
    if (session.settings.logging && install) {
        open_log(session);
        log_write(session, "==========\n");
        log_write(session, "Extracting Files:\n");
    }
    if (install) {
        run.work.assign(kExplodeWorkSize, 0);
        run.inflate_work.assign(kInflateFastWorkSize, 0);
        run.pending.assign(32768, 0);
    }
    for (int i = 0; i < library_of(session).count && !run.user_abort; ++i) {
        if (member_byte(session, i, MF_Queue) == 0) continue;
        if (!install_member(session, run, i, pass)) break;
        if (install) session.critical.happened = 0;
    }
    if (install) empty_queue(session);
    close_log(session);
    if (shown) close_progress_windows(session, run);
    return run.needed;
}

}  // namespace

void install_queue(Session& session) { run_queue(session, QueuePass::Install, 0); }

uint32_t required_space(Session& session) { return run_queue(session, QueuePass::Sizing, 0); }

void uninstall_queue(Session& session) {
    if (queue_of(session).queued == 0) return;
    QueueRun run;
    std::string& dir = vars_state(session).predefined.installation_directory;
    if (!(dir.size() > 1 && dir[1] == ':')) choose_installation_place(session, QueuePass::Uninstall);
    for (int i = 0; i < library_of(session).count; ++i) {
        if (member_byte(session, i, MF_Queue) == 0) continue;
        if (member_byte(session, i, MF_Mark) != kEntryMark) {
            report_error(session, 82, session.report_line(), true);
            return;
        }
        if (member_byte(session, i, MF_Packing) & kPackPatch) continue;
        uint16_t index = member_word(session, i, MF_DirIndex);
        if (static_cast<int32_t>(index) != run.target_dir_index) {
            if (!compute_target_directory(session, run, index, QueuePass::Uninstall)) continue;
            run.target_dir_index = index;
        }
        std::string name = member_name(session, i);
        if (!safe_member_name(name)) continue;
        run.target_path = ascii_upper(run.target_dir + "\\" + name);
        uint8_t attr = 0;
        if (!exists(run.target_path, &attr)) continue;
        if (decide_replacement(session, run, i)) {
            // A link under the member's name goes as the link; what it leads to keeps its attributes.
            if (!host::is_link(run.target_path)) host::set_attributes(run.target_path, 0);
            host::delete_file(run.target_path);
        }
    }
    if (dir.size() > 1 && dir[1] == ':' && is_directory(dir)) remove_directory_tree(session, dir);
}

void set_patch_applier(Session& session, PatchApplier applier) {
    session.state<LibraryState>().patch_applier = applier;
}

void apply_patch_member(Session& session, const std::string& target) {
    PatchApplier applier = session.state<LibraryState>().patch_applier;
    if (!applier) {
        report_error(session, 134, session.report_line(), true);
        return;
    }
    applier(session, target);
}

void cmd_GetQuedFiles(Session& session, Line& line) {
    vars_state(session).builtin_state.get_qued_files_in_progress = true;
    uint8_t options = 0;
    if (read_options(session, line, options)) {
        if (session.install_mode == 1) uninstall_queue(session);
        else run_queue(session, QueuePass::Install, options);
    }
    vars_state(session).builtin_state.get_qued_files_in_progress = false;
}

void quit_installation(Session& session, bool quiet) {
    if (!quiet && ui_of(session).prompts.exit_confirmation_prompt) {
        int numbers[3];
        int count = 0;
        if (vars_state(session).builtin_state.completion_status == 1) numbers[count++] = 27;
        if (queue_of(session).queued != 0) numbers[count++] = 28;
        if (session.run.reboot_needed) numbers[count++] = 66;
        for (int k = 0; k < count; ++k) {
            if (ui_of(session).display.windows_open) press_a_key_box(session, -1, -1, "NONE", fetch_message(session, numbers[k]));
            else host::console_printf("\n%s\n", fetch_message_line(session, numbers[k]).c_str());
        }
    }
    // A half-written target goes on the way out (the host drops every file still being written,
    // the old version stays under its name); the log has its lines on disk already.
    close_log(session);
    end_program(session);
}

void reset_library_state(Session& session) {
    close_log(session);
    close_library(session);
    close_swap_file(session);
    library_of(session) = LibraryContext();
    queue_of(session) = QueueState();
}
