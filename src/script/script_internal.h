#pragma once
// Helpers shared by the reader and the compile pass.
#include <cstddef>
#include <cstdint>

namespace script {

// Whitespace of script lines: space, tab, line feed, vertical tab, form feed, carriage return.
// Bytes above 0x7F are never whitespace.
inline bool is_white(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
inline unsigned char ascii_upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
// `text` begins with `prefix`, ignoring ASCII case.
bool starts_nocase(const char* text, const char* prefix);
// `text` equals `word` over the whole of both, ignoring ASCII case.
bool equals_nocase(const char* text, const char* word);

// The console progress bar: 21 blanks to start, then 20 backspaces and n of 0xFE and 20 - n
// blanks for n = done * 20 / total; clearing blanks the bar and puts the cursor back. Showing
// and clearing do nothing unless the bar was started and not yet cleared.
void progress_start();
void progress_show(uint32_t done, uint32_t total);
void progress_clear();

}  // namespace script
