// Screen logs with attributes and the page quillset-pack screens renders from them: the engine's
// attribute block, the page's sections and colours, malformed logs, and the page as headless
// Chromium draws it compared with the cells.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "startup_e2e.h"

namespace {

using namespace startup_e2e;

// The builder runs in the temporary folder, so a relative QS_SOURCE_DIR would be looked up there
// and not from the directory the test was started in.
const std::string kDemo = std::string(QS_SOURCE_DIR) + "/examples/demo";

// A final line end yields no extra empty element, so a log of whole snapshots gives exactly 26 or
// 51 elements for each. A last line without a line end still counts.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The demo up to its first menu, logged with or without attributes.
std::string demo_log(const TempDir& tmp, bool attributes) {
    // Both logs of one TempDir share the media and drive folders and differ only in the log's
    // name, so a test can make both and compare them.
    std::string media = tmp / "media", c = tmp / "c", log = tmp / (attributes ? "attr.log" : "plain.log");
    fs::create_directories(media);
    fs::create_directories(c);
    // The library is packed once per TempDir; a second call reuses it. The checks here are EXPECT
    // because gtest's ASSERT macros need a function that returns void.
    if (!fs::exists(media + "/DEMO.PVL")) {
        EXPECT_EQ(pack({"library", kDemo + "/demo.manifest", media + "/DEMO.PVL"}, tmp.path).code, 0);
        fs::copy_file(kDemo + "/demo.inf", media + "/demo.inf");
    }
    std::vector<std::string> args{"--source=" + media, "--drive=C:" + c, "--keys-text=x", "--screen-log=" + log};
    if (attributes) args.push_back("--screen-log-attributes");
    args.push_back("demo.inf");
    RunResult r = run(bin("quillset"), args, tmp.path);
    EXPECT_EQ(r.code, 254) << r.out << r.err;  // keys run out at the menu
    return log;
}

// Splits a line into one string per character, taking the length from the lead byte: the frame
// corner U+2554 starts with 0xE2, so its three bytes become one element. The input must be valid
// UTF-8, since continuation bytes are not checked. The index of an element is then the screen
// column.
std::vector<std::string> utf8_chars(const std::string& line) {
    std::vector<std::string> out;
    for (size_t i = 0; i < line.size();) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        out.push_back(line.substr(i, n));
        i += n;
    }
    return out;
}

// Logs the same run twice and compares row by row. A plain snapshot is 25 text rows and a
// separator, 26 lines; with attributes, 25 attribute rows come between them, making 51.
TEST(ScreenLog, AttributeBlockFollowsTheTextAndTheDefaultStaysPlain) {
    TempDir tmp;
    std::vector<std::string> plain = lines_of(slurp(demo_log(tmp, false)));
    std::vector<std::string> attr = lines_of(slurp(demo_log(tmp, true)));
    const std::string sep(80, '=');
    ASSERT_EQ(plain.size() % 26, 0u);
    ASSERT_EQ(attr.size() % 51, 0u);
    ASSERT_EQ(plain.size() / 26, attr.size() / 51);
    for (size_t s = 0; s < plain.size() / 26; ++s) {
        EXPECT_EQ(plain[s * 26 + 25], sep);
        EXPECT_EQ(attr[s * 51 + 50], sep);
        for (int r = 0; r < 25; ++r) {
            EXPECT_EQ(attr[s * 51 + r], plain[s * 26 + r]) << "text row " << r;
            const std::string& row = attr[s * 51 + 25 + r];
            // Two hex digits for each of the 80 cells.
            ASSERT_EQ(row.size(), 160u) << row;
            EXPECT_EQ(row.find_first_not_of("0123456789ABCDEF"), std::string::npos) << row;
        }
    }
    // The demo's top line: the title in black on cyan, the frame around it white on blue.
    const size_t title = attr[0].find("Lantern Notes 2.1");
    ASSERT_NE(title, std::string::npos);
    // find gives a byte offset, but attributes are indexed by cell, and a frame character takes
    // three bytes. Two of them before the title would mean offset 6 but column 2.
    size_t col = utf8_chars(attr[0].substr(0, title)).size();
    // The first digit is the background and the second the foreground: 3 is cyan and 0 black, and
    // in the frame 1 is blue and F white.
    EXPECT_EQ(attr[25].substr(col * 2, 2), "30");
    EXPECT_EQ(attr[25].substr(0, 2), "1F");
}

