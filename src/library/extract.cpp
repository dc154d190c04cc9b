// The extraction engine: GetQuedFiles, the install run, the replacement decision, unpacking
// through the read and write routines, the sizing pass, uninstall, the quit procedure, the
// progress display and the log.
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
#include "library/library.h"
#include "ui/drives.h"
#include "core/runtime.h"
#include "ui/boxes.h"
#include "ui/screen.h"
#include "ui/window.h"
#include "vars/vars.h"

namespace {

constexpr uint8_t kOptNoThermometer = 0x01, kOptNoInterruption = 0x02, kOptOnePerLine = 0x04,
                  kOptQuietly = 0x08, kOptShowJustOne = 0x10, kOptBackUp = 0x80;
constexpr int kRetries = 15;

// What a pass over the queue does. The sizing pass only adds up the space the queued members
// need: no windows, no log, no disk changes, nothing written, and the queue's counts stay.
enum class QueuePass { Install, Sizing, Uninstall };

struct RunState {
    uint8_t options = 0;
    uint32_t needed = 0;               // the sizing pass's sum
    std::string target_dir;
    int32_t target_dir_index = -1;
    std::string target_path;
    host::Handle target = -1;
    std::vector<char> work;
    std::vector<char> inflate_work;  // deflated members unpack through this larger area
    std::vector<char> pending;   // unpacked bytes not yet written to the target
    size_t pending_used = 0;
    uint32_t packed_read = 0, packed_size = 0, written = 0;
    uint64_t free_left = 0;
    char free_drive = 0;         // the drive free_left tells about (0: ask again)
    char drive = 'C';
    bool crc_flag = false;
    uint32_t crc = 0;
    bool abandoned = false;
    bool user_abort = false;
    bool overflow = false;       // the member yields more bytes than its unpacked size
    uint32_t unpacked_size = 0;
    PackMethod method = PM_None;
    uint32_t initial_quesize = 0;
    int first_window = -1, second_window = -1;
    bool target_absent = false;  // the replacement decision found no file under the target name
    std::vector<std::string> made_dirs;  // target directories made (or found) during this run
    // log
    host::Handle log = -1;
};
RunState g_run;

bool framed() { return popup_frame_present(); }
bool has(uint8_t opt) { return (g_run.options & opt) != 0; }

void collapse_bs(std::string& s) { collapse_backslashes(s); }

bool exists(const std::string& path, uint8_t* attr = nullptr) {
    uint8_t a = 0;
    if (host::get_attributes(path, a) != host::E_OK) return false;
    if (a & (host::ATTR_DIRECTORY | host::ATTR_VOLUME)) return false;
    if (attr) *attr = a;
    return true;
}

// A member name that could leave its target directory is refused.
bool safe_member_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/' || c == ':' || u < 32) return false;
    }
    return true;
}

// ---- progress display --------------------------------------------------------------------------

// The progress windows of an install pass.
bool display_on() { return !has(kOptQuietly); }

void open_progress_windows() {
    g_run.first_window = g_run.second_window = -1;
    LineList first;
    bool just_one = has(kOptShowJustOne);
    first.push_back(std::string(71, ' '));
    int extra = just_one ? (framed() ? 2 : 5) : 6;
    for (int i = 0; i < extra; ++i) first.emplace_back(" ");
    open_titled_window(7, 4, first, g_attrs.popup, fetch_message_line(has(kOptNoInterruption) ? 65 : 64));
    g_run.first_window = g_windows.top;
    if (just_one && !has(kOptNoThermometer)) {
        const WindowRecord& w = g_windows[g_run.first_window];
        draw_short_bar(0, 1, 9, (w.width - 40) / 2 + 4);
    }
    if (!has(kOptNoThermometer)) {
        LineList second;
        int row, col;
        if (just_one) {
            second.push_back(fetch_message_line(122));
            if (!framed()) second.emplace_back(" ");
            second.push_back(std::string(40, framed() && !g_display.plain_frames ? '\xB0' : '-'));
            if (!framed()) {
                second.emplace_back(" ");
                second.emplace_back(" ");
            }
            row = framed() ? 18 : 19;
            col = framed() ? 19 : 20;
        } else {
            second.push_back(fetch_message_line(38));
            second.push_back(std::string(60, ' '));
            second.emplace_back(" ");
            second.emplace_back(" ");
            row = framed() ? 18 : 19;
            col = framed() ? 9 : 10;
        }
        open_titled_window(row, col, second, g_attrs.popup, fetch_message_line(37));
        g_run.second_window = g_windows.top;
    }
    flush_output_throttled();
}

