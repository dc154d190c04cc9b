// The host object's state: code page 437's way back from Unicode (a constant table), and the
// screen a reset makes anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/host.h"

namespace {

TEST(Cp437WayBack, EveryGlyphAndLookAlikeFindsItsByte) {
    // Every byte's glyph leads back to it, but for the blank: 0x00 is drawn as the space.
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(host::cp437_from_unicode(host::cp437_glyph(static_cast<uint8_t>(b))), b) << b;
    struct {
        uint32_t code_point;
        int byte;
    } cases[] = {
        {0x20, 0x20},   {0x41, 0x41},   {0x7F, 0x7F},    {0x00A0, 0xFF}, {0x2500, 0xC4},
        {0x03B2, 0xE1}, {0x2211, 0xE4}, {0x03BC, 0xE6},  {0x2205, 0xED}, {0x2208, 0xEE},
        {0x2126, 0xEA}, {0x00DF, 0xE1}, {0x0080, -1},    {0x4E2D, -1},   {0x1F600, -1},
        {0x110000, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(host::cp437_from_unicode(c.code_point), c.byte) << std::hex << c.code_point;
    bool exact = true;
    EXPECT_EQ(host::utf8_to_cp437("\xCE\xB2\xE2\x94\x80\xE4\xB8\xAD", &exact), "\xE1\xC4?");
    EXPECT_FALSE(exact);
}

TEST(HostState, ResetMakesTheScreenAnew) {
    host::reset_for_tests();
    uint16_t* cells = host::screen_cells();
    cells[0] = 0x1E41;
    cells[host::kCols * host::kRows - 1] = 0x4F5A;
    host::set_cursor(10, 20);
    host::show_cursor(false);
    host::reset_for_tests();
    EXPECT_EQ(host::screen_cells(), cells);  // callers may keep the cells' address
    for (int i = 0; i < host::kCols * host::kRows; ++i) ASSERT_EQ(cells[i], 0x0720) << i;
    int row = -1, col = -1;
    host::get_cursor(row, col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_TRUE(host::cursor_visible());
}

}  // namespace
