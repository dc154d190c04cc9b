#pragma once
// Shared pieces of the variable store, the expander and the evaluators (this folder only).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/line.h"
#include "vars/vars.h"
#include "core/session.h"

namespace vars {

// A fatal report that returned (a nested run was ended instead of the program): the work in
// progress is given up back to the outermost entry point of this folder.
struct Abandon {};

// Fatal error at the current line: reported, then the work is given up.
[[noreturn]] void fail(Session& session, int number);
// Counted compile error with its text at `line` (1-based).
void count_error(Session& session, int number, const std::string& text, int line);

// Every public entry point runs its body inside a Guard, which counts the entry points running in
// the session's record: the outermost one turns Abandon into the entry point's neutral result,
// inner ones let it pass.
class Guard {
public:
    explicit Guard(Session& session) : depth_(vars_state(session).entry_depth) { ++depth_; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { --depth_; }
    bool outermost() const { return depth_ == 1; }
private:
    int& depth_;
};
template <class R, class F> R guarded(Session& session, R fallback, F&& body) {
    Guard guard(session);
    try {
        return body();
    } catch (Abandon&) {
        if (!guard.outermost()) throw;
        return fallback;
    }
}
template <class F> void guarded_void(Session& session, F&& body) {
    Guard guard(session);
    try {
        body();
    } catch (Abandon&) {
        if (!guard.outermost()) throw;
    }
}

// ---- text helpers ----------------------------------------------------------------------------
inline bool blank(char c) { return is_space((unsigned char)c); }
inline bool digit(char c) { return is_digit((unsigned char)c); }
inline bool letter(char c) { return is_letter((unsigned char)c); }
void trim(std::string& text);                       // both ends
std::string word_at(std::string_view text, size_t pos);   // up to a blank or the end
void collapse(std::string& text);                   // collapse_blanks
void collapse_bs(std::string& text);                // collapse_backslashes
void unquote(std::string& text);                    // strip_quotes
// Text fits the work-text limit, else fatal 199.
inline void check_length(Session& session, const std::string& text) {
    if (text.size() > (size_t)kWorkTextMax) fail(session, 199);
}
std::string decimal(int64_t value);

// ---- store internals -------------------------------------------------------------------------
struct Found {
    int kind = VK_None;
    int level = -1;
    int index = -1;              // entry of that level's table, or TextArray slot
};
// Looks `name` up (stored name compared over the searched name's length, ignoring case).
Found lookup(Session& session, std::string_view name, bool text_arrays = true);
int32_t* number_at(VarsState& state, const Found& f);
std::string* text_at(VarsState& state, const Found& f);      // Directory and Text
uint8_t* logical_at(VarsState& state, const Found& f);
std::string value_text(const Session& session, VarsState& state, const Found& f);

// The variable store's own condition words (condition.cpp; a row added there counts here).
extern const ConditionWordRow kOwnConditionWords[26];

// The registered drive test `name` (DRIVEISPRESENT, DRIVEISREMOVABLE ...) for the drive
// `letter`; false when no such word is registered.
bool drive_test(Session& session, std::string_view name, char letter);

// Truth characters.
char yes(const Session& session);
char no(const Session& session);

// The internal (throwing) forms of the public entry points.
void expand_segment_in(Session& session, std::string& text, bool arithmetic);
void expand_text_in(Session& session, std::string& text);
void expand_text_in(Session& session, std::string& text, bool arithmetic);
std::string text_for_number(const std::string& digits);
void builtins_in(Session& session, std::string& text);
int32_t expression_in(Session& session, const std::string& text);
int32_t flat_expression_in(Session& session, const std::string& text);
bool condition_in(Session& session, const std::string& text);
void text_value_in(Session& session, std::string& text);
void number_value_in(Session& session, std::string& text);
void element_text_in(Session& session, std::string& text);
void substring_in(Session& session, std::string& text);
void full_path_in(Session& session, std::string& text);
void assign_array_in(Session& session, int slot, const std::string& value, const std::string* index);

}  // namespace vars