void close_progress_windows() {
    if (g_run.second_window >= 0 && g_windows.top == g_run.second_window) close_window();
    if (g_run.first_window >= 0 && g_windows.top == g_run.first_window) close_window();
    g_run.first_window = g_run.second_window = -1;
}

void show_file_name() {
    if (!display_on() || g_run.first_window < 0 || g_run.first_window > g_windows.top) return;
    const WindowRecord& w = g_windows[g_run.first_window];
    if (has(kOptShowJustOne)) {
        std::string name = g_run.target_path;
        int room = w.width - (framed() ? 3 : 2);
        if (static_cast<int>(name.size()) > room && room > 3) name = "..." + name.substr(name.size() - (room - 3));
        int pos = (w.top + (framed() ? 1 : 0)) * kScreenCols + w.left;
        draw_window_row(pos, w.width, ".c" + name, w.attr);
    } else {
        // The names follow each other at the first window's text cursor and wrap to new lines.
        teletype_write_in(g_run.first_window, "  " + g_run.target_path + (has(kOptOnePerLine) ? "\n" : ""));
    }
    flush_output_throttled();
}

int file_bar_column() { return framed() ? 10 : 11; }

void advance_file_bar() {
    if (!display_on() || g_run.second_window < 0) return;
    if (has(kOptShowJustOne)) {
        if (g_run.first_window < 0) return;
        const WindowRecord& w = g_windows[g_run.first_window];
        draw_short_bar(static_cast<int32_t>(g_run.packed_read), static_cast<int32_t>(g_run.packed_size), 9,
                       (w.width - 40) / 2 + 4);
    } else {
        draw_long_bar(static_cast<int32_t>(g_run.packed_read), static_cast<int32_t>(g_run.packed_size), 19, file_bar_column());
    }
}

void complete_file_bar() {
    if (!display_on() || has(kOptNoThermometer) || has(kOptShowJustOne)) return;
    blank_long_bar(19, file_bar_column());
}

void advance_queue_bar() {
    if (!display_on() || g_run.second_window < 0 || g_run.initial_quesize == 0) return;
    int32_t done = static_cast<int32_t>(g_run.initial_quesize - std::min(g_run.initial_quesize, g_queue.quesize));
    if (has(kOptShowJustOne)) {
        // On the window's row of 40 cells, under the "Current Queue" line.
        const WindowRecord& w = g_windows[g_run.second_window];
        draw_short_bar(done, static_cast<int32_t>(g_run.initial_quesize), w.top + 2, 20);
    } else {
        draw_long_bar(done, static_cast<int32_t>(g_run.initial_quesize), 20, file_bar_column());
    }
}

// ---- the read and write routines ---------------------------------------------------------------

void discard_target() {
    if (g_run.target >= 0) host::discard_file(g_run.target);
    g_run.target = -1;
}

// Polls for a key between reads: true when the run must stop.
bool interruption_requested() {
    if (!g_prompts.allow_exit || has(kOptNoInterruption) || !host::key_pending()) return false;
    uint16_t k = host::read_key();
    if (k == host::key::CtrlX) {
        LineList lines = fetch_message(26);
        for (const auto& l : fetch_message(74)) lines.push_back(l);
        open_window(-1, -1, lines, g_attrs.attention);
        for (;;) {
            uint8_t r = reduce_key(host::read_key());
            if (r == static_cast<uint8_t>(yes_char())) {
                close_window();
                discard_target();
                quit_installation(false);
            }
            if (r == static_cast<uint8_t>(no_char())) break;
        }
        close_window();
        return false;
    }
    if (attention_yes_no_box(fetch_message(24))) {
        g_run.user_abort = true;
        return true;
    }
    return false;
}

