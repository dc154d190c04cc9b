// Expansion of texts: variable references, predefined variables, built-in values and optional
// arithmetic; the right-hand sides of assignments with their string functions.
#include <cstdio>
#include <cstring>

#include "core/cursor.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "vars/internal.h"

namespace vars {
namespace {

// Replacements one expansion of a piece may make before it counts as endless.
constexpr int kMaxReplacements = 4000;

// True for text made only of digits, blanks, parentheses and operators, with at least one
// operator. "12" therefore stays as written and "A-1" is not taken for a sum, but "-5" does count.
bool arithmetic_text(const std::string& t) {
    bool has_operator = false;
    for (char c : t) {
        if (c == '+' || c == '-' || c == '*' || c == '/') has_operator = true;
        else if (!(blank(c) || digit(c) || c == '(' || c == ')')) return false;
    }
    return has_operator;
}

bool has_operator_char(const std::string& t) { return t.find_first_of("+-*/") != std::string::npos; }

// Phase 2: variable references, rescanning inserted values.
void expand_references(Session& session, std::string& t) {
    // pos stays where it is after a replacement, so references inside an inserted value are
    // expanded in turn.
    VarsState& state = vars_state(session);
    int replacements = 0;
    size_t pos = 0;
    while ((pos = t.find('[', pos)) != std::string::npos) {
        size_t close = t.find(']', pos);
        if (close == std::string::npos) break;
        Found f = lookup(session, std::string_view(t).substr(pos, close - pos + 1));
        if (f.kind == VK_None) {
            // An unknown name keeps its bracket and the search moves on one character. It may
            // still be a predefined variable, which the next phase handles.
            ++pos;
            continue;
        }
        size_t end = close + 1;
        std::string value;
        if (f.kind == VK_TextArray) {
            // The element index: "[" digits "]" or "[" Number reference "]".
            size_t q = end;
            if (q < t.size() && t[q] == '[') {
                if (q + 1 < t.size() && t[q + 1] == '[') {
                    size_t inner = t.find(']', q + 1);
                    // The reference form needs both closing brackets: in "[Names][[I]]" the
                    // element runs to the second one. If it does not match, end stays put and
                    // error 90 follows.
                    if (inner != std::string::npos && inner + 1 < t.size() && t[inner + 1] == ']') end = inner + 2;
                } else {
                    size_t r = q + 1;
                    while (r < t.size() && digit(t[r])) ++r;
                    if (r > q + 1 && r < t.size() && t[r] == ']') end = r + 1;
                }
            }
            // An array with no index, or an index of another form, is a bad element index.
            // (Menus, dialogs and text boxes take an array by name before expanding a line.)
            if (end == close + 1) fail(session, 90);
            // Name and index go over together, and element_text_in swaps them for the element's
            // text.
            value = t.substr(pos, end - pos);
            element_text_in(session, value);
        } else {
            value = value_text(session, state, f);
        }
        // The new length is worked out before the text is changed, so it does not grow past the
        // limit.
        if (t.size() - (end - pos) + value.size() > (size_t)kWorkTextMax) fail(session, 199);
        // The length limit cannot stop a value that refers to itself without growing, such as [A]
        // holding "[A]". Counting the replacements does.
        if (++replacements > kMaxReplacements) fail(session, 199);
        t.replace(pos, end - pos, value);
    }
}

// Phase 3: predefined variables; inserted values are not scanned again.
void expand_predefined(Session& session, std::string& t) {
    if (t.find('[') == std::string::npos) return;
    std::string out;
    out.reserve(t.size());
    const PredefinedValues& p = vars_state(session).predefined;
    size_t i = 0;
    while (i < t.size()) {
        if (t[i] != '[') {
            out += t[i++];
            continue;
        }
        std::string_view rest = std::string_view(t).substr(i);
        std::string value;
        size_t len = 0;
        // Once a name has matched, len is no longer 0 and the later calls change nothing.
        auto take = [&](const char* name, std::string v) {
            if (len == 0 && starts_with_nocase(rest, name)) {
                len = std::strlen(name);
                value = std::move(v);
            }
        };
        take("[AdditionalSpaceRequired]", decimal(p.additional_space_required));
        // A drive of zero means not set and gives an empty text instead of a zero character.
        take("[BootDrive]", std::string(p.boot_drive ? 1 : 0, p.boot_drive));
        // The name with its bracket takes 12 characters, then comes one digit and "]", 14 in all.
        // Other forms, such as two digits, are not recognised.
        if (len == 0 && starts_with_nocase(rest, "[CommandLine") && rest.size() >= 14 && digit(rest[12]) && rest[13] == ']') {
            len = 14;
            value = session.startup.command_line[rest[12] - '0'];
        }
        take("[InstallationDirectory]", p.installation_directory);
        take("[InstallFromDirectory]", p.install_from_directory);
        take("[InstallFromDrive]", std::string(p.install_from_drive ? 1 : 0, p.install_from_drive));
        take("[QUILLSETExitCode]", decimal(session.run.exit_code));
        take("[WindowsDirectory]", p.windows_directory);
        // An unknown bracket is copied as plain text, and the scan goes on behind it.
        if (len == 0) {
            out += t[i++];
            continue;
        }
        out += value;
        i += len;
        // The part not yet read is counted too, so the check covers the length the whole text
        // would have at this point.
        if (out.size() + (t.size() - i) > (size_t)kWorkTextMax) fail(session, 199);
    }
    t = std::move(out);
}

}  // namespace

void expand_segment_in(Session& session, std::string& t, bool arithmetic) {
    // The word stands for an empty text only when it is the entire segment.
    if (equal_nocase(t, "BlankString")) {
        t.clear();
        return;
    }
    check_length(session, t);
    // The order matters: a variable's value may hold a predefined name and have it expanded, but a
    // predefined value is not searched for references. Arithmetic comes last, when the references
    // have become digits.
    expand_references(session, t);
    expand_predefined(session, t);
    builtins_in(session, t);
    if (arithmetic && arithmetic_text(t)) t = decimal(expression_in(session, t));
}

// Bars cut the text into pieces that are expanded one by one, so a reference cannot reach across a
// bar. With [A] holding x, "[A]|[B]|" gives "x[B]" when the override is on. When it is off, both
// references are expanded and the bars stay.
void expand_text_in(Session& session, std::string& t, bool arithmetic) {
    if (t.find('|') == std::string::npos) {
        expand_segment_in(session, t, arithmetic);
        return;
    }
    // Kept as a reference and read after each flush, so a change made while a piece is expanded
    // counts from the very next bar.
    const bool& override_on = vars_state(session).expansion_override;
    std::string out, piece;
    size_t i = 0;
    auto flush = [&] {
        expand_segment_in(session, piece, arithmetic);
        out += piece;
        piece.clear();
    };
    while (i < t.size()) {
        char c = t[i++];
        if (c != '|') {
            piece += c;
            continue;
        }
        flush();
        if (!override_on) {
            out += '|';
            continue;
        }
        // A literal piece up to the next bar; both bars dropped.
        size_t close = t.find('|', i);
        // Without a second bar, the literal part runs to the end of the text.
        size_t stop = close == std::string::npos ? t.size() : close;
        out.append(t, i, stop - i);
        i = close == std::string::npos ? t.size() : close + 1;
    }
    flush();
    // The pieces are each limited on their own, so their sum needs a check as well.
    if (out.size() > (size_t)kWorkTextMax) fail(session, 199);
    t = std::move(out);
}

void expand_text_in(Session& session, std::string& t) { expand_text_in(session, t, false); }

// ---- TextArray elements ----------------------------------------------------------------------

void element_text_in(Session& session, std::string& t) {
    // The text must start with "[Name][index]". The index runs to the first blank, and what
    // follows is put back behind the element.
    size_t close = t.find(']');
    if (close == std::string::npos) fail(session, 90);
    std::string name = t.substr(0, close + 1);
    size_t idx_end = close + 1;
    while (idx_end < t.size() && !blank(t[idx_end])) ++idx_end;
    std::string index = t.substr(close + 1, idx_end - close - 1);
    std::string rest = t.substr(idx_end);
    if (index.size() < 2 || index.front() != '[' || index.back() != ']') fail(session, 90);
    std::string inner = index.substr(1, index.size() - 2);
    // An index in its own brackets is replaced by the value of that Number variable. Anything else
    // keeps its bracket and fails the digit check below.
    if (!inner.empty() && inner[0] == '[') {
        Found f = lookup(session, inner, false);
        if (f.kind == VK_Number) inner = decimal(*number_at(vars_state(session), f));
    }
    if (inner.empty()) fail(session, 90);
    uint32_t n = 0;
    for (char c : inner) {
        if (!digit(c)) fail(session, 90);
        n = n * 10u + (uint32_t)(c - '0');
        // Holding the value at 100000 keeps a long row of digits from overflowing, and it is still
        // beyond the 10000 elements that assign_array_in permits.
        if (n > 100000u) n = 100000u;
    }
    if (n < 1) fail(session, 90);
    Found a = lookup(session, name);
    int count = a.kind == VK_TextArray ? text_array_count(session, a.index) : 0;
    std::string value;
    // Elements count from 1. With three elements, 4 gives an empty text and 5 or more a single
    // blank, so the place just past the end differs from those further out. A name that is no
    // array has a count of 0.
    if ((int)n <= count) value = text_array_element(session, a.index, (int)n);
    else if ((int)n == count + 1) value = "";
    else value = " ";
    t = value + rest;
}

// ---- SubStringOf -----------------------------------------------------------------------------

namespace {

// Returns a position from 1 to 500. "end" is simply 500, which substring_in then cuts to the real
// length; 0 is raised to 1, and 32768 or more is an error.
int position_word(Session& session, std::string word) {
    expand_text_in(session, word);
    trim(word);
    if (equal_nocase(word, "beginning")) return 1;
    if (equal_nocase(word, "end")) return 500;
    if (word.empty()) fail(session, 116);
    long v = 0;
    for (char c : word) {
        if (!digit(c)) fail(session, 116);
        v = v * 10 + (c - '0');
        if (v >= 32768) fail(session, 116);
    }
    if (v == 0) v = 1;
    if (v > 500) v = 500;
    return (int)v;
}

}  // namespace

// Reads a text, FROM, a start and TO with an end. "QUILL" FROM 2 TO 4 gives "UIL", both positions
// included.
void substring_in(Session& session, std::string& arg) {
    std::string a = arg;
    trim_leading(a);
    std::string text;
    size_t p;
    if (!a.empty() && a[0] == '"') {
        // Quotes allow the word FROM inside the text. Without them the first FROM ends it, and a
        // blank must come before that word.
        size_t q = a.find('"', 1);
        if (q == std::string::npos) fail(session, 116);
        text = a.substr(1, q - 1);
        p = q + 1;
    } else {
        size_t from = find_nocase(a, "FROM");
        if (from == std::string::npos) fail(session, 116);
        size_t e = from;
        while (e > 0 && blank(a[e - 1])) --e;
        if (e == from) fail(session, 116);
        text = a.substr(0, e);
        p = from;
    }
    // Both forms are expanded, the quoted one too, and the positions count in the expanded text.
    expand_text_in(session, text);
    while (p < a.size() && blank(a[p])) ++p;
    if (!starts_with_nocase(std::string_view(a).substr(p), "from") || p + 4 >= a.size() || !blank(a[p + 4])) fail(session, 116);
    p += 4;
    while (p < a.size() && blank(a[p])) ++p;
    std::string start_word = word_at(a, p);
    p += start_word.size();
    while (p < a.size() && blank(a[p])) ++p;
    if (!starts_with_nocase(std::string_view(a).substr(p), "to") || p + 2 >= a.size() || !blank(a[p + 2])) fail(session, 116);
    p += 2;
    while (p < a.size() && blank(a[p])) ++p;
    std::string end_word = word_at(a, p);
    if (start_word.empty() || end_word.empty()) fail(session, 116);
    int start = position_word(session, start_word);
    int end = position_word(session, end_word);
    int len = (int)text.size();
    // A start past the end is moved to the last character: "ABC" from 9 to end gives "C".
    if (start > len) start = len;
    if (end > len) end = len;
    // An empty text is caught here as well, since its start has become 0 and start - 1 would be no
    // valid offset.
    if (text.empty() || end < start) {
        arg.clear();
        return;
    }
    arg = text.substr(start - 1, std::min(end - start + 1, kWorkTextMax));
}

// ---- right-hand sides ------------------------------------------------------------------------

void text_value_in(Session& session, std::string& t) {
    // The functions are tried by their leading keyword, and the first match decides. Only text
    // that fits none of them is expanded as a plain value at the end.
    trim_leading(t);
    if (starts_with_nocase(t, "SubStringOf") && t.size() > 11 && blank(t[11])) {
        std::string arg = t.substr(12);
        substring_in(session, arg);
        t = arg;
        return;
    }
    if ((starts_with_nocase(t, "LowerCaseOf") || starts_with_nocase(t, "UpperCaseOf")) && t.size() >= 12) {
        bool lower = ascii_upper(t[0]) == 'L';
        std::string arg = t.substr(12);
        expand_text_in(session, arg);
        if (lower) arg = ascii_lower(arg);
        else upper_case_text(session, arg);
        t = arg;
        return;
    }
    if (starts_with_nocase(t, "FullPathTo") && t.size() > 10 && blank(t[10])) {
        std::string arg = t.substr(11);
        full_path_in(session, arg);
        collapse_bs(arg);
        t = arg;
        return;
    }
    if (starts_with_nocase(t, "AddressOf")) {
        std::string rest = t.substr(9);
        trim_leading(rest);
        std::string word = word_at(rest, 0);
        // Only a Text variable has an address to give. The reference is resolved here, and its
        // address is picked up below with no other lookup in between.
        if (kind_of_reference(session, word.c_str()) != VK_Text) {
            // If an error port is present it gets the message and Abandon unwinds the evaluation.
            // Without one, the error is reported through the runtime.
            if (VarsErrors* errors = session.port<VarsErrors>()) {
                errors->error(session, 99, word, false);
                throw Abandon{};
            }
            report_and_end(session, 99, word, session.report_line());
        }
        t = last_reference_address(session);
        return;
    }
    if (text_file_value_form(session, t)) return;
    expand_text_in(session, t);
    // An overlong value is cut without an error, unlike in expansion, where the limit makes it
    // fail.
    if (t.size() > (size_t)kAssignedTextMax) t.resize(kAssignedTextMax);
    unquote(t);
}

namespace {

// One PositionOf operand: a quoted text (literal) or one word (expanded).
std::string position_operand(Session& session, const std::string& a, size_t& p) {
    while (p < a.size() && blank(a[p])) ++p;
    if (p >= a.size()) fail(session, 116);
    // Moves p past the operand, so the caller can go on parsing there. A quoted operand is taken
    // as written, with no expansion.
    if (a[p] == '"') {
        size_t q = a.find('"', p + 1);
        if (q == std::string::npos) fail(session, 116);
        std::string v = a.substr(p + 1, q - p - 1);
        p = q + 1;
        return v;
    }
    std::string w = word_at(a, p);
    p += w.size();
    expand_text_in(session, w);
    return w;
}

}  // namespace

void number_value_in(Session& session, std::string& t) {
    trim_leading(t);
    if (starts_with_nocase(t, "PositionOf") && t.size() > 10 && blank(t[10])) {
        std::string a = t.substr(11);
        size_t p = 0;
        std::string what = position_operand(session, a, p);
        while (p < a.size() && blank(a[p])) ++p;
        if (!starts_with_nocase(std::string_view(a).substr(p), "in") || p + 2 >= a.size() || !blank(a[p + 2])) fail(session, 116);
        p += 2;
        std::string where = position_operand(session, a, p);
        // The search ignores case. The result counts from 1, so 0 can mean not found: "C" in "abc"
        // is at offset 2 and gives 3.
        size_t at = where.empty() ? std::string::npos : find_nocase(where, what);
        t = decimal(at == std::string::npos ? 0 : (int64_t)at + 1);
        return;
    }
    if (starts_with_nocase(t, "LengthOf") && t.size() > 8 && blank(t[8])) {
        std::string a = t.substr(9);
        trim_leading(a);
        if (!a.empty() && a[0] == '"') {
            // The length runs to the last quote, so quotes inside count as text. For "abc" in
            // quotes, last is 4 and the result 3; with just the opening quote, everything after it
            // counts.
            size_t last = a.rfind('"');
            size_t len = last == 0 ? a.size() - 1 : last - 1;
            t = decimal((int64_t)len);
        } else {
            expand_text_in(session, a);
            t = decimal((int64_t)a.size());
        }
        return;
    }
    // Tried on a copy, so t is still as written when the form does not match.
    std::string probe = t;
    if (!text_file_value_form(session, probe)) {
        // Operators are looked for before expansion. A variable that holds "1-2" is therefore not
        // calculated unless the written text has an operator itself.
        expand_text_in(session, t, has_operator_char(t));
        collapse(t);
        if (t.size() > (size_t)kAssignedTextMax) t.resize(kAssignedTextMax);
    } else {
        t = probe;
    }
}

// ---- TextArray right-hand side ---------------------------------------------------------------


void assign_array_in(Session& session, int slot, const std::string& value_in, const std::string* index) {
    std::string value = value_in;
    collapse(value);
    collapse_bs(value);
    auto& list = vars_state(session).text_arrays[slot].elements;
    // With an index, one element is set; without one, the whole list is filled from files or from
    // the library.
    if (index) {
        std::string i = *index;
        expand_text_in(session, i);
        std::string digits;
        // Brackets are dropped wherever they stand, so "[3]" and "3" both select the third
        // element.
        for (char c : i) if (c != '[' && c != ']') digits += c;
        int32_t n = text_to_number(digits);
        if (n <= 0) fail(session, 90);
        if (n > 10000) fail(session, 90);
        std::string v = value;
        expand_text_in(session, v);
        unquote(v);
        // Setting an element past the end lengthens the list, and the places in between hold
        // default elements.
        if ((size_t)n > list.size()) list.resize(n);
        list[n - 1] = {true, v};
        return;
    }
    if (starts_with_nocase(value, "GetFileNames")) {
        std::string pattern = value.substr(12);
        expand_text_in(session, pattern);
        collapse(pattern);
        collapse_bs(pattern);
        std::vector<host::FindEntry> found;
        // The status is not looked at: a search that finds nothing just leaves the array empty.
        host::find_files(pattern, host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_ARCHIVE, found);
        // The old elements go only after the pattern is expanded, so the pattern may refer to
        // them.
        list.clear();
        for (const auto& e : found) {
            if (e.attr & (host::ATTR_DIRECTORY | host::ATTR_VOLUME)) continue;
            if (!e.name.empty() && e.name[0] == '.') continue;
            list.push_back({true, file_list_entry(e.name, e.size, e.date, e.time)});
        }
        return;
    }
    if (starts_with_nocase(value, "FileListFromLibrary")) {
        list.clear();
        for (const auto& e : library_file_list(session)) list.push_back({true, e});
        return;
    }
    // A whole array takes no other kind of value.
    fail(session, 239);
}

}  // namespace vars