// Hands back the result unchecked, because the malformed logs expect a failure.
RunResult render(const TempDir& tmp, const std::string& log, const std::string& page) {
    return pack({"screens", log, "-o", page}, tmp.path);
}

TEST(ScreensPage, OneSectionPerSnapshotInTheCellsColours) {
    TempDir tmp;
    std::string log = demo_log(tmp, true);
    size_t snapshots = lines_of(slurp(log)).size() / 51;
    RunResult r = render(tmp, log, tmp / "page.html");
    ASSERT_EQ(r.code, 0) << r.err;
    std::string page = slurp(tmp / "page.html");
    size_t sections = 0;
    // The step past each match keeps find from returning the same section again.
    for (size_t at = 0; (at = page.find("<section id=", at)) != std::string::npos; ++at) ++sections;
    EXPECT_EQ(sections, snapshots);
    // The sections are numbered from 1, so the number after the last snapshot must not occur as an
    // id.
    EXPECT_EQ(page.find("<section id=\"s" + std::to_string(snapshots + 1)), std::string::npos);
    for (const char* text : {"<meta charset=\"utf-8\">", ".b1{background:#0000AA}", ".f0{color:#000000}",
                             "<i class=\"f0 b3\">L</i><i class=\"f0 b3\">a</i>", "<i class=\"fF b1\">\u2554</i>",
                             "Snapshot 1 (log line 1)", "Snapshot 2 (log line 52)"})
        EXPECT_NE(page.find(text), std::string::npos) << text;

    // A log without attributes renders light gray on black; markup in cells is escaped.
    std::string plain;
    // Four markup characters and 76 spaces keep row 3 at the 80 cells a screen line must have.
    for (int row = 0; row < 25; ++row) plain += (row == 3 ? "<b>&" + std::string(76, ' ') : std::string(80, ' ')) + "\n";
    plain += std::string(80, '=') + "\n";
    spit(tmp / "plain.log", plain);
    r = render(tmp, tmp / "plain.log", tmp / "plain.html");
    ASSERT_EQ(r.code, 0) << r.err;
    page = slurp(tmp / "plain.html");
    EXPECT_NE(page.find("<i class=\"f7 b0\">&lt;</i><i class=\"f7 b0\">b</i><i class=\"f7 b0\">&gt;</i>"
                        "<i class=\"f7 b0\">&amp;</i><i class=\"f7 b0\">&nbsp;</i>"),
              std::string::npos);
    // Cells are drawn as i elements, so a b tag could only come from text that was not escaped.
    EXPECT_EQ(page.find("<b>"), std::string::npos);
}

// Each log breaks one rule of the format, and the builder must name the line where it gave up,
// exit with 1 and write no page.
TEST(ScreensPage, MalformedLogsAreRefusedWithTheLineAndNoPage) {
    const std::string row(80, ' '), sep(80, '='), attrs(160, '1');
    std::string text;
    for (int i = 0; i < 25; ++i) text += row + "\n";
    std::string block;
    for (int i = 0; i < 25; ++i) block += attrs + "\n";
    struct Case {
        const char* what;
        std::string log;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "holds no screen snapshot"},
        {"cut in the text", row + "\n" + row + "\n", ":2: the log ends inside a snapshot"},
        {"short line", std::string(79, ' ') + "\n", ":1: a screen line does not hold 80 characters"},
        {"no line ends", std::string(100000, 'x'), ":1: a screen line does not hold 80 characters"},
        {"bad UTF-8", std::string(79, ' ') + "\xC3\n", ":1: a screen line is not valid UTF-8"},
        {"no closing line", text, ":25: the log ends before the snapshot's closing line"},
        {"short attributes", text + std::string(158, '1') + "\n", ":26: an attribute line does not hold 160"},
        {"not hex", text + std::string(159, '1') + "G\n", ":26: an attribute line holds a character that is not a hex"},
        {"cut in the attributes", text + attrs + "\n", ":26: the log ends inside an attribute block"},
        {"attributes not closed", text + block + row + "\n", ":51: a snapshot does not end with a line of 80 '='"},
        {"second snapshot cut", text + sep + "\n" + row + "\n", ":27: the log ends inside a snapshot"},
    };
    TempDir tmp;
    for (const Case& k : cases) {
        spit(tmp / "bad.log", k.log);
        RunResult r = render(tmp, tmp / "bad.log", tmp / "bad.html");
        EXPECT_EQ(r.code, 1) << k.what;
        EXPECT_NE(r.err.find(k.message), std::string::npos) << k.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(tmp / "bad.html")) << k.what;
    }
    // Usage errors and a missing log.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"screens"}, {"screens", tmp / "bad.log"}, {"screens", "-o", tmp / "x.html"},
          {"screens", tmp / "bad.log", "-o"}, {"screens", "a", "b", "-o", tmp / "x.html"}})
        EXPECT_EQ(pack(args, tmp.path).code, 2) << args.size();
    // A log that cannot be opened is a failure of the work, exit code 1, unlike the usage errors
    // above with 2.
    RunResult r = render(tmp, tmp / "missing.log", tmp / "x.html");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
}

