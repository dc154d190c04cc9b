// Where the running script stands, and the walk to a block's closing line.
#include "core/cursor.h"

LineNode* g_current_node = nullptr;
int g_current_line = 0;

LineNode* block_end(LineNode* start, int token) {
    LineNode* end = start ? start->next : nullptr;
    while (end && end->token != token) end = end->next;
    return end;
}

void finish_block(LineNode* end) {
    if (end) g_current_node = end;
    else
        while (g_current_node && g_current_node->next) g_current_node = g_current_node->next;
}
