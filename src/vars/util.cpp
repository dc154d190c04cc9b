// Error paths and small text helpers shared by the variable store and its evaluators.
#include <cstdio>

#include "core/cursor.h"
#include "core/messages.h"
#include "core/report.h"
#include "vars/internal.h"

namespace vars {

// Does not return: whichever route takes the error, the throw that follows abandons the work, even
// when report_error comes back. The port gets it with an empty text and not counted.
void fail(Session& session, int number) {
    if (VarsErrors* errors = session.port<VarsErrors>()) {
        errors->error(session, number, "", false);
    } else {
        report_error(session, number, session.report_line(), true);
    }
    throw Abandon{};
}

// Unlike fail, this returns, so the caller goes on after the error. The port is not told `line`;
// only report_counted gets it.
void count_error(Session& session, int number, const std::string& text, int line) {
    if (VarsErrors* errors = session.port<VarsErrors>()) {
        errors->error(session, number, text, true);
        ++session.run.compile_error_count;
    } else {
        report_counted(session, number, text, line);
    }
}

void trim(std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    // Text of blanks alone leaves b equal to e and becomes empty. "  a b " gives b = 2 and e = 5,
    // so "a b" stays with its inner blank.
    text = text.substr(b, e - b);
}

// Leading blanks are not skipped: a blank at `pos` gives an empty word. `pos` may equal the size,
// but beyond it substr throws std::out_of_range.
std::string word_at(std::string_view text, size_t pos) {
    size_t e = pos;
    while (e < text.size() && !blank(text[e])) ++e;
    return std::string(text.substr(pos, e - pos));
}

void collapse(std::string& text) { collapse_blanks(text); }
void collapse_bs(std::string& text) { collapse_backslashes(text); }
void unquote(std::string& text) { strip_quotes(text); }


std::string decimal(int64_t value) { return std::to_string(value); }

char yes(const Session& session) {
    char c = yes_char(session);
    return c ? c : 'Y';
}
char no(const Session& session) {
    char c = no_char(session);
    return c ? c : 'N';
}

}  // namespace vars
