#pragma once
// ASCII character classes and letter case. Only 'a'..'z' and 'A'..'Z' change case; every other
// byte, those from 0x80 up included, stays as it is whatever the locale. Upper-casing that
// follows the country's table (script texts shown to or typed by the user) is upper_case_char
// and upper_case_text in core/messages.h.
#include <cstddef>
#include <string>
#include <string_view>

// ---- character classes -------------------------------------------------------------------------
// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ---- letter case -------------------------------------------------------------------------------
constexpr unsigned char ascii_upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}
constexpr char ascii_upper(char c) {
    return static_cast<char>(ascii_upper(static_cast<unsigned char>(c)));
}
constexpr unsigned char ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
constexpr char ascii_lower(char c) {
    return static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
}
inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}
inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// ---- comparing without regard to letter case ---------------------------------------------------
constexpr bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (ascii_upper(text[i]) != ascii_upper(prefix[i])) return false;
    return true;
}
constexpr bool equal_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && starts_with_nocase(a, b);
}
constexpr bool ends_with_nocase(std::string_view text, std::string_view suffix) {
    return suffix.size() <= text.size() && equal_nocase(text.substr(text.size() - suffix.size()), suffix);
}
// Position of the first `wanted` in `text` at or after `from`; npos when none. An empty
// `wanted` is found at `from` while `from` is within the text.
constexpr size_t find_nocase(std::string_view text, std::string_view wanted, size_t from = 0) {
    if (wanted.empty()) return from <= text.size() ? from : std::string_view::npos;
    for (size_t i = from; i < text.size() && wanted.size() <= text.size() - i; ++i)
        if (starts_with_nocase(text.substr(i), wanted)) return i;
    return std::string_view::npos;
}
constexpr bool contains_nocase(std::string_view text, std::string_view wanted) {
    return find_nocase(text, wanted) != std::string_view::npos;
}

// ---- text shown on a terminal ------------------------------------------------------------------
// `text` with every control character (below 32, and 127) shown as '?': names read from a
// library are printed this way, so that a crafted one cannot send terminal escapes.
inline std::string printable_text(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}
