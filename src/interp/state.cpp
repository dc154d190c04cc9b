// Interpreter state shared by the handlers.
#include "interp/interpreter.h"

LineNode* g_current_node = nullptr;
int g_current_line = 0;
LineNode* g_main_list_head = nullptr;
uint8_t g_choice_table[256];
uint8_t g_if_results[256];
std::string g_pending_title;
