#include "core/keywords.h"

#include <cstring>

#include "core/ascii.h"

constexpr KeywordEntry g_keyword_table[] = {
    {0x20, "null"},
#define KW(id, spelling, flag) {flag, spelling},
#include "core/keywords.inc"
#undef KW
    {0, nullptr},
};

namespace {

constexpr size_t kSlots = 1024;  // power of two, well above the keyword count
constexpr size_t kLongest = 40;  // first words are cut at 40 characters

constexpr uint32_t hash_of(const char* word, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) h = (h ^ ascii_upper((unsigned char)word[i])) * 16777619u;
    return h;
}

constexpr size_t length_of(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Open addressing over the table's tokens; the first entry of a spelling wins. Built when the
// engine is compiled.
struct KeywordIndex {
    int16_t slot[kSlots] = {};
    constexpr KeywordIndex() {
        for (int token = 1; g_keyword_table[token].name; ++token) {
            const char* name = g_keyword_table[token].name;
            size_t length = length_of(name);
            size_t at = hash_of(name, length) & (kSlots - 1);
            bool known = false;
            while (slot[at]) {
                const char* other = g_keyword_table[slot[at]].name;
                if (equal_nocase(other, name)) known = true;
                at = (at + 1) & (kSlots - 1);
            }
            if (!known) slot[at] = static_cast<int16_t>(token);
        }
    }
};

constexpr KeywordIndex kKeywordIndex;

}  // namespace

int find_keyword(const char* word, size_t length) {
    if (!word || length == 0 || length > kLongest) return 0;
    const KeywordIndex& index = kKeywordIndex;
    size_t at = hash_of(word, length) & (kSlots - 1);
    while (int token = index.slot[at]) {
        const char* name = g_keyword_table[token].name;
        if (equal_nocase(name, std::string_view(word, length))) return token;
        at = (at + 1) & (kSlots - 1);
    }
    return 0;
}