unsigned read_packed(char* buffer, unsigned* size, void*) {
    if (g_run.abandoned || g_run.overflow) return 0;
    if (interruption_requested()) return 0;
    uint32_t left = g_run.packed_size - g_run.packed_read;
    unsigned want = std::min<uint32_t>(*size, left);
    if (want == 0) return 0;
    size_t got = 0;
    for (int attempt = 0; attempt < kRetries; ++attempt) {
        got = read_library_data(buffer, want);
        if (got > 0) break;
    }
    g_run.packed_read += static_cast<uint32_t>(got);
    return static_cast<unsigned>(got);
}

// The disk-full question (messages 88 and 60): No quits, Yes abandons the member.
void disk_full() {
    LineList lines = fetch_message(88, {std::string(1, g_run.drive)});
    for (const auto& l : fetch_message(60)) lines.push_back(l);
    if (!attention_yes_no_box(lines)) {
        discard_target();
        quit_installation(false);
    }
    g_run.abandoned = true;
    g_run.free_drive = 0;  // room may have been made meanwhile
}

// Writes to the target, tried 15 times; false (member abandoned) when it cannot all go out. A
// full disk or a file-size limit asks the disk-full question.
bool write_target(const char* data, size_t n) {
    size_t put = 0;
    int e = host::E_OK;
    for (int attempt = 0; attempt < kRetries; ++attempt) {
        e = host::write_file(g_run.target, data, n, put);
        if (e == host::E_OK && put == n) return true;
        if (put > 0 || e == host::E_DISK_FULL) break;  // the rest cannot go to this disk
    }
    if (e == host::E_DISK_FULL) {
        disk_full();
        return false;
    }
    g_run.abandoned = true;
    return false;
}

bool flush_pending() {
    size_t n = g_run.pending_used;
    g_run.pending_used = 0;
    return n == 0 || write_target(g_run.pending.data(), n);
}

// The decoders' write routine: 0 to go on, 1 to stop (the member is damaged or abandoned).
int write_unpacked(char* buffer, unsigned* size, void*) {
    constexpr int kGoOn = 0, kStop = 1;
    unsigned n = *size;
    if (g_run.overflow) return kStop;
    if (static_cast<uint64_t>(g_run.written) + n > g_run.unpacked_size) {
        // More bytes than the entry promises: the member is damaged.
        g_run.overflow = true;
        return kStop;
    }
    g_run.written += n;
    if (n > g_run.free_left && !g_run.abandoned) {
        disk_full();
        return kStop;
    }
    if (g_run.abandoned) return kGoOn;
    // Bytes are gathered and written in large pieces; a write that fails abandons the member.
    if (g_run.pending_used + n > g_run.pending.size() && !flush_pending()) return kStop;
    if (n > g_run.pending.size()) {
        if (!write_target(buffer, n)) return kStop;
    } else {
        std::memcpy(g_run.pending.data() + g_run.pending_used, buffer, n);
        g_run.pending_used += n;
    }
    g_run.free_left -= std::min<uint64_t>(g_run.free_left, n);
    if (g_run.crc_flag) g_run.crc = crc32_update(g_run.crc, reinterpret_cast<const uint8_t*>(buffer), n);
    if (g_run.packed_size > 10240 && !has(kOptShowJustOne) && !has(kOptNoThermometer) && !has(kOptQuietly))
        advance_file_bar();
    else if (has(kOptShowJustOne) && !has(kOptQuietly))
        advance_file_bar();
    return kGoOn;
}

int unpack_member() {
    g_run.pending_used = 0;
    g_run.packed_read = 0;
    g_run.written = 0;
    g_run.overflow = false;
    if (g_run.unpacked_size == 0) return 0;
    g_run.crc = 0xFFFFFFFFu;
    g_run.abandoned = false;
    int result = 0;
    if (g_run.method == PM_Implode) {
        ExplodeResult r = explode(read_packed, write_unpacked, g_run.work.data(), nullptr);
        g_run.crc = ~g_run.crc;
        complete_file_bar();
        result = (g_run.abandoned || r != ExplodeResult::Ok) ? -1 : 0;
    } else if (g_run.method == PM_Deflate) {
        InflateResult r = inflate_raw(read_packed, write_unpacked, nullptr, g_run.packed_size,
                                      g_run.inflate_work.data(), g_run.inflate_work.size());
        if (r != InflateResult::Ok) return -1;
        g_run.crc = ~g_run.crc;
        complete_file_bar();
        result = g_run.abandoned ? -1 : 0;
    } else {
        while (g_run.written < g_run.unpacked_size) {
            unsigned want = static_cast<unsigned>(std::min<size_t>(kExplodeWorkSize, g_run.unpacked_size - g_run.written));
            unsigned got = read_packed(g_run.work.data(), &want, nullptr);
            if (got == 0) break;
            write_unpacked(g_run.work.data(), &got, nullptr);
            if (g_run.abandoned || g_run.overflow) break;
        }
        g_run.crc = ~g_run.crc;
        complete_file_bar();
        result = (g_run.abandoned || g_run.written < g_run.unpacked_size) ? -1 : 0;
    }
    if (!g_run.abandoned && !flush_pending()) result = -1;
    g_run.pending_used = 0;
    if (g_run.overflow || g_run.written != g_run.unpacked_size) result = -1;
    return result;
}

