#pragma once
// Error reporting by number: code = 2000 + number.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/port.h"

struct StartupState;

// Every report names its line (`line`, 1-based; usually session.report_line()) and is made in the
// session of the run: its windows read keys there, and a nested run it ends is the session's.
void report_error(Session& session, int number, int line, bool fatal);
void ask_continue(Session& session, const std::string& text, int line);
[[noreturn]] void report_name_clash(Session& session, int number, const std::string& name, int line);
void report_counted(Session& session, int number, const std::string& text, int line);
[[noreturn]] void report_and_end(Session& session, int number, const std::string& text, int line);
// Ends the installation: closing status messages unless quiet, then the exit code.
[[noreturn]] void end_installation(Session& session, bool quiet);

// The description of error `number` from "listerrs.idx" in the engine directory; false when the
// file cannot be opened or holds no record for the number.
bool error_description(const StartupState& startup, int number, std::string& out);
// The lines report_error shows (before any window or console output).
std::vector<std::string> error_report_lines(Session& session, int number, int line);

// ---- what the reporter asks of the layers above ----------------------------------------
// Two ports the session holds (core/session.h). The screen tells whether the windows have taken
// it and shows the reports while they have; the run tells whether a nested run is in progress,
// ends it, shows the closing messages and whether files are still queued. Without a screen the
// reports go to the console; without a run there is no nested run and nothing queued.
using ReportLines = std::vector<std::string>;
class ReportScreen : public SessionPort {
public:
    static constexpr int kPortSlot = 2 * 2;     // core's first port
    virtual bool windows_open(Session& session) = 0;                                  // the window system has taken the screen
    virtual void error_window(Session& session, const ReportLines& lines) = 0;        // waits for a key
    virtual bool continue_box(Session& session, const ReportLines& lines) = 0;        // true for Yes
    virtual void status_message(Session& session, std::string_view text) = 0;        // waits for a key
    virtual void support_box(Session& session, const ReportLines& lines) = 0;
};
class ReportRun : public SessionPort {
public:
    static constexpr int kPortSlot = 2 * 2 + 1;  // core's second port
    virtual bool in_nested_run(Session& session) = 0;   // an ExecuteScript run or a key procedure
    virtual void end_nested_run(Session& session) = 0;
    virtual void closing_messages(Session& session) = 0;
    virtual bool files_still_queued(Session& session) = 0;
};
// The reports go to windows, not to the console (the session's screen says so).
bool report_windows_open(Session& session);

// ---- support information (SetSupportInformation; the session's run.support_info) ---------------
constexpr int kSupportLines = 10;
struct SupportInfo {
    std::string lines[kSupportLines];
    int count = 0;
    bool set = false;
};

// ---- console -------------------------------------------------------------------------------
// The session's console: where the reports and the module loader's failures write, and where the
// reports read keys, without windows. Empty functions mean host::console_write and host::read_key
// (tests set them to capture the output and to answer).
struct ReportConsole {
    std::function<void(std::string_view)> write;
    std::function<uint16_t()> read_key;
};
void report_console_write(Session& session, std::string_view text);
