// Line preparation: the prepared line and its argument positions for the node about to run.
#include <cstring>
#include <string>

#include "interp/interpreter.h"
#include "core/line.h"
#include "core/commands.h"
#include "core/keywords.h"
#include "vars/vars.h"


namespace {

inline size_t skip_spaces(const char* s, size_t i) {
    while (s[i] && is_space(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}
inline size_t skip_word(const char* s, size_t i) {
    while (s[i] && !is_space(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// A case label computed at run time: its value becomes the case of this node and of the
// nodes after it up to the next EndInCase or the next case label.
void compute_case_label(Session& session, const Line& line, LineNode* node) {
    size_t i = skip_spaces(line.text, 1);
    std::string value(line.text + i);
    expand_text(session, value);
    int32_t v = text_to_number(value);
    uint8_t c = (v >= 256) ? 0 : static_cast<uint8_t>(v & 0xFF);
    node->case_no = c;
    for (LineNode* n = node->next; n; n = n->next) {
        if (n->token == TK_EndInCase || (n->flags & kNodeCaseLabel)) break;
        n->case_no = c;
    }
}

// Dialog: everything after the keyword and the first word is expanded.
void expand_dialog_tail(Session& session, Line& line, size_t keyword_at) {
    size_t i = skip_word(line.text, keyword_at);
    i = skip_spaces(line.text, i);
    i = skip_word(line.text, i);
    if (!line.text[i]) return;
    std::string tail(line.text + i);
    expand_text(session, tail);
    size_t room = kWorkLineSize - 1 - i;
    if (tail.size() > room) tail.resize(room);
    std::memcpy(line.text + i, tail.data(), tail.size());
    line.text[i + tail.size()] = '\0';
}

}  // namespace

void prepare_line(Session& session, Line& line, LineNode* node) {
    for (auto& p : line.arg_pos) p = kNoArgument;
    line.keyword_pos = 0;
    if (!node->text) return;
    size_t n = std::strlen(node->text);
    if (n > kWorkLineSize - 1) n = kWorkLineSize - 1;
    std::memcpy(line.text, node->text, n);
    line.text[n] = '\0';

    int token = node->token;
    if (session.modules().flags(token) & CMD_CLEARS_ESCAPED) vars_state(session).builtin_state.escaped = false;

    bool assignment = std::strstr(line.text, ":=") != nullptr;
    // A computed case label is evaluated on every line that carries one, also on the lines of
    // the commands that expand for themselves (their case would never be computed otherwise).
    if (!assignment && line.text[0] == '=') {
        size_t i = skip_spaces(line.text, 1);
        if (!is_digit(static_cast<unsigned char>(line.text[i]))) compute_case_label(session, line, node);
    }
    if (!(session.modules().flags(token) & CMD_EXPANDS_ITSELF) && !assignment) expand_text(session, line.text, kWorkLineSize);

    size_t i = 0;
    if (line.text[0] == '=') {
        i = skip_spaces(line.text, 1);
        while (is_digit(static_cast<unsigned char>(line.text[i]))) ++i;
        i = skip_spaces(line.text, i);
        if (line.text[i] == ':') {
            ++i;
        } else {
            // A label left unexpanded: it runs up to its colon.
            const char* colon = std::strchr(line.text + i, ':');
            i = colon ? static_cast<size_t>(colon - line.text) + 1 : i + (line.text[i] ? 1 : 0);
        }
        if (!line.text[i]) return;
        i = skip_spaces(line.text, i);
    }
    line.keyword_pos = static_cast<uint16_t>(i);
    if (token == TK_Dialog) expand_dialog_tail(session, line, i);

    i = skip_word(line.text, i);
    i = skip_spaces(line.text, i);
    for (int a = 0; a < kArgumentCount && line.text[i]; ++a) {
        line.arg_pos[a] = static_cast<uint16_t>(i);
        i = skip_word(line.text, i);
        i = skip_spaces(line.text, i);
    }
}