// ---- target directory --------------------------------------------------------------------------

void choose_installation_place(QueuePass pass) {
    if (g_predefined.installation_directory_set) return;
    const bool sizing = pass == QueuePass::Sizing;
    for (int i = 0; i < g_library.count && !g_predefined.installation_directory_set; ++i) {
        if (!member_byte(i, MF_Queue) || member_word(i, MF_DirIndex) != 0) continue;
        uint32_t bytes = sizing ? 0 : g_queue.quesize;
        g_builtin_state.determine_drive_in_progress = true;
        choose_installation_drive(bytes, 3, g_library.drive_choice == 3);
        std::string dir = g_predefined.installation_directory;
        if (!dir.empty() && dir.back() != '\\') dir += '\\';
        dir += g_library.default_directory;
        if (dir.size() > 79) dir.resize(79);
        g_predefined.installation_directory = dir;
        g_builtin_state.determine_drive_in_progress = false;
        g_builtin_state.determine_directory_in_progress = true;
        choose_installation_directory(bytes, sizing ? 3 : 8);
        g_builtin_state.determine_directory_in_progress = false;
        g_predefined.installation_directory_set = true;
    }
}

// False when the run must skip the member (a report was made). An install pass makes the
// directory.
bool compute_target_directory(uint16_t index, QueuePass pass) {
    const bool sizing = pass == QueuePass::Sizing;
    std::string dir;
    std::string install = g_predefined.installation_directory;
    if (index >= 0x8000) {
        int slot = index - 0x8000;
        std::string text = slot >= 1 && slot <= static_cast<int>(g_queue.targets.size()) ? g_queue.targets[slot - 1] : "";
        collapse_blanks(text);
        size_t blank = text.find(' ');
        if (blank != std::string::npos) text.resize(blank);
        expand_text(text);
        if (text.size() > 66) {
            ask_continue(fetch_message_line(30), report_line());
            quit_installation(false);
        }
        if (text.size() >= 3 && text[1] == ':' && text[2] == '\\') {
            dir = text;
        } else {
            if (!g_predefined.installation_directory_set) {
                choose_installation_drive(sizing ? 0 : g_queue.quesize, 3, g_library.drive_choice == 3);
                choose_installation_directory(sizing ? 0 : g_queue.quesize, sizing ? 3 : 8);
                g_predefined.installation_directory_set = true;
                install = g_predefined.installation_directory;
            }
            dir = install + "\\" + text;
            collapse_bs(dir);
        }
    } else if (index >= 1 && index <= g_library.directories.size()) {
        std::string text = g_library.directories[index - 1];
        expand_text(text);
        if (text.size() >= 2 && text[1] == ':') dir = text;
        else if (!text.empty() && text[0] == '\\') dir = std::string(1, g_predefined.installation_drive ? g_predefined.installation_drive : 'C') + ":" + text;
        else dir = install + "\\" + text;
        expand_text(dir);
        collapse_bs(dir);
    } else {
        dir = install;
    }
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    if (dir.size() == 3 && dir.back() == '\\' && dir[1] == ':') dir.pop_back();
    expand_text(dir);
    g_run.target_dir = dir;
    if (pass == QueuePass::Install && g_install_mode == 0 && dir.size() > 2) {
        // Members of one directory are often spread through the library: each directory is made
        // (or found) once per run.
        auto& made = g_run.made_dirs;
        if (std::find(made.begin(), made.end(), dir) == made.end()) {
            make_directory_path(dir);
            if (is_directory(dir)) made.push_back(dir);
        }
    }
    return true;
}

