// The terminal renderer, run by hand or from tmux: QS_RENDER_TEST=FILE quillset_tests
// --gtest_filter=TerminalRender.* draws a test screen, then writes each key it reads to FILE
// (hexadecimal BIOS words) until Esc. Skipped otherwise.
#include <cstdio>
#include <cstdlib>

#include "platform_test_support.h"

using namespace platform_test;

namespace {

class TerminalRender : public HostTest {};

void put_text(int row, int col, const char* text, uint8_t attr) {
    uint16_t* cells = host::screen_cells();
    for (int i = 0; text[i] && col + i < host::kCols; ++i)
        cells[row * host::kCols + col + i] = static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(text[i]));
}

TEST_F(TerminalRender, DrawsCellsAndReadsKeys) {
    const char* out_file = std::getenv("QS_RENDER_TEST");
    if (!out_file) GTEST_SKIP() << "set QS_RENDER_TEST=FILE and run on a terminal";
    start({});
    ASSERT_FALSE(host::headless());
    uint16_t* cells = host::screen_cells();
    for (int i = 0; i < host::kCols * host::kRows; ++i) cells[i] = 0x17B0;  // light shade on blue
    put_text(0, 0, " QUILLSET terminal test                                                         ", 0x70);
    put_text(2, 2, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", 0x1E);
    put_text(3, 2, "\xBA \x82t\x82 \x9C\xE1\xE3 \xBA", 0x1E);
    put_text(4, 2, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC", 0x1E);
    for (int a = 0; a < 256; ++a) cells[(6 + a / 64) * host::kCols + 2 + (a % 64)] = static_cast<uint16_t>(a << 8 | 'x');
    put_text(24, 0, "Press keys; Esc ends.", 0x4F);
    host::set_cursor(24, 22);
    host::flush_screen();
    FILE* f = std::fopen(out_file, "w");
    ASSERT_NE(f, nullptr);
    for (;;) {
        uint16_t k = host::read_key();
        std::fprintf(f, "%04X\n", k);
        std::fflush(f);
        char buf[16];
        std::snprintf(buf, sizeof buf, "key %04X   ", k);
        put_text(12, 2, buf, 0x2F);
        host::flush_screen();
        if (k == host::key::Esc) break;
    }
    std::fclose(f);
    host::release_screen();
}

}  // namespace
