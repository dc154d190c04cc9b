#pragma once
// Line nodes: one per logical script line, in file order, singly linked.
#include <cstdint>

struct LineNode {
    char* text = nullptr;      // NUL-terminated, null for a line empty after comment/blank removal
    uint8_t if_level = 0;      // If nesting level (compile pass)
    int16_t token = -1;        // keyword index or TK_NotCompiled / TK_Nothing / TK_DataLine / TK_Assignment
    uint8_t case_no = 0;       // InCase case number, 0 outside any case
    uint8_t flags = 0;         // bit 0: InCase case label
    int32_t line = 0;          // logical line number from 0; reports show line + 1 (32-bit, so
                               // scripts past 32767 lines keep true numbers)
    uint8_t owns_block = 0;    // 1 when text starts a text block allocation
    LineNode* next = nullptr;
};

constexpr uint8_t kNodeCaseLabel = 0x01;

// One entry per script slot; slot 0 is the main script.
struct ScriptSlot {
    char path[81] = {};
    LineNode* head = nullptr;
};
constexpr int kScriptSlots = 10;
