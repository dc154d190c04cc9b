// The keyword table and its lookup.
#include <cstring>
#include <string>

#include "script_test_support.h"

namespace {

TEST(ScriptKeywords, TableOrderAndEnds) {
    // Entry 0 is a placeholder, which leaves 0 free as find_keyword()'s answer for "no such
    // keyword". Real tokens start at 1.
    EXPECT_STREQ(g_keyword_table[0].name, "null");
    EXPECT_EQ(g_keyword_table[0].flag, 0x20);
    EXPECT_STREQ(g_keyword_table[1].name, ".C");
    EXPECT_STREQ(g_keyword_table[TK_PvPoint].name, "[Point]");
    EXPECT_STREQ(g_keyword_table[kKeywordCount].name, "ZmodemSendFiles");
    EXPECT_EQ(kKeywordCount, 339);
    // The entry behind the last keyword has no name and ends the table. TK_Assignment has this
    // same index, so it has no keyword name and lines get it from their ":=" instead.
    EXPECT_EQ(g_keyword_table[kKeywordCount + 1].name, nullptr);
    EXPECT_EQ(TK_Assignment, kKeywordCount + 1);
    // Tokens of the table are what the enum says.
    EXPECT_STREQ(g_keyword_table[TK_AddFiles].name, "AddFiles");
    EXPECT_STREQ(g_keyword_table[TK_If].name, "If");
    EXPECT_STREQ(g_keyword_table[TK_EndScript].name, "EndScript");
    EXPECT_STREQ(g_keyword_table[TK_SetDirectVideo].name, "SetDirectVideo");
}

TEST(ScriptKeywords, EveryNameFindsItsOwnTokenInAnyCase) {
    for (int token = 1; token <= kKeywordCount; ++token) {
        std::string name = g_keyword_table[token].name;
        // Also proves that no two entries differ only in case, since the later one would then find
        // the earlier or the reverse.
        EXPECT_EQ(find_keyword(name.data(), name.size()), token) << name;
        std::string lower = name, upper = name;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        for (char& c : lower) c = (char)std::tolower((unsigned char)c);
        for (char& c : upper) c = (char)std::toupper((unsigned char)c);
        EXPECT_EQ(find_keyword(lower.data(), lower.size()), token) << lower;
        EXPECT_EQ(find_keyword(upper.data(), upper.size()), token) << upper;
    }
    // Near misses must not match: shortened and lengthened names, a trailing blank, the
    // placeholder's own name, an empty word and a lone high byte.
    for (const char* word : {"null", "", "Bee", "Beeps", "If ", "[Point", "End", "DialogBo", "\xE2"})
        EXPECT_EQ(find_keyword(word, std::strlen(word)), 0) << word;
    // Only the length given counts.
    EXPECT_EQ(find_keyword("BeepXYZ", 4), TK_Beep);
}

TEST(ScriptKeywords, BlockOpenersAndTheirClosers) {
    int openers = 0;
    for (int token = 1; token <= kKeywordCount; ++token) {
        uint8_t flag = g_keyword_table[token].flag;
        std::string name = g_keyword_table[token].name;
        // Neither opens nor closes a data block, so there is no partner to look for.
        if (flag == 0x20) continue;
        if (flag >= 0xA0) {
            ++openers;
            EXPECT_GE(flag, 0xA1);
            EXPECT_LE(flag, 0xBB);
            // The range 0xA1 to 0xBB without 0xA2 leaves 26 values, as many as the openers counted
            // at the end.
            EXPECT_NE(flag, 0xA2);
            EXPECT_TRUE(opens_block(token));
            std::string closer = "End" + name;
            int closing = find_keyword(closer.data(), closer.size());
            ASSERT_NE(closing, 0) << closer;
            // A closer has its opener's flag without the top bit: 0xA1 for AddFiles gives 0x21 for
            // EndAddFiles. Changing one of a pair without the other breaks the match that ends a
            // block.
            EXPECT_EQ(g_keyword_table[closing].flag, flag & 0x7F) << closer;
        } else {
            EXPECT_EQ(name.rfind("End", 0), 0u) << name;
            EXPECT_FALSE(opens_block(token));
        }
    }
    EXPECT_EQ(openers, 26);
    // These pairs nest too, but the lines between them are compiled as commands and not kept as
    // data, so they carry the plain flag.
    for (int token : {TK_If, TK_EndIf, TK_While, TK_EndWhile, TK_Procedure, TK_EndProcedure, TK_InCase,
                      TK_EndInCase, TK_EndScript})
        EXPECT_EQ(g_keyword_table[token].flag, 0x20) << g_keyword_table[token].name;
    EXPECT_EQ(g_keyword_table[TK_AddFiles].flag, 0xA1);
    EXPECT_EQ(g_keyword_table[TK_EndAddFiles].flag, 0x21);
    EXPECT_EQ(g_keyword_table[TK_ZmodemSendFiles].flag, 0xBB);
    EXPECT_EQ(g_keyword_table[TK_EndZmodemSendFiles].flag, 0x3B);
}

}  // namespace