// ---- replacement decision ----------------------------------------------------------------------

bool replacement_question(bool& asked_yes) {
    if (!g_settings.read_only_inquiry) {
        asked_yes = true;
        return true;
    }
    LineList lines = fetch_message(63, {g_run.target_path});
    for (const auto& l : fetch_message(59)) lines.push_back(l);
    bool yes = attention_yes_no_box(lines) != 0;
    asked_yes = yes;
    return yes;
}

void count_skip(int i) {
    if (g_queue.queued) --g_queue.queued;
    g_queue.quesize -= std::min(g_queue.quesize, round_up_2048(member_long(i, MF_Size)));
}

// True: write the member.
bool decide_replacement(int i) {
    uint8_t q = member_byte(i, MF_Queue);
    uint8_t attr = 0;
    g_run.target_absent = false;
    if (q == 0xFF) return true;
    if (!exists(g_run.target_path, &attr)) {
        g_run.target_absent = true;
        return true;
    }
    bool asked_yes = false;
    if (attr & host::ATTR_READONLY) {
        if (!replacement_question(asked_yes)) return false;
    }
    // Writing replaces the old file as it stands: its attributes stay until the complete new
    // version takes its name (create_file over a read-only file), so a failure leaves it untouched.
    if (!g_settings.replacement_inquiry) return true;
    if (q & kModeNoReplace) return false;
    host::Handle h = -1;
    if (host::open_file(g_run.target_path, host::OPEN_READ, h) != host::E_OK) {
        ask_continue(fetch_message_line(89, {g_run.target_path}), report_line());
        quit_installation(false);
    }
    if (q & kModeIfNewer) {
        uint16_t d = 0, t = 0;
        host::get_file_datetime(h, d, t);
        host::close_file(h);
        uint16_t md = member_word(i, MF_Date), mt = member_word(i, MF_Time);
        if (md < d || (md == d && mt <= t)) return false;
    } else {
        host::close_file(h);
    }
    if ((q & kModeInquire) && !asked_yes) {
        bool dummy = false;
        if (!replacement_question(dummy)) return false;
    }
    return true;
}

// ---- installing one member ---------------------------------------------------------------------

void log_date_line(int i) {
    uint16_t d = member_word(i, MF_Date), t = member_word(i, MF_Time);
    char line[96];
    std::snprintf(line, sizeof line, "  %2.0u/%2.0u/%2.0u  %2.0u:%2.0u:%2.0u  %ld\n", (d >> 5) & 15u, d & 31u,
                  80u + ((d >> 9) & 0x7Fu), t >> 11, (t >> 5) & 63u, (t & 31u) * 2,
                  static_cast<long>(member_long(i, MF_Size)));
    log_write(line);
}

