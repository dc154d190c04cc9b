// Where the running script stands.
#include "core/cursor.h"

LineNode* g_current_node = nullptr;
int g_current_line = 0;
int g_call_level = 0;
uint8_t g_choice_table[256];
uint8_t g_if_results[256];
