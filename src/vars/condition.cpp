// Conditions: the text is rewritten until one truth character is left. Groups first, then
// boolean built-ins, then .NOT., .AND., .OR. and the simple comparisons.
#include <cstring>

#include "core/cursor.h"
#include "core/messages.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "vars/internal.h"

namespace vars {
namespace {

// Session-defined characters stand for true and false, so code that writes or tests a truth
// character must go through yes and no rather than a fixed letter.
char truth(const Session& session, bool v) { return v ? yes(session) : no(session); }

const char* const kClasses[6] = {"FLOPPY360", "FLOPPY120", "FLOPPY720", "FLOPPY144", "FIXED", "UNKNOWN"};

// The match is exact, so the caller must upper-case the word and strip its blanks first.
bool is_class(const std::string& w) {
    for (const char* c : kClasses) if (w == c) return true;
    return false;
}

// "letter = class" (expanded) for DRIVECLASSOF and MEDIACLASSOF.
void parse_class(Session& session, std::string operand, int error, char& l, std::string& cls) {
    // Expansion comes first because the letter or the class may come from a variable. Upper-casing
    // then covers inserted values too, which is_class depends on.
    expand_text_in(session, operand);
    upper_case_text(session, operand);
    size_t p = 0;
    while (p < operand.size() && blank(operand[p])) ++p;
    // The checks rely on fail not returning: the next statement reads operand[p] with no further
    // bounds test.
    if (p >= operand.size() || !letter(operand[p])) fail(session, error);
    l = operand[p++];
    while (p < operand.size() && blank(operand[p])) ++p;
    if (p >= operand.size() || operand[p] != '=') fail(session, error);
    ++p;
    while (p < operand.size() && blank(operand[p])) ++p;
    // Everything after the "=" is taken, less the blanks at both ends. Blanks or words inside stay
    // and make is_class refuse the text.
    cls = operand.substr(p);
    while (!cls.empty() && blank(cls.back())) cls.pop_back();
    if (!is_class(cls)) fail(session, error);
}

bool directory_is_empty(const std::string& directory) {
    std::string dir = directory;
    // The separator is added only where it is lacking: both "C:\A" and "C:\A\" search "C:\A\*.*".
    // An empty name gets none, so the search covers the current directory.
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    std::vector<host::FindEntry> found;
    // Hidden, system and directory entries are asked for as well, so a lone subdirectory makes the
    // directory count as not empty. A failed search counts as empty.
    if (host::find_files(dir + "*.*", host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_DIRECTORY |
                                          host::ATTR_ARCHIVE, found) != host::E_OK)
        return true;
    // Entries whose name starts with a dot are passed over, because "." and ".." turn up in a
    // subdirectory that holds nothing else.
    for (const auto& e : found)
        if (e.name.empty() || e.name[0] != '.') return false;
    return true;
}

// Tests that touch drives run with the critical-error box switched off: a drive without a
// medium (or a write-protected one) makes the test false instead of prompting.
template <class F>
bool without_critical_box(CriticalState& critical, F test) {
    // The previous setting is saved rather than assumed, so nested use leaves the outer state as
    // it was.
    uint8_t saved = critical.box_allowed;
    critical.box_allowed = 0;
    bool value = test();
    critical.box_allowed = saved;
    // An error noted during the test is forgotten here. Otherwise later code that looks at this
    // mark would take it for a failure of its own.
    critical.happened = 0;
    return value;
}

using Operand = const std::string&;
using Error = int&;

// A flag of the engine state, bits of the boot-file record, a test on directories and files.
template <bool BuiltinState::*Flag> bool flag(Session& session, Operand, Error) {
    // The member pointer is a template argument, so each flag gets a plain function with the
    // signature the table rows need.
    return vars_state(session).builtin_state.*Flag;
}
// One set bit out of Bits is enough. With a record of 2, boot_files<2> and boot_files<0xFF> are
// true and boot_files<1> is false.
template <uint8_t Bits> bool boot_files(Session& session, Operand, Error) {
    return (vars_state(session).builtin_state.boot_file_record & Bits) != 0;
}
// Serves tests that need no session; on_directories below is the same wrapper for those that do.
template <bool (*Test)(const std::string&)> bool on_files(Session& session, Operand w, Error) {
    return without_critical_box(session.critical, [&] { return Test(w); });
}
template <bool (*Test)(Session&, const std::string&)> bool on_directories(Session& session, Operand w, Error) {
    return without_critical_box(session.critical, [&] { return Test(session, w); });
}
// Known, never answered: error 134.
bool not_available(Session&, Operand, Error e) {
    // The error is handed back rather than raised here. decide turns it into a failure, while
    // drive_test ignores it and sees just the false.
    e = 134;
    return false;
}
bool never(Session&, Operand, Error) { return false; }

constexpr auto kNone = ConditionOperand::None;
constexpr auto kWord = ConditionOperand::Word;
using S = BuiltinState;

// The variable store's own condition words: the engine state it keeps, directories and files.
}  // namespace

// The words are in capitals because the scan looks them up in an upper-cased copy of the
// condition. For rows with a word operand, the first number is the error raised when nothing
// follows the word. No row here uses the class operand; that branch of replace_word is for rows
// from elsewhere.
constexpr ConditionWordRow kOwnConditionWords[] = {
    {"COPYFILESINPROGRESS", kNone, 0, 0, flag<&S::copy_files_in_progress>},
    {"GETQUEDFILESINPROGRESS", kNone, 0, 0, flag<&S::get_qued_files_in_progress>},
    {"DETERMINEINSTALLATIONDRIVEINPROGRESS", kNone, 0, 0, flag<&S::determine_drive_in_progress>},
    {"DETERMINEINSTALLATIONDIRECTORYINPROGRESS", kNone, 0, 0, flag<&S::determine_directory_in_progress>},
    {"MODEMUSEDTRDISC", kNone, 0, 0, flag<&S::modem_use_dtr_disc>},
    {"MODEMUSEFLOWCONTROL", kNone, 0, 0, flag<&S::modem_use_flow_control>},
    {"MODIFYTEXTFILEINPROGRESS", kNone, 0, 0, flag<&S::modify_text_file_in_progress>},
    {"MODIFYAUTOEXECBATINPROGRESS", kNone, 0, 0, flag<&S::modify_autoexec_in_progress>},
    {"MODIFYCONFIGSYSINPROGRESS", kNone, 0, 0, flag<&S::modify_config_in_progress>},
    {"MODIFYSTARTUPCMDINPROGRESS", kNone, 0, 0, flag<&S::modify_startup_in_progress>},
    {"AUTOEXECBATMODIFIED", kNone, 0, 0, boot_files<1>},
    {"BOOTFILESMODIFIED", kNone, 0, 0, boot_files<0xFF>},
    {"CONFIGSYSMODIFIED", kNone, 0, 0, boot_files<2>},
    {"TEXTFILEMODIFIED", kNone, 0, 0, flag<&S::text_file_modified>},
    {"WININIMODIFIED", kNone, 0, 0, boot_files<8>},
    {"DIRECTORYALLOWABLE", kWord, 142, 0, on_directories<directory_allowable>},
    {"DIRECTORYEXISTS", kWord, 145, 0, on_directories<directory_exists>},
    {"DIRECTORYISEMPTY", kWord, 148, 0, on_files<directory_is_empty>},
    {"ESCAPED", kNone, 0, 0, flag<&S::escaped>},
    {"FILEEXISTS", kWord, 61, 0, on_files<file_exists_search>},
    {"MEDIACOUNT", kNone, 0, 0, not_available},
    {"MEDIAISEMPTY", kNone, 0, 0, not_available},
    {"MEDIAISFORMATTED", kNone, 0, 0, not_available},
    {"OS2", kNone, 0, 0, never},
    {"WINDOWS", kNone, 0, 0, never},
    {"DOUBLEBYTECHARACTERSET", kNone, 0, 0, [](Session& session, Operand, Error) { return session.startup.dbcs_mode != 0; }},
};

namespace {

// Runs a row's test and raises the error it left behind. The error starts at 0 because a test
// writes it only when it has something to report.
bool decide(Session& session, const ConditionWordRow& row, const std::string& operand) {
    int error = 0;
    bool value = row.test(session, operand, error);
    if (error) fail(session, error);
    return value;
}

}  // namespace


// Lets other code ask a drive question by its condition word, as directory_exists does with
// "DRIVEISPRESENT". A word that no module knows gives false, and an error set by the test is
// dropped rather than raised.
bool drive_test(Session& session, std::string_view name, char letter) {
    const ConditionWordRow* row = session.modules().find_condition_word(name);
    int error = 0;
    return row && row->test(session, std::string(1, letter), error);
}

namespace {

// The condition word `b` found at `i` of `t` (`u` is `t` upper-cased), its name `length` long,
// replaced with its operand by the truth character. Kept out of the scan that finds the words,
// which runs over every character of every condition.
[[gnu::noinline]] void replace_word(Session& session, std::string& t, std::string& u, size_t i,
                                    const ConditionWordRow& b, size_t length) {
    // From here on, end marks the first character after the word and its operand. It is counted in
    // the unexpanded text, as that is what gets replaced.
    size_t end = i + length;
    bool value = false;
    if (b.operand == ConditionOperand::None) {
        value = decide(session, b, "");
    } else if (b.operand == ConditionOperand::Word) {
        size_t p = end;
        while (p < t.size() && blank(t[p])) ++p;
        // Only the end of the text counts as a missing operand here.
        if (p >= t.size()) fail(session, b.missing_error);
        std::string word = word_at(t, p);
        // The end is fixed before the word is expanded, since the expanded value may have another
        // length than the characters it stands for in t.
        end = p + word.size();
        expand_text_in(session, word);
        trim(word);
        value = decide(session, b, word);
    } else {
        std::string rest = t.substr(end);
        std::string trimmed = rest;
        trim(trimmed);
        // Nothing after the word and an operand without "=" are told apart, so that the user gets
        // the fitting one of the row's two errors.
        if (trimmed.empty()) fail(session, b.missing_error);
        size_t eq = rest.find('=');
        if (eq == std::string::npos) fail(session, b.malformed_error);
        // The operand ends with the word after the "=".
        size_t p = eq + 1;
        while (p < rest.size() && blank(rest[p])) ++p;
        while (p < rest.size() && !blank(rest[p])) ++p;
        char l;
        std::string cls;
        parse_class(session, rest, b.malformed_error, l, cls);
        // The test receives a compact form without blanks: " a = fixed" arrives as "A=FIXED".
        value = decide(session, b, std::string(1, l) + "=" + cls);
        end += p;
    }
    // Both strings get the same cut, so index i keeps meaning the same place in each. "FILEEXISTS
    // C:\A .AND. Y" with i = 0 has end = 15 and becomes "Y .AND. Y" when the file is found and the
    // yes character is Y.
    t.replace(i, end - i, 1, truth(session, value));
    u.replace(i, end - i, 1, truth(session, value));
}

}  // namespace

// Works from left to right on t and an upper-cased copy of equal length. Comparisons and operators
// are left alone; flat_condition_in deals with them afterwards.
void replace_booleans_in(Session& session, std::string& t) {
    std::string u = ascii_upper(t);
    // The size is read again on each round because a replacement shortens t. The scan goes on
    // after the truth character just written, so that character is not looked up itself.
    for (size_t i = 0; i < t.size(); ++i) {
        size_t length = 0;
        const ConditionWordRow* row = session.modules().condition_word_at(u, i, length);
        if (row) replace_word(session, t, u, i, *row, length);
    }
}

namespace {

// ---- simple conditions -----------------------------------------------------------------------

bool all_digits(const std::string& s) {
    // Without this an empty text would pass as a number, since the loop below finds nothing to
    // object to.
    if (s.empty()) return false;
    for (char c : s) if (!digit(c)) return false;
    return true;
}

// Accepts digits with an optional leading minus. A lone "-" is refused, but the empty text passes,
// so an empty side against a number is compared through text_to_number in simple_in.
bool numeric(const std::string& s) {
    size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    if (i == 1 && s.size() == 1) return false;
    for (; i < s.size(); ++i) if (!digit(s[i])) return false;
    return true;
}

// Brings whole numbers and numbers with one decimal to the same scale, tenths: "3" becomes "30"
// and "3.1" becomes "31". Further decimals are dropped, so "3.15" is "31" too. Text with a minus
// sign stays as it is; against a positive number the sign decides anyway.
void normalise(std::string& s) {
    if (all_digits(s)) {
        s += '0';
        return;
    }
    size_t dot = s.find('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < s.size() && all_digits(s.substr(0, dot)) &&
        all_digits(s.substr(dot + 1)))
        s = s.substr(0, dot) + s[dot + 1];
}

// Turns a three-way result into the answer for operator code 1 to 6. Another code gives -1, which
// callers read as false because they test for exactly 1.
int compare_values(int op, int cmp) {
    switch (op) {
        case 1: return cmp == 0;
        case 2: return cmp <= 0;
        case 3: return cmp >= 0;
        case 4: return cmp < 0;
        case 5: return cmp > 0;
        case 6: return cmp != 0;
        default: return -1;
    }
}

// Digit texts of any length compared as numbers.
int compare_digit_texts(std::string a, std::string b) {
    // The last digit is kept even when it is zero, so "000" becomes "0" and not an empty text.
    auto strip = [](std::string& s) {
        size_t k = 0;
        while (k + 1 < s.size() && s[k] == '0') ++k;
        s.erase(0, k);
    };
    strip(a);
    strip(b);
    // Once leading zeros are gone, the longer text is the larger number: "0123" against "99" is 3
    // digits against 2, which gives 1. Equal lengths can be compared character by character.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

bool simple_in(Session& session, const std::string& input) {
    std::string t = input;
    trim(t);
    // An operand already reduced by an earlier step is a lone truth character, and must be
    // recognised before it is searched for operators.
    if (t.size() == 1 && t[0] == yes(session)) return true;
    if (t.size() == 1 && t[0] == no(session)) return false;
    size_t c = find_nocase(t, "contains");
    // The word counts only with text before it and blanks on both sides, so a name that merely
    // includes these letters goes on to the operator search. Just the first occurrence is looked
    // at.
    if (c != std::string::npos && c > 0 && blank(t[c - 1]) && c + 8 < t.size() && blank(t[c + 8])) {
        std::string left = t.substr(0, c), right = t.substr(c + 8);
        expand_text_in(session, left);
        expand_text_in(session, right);
        trim(left);
        trim(right);
        // Case is ignored, and an empty right side is found in any text, so the result is then
        // true.
        return upper_cased(session, left).find(upper_cased(session, right)) != std::string::npos;
    }
    // Such a text holds an "=" of its own and would otherwise be compared as two ordinary sides.
    if (starts_with_nocase(t, "DriveClassOf")) return false;
    size_t op = std::string::npos;
    if (!t.empty() && t[0] == '"') {
        // With a quoted left side, the operator is the first one that directly follows a quote,
        // blanks aside. In "a=b" = x, quotes included, the sign at index 2 lies before the second
        // quote at 4, so the one at 6 is taken.
        size_t second = t.find('"', 1);
        if (second == std::string::npos) return false;
        for (size_t i = second + 1; i < t.size(); ++i) {
            if (t[i] != '=' && t[i] != '<' && t[i] != '>') continue;
            size_t k = i;
            while (k > 0 && blank(t[k - 1])) --k;
            if (k > 0 && t[k - 1] == '"') { op = i; break; }
        }
    } else {
        op = t.find_first_of("=<>");
    }
    // A text without an operator is false, not an error.
    if (op == std::string::npos) return false;
    // A following "=" or ">" is taken into the operator, so "<=" is not read as "<" with a right
    // side starting with "=". Pairs such as "==" are cut out as well and get code 0.
    size_t op_len = (op + 1 < t.size() && (t[op + 1] == '=' || t[op + 1] == '>')) ? 2 : 1;
    std::string op_text = t.substr(op, op_len);
    int code = op_text == "=" ? 1 : op_text == "<=" ? 2 : op_text == ">=" ? 3 : op_text == "<" ? 4
             : op_text == ">" ? 5 : op_text == "<>" ? 6 : 0;
    std::string left = t.substr(0, op), right = t.substr(op + op_len);
    // The sides are expanded after the split, so an operator character inside a value inserted
    // here cannot move the split. Arithmetic is on, so "2+3" compares as 5.
    expand_text_in(session, left, true);
    expand_text_in(session, right, true);
    trim(left);
    trim(right);
    normalise(left);
    normalise(right);
    if (numeric(left) && numeric(right)) {
        // An unknown operator between numbers is simply false; between texts it raises error 43
        // further down.
        if (code == 0) return false;
        // When both scaled values end in zero, the scale is taken off again, which keeps large
        // whole numbers within 32 bits: "120" and "50" go back to "12" and "5". "31" against "30"
        // stays, so 3.1 is greater than 3.
        if (!left.empty() && !right.empty() && left.back() == '0' && right.back() == '0') {
            left.pop_back();
            right.pop_back();
        }
        int cmp;
        // Plain digits use the unsigned range, up to 4294967295. A minus sign or an empty side
        // goes through the signed conversion instead.
        if (all_digits(left) && all_digits(right)) {
            uint32_t a = 0, b = 0;
            for (char ch : left) a = a * 10u + (uint32_t)(ch - '0');
            for (char ch : right) b = b * 10u + (uint32_t)(ch - '0');
            cmp = a < b ? -1 : a > b ? 1 : 0;
        } else {
            int32_t a = text_to_number(left), b = text_to_number(right);
            cmp = a < b ? -1 : a > b ? 1 : 0;
        }
        return compare_values(code, cmp) == 1;
    }
    if (code == 0) fail(session, 43);
    if (left.size() > (size_t)kAssignedTextMax || right.size() > (size_t)kAssignedTextMax) fail(session, 199);
    collapse(left);
    collapse(right);
    upper_case_text(session, left);
    upper_case_text(session, right);
    // This follows the upper-casing, so any spelling of the word matches. It stands for an empty
    // text on the right side only.
    if (right == "BLANKSTRING") right.clear();
    int cmp;
    // Both sides can still turn out to be pure digits after the clean-up above. They are then
    // compared by value at any length, so "10" is greater than "9", which strcmp would deny.
    if (all_digits(left) && all_digits(right)) {
        cmp = compare_digit_texts(left, right);
    } else {
        int r = std::strcmp(left.c_str(), right.c_str());
        cmp = r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    return compare_values(code, cmp) == 1;
}

namespace {

// ---- operators -------------------------------------------------------------------------------

size_t next_operator(const std::string& t, size_t from) {
    // npos is the largest size_t, so it serves as the starting value and an operator that is not
    // found cannot win the comparison.
    size_t best = std::string::npos;
    for (const char* op : {".NOT.", ".AND.", ".OR."}) {
        size_t at = find_nocase(t, op, from);
        if (at < best) best = at;
    }
    return best;
}

bool operand_value(Session& session, const std::string& operand) {
    std::string trimmed = operand;
    trim(trimmed);
    // A blank operand is an error here, while simple_in would quietly answer false. This catches a
    // condition that ends in an operator.
    if (trimmed.empty()) fail(session, 116);
    // The untrimmed size is tested: a lone character must be a truth character, or error 116
    // follows. A truth character with blanks around it goes to simple_in, which trims it.
    if (operand.size() == 1) {
        if (operand[0] == yes(session)) return true;
        if (operand[0] == no(session)) return false;
        fail(session, 116);
    }
    return simple_in(session, operand);
}

}  // namespace

// Each pass replaces one operator and its operands by a truth character, then starts over. A later
// operator kind is tried only when the earlier one is used up, which gives .NOT. precedence over
// .AND. and .AND. over .OR.
void flat_condition_in(Session& session, std::string& t) {
    for (int guard = 0;; ++guard) {
        // A bound on the number of passes, so the loop ends with an error whatever the text holds.
        if (guard > 2000) fail(session, 116);
        size_t n = find_nocase(t, ".NOT.");
        if (n != std::string::npos) {
            size_t s = n + 5;
            // The operand runs to the next operator or the end of the text. ".NOT.N.AND.Y" becomes
            // "Y.AND.Y", while ".NOT..NOT.Y" gives the first .NOT. an empty operand and error 116.
            size_t e = next_operator(t, s);
            if (e == std::string::npos) e = t.size();
            bool v = operand_value(session, t.substr(s, e - s));
            t.replace(n, e - n, 1, truth(session, !v));
            continue;
        }
        size_t a = find_nocase(t, ".AND.");
        if (a != std::string::npos) {
            // The left operand starts after the last .OR. before this .AND., or at the start of
            // the text. In "N.OR.Y.AND.Y", a is 6 and ls is 5, so only the tail is replaced and
            // "N.OR.Y" is left.
            size_t ls = 0;
            for (size_t o = find_nocase(t, ".OR."); o != std::string::npos && o < a; o = find_nocase(t, ".OR.", o + 1))
                ls = o + 4;
            size_t rs = a + 5;
            size_t re = next_operator(t, rs);
            if (re == std::string::npos) re = t.size();
            // Both sides are worked out before they are combined, so a malformed right side is
            // reported even when the left side is false.
            bool l = operand_value(session, t.substr(ls, a - ls));
            bool r = operand_value(session, t.substr(rs, re - rs));
            t.replace(ls, re - ls, 1, truth(session, l && r));
            continue;
        }
        size_t o = find_nocase(t, ".OR.");
        if (o != std::string::npos) {
            size_t rs = o + 4;
            size_t re = next_operator(t, rs);
            if (re == std::string::npos) re = t.size();
            // Only .OR. is left by now, so the left operand is everything from the start of the
            // text.
            bool l = operand_value(session, t.substr(0, o));
            bool r = operand_value(session, t.substr(rs, re - rs));
            t.replace(0, re, 1, truth(session, l || r));
            continue;
        }
        break;
    }
    // With no operators left, the rest is one simple condition. A blank text ends up as the no
    // character, not as an error.
    t = std::string(1, truth(session, simple_in(session, t)));
}

bool condition_in(Session& session, const std::string& input) {
    // Upper-casing comes before expansion, so inserted values keep their case until the
    // comparison. Expansion comes before the search for groups, so parentheses and operators from
    // a value take part in it.
    std::string t = upper_cased(session, input);
    expand_text_in(session, t);
    for (;;) {
        size_t open = t.find('(');
        if (open == std::string::npos) break;
        size_t close = t.find(')');
        if (close == std::string::npos || close < open) fail(session, 116);
        // The first ")" and the last "(" before it enclose an innermost group. In "(N.OR.(Y))"
        // that is the pair at 6 and 8, leaving "(N.OR.Y)" for the next pass.
        size_t start = t.rfind('(', close);
        std::string inside = t.substr(start + 1, close - start - 1);
        // Built-ins must be answered first, since flat_condition_in knows just operators and
        // simple conditions. The group then shrinks to one character, so every pass removes a pair
        // of parentheses.
        replace_booleans_in(session, inside);
        flat_condition_in(session, inside);
        t.replace(start, close - start + 1, inside);
    }
    replace_booleans_in(session, t);
    flat_condition_in(session, t);
    return t.size() == 1 && t[0] == yes(session);
}

}  // namespace vars

bool evaluate_condition(Session& session, const std::string& text) {
    return vars::guarded<bool>(session, false, [&] { return vars::condition_in(session, text); });
}
// Text prepared here can go on to evaluate_flat_condition, which expects the condition words to be
// replaced already.
void replace_boolean_builtins(Session& session, std::string& text) {
    vars::guarded_void(session, [&] { vars::replace_booleans_in(session, text); });
}
// On success the text itself is left holding a single truth character.
void evaluate_flat_condition(Session& session, std::string& text) {
    vars::guarded_void(session, [&] { vars::flat_condition_in(session, text); });
}
bool evaluate_simple_condition(Session& session, const std::string& text) {
    return vars::guarded<bool>(session, false, [&] { return vars::simple_in(session, text); });
}
