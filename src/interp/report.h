#pragma once
// Error reporting by number: code = 2000 + number.
#include <cstdint>
#include <string>

void report_error(int number, int line, bool fatal);
void ask_continue(const std::string& text, int line);
[[noreturn]] void report_name_clash(int number, const std::string& name, int line);
void report_counted(int number, const std::string& text, int line);
[[noreturn]] void report_and_end(int number, const std::string& text, int line);
// Ends the installation: closing status messages unless quiet, then the exit code.
[[noreturn]] void end_installation(bool quiet);

extern bool g_windows_open;
extern uint16_t g_script_error_code;
extern uint16_t g_compile_error_count;
extern int g_call_level;                 // 0 = main script
