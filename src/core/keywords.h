#pragma once
// Keyword tokens. A node's token is the keyword's index in the table; special values below.
#include <cstddef>
#include <cstdint>

enum Token : int16_t {
    TK_NotCompiled = -1,   // set by the reader; stays on lines after EndScript
    TK_Nothing = -2,       // empty line or directive
    TK_DataLine = -3,      // data line inside a block
    TK_null = 0,           // placeholder entry, never matched
#define KW(id, spelling, flag) TK_##id,
#include "core/keywords.inc"
#undef KW
    TK_Assignment          // one past the last keyword: assignment line
};

struct KeywordEntry {
    uint8_t flag;          // 0x20 plain, 0xA1..0xBB block opener, opener & 0x7F closer
    const char* name;
};

// Indexed by token; entry 0 is "null"; a {0, nullptr} entry ends the table.
extern const KeywordEntry g_keyword_table[];
constexpr int kKeywordCount = TK_Assignment - 1;  // real keywords, tokens 1..kKeywordCount

// The token of the keyword spelled `word` (ASCII case ignored), 0 when there is none.
// A hash lookup; entry 0 ("null") is never found.
int find_keyword(const char* word, size_t length);
inline bool opens_block(int token) { return g_keyword_table[token].flag >= 0xA0; }
