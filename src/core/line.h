#pragma once
// The work line, the argument vector, the argument splitter and the small text routines that
// every command handler shares.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "core/node.h"

class Session;

// ---- the prepared line ------------------------------------------------------------------------
constexpr int kWorkLineSize = 500;           // 499 characters and the terminator
constexpr uint16_t kNoArgument = 12345;      // argument position: no such argument
constexpr int kArgumentCount = 10;

// The line a command runs on: the node's text as prepared (copied, expanded), where its keyword
// begins (after a case label) and where each of its ten arguments begins.
struct Line {
    char text[kWorkLineSize] = {};
    uint16_t arg_pos[kArgumentCount] = {kNoArgument, kNoArgument, kNoArgument, kNoArgument, kNoArgument,
                                        kNoArgument, kNoArgument, kNoArgument, kNoArgument, kNoArgument};
    uint16_t keyword_pos = 0;
};

inline bool has_argument(const Line& line, int n) {   // n = 1..10
    return line.arg_pos[n - 1] != kNoArgument;
}
// The rest of the line from argument n (1..10); "" when it does not exist.
inline const char* argument_rest(const Line& line, int n) {
    return has_argument(line, n) ? line.text + line.arg_pos[n - 1] : "";
}
// Argument n up to the next whitespace; "" when it does not exist.
std::string argument_word(const Line& line, int n);
// The rest of the line from argument n with the whitespace at its end removed; "" when
// argument n does not exist.
std::string argument_text(const Line& line, int n);
// argument_text(line, 1) into `out`; false after reporting `missing` (fatal, at the session's
// current line) when there is no argument 1.
bool required_argument(Session& session, const Line& line, std::string& out, int missing = 163);

// Records the argument positions of the text already in the line (no expansion). A script line
// is prepared into a line by the interpreter (prepare_line, interp/interpreter.h).
void record_arguments(Line& line);

// ---- text routines (in place on NUL-terminated texts) ------------------------------------------
// Removes a leading and a trailing double quote when the text has both.
void strip_quotes(char* text);
// Removes whitespace at the end; the first character is never removed.
void trim_trailing(char* text);
// Removes whitespace at the start.
void trim_leading(char* text);
// Removes `count` characters at `position` (clipped to the text).
void delete_chars(char* text, int position, int count);
// Inserts `inserted` at `position` (clipped to the text's end). The result is kept within
// kWorkLineSize - 1 characters: returns false when it had to be cut.
bool insert_text(char* text, const char* inserted, int position, size_t capacity = kWorkLineSize);
// Position of the first occurrence of `wanted` in `text` ignoring letter case, -1 when none.
// (The character classes and the other case-blind comparisons are in core/ascii.h.)
int find_text_nocase(const char* text, const char* wanted);
// Copies `text` up to its first whitespace into `target` (at most capacity - 1 characters).
void first_word(char* target, const char* text, size_t capacity = kWorkLineSize);
std::string first_word(const char* text);
// Index of the first `c` in `text`, -1 when none.
int index_of_char(char c, const char* text);
// Leading and trailing whitespace removed; every inner run of whitespace becomes one blank.
void collapse_blanks(char* text);
// Every run of '\' becomes one.
void collapse_backslashes(char* text);
// Hexadecimal digits (any number of them, upper or lower case) of a value up to 0xFF: the value;
// -1 for an empty text, any other character or a larger value.
int hex_byte(const std::string& text);

// std::string forms of the same routines (for callers holding strings).
void strip_quotes(std::string& text);
void trim_trailing(std::string& text);
void trim_leading(std::string& text);
void collapse_blanks(std::string& text);
void collapse_backslashes(std::string& text);

// ---- argument list ----------------------------------------------------------------------------
// Separate argument strings cut from one private copy of a text: quoted parts and parenthesised
// groups stay together, every entry trimmed and unquoted.
struct ArgumentList {
    std::vector<char> text;        // the private copy the entries point into
    std::vector<char*> items;      // the entries, then a null entry
    size_t size() const { return items.empty() ? 0 : items.size() - 1; }
    bool empty() const { return size() == 0; }
    const char* operator[](size_t i) const { return items[i]; }
    char** argv() { return items.data(); }
};
// With `expand`, the copy is expanded first. Error 15 for a quote left open, error 244 for a stray
// ')' or a group left open (fatal, at the session's current line).
ArgumentList split_arguments(Session& session, const char* text, bool expand);
// The same for a text of `line`: a line without a first argument gives an empty list without
// looking at the text.
ArgumentList split_arguments(Session& session, const Line& line, const char* text, bool expand);
// The same walk without the reporting: 0, 15 or 244. Used by split_arguments and the tests.
int split_argument_text(const char* text, ArgumentList& out);
void release_arguments(ArgumentList& list);
// The expansion split_arguments applies with `expand`: the session's `argument_expander`.
using ArgumentExpander = void (*)(Session& session, std::string& text);