// False when the run stops.
bool install_member(int i, QueuePass pass) {
    const bool sizing = pass == QueuePass::Sizing;
    g_queue.current_member = i;
    if (member_byte(i, MF_Mark) != kEntryMark) {
        report_error(82, report_line(), true);
        return false;
    }
    if (!sizing && !switch_to_disk(member_byte(i, MF_Disk))) {
        // A disk beyond the library's disks: the member cannot be read.
        ask_continue(fetch_message_line(61, {member_name(i)}), report_line());
        return true;
    }
    if (!sizing) seek_library(member_long(i, MF_Offset));
    uint8_t flags = member_byte(i, MF_Packing);
    g_run.method = packing_method(flags);
    bool patch = (flags & kPackPatch) != 0;
    uint16_t index = member_word(i, MF_DirIndex);
    if (static_cast<int32_t>(index) != g_run.target_dir_index) {
        if (!compute_target_directory(index, pass)) return true;
        g_run.target_dir_index = index;
    }
    std::string name = member_name(i);
    char joined[600];
    std::snprintf(joined, sizeof joined, "%s%c%s", g_run.target_dir.c_str(), '\\', name.c_str());
    g_run.target_path = ascii_upper(joined);
    if (!safe_member_name(name)) {
        std::string text = fetch_message_line(97);
        if (log_is_open()) log_error_line(text + "\n");
        ask_continue(text + ": " + g_run.target_path, report_line());
        return true;
    }
    if (g_run.method == PM_None) {
        std::string text = fetch_message_line(85);
        if (log_is_open()) log_error_line(text + "\n");
        ask_continue(text, report_line());
        return true;
    }
    if (!decide_replacement(i)) {
        if (sizing) set_member_byte(i, MF_Queue, 4);
        else count_skip(i);
        return true;
    }
    uint32_t size = member_long(i, MF_Size);
    if (sizing) {
        g_run.needed += round_up_2048(size);
        if (exists(g_run.target_path)) {
            g_run.needed -= std::min(g_run.needed, round_up_2048(file_size(g_run.target_path)));
            set_member_byte(i, MF_Queue, 0xFF);
        }
        return true;
    }
    g_run.drive = g_run.target_path.size() > 1 && g_run.target_path[1] == ':' ? g_run.target_path[0] : 'C';
    bool preview = g_install_mode == 2;
    // The old file stays under its name, untouched, until the new version is complete and its CRC
    // is right; then one rename puts the new one in its place (the backup is made just before).
    bool back_up = false;
    if (!preview) {
        back_up = has(kOptBackUp) && !g_run.target_absent && exists(g_run.target_path);
        // The free space left from the last answer, less what was written since, is asked again
        // only when it cannot hold this member: a full disk is still seen before the member.
        if (g_run.free_drive != g_run.drive || size > g_run.free_left) {
            uint64_t free_bytes = 0, total = 0;
            if (host::disk_space(g_run.drive - 'A', free_bytes, total) != host::E_OK) free_bytes = 0;
            g_run.free_left = free_bytes;
            g_run.free_drive = g_run.drive;
        }
        if (host::create_file(g_run.target_path, 0, g_run.target, true) != host::E_OK) {
            g_run.target = -1;
            std::string text = fetch_message_line(97);
            if (log_is_open()) log_error_line(text + "\n");
            ask_continue(text + ": " + g_run.target_path, report_line());
            return true;
        }
    }
    if (log_is_open()) log_write(g_run.target_path + "\n");
    show_file_name();
    g_run.crc_flag = member_long(i, MF_Crc) != 0;
    g_run.packed_size = member_long(i, MF_PackedSize);
    g_run.unpacked_size = size;
    int result = 0;
    if (!preview) {
        switch_to_disk(g_library.current_disk);
        result = unpack_member();
    } else {
        host::delay_ms(250);
    }
    if (result != -1) {
        if (g_queue.queued) --g_queue.queued;
        g_queue.quesize -= std::min(g_queue.quesize, round_up_2048(size));
    } else {
        discard_target();
    }
    if (g_run.user_abort) {
        discard_target();
        if (log_is_open()) log_error_line("User Aborted");
        return false;
    }
    if (result == -1) {
        std::string text = fetch_message_line(61, {g_run.target_path});
        if (log_is_open()) log_error_line(text + "\n");
        ask_continue(text, report_line());
        advance_queue_bar();
        return true;
    }
    bool crc_bad = !preview && g_run.crc_flag && g_run.unpacked_size != 0 && g_run.crc != member_long(i, MF_Crc);
    if (crc_bad) {
        if (log_is_open()) log_error_line("CRC Error\n");
        if (g_run.packed_size != 0) {
            LineList lines = fetch_message(75);
            for (const auto& l : fetch_message(62, {g_run.target_path})) lines.push_back(l);
            if (!attention_yes_no_box(lines)) {
                discard_target();
                quit_installation(false);
            }
        }
    }
    advance_queue_bar();
    if (!preview) {
        if (crc_bad) {
            // A file whose contents are known to be wrong is not put in place.
            discard_target();
            return true;
        }
        host::set_file_datetime(g_run.target, member_word(i, MF_Date), member_word(i, MF_Time));
        if (log_is_open()) log_date_line(i);
        // The backup is a second name of the old file (cleared attributes, as a renamed file gets
        // them), so the target's own name never goes missing.
        std::string backup;
        if (back_up) {
            backup = backup_name_for(g_run.target_path);
            if (duplicate_checked(g_run.target_path, backup)) host::set_attributes(backup, 0);
            else backup.clear();
        }
        int closed = host::close_file(g_run.target);
        g_run.target = -1;
        if (closed != host::E_OK) {
            // Not in place after all (the disk refused the last of it): the old file is still there.
            if (!backup.empty()) host::delete_file(backup);
            ++g_queue.queued;
            g_queue.quesize += round_up_2048(size);
            std::string text = fetch_message_line(61, {g_run.target_path});
            if (log_is_open()) log_error_line(text + "\n");
            ask_continue(text, report_line());
            return true;
        }
        // A made file already carries the archive bit alone, so that case needs no second write.
        uint8_t attributes = member_byte(i, MF_Attributes);
        if (patch) apply_patch_member(g_run.target_path);
        else if (attributes != host::ATTR_ARCHIVE) host::set_attributes(g_run.target_path, attributes);
    } else if (log_is_open()) {
        log_date_line(i);
    }
    return true;
}

