// The critical-error handler: silent retries up to the retry limit, Ignore while drives are
// probed, otherwise a four-row box written straight into the screen cells (it must work
// before the window system exists) and Retry or Abort by key.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "core/session.h"

namespace {

constexpr const char* kFixedLine = "       A DOS critical error has occurred      ";
constexpr const char* kExtendedLine = "      Extended Error Codes.  Press a key      ";
constexpr const char* kQuitLine = "To quit trying, press <Esc>.";  // message 112 before a module
constexpr int kTopRow = 11;                                         // rows 11 to 14
constexpr uint16_t kBlankCell = 0x0720;

struct SavedCells {
    uint16_t cells[4 * host::kCols];
    int row = 0, col = 0;
};

void save_cells(SavedCells& saved) {
    std::memcpy(saved.cells, host::screen_cells() + kTopRow * host::kCols, sizeof saved.cells);
    host::get_cursor(saved.row, saved.col);
}

void restore_cells(const SavedCells& saved) {
    std::memcpy(host::screen_cells() + kTopRow * host::kCols, saved.cells, sizeof saved.cells);
    host::set_cursor(saved.row, saved.col);
    host::flush_screen();
}

void put_cell(int row, int col, uint8_t ch, uint8_t attr) {
    if (row < 0 || row >= host::kRows || col < 0 || col >= host::kCols) return;
    host::screen_cells()[row * host::kCols + col] = static_cast<uint16_t>(ch | (attr << 8));
}

void draw_box(const CriticalState& c, const std::string& line1, const std::string& line2) {
    const uint8_t* f = c.box_frame;
    int width = c.box_width;
    int left = c.box_left;
    int inner = c.box_framed ? width - 2 : width;
    int text_left = c.box_framed ? left + 1 : left;
    for (int r = 0; r < 4; ++r) {
        int row = kTopRow + r;
        if (c.box_framed) {
            bool edge = r == 0 || r == 3;
            uint8_t lc = r == 0 ? f[0] : r == 3 ? f[2] : f[5];
            uint8_t rc = r == 0 ? f[1] : r == 3 ? f[3] : f[5];
            put_cell(row, left, lc, c.box_attr);
            put_cell(row, left + width - 1, rc, c.box_attr);
            if (edge)
                for (int i = 0; i < inner; ++i) put_cell(row, text_left + i, f[4], c.box_attr);
        }
        if (r == 1 || r == 2 || !c.box_framed) {
            const std::string* text = r == 1 ? &line1 : r == 2 ? &line2 : nullptr;
            for (int i = 0; i < inner; ++i) {
                uint8_t ch = text && i < static_cast<int>(text->size()) ? static_cast<uint8_t>((*text)[i]) : ' ';
                put_cell(row, text_left + i, ch, c.box_attr);
            }
        }
    }
    host::flush_screen();
}

std::string fit(std::string text, size_t length) {
    text.resize(length, ' ');
    return text;
}

}  // namespace

void layout_critical_box(Session& session) {
    CriticalState& c = session.critical;
    bool loaded = language_module_loaded(session);
    // Row 1 of a drive-not-ready error: message 25 with the drive letter's column kept.
    std::string drive_line = kFixedLine;
    c.drive_column = -1;
    if (loaded) {
        drive_line = fetch_message_line(session, 25, {std::string_view("\x01", 1)});
        size_t at = drive_line.find('\x01');
        if (at != std::string::npos) {
            c.drive_column = static_cast<int>(at);
            drive_line[at] = ' ';
        }
    }
    std::string quit = loaded ? fetch_message_line(session, 112) : std::string(kQuitLine);
    // Each text at most 79 characters, and the framed box must still fit the 80 columns.
    size_t limit = c.box_framed ? 78 : 79;
    size_t length = std::min(std::max(drive_line.size(), quit.size()), limit);
    if (c.drive_column >= static_cast<int>(length)) c.drive_column = -1;
    c.box_line1_fixed = fit(drive_line, length);
    c.box_line2 = fit(quit, length);
    c.box_width = static_cast<int>(length) + (c.box_framed ? 2 : 0);
    c.box_left = 40 - c.box_width / 2;
}

int critical_error_handler(void* context, int error_code, int drive, bool /*is_write*/) {
    Session& session = *static_cast<Session*>(context);
    CriticalState& c = session.critical;
    // 1-3. Count, retry silently, then Ignore when no box may be shown.
    if (c.retry_counter < 255) ++c.retry_counter;
    c.happened = 1;
    if (c.retry_counter < c.retry_limit) return 1;
    c.retry_counter = 0;
    if (!c.box_allowed) return 0;

    // 4. The box, with the cells under it saved.
    if (c.box_width == 0) layout_critical_box(session);
    SavedCells saved;
    save_cells(saved);

    // 5. Extended error information. The host's critical codes are DOS's (0 write protect,
    // 2 not ready, ...); the extended code is that plus 19, a media error on a block device.
    if (c.extended_info && session.startup.dos_major >= 3) {
        char codes[64];
        std::snprintf(codes, sizeof codes, "Code: %02Xh  Class: %02Xh  Action: %02Xh  Locus: %02Xh",
                      (error_code + 19) & 0xFF, 0x0B, 0x07, 0x02);
        size_t width = c.box_line2.size();
        draw_box(c, fit(codes, width), fit(kExtendedLine, width));
        host::read_key();
    }

    // 6. The two texts.
    size_t length = c.box_line2.size();
    std::string line1 = fit(kFixedLine, length);
    if (error_code == 2) {
        line1 = fit(c.box_line1_fixed, length);
        if (c.drive_column >= 0 && c.drive_column < static_cast<int>(line1.size()))
            line1[c.drive_column] = static_cast<char>('A' + (drive >= 0 && drive < 26 ? drive : 0));
    }
    draw_box(c, line1, c.box_line2);

    // 7. One key; the screen comes back.
    host::flush_keys();
    uint16_t key = host::read_key();
    restore_cells(saved);

    // 8. Esc: blank screen, cursor home and shown, and the process ends without the clean-up.
    if ((key & 0xFF) == 27) {
        uint16_t* cells = host::screen_cells();
        for (int i = 0; i < host::kCols * host::kRows; ++i) cells[i] = kBlankCell;
        host::set_cursor(0, 0);
        host::show_cursor(true);
        host::flush_screen();
        host::abort_process(session.run.exit_code);
    }
    c.retry_counter = 0;
    c.happened = 0;
    return 1;
}
