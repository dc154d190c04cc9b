// Fuzz target: the argument splitter and the text routines on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/line.h"

// Splits the text into an argument list, then passes a bounded copy through the in-place routines,
// each working on what the one before left, and records arguments from the result. It traps on an
// unexpected error number, a list without its closing null, or text or a position outside a work
// line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Without a NUL, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    if (text.size() > 2000) text.resize(2000);

    ArgumentList list;
    int error = split_argument_text(text.c_str(), list);
    if (error != 0 && error != 15 && error != 244) __builtin_trap();
    if (!error) {
        if (list.items.empty() || list.items.back() != nullptr) __builtin_trap();
        for (size_t i = 0; i < list.size(); ++i)
            if (std::strlen(list[i]) >= kWorkLineSize) __builtin_trap();
    }
    release_arguments(list);

    // The in-place routines on a work-line-sized copy.
    char buf[kWorkLineSize];
    size_t n = text.size() < kWorkLineSize - 1 ? text.size() : kWorkLineSize - 1;
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    collapse_blanks(buf);
    collapse_backslashes(buf);
    strip_quotes(buf);
    trim_trailing(buf);
    trim_leading(buf);
    // The number, 0 to 599, comes from the raw input size and not from `buf`, so it can exceed the
    // text's length.
    insert_text(buf, text.c_str(), static_cast<int>(size % 600));
    if (std::strlen(buf) >= kWorkLineSize) __builtin_trap();
    delete_chars(buf, static_cast<int>(size % 37), static_cast<int>(size % 11));
    find_text_nocase(buf, "contains");

    // The argument vector over the same text.
    Line line;
    std::memcpy(line.text, buf, std::strlen(buf) + 1);
    record_arguments(line);
    // Arguments count from 1, their positions from index 0.
    for (int a = 1; a <= kArgumentCount; ++a)
        if (has_argument(line, a) && line.arg_pos[a - 1] >= kWorkLineSize) __builtin_trap();
    return 0;
}