void empty_queue() {
    g_queue.all_queued = false;
    g_queue.target_slot = 1;
    for (int i = 0; i < g_library.count; ++i) {
        set_member_byte(i, MF_Queue, 0);
        if (i < static_cast<int>(g_library.saved_index.size())) set_member_word(i, MF_DirIndex, g_library.saved_index[i]);
    }
    g_queue.queued = 0;
    close_library();
}

bool read_options() {
    g_run.options = 0;
    for (int n = 1; n <= kArgumentCount && has_argument(n); ++n) {
        std::string w = argument_word(n);
        const char* c = w.c_str();
        static const struct { const char* word; uint8_t bit; } kOptions[] = {
            {"NoThermometer", kOptNoThermometer}, {"NoInterruption", kOptNoInterruption},
            {"OnePerLine", kOptOnePerLine},       {"Quietly", kOptQuietly},
            {"ShowJustOne", kOptShowJustOne},     {"BackUp", kOptBackUp}};
        bool found = false;
        for (const auto& o : kOptions)
            if (starts_with_nocase(c, o.word)) {
                g_run.options |= o.bit;
                found = true;
                break;
            }
        if (found) continue;
        if (starts_with_nocase(c, "NoInsertionPrompt") || starts_with_nocase(c, "RequireEmpty") ||
            starts_with_nocase(c, "ForMedia")) {
            report_error(134, report_line(), true);
            return false;
        }
        report_error(116, report_line(), true);
        return false;
    }
    return true;
}

}  // namespace

// ---- log -------------------------------------------------------------------------------------

bool log_is_open() { return g_run.log >= 0; }

void open_log() {
    if (g_settings.log_file.empty()) {
        g_settings.log_file = g_predefined.installation_directory + "\\LOGFILE";
        collapse_backslashes(g_settings.log_file);
    }
    const std::string& name = g_settings.log_file;
    // The log's directory is made first (the installation directory may not exist yet).
    size_t slash = name.find_last_of('\\');
    if (g_install_mode == 0 && slash != std::string::npos && slash > 2) {
        std::string dir = name.substr(0, slash);
        if (!is_directory(dir)) make_directory_path(dir);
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
        ask_continue(fetch_message_line(89, {name}), report_line());
        end_program();
    }
    g_run.log = h;
}

void log_write(const std::string& text) {
    if (g_run.log < 0) return;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    size_t put = 0;
    host::write_file(g_run.log, out.data(), out.size(), put);
}

void log_error_line(const std::string& text) {
    log_write("     " + text + (text.empty() || text.back() != '\n' ? "\n" : ""));
    close_log();
}

void close_log() {
    if (g_run.log >= 0) host::close_file(g_run.log);
    g_run.log = -1;
}

// ---- runs ------------------------------------------------------------------------------------

