// The editing engine: reading lines, the subcommands, the PATH, BUFFERS and FILES rules and the
// sections of INI files.
#include "sysfiles/edit.h"

#include <climits>
#include <cstdio>
#include <iterator>

#include "core/ascii.h"

namespace sysfiles {

namespace {

constexpr bool blank(char c) { return c == ' ' || c == '\t'; }

size_t skip_blanks(const std::string& t, size_t i) {
    while (i < t.size() && blank(t[i])) ++i;
    return i;
}

void trim(std::string& t) {
    size_t b = 0, e = t.size();
    while (b < e && is_space(static_cast<unsigned char>(t[b]))) ++b;
    while (e > b && is_space(static_cast<unsigned char>(t[e - 1]))) --e;
    t = t.substr(b, e - b);
}

void unquote(std::string& t) {
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
}

// The text, upper-cased and with every run of blanks read as one blank (leading ones included,
// not removed), begins with `prefix` (upper case, single blanks). Nothing is copied: this runs
// for every line of a section.
bool reduced_begins(std::string_view t, std::string_view prefix) {
    size_t i = 0;
    for (char p : prefix) {
        if (i >= t.size()) return false;
        if (blank(t[i])) {
            if (p != ' ') return false;
            while (i < t.size() && blank(t[i])) ++i;
        } else {
            if (p == ' ' || ascii_upper(t[i]) != p) return false;
            ++i;
        }
    }
    return true;
}

// Position of `wanted` in `text` ignoring case, from `from`; npos when none.
size_t find_fast(std::string_view text, std::string_view wanted, size_t from = 0) {
    if (wanted.empty()) return from <= text.size() ? from : std::string_view::npos;
    char lo = ascii_lower(wanted[0]), up = ascii_upper(wanted[0]);
    for (size_t i = from; i + wanted.size() <= text.size(); ++i) {
        char c = text[i];
        if ((c == lo || c == up) && starts_with_nocase(text.substr(i + 1), wanted.substr(1))) return i;
    }
    return std::string_view::npos;
}

bool ends_with_line_end(const std::string& t) { return !t.empty() && t.back() == '\n'; }

// An empty text (the only line of an empty file) stays empty: it writes nothing, so a line added
// after it does not follow a blank line.
void give_line_end(std::string& t) {
    if (!t.empty() && !ends_with_line_end(t)) t += '\n';
}

// ";" runs made one, backslash runs made one.
std::string collapse_runs(const std::string& t, char which) {
    std::string out;
    for (char c : t)
        if (!(c == which && !out.empty() && out.back() == which)) out += c;
    return out;
}

// Where a PATH statement's directories begin: after "@", "SET", "PATH", its blanks and "=".
// `one_blank_after_equals`: only one blank after "=" is passed (where At Beginning inserts).
size_t path_value_start(const std::string& t, bool one_blank_after_equals) {
    size_t i = skip_blanks(t, 0);
    if (i < t.size() && t[i] == '@') i = skip_blanks(t, i + 1);
    if (starts_with_nocase(std::string_view(t).substr(i), "SET") && i + 3 < t.size() && blank(t[i + 3]))
        i = skip_blanks(t, i + 3);
    if (starts_with_nocase(std::string_view(t).substr(i), "PATH")) i += 4;
    i = skip_blanks(t, i);
    if (i < t.size() && t[i] == '=') {
        ++i;
        if (one_blank_after_equals) {
            if (i < t.size() && blank(t[i])) ++i;
        } else {
            i = skip_blanks(t, i);
        }
    }
    return i;
}

// A line position "end", "beginning" or a number; false for anything else.
bool parse_position(const std::string& word, int32_t& n) {
    if (equal_nocase(word, "end")) {
        n = INT32_MAX;
        return true;
    }
    if (equal_nocase(word, "beginning")) {
        n = 1;
        return true;
    }
    if (word.empty()) return false;
    int64_t v = 0;
    for (char c : word) {
        if (!is_digit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
        if (v > INT32_MAX) v = INT32_MAX;
    }
    n = static_cast<int32_t>(v);
    return true;
}

// The first word of `arg` and the text after it (its leading blanks removed).
void split_first_word(const std::string& arg, std::string& word, std::string& rest) {
    size_t i = skip_blanks(arg, 0);
    size_t e = i;
    while (e < arg.size() && !blank(arg[e])) ++e;
    word = arg.substr(i, e - i);
    rest = arg.substr(skip_blanks(arg, e));
}

// The number after a BUFFERS= or FILES= line's "=": where its digits begin and end.
int32_t setting_number(const std::string& t, size_t& digits, size_t& digits_end) {
    size_t eq = t.find('=');
    digits = eq == std::string::npos ? t.size() : skip_blanks(t, eq + 1);
    digits_end = digits;
    int64_t v = 0;
    while (digits_end < t.size() && is_digit(static_cast<unsigned char>(t[digits_end]))) {
        v = v * 10 + (t[digits_end] - '0');
        if (v > INT32_MAX) v = INT32_MAX;
        ++digits_end;
    }
    return static_cast<int32_t>(v);
}

// "NAME=" or "NAME =" (`with_equals`, `with_blank`) after upper-casing and reducing blank runs.
bool setting_line(std::string_view t, std::string_view with_equals, std::string_view with_blank) {
    return reduced_begins(t, with_equals) || reduced_begins(t, with_blank);
}

constexpr const char* kPathWarning = "echo *** WARNING! Path length exceeds OS limit! ***\n";

}  // namespace

// ---- reading and writing ---------------------------------------------------------------------

LineReader::LineReader(TextDocument& doc) : doc_(doc) {
    doc_.lines.clear();
    doc_.new_file = false;
    doc_.bare_lf = false;
    doc_.tail.clear();
}

void LineReader::end_line(bool bare_lf) {
    if (!style_known_) {
        doc_.bare_lf = bare_lf;
        style_known_ = true;
    }
    pending_ += '\n';
    // A copy of exactly the line's size; the gathering string keeps its room for the next line.
    doc_.lines.push_back(TextLine{std::string(pending_), true, bare_lf});
    pending_.clear();
}

void LineReader::feed(const char* data, size_t size) {
    // The text ends at the first Ctrl-Z; it and everything after it are kept as they are.
    if (in_tail_) {
        doc_.tail.append(data, size);
        return;
    }
    for (size_t i = 0; i < size; ++i) {
        char c = data[i];
        if (c == '\x1A') {
            in_tail_ = true;
            doc_.tail.append(data + i, size - i);
            return;
        }
        if (saw_cr_) {
            saw_cr_ = false;
            if (c == '\n') {
                end_line(false);
                continue;
            }
            pending_ += '\r';
        }
        if (c == '\r') {
            saw_cr_ = true;
        } else if (c == '\n') {
            end_line(true);
        } else {
            pending_ += c;
        }
    }
}

void LineReader::finish() {
    if (saw_cr_) pending_ += '\r';
    saw_cr_ = false;
    if (!pending_.empty() || doc_.lines.empty()) {
        bool first = doc_.lines.empty();
        std::string last = std::move(pending_);
        // A last line without its line end gets one, unless it is the file's only line.
        if (!first && !last.empty()) last += '\n';
        doc_.lines.push_back(TextLine{std::move(last), true, doc_.bare_lf});
    }
    pending_.clear();
}

void start_new_document(TextDocument& doc) {
    doc.lines.clear();
    doc.lines.push_back(TextLine{"", false, false});
    doc.new_file = true;
    doc.bare_lf = false;
    doc.tail.clear();
}

void parse_document(std::string_view bytes, TextDocument& doc) {
    LineReader reader(doc);
    reader.feed(bytes.data(), bytes.size());
    reader.finish();
}

std::string document_bytes(const TextDocument& doc) {
    std::string out;
    write_document(doc, [&](const char* p, size_t n) { out.append(p, n); });
    return out;
}

// ---- word lists --------------------------------------------------------------------------------

bool parse_match_words(std::string_view list, std::vector<std::string>& words) {
    words.clear();
    std::string text(list);
    for (size_t p; (p = text.find(",)")) != std::string::npos;) text.erase(p, 1);
    std::string piece;
    auto close = [&]() {
        trim(piece);
        unquote(piece);
        if (!piece.empty()) {
            if (words.size() >= kMatchWordLimit) return false;
            words.push_back(ascii_upper(piece));
        }
        piece.clear();
        return true;
    };
    for (char c : text) {
        if (c == '(' || c == ',' || c == ')') {
            if (!close()) return false;
        } else {
            piece += c;
        }
    }
    return close();
}

// ---- the editor ----------------------------------------------------------------------------------

TextEditor::TextEditor(TextDocument& doc, FileKind kind, std::string environment_path, Expander expand)
    : doc_(doc), kind_(kind), environment_path_(std::move(environment_path)), expand_(expand),
      section_start_(doc.lines.end()) {
    if (environment_path_.size() > kEnvironmentPathLimit) environment_path_.resize(kEnvironmentPathLimit);
}

bool TextEditor::boundary(const TextLine& line) const {
    const std::string& t = line.text;
    size_t i = skip_blanks(t, 0);
    return i < t.size() && t[i] == '[' && t.find(']', i) != std::string::npos;
}

bool TextEditor::placeholder() const { return doc_.lines.size() == 1 && !doc_.lines.front().present; }

TextEditor::It TextEditor::section_begin() {
    return section_name_.empty() ? doc_.lines.begin() : section_start_;
}

TextEditor::It TextEditor::section_end() {
    It it = section_begin();
    if (section_name_.empty()) return doc_.lines.end();
    while (it != doc_.lines.end() && !boundary(*it)) ++it;
    return it;
}

TextEditor::It TextEditor::insert_before(It at, std::string text) {
    changed_ = true;
    if (placeholder()) {
        TextLine& only = doc_.lines.front();
        only.text = std::move(text);
        only.present = true;
        return doc_.lines.begin();
    }
    It line = doc_.lines.insert(at, TextLine{std::move(text), true, doc_.bare_lf});
    // A line put in front of the section's first line belongs to the section.
    if (!section_name_.empty() && at == section_start_) section_start_ = line;
    return line;
}

void TextEditor::append_line(std::string text) { insert_before(doc_.lines.end(), std::move(text)); }

TextEditor::It TextEditor::nth_line(int32_t n) {
    It it = section_begin(), e = section_end();
    if (it == e || !it->present) return doc_.lines.end();
    for (int32_t i = 1; i < n; ++i) {
        It next = std::next(it);
        if (next == e) break;
        it = next;
    }
    return it;
}

bool TextEditor::path_line(const std::string& text) const {
    std::string_view t(text);
    if (!t.empty() && t[0] == '@') {
        t.remove_prefix(1);
        while (!t.empty() && blank(t[0])) t.remove_prefix(1);
    }
    auto begins = [&](const char* p) { return reduced_begins(t, p); };
    if (begins("PATH ") || begins("PATH=") || begins("PATH =")) return true;
    if (begins("SET PATH=")) {
        size_t eq = t.find('=');
        return t.find('=', eq + 1) == std::string_view::npos;
    }
    return kind_ == KIND_CONFIG && begins("SET PATH =");
}

void TextEditor::tidy_path_line(std::string& text) const {
    size_t start = path_value_start(text, false);
    size_t end = start;
    while (end < text.size() && text[end] == ';') ++end;
    text.erase(start, end - start);
    text = collapse_runs(text, ';');
}

void TextEditor::warn_if_long(It line) {
    // The limit counts the line end, which a file's only line may still lack.
    if (line->text.size() + (ends_with_line_end(line->text) ? 0 : 1) <= kPathLineLimit) return;
    path_too_long_ = true;
    if (std::next(line) == doc_.lines.end()) append_line(kPathWarning);
    else insert_before(line, kPathWarning);
}

// ---- subcommands ---------------------------------------------------------------------------------

int TextEditor::run(std::string_view line_in) {
    std::string line(line_in);
    trim(line);
    if (line.empty()) return EDIT_OK;
    struct Sub {
        const char* keyword;
        int (TextEditor::*run)(const std::string&);
    };
    static const Sub kSubs[] = {
        {"AddOrChangeLineWith", &TextEditor::add_or_change_line_with},
        {"AddPathComponent", &TextEditor::add_path_component},
        {"DeletePathComponent", &TextEditor::delete_path_component},
        {"InsertAtLine", &TextEditor::insert_at_line},
        {"DeleteLine", &TextEditor::delete_line},
        {"SetBuffersToAtLeast", &TextEditor::set_buffers_to_at_least},
        {"SetFilesToAtLeast", &TextEditor::set_files_to_at_least},
        {"InSection", &TextEditor::in_section},
        {"DeleteSection", &TextEditor::delete_section},
        {"Replace", &TextEditor::replace},
    };
    for (const Sub& s : kSubs) {
        if (!starts_with_nocase(line, s.keyword)) continue;
        std::string arg = line.substr(std::char_traits<char>::length(s.keyword));
        trim(arg);
        // Replace expands its two texts once they are apart, so a value holding "WITH" stays whole.
        if (s.run != &TextEditor::replace && expand_) {
            expand_(arg);
            trim(arg);
        }
        return (this->*s.run)(arg);
    }
    return EDIT_UNKNOWN_SUBCOMMAND;
}

int TextEditor::add_or_change_line_with(const std::string& arg_in) {
    std::string arg = arg_in;
    size_t lp = arg.find('(');
    size_t rp = arg.find(')', lp == std::string::npos ? 0 : lp);
    if (rp == std::string::npos) return EDIT_MALFORMED;
    size_t q1 = arg.find('"', rp);
    size_t q2 = arg.rfind('"');
    if (q1 == std::string::npos || q2 == q1) return EDIT_MALFORMED;
    std::string new_line = arg.substr(q1 + 1, q2 - q1 - 1);
    bool include_disabled = false;
    if (ends_with_nocase(arg, " IncludeDisabled")) {
        arg.resize(arg.size() - 16);
        include_disabled = true;
    }
    bool at_end;
    if (ends_with_nocase(arg, " At Beginning")) at_end = false;
    else if (ends_with_nocase(arg, " At End")) at_end = true;
    else return EDIT_MALFORMED;
    if (lp == std::string::npos) return EDIT_MALFORMED;
    std::vector<std::string> words;
    if (!parse_match_words(std::string_view(arg).substr(lp, rp - lp + 1), words)) return EDIT_MALFORMED;

    bool matched = false;
    if (!words.empty()) {
        for (It it = section_begin(), e = section_end(); it != e; ++it) {
            if (!it->present) continue;
            std::string_view t(it->text);
            t.remove_prefix(skip_blanks(it->text, 0));
            if (!include_disabled && !starts_with_nocase(t, words[0])) continue;
            bool all = true;
            for (const std::string& w : words)
                if (find_fast(t, w) == std::string_view::npos) {
                    all = false;
                    break;
                }
            if (!all) continue;
            it->text = new_line + "\n";
            matched = true;
            changed_ = true;
        }
    }
    if (matched) return EDIT_OK;
    if (!at_end) {
        insert_before(section_begin(), new_line + "\n");
        return EDIT_OK;
    }
    It last = doc_.lines.end();
    for (It it = section_begin(), e = section_end(); it != e; ++it)
        if (it->present && it->text != "\n") last = it;
    if (last == doc_.lines.end()) {
        insert_before(section_begin(), new_line + "\n");
    } else {
        give_line_end(last->text);
        insert_before(std::next(last), new_line + "\n");
    }
    return EDIT_OK;
}

namespace {
// The directory already stands in the PATH line, followed by its end, ";" or the line end.
bool path_contains(const std::string& line, const std::string& dir) {
    for (size_t p = find_fast(line, dir); p != std::string::npos; p = find_fast(line, dir, p + 1)) {
        size_t after = p + dir.size();
        if (after == line.size() || line[after] == ';' || line[after] == '\n') return true;
    }
    return false;
}
}  // namespace

int TextEditor::add_path_component(const std::string& arg) {
    size_t at = find_nocase(arg, " at");
    if (at == std::string::npos) return EDIT_MALFORMED;
    std::string where = arg.substr(at);
    bool at_end;
    if (equal_nocase(where, " At Beginning")) at_end = false;
    else if (equal_nocase(where, " At End")) at_end = true;
    else return EDIT_MALFORMED;
    std::string dir = collapse_runs(collapse_runs(arg.substr(0, at), '\\'), ';');
    size_t lead = 0;
    while (lead < dir.size() && (dir[lead] == ';' || blank(dir[lead]))) ++lead;
    dir.erase(0, lead);
    if (dir.empty()) return EDIT_OK;

    It b = section_begin(), e = section_end();
    bool any_path_line = false;
    for (It it = e; it != b;) {
        --it;
        if (!it->present || !path_line(it->text)) continue;
        any_path_line = true;
        if (path_contains(it->text, dir)) continue;
        std::string& t = it->text;
        if (at_end) {
            if (ends_with_line_end(t)) t.pop_back();
            t += ";" + dir + "\n";
        } else {
            t.insert(path_value_start(t, true), dir + ";");
        }
        tidy_path_line(t);
        changed_ = true;
        warn_if_long(it);
        return EDIT_OK;
    }
    if (any_path_line) return EDIT_OK;
    std::string line = path_contains(environment_path_, dir) ? "PATH=" + environment_path_ + "\n"
                                                             : "PATH=" + environment_path_ + ";" + dir + "\n";
    tidy_path_line(line);
    if (line.size() > kPathLineLimit) {
        path_too_long_ = true;
        append_line(kPathWarning);
    }
    append_line(line);
    return EDIT_OK;
}

int TextEditor::delete_path_component(const std::string& arg) {
    std::string dir;
    bool in_blank = false;
    for (char c : arg) {
        if (c == ';') continue;
        if (blank(c)) {
            if (!in_blank && !dir.empty()) dir += ' ';
            in_blank = true;
            continue;
        }
        in_blank = false;
        dir += c;
    }
    while (!dir.empty() && dir.back() == ' ') dir.pop_back();
    dir = collapse_runs(dir, '\\');
    if (dir.empty()) return EDIT_OK;
    for (It it = section_begin(), e = section_end(); it != e; ++it) {
        if (!it->present || !path_line(it->text)) continue;
        std::string& t = it->text;
        size_t start = path_value_start(t, false);
        // Only a whole directory of the list goes: C:\APP leaves C:\APP2 alone.
        for (size_t p = find_nocase(t, dir, start); p != std::string::npos; p = find_nocase(t, dir, p + 1)) {
            size_t after = p + dir.size();
            bool starts = p == start || t[p - 1] == ';' || blank(t[p - 1]) || t[p - 1] == '=';
            bool ends = after == t.size() || t[after] == ';' || t[after] == '\n' || blank(t[after]);
            if (!starts || !ends) continue;
            // The directory alone goes. Tidying then drops a ";" left at the start of the list
            // and makes the two around it one; a ";" left at its end stays.
            t.erase(p, dir.size());
            tidy_path_line(t);
            changed_ = true;
            break;
        }
    }
    return EDIT_OK;
}

int TextEditor::insert_at_line(const std::string& arg) {
    std::string word, text;
    split_first_word(arg, word, text);
    int32_t n;
    if (!parse_position(word, n)) return EDIT_MALFORMED;
    if (n == 0) n = 1;
    unquote(text);
    text += "\n";
    if (placeholder()) {
        insert_before(doc_.lines.begin(), text);
        return EDIT_OK;
    }
    It line = nth_line(n);
    if (line == doc_.lines.end()) {
        insert_before(section_begin(), text);
        return EDIT_OK;
    }
    bool really_nth = true;
    {
        int32_t i = 1;
        for (It it = section_begin(); it != line; ++it) ++i;
        really_nth = i == n;
    }
    if (std::next(line) != doc_.lines.end() || really_nth) {
        insert_before(line, text);
    } else {
        give_line_end(line->text);
        insert_before(doc_.lines.end(), text);
    }
    return EDIT_OK;
}

int TextEditor::delete_line(const std::string& arg) {
    std::string word, rest;
    split_first_word(arg, word, rest);
    if (word.empty()) return EDIT_MALFORMED;
    int32_t n;
    if (!parse_position(word, n)) return EDIT_MALFORMED;
    if (n == 0) return EDIT_OK;
    It line = nth_line(n);
    if (line == doc_.lines.end()) return EDIT_OK;
    bool was_start = !section_name_.empty() && line == section_start_;
    It next = doc_.lines.erase(line);
    if (was_start) section_start_ = next;
    changed_ = true;
    return EDIT_OK;
}

namespace {
// BUFFERS: one or two digits (a third makes 99), at least 1. FILES: one to three digits (a
// fourth makes 255), from 8 to 255.
bool parse_count(const std::string& arg, int max_digits, int32_t& n) {
    size_t i = skip_blanks(arg, 0);
    if (i >= arg.size() || !is_digit(static_cast<unsigned char>(arg[i]))) return false;
    int32_t v = 0;
    int digits = 0;
    for (; i < arg.size() && digits < max_digits; ++i, ++digits) {
        if (!is_digit(static_cast<unsigned char>(arg[i]))) return false;
        v = v * 10 + (arg[i] - '0');
    }
    if (i < arg.size() && is_digit(static_cast<unsigned char>(arg[i]))) v = max_digits == 2 ? 99 : 255;
    n = v;
    return true;
}
}  // namespace

int TextEditor::set_buffers_to_at_least(const std::string& arg) {
    int32_t n;
    if (!parse_count(arg, 2, n)) return EDIT_BAD_NUMBER;
    if (n < 1) n = 1;
    // Only the number changes: what follows it (a second count) stays.
    raise_setting("BUFFERS=", "BUFFERS =", n, [n](std::string& text, size_t d, size_t de) {
        text.replace(d, de - d, std::to_string(n));
        give_line_end(text);
    });
    return EDIT_OK;
}

int TextEditor::set_files_to_at_least(const std::string& arg) {
    int32_t n;
    if (!parse_count(arg, 3, n)) return EDIT_BAD_NUMBER;
    if (n < 8) n = 8;
    if (n > 255) n = 255;
    // Everything after the '=' becomes the number.
    raise_setting("FILES=", "FILES =", n, [n](std::string& text, size_t, size_t) {
        text.resize(text.find('=') + 1);
        text += std::to_string(n) + "\n";
    });
    return EDIT_OK;
}

void TextEditor::raise_setting(const char* key, const char* spaced_key, int32_t n,
                               const std::function<void(std::string&, size_t, size_t)>& raise) {
    bool any = false;
    It b = section_begin(), e = section_end(), last = doc_.lines.end();
    for (It it = b; it != e; ++it) {
        if (!it->present) continue;
        last = it;
        if (!setting_line(it->text, key, spaced_key)) continue;
        any = true;
        size_t d, de;
        if (setting_number(it->text, d, de) >= n) continue;
        raise(it->text, d, de);
        changed_ = true;
    }
    if (!any) insert_before(last == doc_.lines.end() ? b : last, std::string(key) + std::to_string(n) + "\n");
}

namespace {
bool section_argument(const std::string& arg, std::string& name) {
    size_t lb = arg.find('[');
    if (lb == std::string::npos) return false;
    size_t rb = arg.find(']', lb);
    if (rb == std::string::npos) return false;
    name = arg.substr(lb, rb - lb + 1);
    return true;
}

bool header_of(const TextLine& line, const std::string& name) {
    if (!line.present) return false;
    return starts_with_nocase(std::string_view(line.text).substr(skip_blanks(line.text, 0)), name);
}
}  // namespace

int TextEditor::in_section(const std::string& arg) {
    std::string name;
    if (!section_argument(arg, name)) return EDIT_SECTION_SYNTAX;
    if (name == "[]") {
        section_name_.clear();
        section_start_ = doc_.lines.end();
        return EDIT_OK;
    }
    section_name_.clear();  // appending below is not done inside any section
    It header = doc_.lines.end();
    for (It it = doc_.lines.begin(); it != doc_.lines.end(); ++it)
        if (header_of(*it, name)) {
            header = it;
            break;
        }
    if (header == doc_.lines.end()) {
        append_line(name + "\n");
        append_line("\n");
        section_start_ = std::prev(doc_.lines.end());
    } else if (std::next(header) == doc_.lines.end()) {
        give_line_end(header->text);
        append_line("\n");
        section_start_ = std::prev(doc_.lines.end());
    } else {
        section_start_ = std::next(header);
    }
    section_name_ = name;
    return EDIT_OK;
}

int TextEditor::delete_section(const std::string& arg) {
    std::string name;
    if (!section_argument(arg, name)) return EDIT_SECTION_SYNTAX;
    if (name == "[]") {
        section_name_.clear();
        section_start_ = doc_.lines.end();
        return EDIT_OK;
    }
    section_name_ = name;
    for (It it = doc_.lines.begin(); it != doc_.lines.end() && std::next(it) != doc_.lines.end(); ++it) {
        if (!header_of(*it, name)) continue;
        It stop = std::next(it);
        while (stop != doc_.lines.end() && !boundary(*stop)) ++stop;
        doc_.lines.erase(it, stop);
        section_start_ = stop;
        changed_ = true;
        return EDIT_OK;
    }
    section_start_ = doc_.lines.empty() ? doc_.lines.end() : std::prev(doc_.lines.end());
    return EDIT_OK;
}

int TextEditor::replace(const std::string& arg) {
    size_t from = 0;
    if (!arg.empty() && arg[0] == '"') {
        size_t q = arg.find('"', 1);
        if (q != std::string::npos) from = q + 1;
    }
    size_t w = find_nocase(arg, "WITH", from);
    if (w == std::string::npos) return EDIT_MALFORMED;
    std::string old_text = arg.substr(0, w), new_text = arg.substr(w + 4);
    trim(old_text);
    trim(new_text);
    unquote(old_text);
    unquote(new_text);
    if (expand_) {
        expand_(old_text);
        expand_(new_text);
    }
    if (old_text.empty()) return EDIT_MALFORMED;
    for (It it = section_begin(); it != doc_.lines.end(); ++it) {
        if (!it->present) continue;
        size_t p = find_fast(it->text, old_text);
        if (p == std::string::npos) continue;
        it->text.replace(p, old_text.size(), new_text);
        changed_ = true;
    }
    return EDIT_OK;
}

}  // namespace sysfiles
