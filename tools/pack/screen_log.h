#pragma once
// The screen log's reader for quillset-pack screens (and its fuzz target): snapshots one at a time.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace screen_log {

constexpr int kRows = 25, kCols = 80;

struct Snapshot {
    std::vector<std::string> cells;  // 2000 UTF-8 characters, row by row
    std::vector<uint8_t> attrs;      // 2000 attribute bytes (7 when the log has none)
    bool has_attrs = false;
};

// Splits a line into its UTF-8 characters; false on a malformed sequence.
inline bool split_utf8(const std::string& line, std::vector<std::string>& out) {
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

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

inline bool is_separator(const std::string& line) { return line == std::string(kCols, '='); }

// A snapshot is 25 lines of 80 UTF-8 characters, optionally 25 lines of 160 hex digits (the
// attribute bytes), then a line of 80 '='.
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
    const std::string& error() const { return error_; }  // after next() gave -1: "NAME:LINE: why"

  private:
    // One line without its end; a line longer than any snapshot line is cut at the limit (and
    // then refused by its length), so a log without line ends never fills memory.
    bool get(std::string& line) {
        line.clear();
        int ch = in_.get();
        if (ch == std::char_traits<char>::eof()) return false;
        ++line_;
        for (; ch != std::char_traits<char>::eof() && ch != '\n'; ch = in_.get())
            if (line.size() < kMaxLine) line += static_cast<char>(ch);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
    static constexpr size_t kMaxLine = 4 * kCols + 2;
    int fail(const char* why) {
        error_ = name_ + ":" + std::to_string(line_) + ": " + why;
        return -1;
    }
    std::istream& in_;
    std::string name_;
    size_t line_ = 0;
    std::string error_;
};

}  // namespace screen_log
