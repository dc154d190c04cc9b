// Integer expressions: the text is rewritten step by step, each operation replaced by its
// result in decimal, until one number is left.
#include <string>

#include "vars/internal.h"

namespace vars {
namespace {

constexpr size_t kMaxOperandDigits = 10;

bool is_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }

int32_t wrap(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }

// Decimal digits (at most ten) as a 32-bit value, wrapping like the arithmetic does.
int64_t digits_value(const std::string& text, size_t from, size_t to) {
    uint32_t v = 0;
    for (size_t i = from; i < to; ++i) v = v * 10u + (uint32_t)(text[i] - '0');
    return (int32_t)v;
}

}  // namespace

int32_t flat_expression_in(Session& session, const std::string& input) {
    std::string t;
    for (char c : input)
        if (is_operator(c) || digit(c)) t += c;
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty() || !(digit(t[0]) || t[0] == '-')) fail(session, 113);
    for (;;) {
        size_t op = t.find_first_of("*/");
        if (op == std::string::npos) op = t.find_first_of("+-", 1);
        if (op == std::string::npos) break;
        // Left operand: the digits just before the operator, with a "-" in front of them.
        size_t ls = op;
        while (ls > 0 && digit(t[ls - 1])) --ls;
        if (ls == op) fail(session, 113);
        if (op - ls > kMaxOperandDigits) fail(session, 113);
        int64_t left = digits_value(t, ls, op);
        size_t start = ls;
        bool absorbed_minus = false;
        if (ls > 0 && t[ls - 1] == '-') {
            left = -left;
            start = ls - 1;
            absorbed_minus = true;
        }
        // Right operand: an optional "-" and digits.
        size_t rs = op + 1;
        bool right_negative = false;
        if (rs < t.size() && t[rs] == '-') { right_negative = true; ++rs; }
        size_t re = rs;
        while (re < t.size() && digit(t[re])) ++re;
        if (re == rs) fail(session, 113);
        if (re - rs > kMaxOperandDigits) fail(session, 113);
        int64_t right = digits_value(t, rs, re);
        if (right_negative) right = -right;
        int32_t l = wrap(left), r = wrap(right);
        int64_t result;
        switch (t[op]) {
            case '*': result = (int64_t)l * (int64_t)r; break;
            case '/':
                if (r == 0) fail(session, 234);
                result = (int64_t)l / (int64_t)r;
                break;
            case '+': result = (int64_t)l + (int64_t)r; break;
            default: result = (int64_t)l - (int64_t)r; break;
        }
        std::string value = decimal(wrap(result));
        // The "-" taken into the left operand was a subtraction when a number stands before it:
        // a result that is not negative then needs its "+" so that the two numbers stay apart.
        if (absorbed_minus && start > 0 && digit(t[start - 1]) && value[0] != '-') value = std::string(1, '+') + value;
        t.replace(start, re - start, value);
        if (t.size() > 500) fail(session, 113);
    }
    // One number, possibly with a leading "-".
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && t[i] == '-') { negative = true; ++i; }
    if (t.size() - i > kMaxOperandDigits) fail(session, 113);
    int64_t v = digits_value(t, i, t.size());
    return wrap(negative ? -v : v);
}

int32_t expression_in(Session& session, const std::string& input) {
    std::string t = input;
    for (;;) {
        size_t open = t.find('(');
        if (open == std::string::npos) break;
        size_t close = t.find(')');
        if (close == std::string::npos || close < open) fail(session, 113);
        size_t start = t.rfind('(', close);
        int32_t v = flat_expression_in(session, t.substr(start + 1, close - start - 1));
        t.replace(start, close - start + 1, decimal(v));
    }
    return flat_expression_in(session, t);
}

}  // namespace vars

int32_t evaluate_expression(Session& session, const std::string& text) {
    return vars::guarded<int32_t>(session, 0, [&] { return vars::expression_in(session, text); });
}

int32_t evaluate_flat_expression(Session& session, const std::string& text) {
    return vars::guarded<int32_t>(session, 0, [&] { return vars::flat_expression_in(session, text); });
}

int32_t text_to_number(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && vars::blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint32_t v = 0;
    while (i < text.size() && vars::digit(text[i])) v = v * 10u + (uint32_t)(text[i++] - '0');
    return (int32_t)(negative ? 0u - v : v);
}
