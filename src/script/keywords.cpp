#include "script/keywords.h"

const KeywordEntry g_keyword_table[] = {
    {0x20, "null"},
#define KW(id, spelling, flag) {flag, spelling},
#include "script/keywords.inc"
#undef KW
    {0, nullptr},
};
