// quillset-pack screens: a screen log (quillset --screen-log, with or without
// --screen-log-attributes) -> one HTML page showing every snapshot as the coloured 80 x 25 screen.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pack.h"
#include "screen_log.h"

namespace {

using screen_log::kCols;
using screen_log::kRows;
using screen_log::LogReader;
using screen_log::Snapshot;
using screen_log::split_utf8;

// The caller picks the stream: stdout with exit code 0 when help was asked for, stderr with exit
// code 2 when the arguments are wrong.
void screens_usage(FILE* out) {
    std::fprintf(out,
                 "usage: quillset-pack screens LOG -o PAGE.html\n"
                 "\n"
                 "Renders every snapshot of a screen log as an 80 x 25 page section in the screen's\n"
                 "colours. A log written with --screen-log-attributes carries the colours; one without\n"
                 "them is shown light gray on black.\n");
}

// The sixteen colours of the text screen, by attribute nibble.
const char* const kPalette[16] = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                                  "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                  "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

// The cell grid is fixed in pixels so that a cell's position on the page follows from its row and
// column alone: 10 x 20 pixels a cell, a 24-pixel heading above each screen.
const char kStyle[] =
    "body{margin:0;background:#202020;color:#DDDDDD;font-family:sans-serif}\n"
    "section{margin:0 0 16px 0}\n"
    "h2{margin:0;height:24px;line-height:24px;font-size:14px;font-weight:normal;padding:0 4px;overflow:hidden}\n"
    ".screen{width:800px;height:500px;font-family:'DejaVu Sans Mono',monospace;font-size:16px;line-height:20px}\n"
    ".row{height:20px;white-space:nowrap;overflow:hidden}\n"
    ".row i{display:inline-block;width:10px;height:20px;font-style:normal;overflow:hidden;"
    "text-align:center;vertical-align:top}\n";

// Takes one cell's character at a time, since it compares the whole string. A blank becomes a
// non-breaking space so that its cell keeps some content. Quotes pass through unchanged, so the
// result fits element text, not an attribute value.
void append_escaped(std::string& out, const std::string& ch) {
    if (ch == "&") out += "&amp;";
    else if (ch == "<") out += "&lt;";
    else if (ch == ">") out += "&gt;";
    else if (ch == " ") out += "&nbsp;";
    else out += ch;
}

// Indexes both vectors without checks, so the snapshot must be one for which next() returned 1:
// only then do cells and attrs hold 2000 entries each.
std::string section_html(const Snapshot& s, size_t index, size_t first_line) {
    std::string out;
    out.reserve(64 * kRows * kCols);
    out += "<section id=\"s" + std::to_string(index) + "\"><h2>Snapshot " + std::to_string(index) +
           " (log line " + std::to_string(first_line) + ")</h2><div class=\"screen\">";
    for (int r = 0; r < kRows; ++r) {
        out += "<div class=\"row\">";
        for (int c = 0; c < kCols; ++c) {
            uint8_t a = s.attrs[r * kCols + c];
            char cls[16];
            // The low nibble picks the text colour and the high nibble the background: 0x1E gives
            // "fE b1", yellow on blue, and the reader's default 0x07 gives "f7 b0". These names
            // must match the rules pack_screens writes, upper-case digits included.
            std::snprintf(cls, sizeof cls, "f%X b%X", a & 0xF, a >> 4);
            out += "<i class=\"";
            out += cls;
            out += "\">";
            append_escaped(out, s.cells[r * kCols + c]);
            out += "</i>";
        }
        out += "</div>";
    }
    out += "</div></section>\n";
    return out;
}

}  // namespace

// Returns 0 on success or help, 1 when reading or writing fails or the log is empty, and 2 for
// wrong usage.
int pack_screens(const PackArgs& args) {
    std::string log, page;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            screens_usage(stdout);
            return 0;
        }
        if (a == "-o" || a == "--output") {
            if (i + 1 >= args.size()) {
                screens_usage(stderr);
                return 2;
            }
            // The next argument is taken as it stands, even if it starts with '-'. A repeated
            // option replaces the earlier page name.
            page = args[++i];
        } else if (log.empty() && !a.empty() && a[0] != '-') {
            log = a;
        } else {
            screens_usage(stderr);
            return 2;
        }
    }
    if (log.empty() || page.empty()) {
        screens_usage(stderr);
        return 2;
    }
    std::ifstream in(log, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quillset-pack: cannot open %s: %s\n", log.c_str(), std::strerror(errno));
        return 1;
    }
    OutputFile out;
    if (!out.open(page)) return 1;
    std::string title;
    std::vector<std::string> name_chars;
    // A failed split can leave the characters before the bad byte in the vector, so assign
    // replaces them all with the one word.
    if (!split_utf8(log, name_chars)) name_chars.assign(1, "log");
    for (const std::string& ch : name_chars) append_escaped(title, ch == "\"" ? "'" : ch);
    std::string head = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Screens of " + title +
                       "</title>\n<style>\n" + kStyle;
    // One text and one background rule per colour; i = 10 gives
    // .fA{color:#55FF55}.bA{background:#55FF55}.
    for (int i = 0; i < 16; ++i) {
        char rule[64];
        std::snprintf(rule, sizeof rule, ".f%X{color:%s}.b%X{background:%s}\n", i, kPalette[i], i, kPalette[i]);
        head += rule;
    }
    head += "</style></head><body>\n";
    if (!out.write(head)) return 1;
    LogReader reader(in, log);
    Snapshot s;
    size_t count = 0;
    for (;;) {
        size_t first = reader.line_number() + 1;
        int got = reader.next(s);
        if (got < 0) {
            std::fprintf(stderr, "quillset-pack: %s\n", reader.error().c_str());
            return 1;  // the OutputFile drops its temporary
        }
        if (got == 0) break;
        // Each section is written before the next snapshot is read, so the page never builds up in
        // memory. Numbering starts at 1.
        if (!out.write(section_html(s, ++count, first))) return 1;
    }
    if (count == 0) {
        std::fprintf(stderr, "quillset-pack: %s holds no screen snapshot\n", log.c_str());
        return 1;
    }
    // Commit comes last, after the closing tags, so every earlier error return leaves the page
    // uncommitted.
    if (!out.write("</body></html>\n") || !out.commit()) return 1;
    return 0;
}