namespace {

void run_queue(QueuePass pass) {
    if (g_queue.queued == 0) return;
    const bool install = pass == QueuePass::Install;
    g_run.user_abort = false;
    g_run.target_dir_index = -1;
    g_run.free_drive = 0;
    g_run.made_dirs.clear();
    choose_installation_place(pass);
    // What a killed run left in the installation directory goes before the first member, even
    // when none of this run's files lands there (other directories are swept with their first file).
    if (install && g_install_mode == 0 && !g_predefined.installation_directory.empty())
        host::remove_stale_temporaries(g_predefined.installation_directory);
    g_run.initial_quesize = g_queue.quesize;
    const bool shown = install && display_on();
    if (shown) open_progress_windows();
    if (g_settings.logging && install) {
        open_log();
        log_write("==========\n");
        log_write("Extracting Files:\n");
    }
    if (install && g_run.work.empty()) {
        g_run.work.assign(kExplodeWorkSize, 0);
        g_run.inflate_work.assign(kInflateFastWorkSize, 0);
        g_run.pending.assign(32768, 0);
    }
    for (int i = 0; i < g_library.count && !g_run.user_abort; ++i) {
        if (member_byte(i, MF_Queue) == 0) continue;
        if (!install_member(i, pass)) break;
        if (install) g_critical.happened = 0;
    }
    if (install) empty_queue();
    close_log();
    if (shown) close_progress_windows();
    g_run.options = 0;
}

}  // namespace

void install_queue() { run_queue(QueuePass::Install); }

uint32_t required_space() {
    if (g_queue.queued == 0) return 0;
    g_run.needed = 0;
    run_queue(QueuePass::Sizing);
    return g_run.needed;
}

void uninstall_queue() {
    if (g_queue.queued == 0) return;
    g_run.target_dir_index = -1;
    std::string& dir = g_predefined.installation_directory;
    if (!(dir.size() > 1 && dir[1] == ':')) choose_installation_place(QueuePass::Uninstall);
    for (int i = 0; i < g_library.count; ++i) {
        if (member_byte(i, MF_Queue) == 0) continue;
        if (member_byte(i, MF_Mark) != kEntryMark) {
            report_error(82, report_line(), true);
            return;
        }
        if (member_byte(i, MF_Packing) & kPackPatch) continue;
        uint16_t index = member_word(i, MF_DirIndex);
        if (static_cast<int32_t>(index) != g_run.target_dir_index) {
            if (!compute_target_directory(index, QueuePass::Uninstall)) continue;
            g_run.target_dir_index = index;
        }
        std::string name = member_name(i);
        if (!safe_member_name(name)) continue;
        g_run.target_path = ascii_upper(g_run.target_dir + "\\" + name);
        uint8_t attr = 0;
        if (!exists(g_run.target_path, &attr)) continue;
        if (decide_replacement(i)) {
            // A link under the member's name goes as the link; what it leads to keeps its attributes.
            if (!host::is_link(g_run.target_path)) host::set_attributes(g_run.target_path, 0);
            host::delete_file(g_run.target_path);
        }
    }
    g_run.options = 0;
    if (dir.size() > 1 && dir[1] == ':' && is_directory(dir)) remove_directory_tree(dir);
}

namespace {
PatchApplier g_patch_applier = nullptr;
}  // namespace

void set_patch_applier(PatchApplier applier) { g_patch_applier = applier; }

void apply_patch_member(const std::string& target) {
    if (!g_patch_applier) {
        report_error(134, report_line(), true);
        return;
    }
    g_patch_applier(target);
}

void cmd_GetQuedFiles() {
    g_builtin_state.get_qued_files_in_progress = true;
    if (read_options()) {
        if (g_install_mode == 1) uninstall_queue();
        else install_queue();
    }
    g_builtin_state.get_qued_files_in_progress = false;
}

void quit_installation(bool quiet) {
    if (!quiet && g_prompts.exit_confirmation_prompt) {
        int numbers[3];
        int count = 0;
        if (g_builtin_state.completion_status == 1) numbers[count++] = 27;
        if (g_queue.queued != 0) numbers[count++] = 28;
        if (reboot_needed()) numbers[count++] = 66;
        for (int k = 0; k < count; ++k) {
            if (g_display.windows_open) press_a_key_box(-1, -1, "NONE", fetch_message(numbers[k]));
            else host::console_printf("\n%s\n", fetch_message_line(numbers[k]).c_str());
        }
    }
    // Drop a half-written target; the log has its lines on disk already.
    discard_target();
    close_log();
    end_program();
}

void reset_library_state() {
    close_log();
    discard_target();
    close_library();
    close_swap_file();
    g_library = LibraryContext();
    g_queue = QueueState();
    g_run = RunState();
}
