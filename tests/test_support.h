#pragma once
// The engine in-process for a test: the one way to start a fresh host, the one exception that
// ending the program throws while a test watches, and names for the cases of parameterised tests.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "startup/startup.h"
#include "core/session.h"

namespace test_support {

// True in the AddressSanitizer build, where memory figures and speed mean little.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// A session as engine_main makes one: every subsystem's state record in it.
struct TestSession : Session {
    TestSession() { create_session_states(*this); }
};

// What the exit interceptor throws: the program ended with `code`.
struct Ended : std::runtime_error {
    int code;
    explicit Ended(int c) : std::runtime_error("the program ended with code " + std::to_string(c)), code(c) {}
};

// From here on ending the program throws Ended instead of ending the test program.
inline void intercept_exit() {
    host::set_exit_interceptor([](int code) { throw Ended(code); });
}

// What start_host does besides host::init.
struct HostStart {
    bool intercept_exit = true;  // ending the program (a refused option too) throws Ended
};

// A fresh host started with `args` (the program name first). Returns the engine's arguments.
inline std::vector<std::string> start_host(std::vector<std::string> args, HostStart how = {}) {
    host::reset_for_tests();
    if (how.intercept_exit) intercept_exit();
    else host::set_exit_interceptor(nullptr);
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> rest = host::init(static_cast<int>(args.size()), argv.data());
    return rest;
}

// The host as a test leaves it: ending the program ends it again, nothing started.
inline void stop_host() {
    host::set_exit_interceptor(nullptr);
    host::reset_for_tests();
}

namespace detail {
inline bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
// `text` as [A-Za-z0-9_]: letters and digits kept, `word(c)` (when not null) for other
// characters, one '_' between the pieces; "empty" for nothing.
template <class Word> std::string test_name(std::string_view text, Word word) {
    std::string out;
    bool gap = false;
    auto piece = [&](std::string_view p) {
        if (gap && !out.empty()) out += '_';
        out += p;
        gap = false;
    };
    for (char c : text) {
        if (is_letter_or_digit(c)) {
            piece(std::string_view(&c, 1));
        } else if (const char* w = word(c)) {
            gap = true;
            piece(w);
            gap = true;
        } else {
            gap = true;
        }
    }
    return out.empty() ? "empty" : out;
}
}  // namespace detail

// A case's name from words ("no blank: cut at 54" gives no_blank_cut_at_54).
inline std::string name_from_words(std::string_view words) {
    return detail::test_name(words, [](char) -> const char* { return nullptr; });
}

// A case's name from a formula, its operators spelled ("[Number1] + 1 > 2" gives
// Number1_plus_1_gt_2), so that "A < B" and "A <> B" stay apart.
inline std::string name_from_formula(std::string_view formula) {
    return detail::test_name(formula, [](char c) -> const char* {
        switch (c) {
        case '<': return "lt";
        case '>': return "gt";
        case '=': return "eq";
        case '+': return "plus";
        case '-': return "minus";
        case '*': return "times";
        case '/': return "by";
        case '(': return "open";
        case ')': return "close";
        case '"': return "quote";
        default: return nullptr;
        }
    });
}

}  // namespace test_support