// ---- a small PNG reader for the screenshot (8-bit RGB or RGBA, not interlaced) ----
struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel
    // Packs a pixel as 0xRRGGBB, the form of kPalette, so the two compare directly. The position
    // must lie inside the image; the caller asserts the size first.
    uint32_t at(uint32_t x, uint32_t y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

// Collects the chunks, inflates the joined data, then undoes the row filters from top to bottom,
// as each row is predicted from the one above. On false, `why` holds the reason and `img` may be
// partly filled.
bool read_png(const std::string& data, Image& img, std::string& why) {
    if (data.size() < 8 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return (why = "not a PNG"), false;
    std::string idat;
    int depth = 0, colour = 0, interlace = 0;
    // A chunk is 12 bytes besides its body: length, type and a trailing CRC, which is stepped over
    // without a check.
    for (size_t at = 8; at + 12 <= data.size();) {
        uint32_t len = static_cast<uint32_t>(static_cast<uint8_t>(data[at])) << 24 |
                       static_cast<uint8_t>(data[at + 1]) << 16 | static_cast<uint8_t>(data[at + 2]) << 8 |
                       static_cast<uint8_t>(data[at + 3]);
        std::string type = data.substr(at + 4, 4);
        if (at + 12 + len > data.size()) return (why = "chunk past the end"), false;
        std::string body = data.substr(at + 8, len);
        auto be32 = [&](size_t i) {
            return static_cast<uint32_t>(static_cast<uint8_t>(body[i])) << 24 | static_cast<uint8_t>(body[i + 1]) << 16 |
                   static_cast<uint8_t>(body[i + 2]) << 8 | static_cast<uint8_t>(body[i + 3]);
        };
        if (type == "IHDR") {
            img.width = be32(0);
            img.height = be32(4);
            depth = static_cast<uint8_t>(body[8]);
            colour = static_cast<uint8_t>(body[9]);
            interlace = static_cast<uint8_t>(body[12]);
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks, so it can only be inflated
            // once they are joined.
            idat += body;
        }
        at += 12 + len;
    }
    // Without an IHDR chunk the depth is still 0, so that case ends here too.
    if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0) return (why = "unexpected PNG kind"), false;
    const size_t bpp = colour == 6 ? 4 : 3, stride = img.width * bpp;
    // Each row has a filter byte before its pixels. An 800 x 524 RGBA image has a stride of 3200
    // and needs 3201 * 524 = 1677324 bytes.
    std::vector<uint8_t> raw((stride + 1) * img.height);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
        size != raw.size())
        return (why = "IDAT does not inflate"), false;
    // The row above the first one counts as zeros.
    std::vector<uint8_t> prev(stride, 0), cur(stride);
    img.rgb.resize(static_cast<size_t>(img.width) * img.height * 3);
    for (uint32_t y = 0; y < img.height; ++y) {
        const uint8_t* line = &raw[y * (stride + 1)];
        uint8_t filter = line[0];
        for (size_t i = 0; i < stride; ++i) {
            // The same channel's byte in the pixel to the left, above, and above left; 0 beyond
            // the left edge.
            int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
            int pred = 0;
            switch (filter) {
            case 0: pred = 0; break;
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) / 2; break;
            case 4: {
                // Paeth predictor: the neighbour nearest to a + b - c, with ties going to a, then
                // b. For a = 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is
                // taken.
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: return (why = "bad filter"), false;
            }
            // The sum wraps modulo 256, as the format requires: 250 + 10 gives 4.
            cur[i] = static_cast<uint8_t>(line[1 + i] + pred);
        }
        // Copies three of the bpp bytes, which drops the alpha of an RGBA image.
        for (uint32_t x = 0; x < img.width; ++x)
            for (int k = 0; k < 3; ++k) img.rgb[(static_cast<size_t>(y) * img.width + x) * 3 + k] = cur[x * bpp + k];
        prev.swap(cur);
    }
    return true;
}

