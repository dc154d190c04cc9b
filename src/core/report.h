#pragma once
// Error reporting by number: code = 2000 + number.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Session;

// Every report names its line (`line`, 1-based; usually session.report_line()) and is made in the
// session of the run: its windows read keys there, and a nested run it ends is the session's.
void report_error(Session& session, int number, int line, bool fatal);
void ask_continue(Session& session, const std::string& text, int line);
[[noreturn]] void report_name_clash(Session& session, int number, const std::string& name, int line);
void report_counted(Session& session, int number, const std::string& text, int line);
[[noreturn]] void report_and_end(Session& session, int number, const std::string& text, int line);
// Ends the installation: closing status messages unless quiet, then the exit code.
[[noreturn]] void end_installation(Session& session, bool quiet);
// A report where no run is at hand: the language module's message formatting, when a message
// asks for an argument it is not given (999). It is made in a session of its own that runs no
// script, so its window takes keys without the key procedures.
void report_error_outside_run(int number, int line, bool fatal);

// The description of error `number` from "listerrs.idx" in the engine directory; false when the
// file cannot be opened or holds no record for the number.
bool error_description(int number, std::string& out);
// The lines report_error shows (before any window or console output).
std::vector<std::string> error_report_lines(int number, int line);

// ---- what the reporter asks of the layers above ----------------------------------------
// The windows tell whether they are open, show the reports while they are, and give the width
// messages wrap to; the interpreter tells whether a nested run is in progress, ends it and shows
// the closing messages; the queue tells whether files are still queued. Start-up registers the
// table; an empty entry is left out (console reports, 80 columns, no nested run, nothing queued).
using ReportLines = std::vector<std::string>;
struct ReportSink {
    bool (*windows_open)() = nullptr;           // the window system has taken the screen
    void (*error_window)(Session& session, const ReportLines& lines) = nullptr;   // waits for a key
    bool (*continue_box)(Session& session, const ReportLines& lines) = nullptr;   // true for Yes
    void (*status_message)(Session& session, std::string_view text) = nullptr;    // waits for a key
    void (*support_box)(Session& session, const ReportLines& lines) = nullptr;
    int (*message_width)() = nullptr;           // 80 less 2 for each border the screen draws
    bool (*in_nested_run)() = nullptr;          // an ExecuteScript run or a key procedure
    void (*end_nested_run)(Session& session) = nullptr;
    void (*closing_messages)(Session& session) = nullptr;
    bool (*files_still_queued)(Session& session) = nullptr;
};
void set_report_sink(const ReportSink& sink);
// The width fetched messages wrap to, as the sink gives it (80 without one).
int report_message_width();
// The reports go to windows, not to the console (the sink's windows_open; false without one).
bool report_windows_open();

// ---- support information (SetSupportInformation; the session's run.support_info) ---------------
constexpr int kSupportLines = 10;
struct SupportInfo {
    std::string lines[kSupportLines];
    int count = 0;
    bool set = false;
};

// ---- console -------------------------------------------------------------------------------
// Console output of the reports and of the module loader's failures (host::console_write unless
// a test seam is set).
void report_console_write(std::string_view text);
// Tests: console output and key reading of the reports; empty functions restore host::console_write
// and host::read_key.
void set_report_console_for_tests(std::function<void(std::string_view)> write,
                                  std::function<uint16_t()> read_key);
