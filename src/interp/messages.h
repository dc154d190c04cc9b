#pragma once
// Language module: loading, message fetching with %1..%9, wrapping, yes/no, upper-casing.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using MessageArgs = std::initializer_list<std::string_view>;

// Lines of message `number`, %n substituted (n-th argument), wrapped to the current width
// (76, 78 or 80). A number beyond the index gives message 90. A %n without argument: error 999.
std::vector<std::string> fetch_message(int number, MessageArgs args = {});
// First line only, substituted, not wrapped (at most 500 characters).
std::string fetch_message_line(int number, MessageArgs args = {});
bool language_module_loaded();
int message_count();
char yes_char();                         // first character of message 2
char no_char();                          // first character of message 4

// Hooks the wrap width reads: borders drawn on the main frame and popups (set by the UI).
extern bool g_main_border_drawn;
extern bool g_popup_border_drawn;

void prepare_case_conversion();
uint8_t upper_case_char(uint8_t c);
void upper_case_text(std::string& text);
void upper_case_text(char* text);