using namespace vars;

// Builds one line in fixed columns. Date and time are in the packed DOS form, with years from 1980
// and seconds in steps of two: a time of 28074 is 13 * 2048 + 45 * 32 + 10 and prints as 13:45:20.
std::string file_list_entry(const std::string& name, uint32_t size, uint16_t date, uint16_t time) {
    char line[128];
    std::snprintf(line, sizeof line, "%-13s    %-7ld    %2i-%02i-%2i    %2i:%02i:%02i", name.c_str(), (long)size,
                  (date >> 5) & 15, date & 31, 1980 + (date >> 9), time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return line;
}

void expand_text(Session& session, std::string& text) { guarded_void(session, [&] { expand_text_in(session, text, false); }); }

// Works on a copy and writes back at most capacity - 1 characters and a closing zero, so a longer
// result is cut to fit the buffer.
void expand_text(Session& session, char* text, size_t capacity) {
    if (!text || capacity == 0) return;
    std::string t = text;
    expand_text(session, t);
    size_t n = std::min(t.size(), capacity - 1);
    std::memcpy(text, t.data(), n);
    text[n] = 0;
}

// Unlike expand_text, this gives bars no special meaning and leaves the choice of arithmetic to
// the caller.
void expand_segment(Session& session, std::string& text, bool arithmetic) {
    guarded_void(session, [&] { expand_segment_in(session, text, arithmetic); });
}

void expand_segment(Session& session, char* text, size_t capacity, bool arithmetic) {
    if (!text || capacity == 0) return;
    std::string t = text;
    expand_segment(session, t, arithmetic);
    size_t n = std::min(t.size(), capacity - 1);
    std::memcpy(text, t.data(), n);
    text[n] = 0;
}

void evaluate_text_value(Session& session, std::string& text) { guarded_void(session, [&] { text_value_in(session, text); }); }
void evaluate_number_value(Session& session, std::string& text) { guarded_void(session, [&] { number_value_in(session, text); }); }
void assign_text_array(Session& session, int slot, const std::string& value, const std::string* index) {
    // assign_array_in uses the slot as an index without a check, so a slot out of range is turned
    // away here and nothing is assigned.
    if (slot < 0 || slot >= kTextArraySlots) return;
    guarded_void(session, [&] { assign_array_in(session, slot, value, index); });
}
void text_array_element_text(Session& session, std::string& text) { guarded_void(session, [&] { element_text_in(session, text); }); }
void full_path_to(Session& session, std::string& text) { guarded_void(session, [&] { full_path_in(session, text); }); }
void substring_of(Session& session, std::string& text) { guarded_void(session, [&] { substring_in(session, text); }); }
