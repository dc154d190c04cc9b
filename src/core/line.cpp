// Text routines and the argument splitter.
#include "core/line.h"

#include <cstring>

#include "core/report.h"
#include "core/session.h"

std::string argument_word(const Line& line, int n) {
    if (!has_argument(line, n)) return {};
    return first_word(line.text + line.arg_pos[n - 1]);
}

std::string argument_text(const Line& line, int n) {
    std::string s = argument_rest(line, n);
    while (!s.empty() && is_space(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

bool required_argument(Session& session, const Line& line, std::string& out, int missing) {
    if (!has_argument(line, 1)) {
        report_error(session, missing, session.report_line(), true);
        return false;
    }
    out = argument_text(line, 1);
    return true;
}

void record_arguments(Line& line) {
    for (auto& p : line.arg_pos) p = kNoArgument;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(line.text);
    size_t i = 0;
    while (s[i] && !is_space(s[i])) ++i;  // the keyword
    while (s[i] && is_space(s[i])) ++i;
    for (int a = 0; a < kArgumentCount && s[i]; ++a) {
        line.arg_pos[a] = static_cast<uint16_t>(i);
        while (s[i] && !is_space(s[i])) ++i;
        while (s[i] && is_space(s[i])) ++i;
    }
}

// ---- text routines -------------------------------------------------------------------------------

int hex_byte(const std::string& text) {
    if (text.empty()) return -1;
    int v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return -1;
        v = v * 16 + d;
        if (v > 255) return -1;
    }
    return v;
}

void strip_quotes(char* text) {
    size_t n = std::strlen(text);
    if (n >= 2 && text[0] == '"' && text[n - 1] == '"') {
        std::memmove(text, text + 1, n - 2);
        text[n - 2] = '\0';
    }
}

void trim_trailing(char* text) {
    size_t n = std::strlen(text);
    while (n > 1 && is_space(static_cast<unsigned char>(text[n - 1]))) --n;
    text[n] = '\0';
}

void trim_leading(char* text) {
    size_t i = 0;
    while (text[i] && is_space(static_cast<unsigned char>(text[i]))) ++i;
    if (i) std::memmove(text, text + i, std::strlen(text + i) + 1);
}

void delete_chars(char* text, int position, int count) {
    int n = static_cast<int>(std::strlen(text));
    if (position < 0 || count <= 0 || position >= n) return;
    if (count > n - position) count = n - position;
    std::memmove(text + position, text + position + count, n - position - count + 1);
}

bool insert_text(char* text, const char* inserted, int position, size_t capacity) {
    if (capacity == 0) return false;
    size_t n = std::strlen(text);
    size_t m = std::strlen(inserted);
    size_t pos = position < 0 ? 0 : static_cast<size_t>(position);
    if (pos > n) pos = n;
    size_t limit = capacity - 1;
    bool whole = n + m <= limit;
    // The tail moves behind the inserted text; whatever passes the limit is cut.
    size_t tail = n - pos;
    size_t tail_dest = pos + m;
    if (tail_dest < limit) {
        size_t keep = tail;
        if (tail_dest + keep > limit) keep = limit - tail_dest;
        std::memmove(text + tail_dest, text + pos, keep);
        text[tail_dest + keep] = '\0';
    } else {
        text[limit] = '\0';
    }
    size_t put = m;
    if (pos + put > limit) put = limit - pos;
    std::memcpy(text + pos, inserted, put);
    if (tail_dest >= limit) text[pos + put] = '\0';
    return whole;
}

int find_text_nocase(const char* text, const char* wanted) {
    size_t at = find_nocase(text, wanted);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

void first_word(char* target, const char* text, size_t capacity) {
    if (capacity == 0) return;
    size_t i = 0;
    while (text[i] && !is_space(static_cast<unsigned char>(text[i])) && i + 1 < capacity) {
        target[i] = text[i];
        ++i;
    }
    target[i] = '\0';
}

std::string first_word(const char* text) {
    size_t i = 0;
    while (text[i] && !is_space(static_cast<unsigned char>(text[i]))) ++i;
    return std::string(text, i);
}

int index_of_char(char c, const char* text) {
    const char* p = std::strchr(text, c);
    return (p && c) ? static_cast<int>(p - text) : -1;
}

void collapse_blanks(char* text) {
    size_t r = 0, w = 0;
    bool pending = false;
    while (text[r] && is_space(static_cast<unsigned char>(text[r]))) ++r;
    for (; text[r]; ++r) {
        if (is_space(static_cast<unsigned char>(text[r]))) {
            pending = true;
        } else {
            if (pending) text[w++] = ' ';
            pending = false;
            text[w++] = text[r];
        }
    }
    text[w] = '\0';
}

void collapse_backslashes(char* text) {
    size_t r = 0, w = 0;
    for (; text[r]; ++r) {
        if (text[r] == '\\' && w > 0 && text[w - 1] == '\\') continue;
        text[w++] = text[r];
    }
    text[w] = '\0';
}

template <void (*F)(char*)>
static void via_buffer(std::string& s) {
    std::vector<char> b(s.begin(), s.end());
    b.push_back('\0');
    F(b.data());
    s.assign(b.data());
}
void strip_quotes(std::string& t) { via_buffer<strip_quotes>(t); }
void trim_trailing(std::string& t) { via_buffer<trim_trailing>(t); }
void trim_leading(std::string& t) { via_buffer<trim_leading>(t); }
void collapse_blanks(std::string& t) { via_buffer<collapse_blanks>(t); }
void collapse_backslashes(std::string& t) { via_buffer<collapse_backslashes>(t); }

// ---- argument list --------------------------------------------------------------------------------

int split_argument_text(const char* text, ArgumentList& out) {
    out.text.clear();
    out.items.clear();
    size_t n = std::strlen(text);
    if (n > kWorkLineSize - 1) n = kWorkLineSize - 1;
    // Separators are kept as NUL bytes; the walk never copies a NUL from the text.
    std::vector<char>& t = out.text;
    t.reserve(n + 16);
    bool in_quotes = false, in_group = false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '"') {
            t.push_back(c);
            if (in_quotes) t.push_back('\0');
            in_quotes = !in_quotes;
        } else if (c == '(' && !in_quotes) {
            t.push_back(c);
            if (in_group) t.push_back('\0');
            in_group = !in_group;
        } else if (c == ')' && !in_quotes) {
            if (!in_group) return 244;
            in_group = false;
            t.push_back(c);
        } else if ((c == ' ' || c == '\t') && !in_quotes && !in_group) {
            t.push_back('\0');
            while (i + 1 < n && is_space(static_cast<unsigned char>(text[i + 1]))) ++i;
        } else {
            t.push_back(c);
        }
    }
    if (in_quotes) return 15;
    if (in_group) return 244;
    t.push_back('\0');
    t.push_back('\0');
    // Entries: every non-empty piece between separators, trimmed and unquoted.
    size_t i = 0;
    while (i < t.size()) {
        if (t[i] == '\0') { ++i; continue; }
        out.items.push_back(t.data() + i);
        i += std::strlen(t.data() + i) + 1;
    }
    for (char* e : out.items) {
        trim_leading(e);
        trim_trailing(e);
        strip_quotes(e);
    }
    out.items.push_back(nullptr);
    return 0;
}

void release_arguments(ArgumentList& list) {
    list.items.clear();
    list.text.clear();
    list.text.shrink_to_fit();
    list.items.shrink_to_fit();
}

ArgumentList split_arguments(Session& session, const Line& line, const char* text, bool expand) {
    if (!has_argument(line, 1)) {
        ArgumentList list;
        list.items.push_back(nullptr);
        return list;
    }
    return split_arguments(session, text, expand);
}

ArgumentList split_arguments(Session& session, const char* text, bool expand) {
    ArgumentList list;
    const char* source = text;
    std::string expanded;
    if (expand) {
        expanded = text;
        if (session.argument_expander) session.argument_expander(session, expanded);
        source = expanded.c_str();
    }
    int error = split_argument_text(source, list);
    if (error) {
        report_error(session, error, session.report_line(), true);
        release_arguments(list);
        list.items.push_back(nullptr);
    }
    return list;
}