// Indexed by one hex digit of an attribute, for foreground and background alike.
const uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Sum of the three channel differences, from 0 to 765; black to cyan (0x00AAAA) is 340.
int distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {16, 8, 0}) d += std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
    return d;
}

// The first snapshot of the demo's log, drawn by headless Chromium, against its cells: every blank
// cell is its background colour throughout, every letter cell shows its foreground colour
// (antialiased: a pixel much nearer the foreground than the background).
TEST(ScreensPage, ChromiumDrawsTheCellsColours) {
    const char* chromium = nullptr;
    for (const char* c : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"})
        if (access(c, X_OK) == 0) chromium = c;
    if (!chromium) GTEST_SKIP() << "chromium is not installed";
    TempDir tmp;
    std::string log = demo_log(tmp, true);
    std::vector<std::string> lines = lines_of(slurp(log));
    ASSERT_GE(lines.size(), 51u);
    // A single snapshot puts its section at the top of the page, where the geometry below expects
    // it.
    spit(tmp / "one.log", [&] {
        std::string s;
        for (int i = 0; i < 51; ++i) s += lines[i] + "\n";
        return s;
    }());
    ASSERT_EQ(render(tmp, tmp / "one.log", tmp / "page.html").code, 0);
    // The page's geometry: a 24-pixel heading, then 25 rows of 80 cells of 10 x 20 pixels.
    const uint32_t kTop = 24, kCellW = 10, kCellH = 20;
    // The window is exactly 80 * 10 by 24 + 25 * 20 pixels. Scale factor 1 makes a page pixel an
    // image pixel, and a scrollbar would cover cells.
    RunResult r = run(chromium,
                      {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--force-device-scale-factor=1",
                       "--user-data-dir=" + (tmp / "profile"), "--window-size=800,524", "--screenshot=" + (tmp / "shot.png"),
                       "file://" + (tmp / "page.html")},
                      tmp.path, 90);
    if (!fs::exists(tmp / "shot.png")) GTEST_SKIP() << "chromium could not start: " << r.code << " " << r.err;
    Image img;
    std::string why;
    ASSERT_TRUE(read_png(slurp(tmp / "shot.png"), img, why)) << why;
    ASSERT_GE(img.width, 80 * kCellW);
    ASSERT_GE(img.height, kTop + 25 * kCellH);

    size_t blanks = 0, letters = 0, letters_drawn = 0;
    std::map<int, int> backgrounds;
    for (int row = 0; row < 25; ++row) {
        std::vector<std::string> chars = utf8_chars(lines[row]);
        ASSERT_EQ(chars.size(), 80u);
        for (int col = 0; col < 80; ++col) {
            // For "30" the value is 0x30: foreground 0, background 3.
            int attr = std::stoi(lines[25 + row].substr(col * 2, 2), nullptr, 16);
            uint32_t fg = kPalette[attr & 0xF], bg = kPalette[attr >> 4];
            uint32_t x0 = col * kCellW, y0 = kTop + row * kCellH;
            // Frame characters, digits and punctuation fall in neither branch and are not checked.
            if (chars[col] == " ") {
                ++blanks;
                ++backgrounds[attr >> 4];
                // Every third pixel each way, 28 samples a cell, must match exactly, as nothing is
                // antialiased in a blank.
                for (uint32_t y = y0; y < y0 + kCellH; y += 3)
                    for (uint32_t x = x0; x < x0 + kCellW; x += 3)
                        ASSERT_EQ(img.at(x, y), bg) << "blank cell " << row << "," << col << " at " << x << "," << y;
            } else if (chars[col].size() == 1 && std::isalpha(static_cast<unsigned char>(chars[col][0]))) {
                ++letters;
                bool drawn = false;
                // One pixel within a quarter of the distance between the two colours is enough.
                // For black on cyan, 340 apart, it must be at most 84 from black.
                for (uint32_t y = y0; y < y0 + kCellH && !drawn; ++y)
                    for (uint32_t x = x0; x < x0 + kCellW && !drawn; ++x)
                        drawn = 4 * distance(img.at(x, y), fg) < distance(fg, bg);
                letters_drawn += drawn;
            }
        }
    }
    // These floors keep the test from passing on a snapshot with hardly any cells to compare.
    EXPECT_GT(blanks, 100u);
    EXPECT_GE(backgrounds.size(), 2u);  // the blue screen and the gray box at least
    EXPECT_GT(letters, 50u);
    EXPECT_EQ(letters_drawn, letters);
}

}  // namespace
