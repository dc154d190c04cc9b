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

namespace {

constexpr int kRows = 25, kCols = 80;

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

struct Snapshot {
    std::vector<std::string> cells;  // 2000 UTF-8 characters, row by row
    std::vector<uint8_t> attrs;      // 2000 attribute bytes (7 when the log has none)
    bool has_attrs = false;
};

// Splits a line into its UTF-8 characters; false on a malformed sequence.
bool split_utf8(const std::string& line, std::vector<std::string>& out) {
    for (size_t i = 0; i < line.size();) {
        uint8_t b = static_cast<uint8_t>(line[i]);
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > line.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<uint8_t>(line[i + k]) & 0xC0) != 0x80) return false;
        out.push_back(line.substr(i, n));
        i += n;
    }
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool is_separator(const std::string& line) { return line == std::string(kCols, '='); }

// Reads the log one snapshot at a time, so memory stays that of one screen whatever the log's size.
class LogReader {
  public:
    LogReader(std::istream& in, const std::string& name) : in_(in), name_(name) {}
    // 1: a snapshot read; 0: end of the log; -1: malformed (message printed).
    int next(Snapshot& s) {
        s = Snapshot{};
        std::string line;
        if (!get(line)) return 0;
        for (int r = 0; r < kRows; ++r) {
            if (r > 0 && !get(line)) return fail("the log ends inside a snapshot");
            size_t before = s.cells.size();
            if (!split_utf8(line, s.cells)) return fail("a screen line is not valid UTF-8");
            if (s.cells.size() - before != kCols) return fail("a screen line does not hold 80 characters");
        }
        if (!get(line)) return fail("the log ends before the snapshot's closing line");
        if (is_separator(line)) {
            s.attrs.assign(kRows * kCols, 0x07);
            return 1;
        }
        s.has_attrs = true;
        for (int r = 0; r < kRows; ++r) {
            if (r > 0 && !get(line)) return fail("the log ends inside an attribute block");
            if (line.size() != 2 * kCols) return fail("an attribute line does not hold 160 hex digits");
            for (int c = 0; c < kCols; ++c) {
                int hi = hex_digit(line[2 * c]), lo = hex_digit(line[2 * c + 1]);
                if (hi < 0 || lo < 0) return fail("an attribute line holds a character that is not a hex digit");
                s.attrs.push_back(static_cast<uint8_t>(hi << 4 | lo));
            }
        }
        if (!get(line) || !is_separator(line)) return fail("a snapshot does not end with a line of 80 '='");
        return 1;
    }
    size_t line_number() const { return line_; }

  private:
    bool get(std::string& line) {
        if (!std::getline(in_, line)) return false;
        ++line_;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
    int fail(const char* why) {
        std::fprintf(stderr, "quillset-pack: %s:%zu: %s\n", name_.c_str(), line_, why);
        return -1;
    }
    std::istream& in_;
    std::string name_;
    size_t line_ = 0;
};

void append_escaped(std::string& out, const std::string& ch) {
    if (ch == "&") out += "&amp;";
    else if (ch == "<") out += "&lt;";
    else if (ch == ">") out += "&gt;";
    else if (ch == " ") out += "&nbsp;";
    else out += ch;
}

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
    if (!split_utf8(log, name_chars)) name_chars.assign(1, "log");
    for (const std::string& ch : name_chars) append_escaped(title, ch == "\"" ? "'" : ch);
    std::string head = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Screens of " + title +
                       "</title>\n<style>\n" + kStyle;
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
        if (got < 0) return 1;  // the OutputFile drops its temporary
        if (got == 0) break;
        if (!out.write(section_html(s, ++count, first))) return 1;
    }
    if (count == 0) {
        std::fprintf(stderr, "quillset-pack: %s holds no screen snapshot\n", log.c_str());
        return 1;
    }
    if (!out.write("</body></html>\n") || !out.commit()) return 1;
    return 0;
}
