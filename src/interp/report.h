#pragma once
// Error reporting by number: code = 2000 + number.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// The description of error `number` from "listerrs.idx" in the engine directory; false when the
// file cannot be opened or holds no record for the number.
bool error_description(int number, std::string& out);
// The lines report_error shows (before any window or console output).
std::vector<std::string> error_report_lines(int number, int line);

// ---- entry points of other subsystems called from here ----------------------------------
// Ends the nested run in progress (ExecuteScript or a key procedure) as Return does (interpreter).
void end_nested_run();
// The closing status messages of SoLong (interpreter).
void show_closing_messages();
// True while files are still queued for installation (file queue).
bool files_still_queued();

// ---- console -------------------------------------------------------------------------------
// Console output of the reports and of the module loader's failures (host::console_write unless
// a test seam is set).
void report_console_write(std::string_view text);
// Tests: console output and key reading of the reports; empty functions restore host::console_write
// and host::read_key.
void set_report_console_for_tests(std::function<void(std::string_view)> write,
                                  std::function<uint16_t()> read_key);
