// The error reporter and its smaller forms: continue box, name clash, counted and ending reports.
#include "core/report.h"

#include <string>

#include "core/messages.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "core/session.h"

namespace {

// Turns error numbers and script line numbers into reports, and decides whether the run goes on
// after them. Each report builds its text first, then asks the session's screen port whether
// windows are open; if so the text goes to a window, otherwise to the console. Ending a nested run
// goes through the run port, while ending the whole program goes through end_program. A caller can
// get control back from report_error, ask_continue and report_counted, so it must be ready to
// carry on or unwind.
constexpr int kCodeBase = 2000;
constexpr size_t kRecordSize = 77;
constexpr size_t kDescriptionField = 76;
constexpr size_t kRecordPrefix = 5;
// Stored as the script error code when the user declines to continue inside a nested run, where no
// error number is at hand.
constexpr uint16_t kNestedNoAnswer = 9999;
constexpr uint8_t kCtrlX = 0x18;

void show_error_window(Session& session, const ReportLines& lines) {
    if (ReportScreen* screen = session.port<ReportScreen>()) screen->error_window(session, lines);
}
// Without a screen the answer is false, the same as No.
bool show_continue_box(Session& session, const ReportLines& lines) {
    ReportScreen* screen = session.port<ReportScreen>();
    return screen && screen->continue_box(session, lines);
}
void show_status_message(Session& session, std::string_view text) {
    if (ReportScreen* screen = session.port<ReportScreen>()) screen->status_message(session, text);
}
void end_nested_run(Session& session) {
    if (ReportRun* run = session.port<ReportRun>()) run->end_nested_run(session);
}
bool files_still_queued(Session& session) {
    ReportRun* run = session.port<ReportRun>();
    return run && run->files_still_queued(session);
}
bool in_nested_run(Session& session) {
    ReportRun* run = session.port<ReportRun>();
    return run && run->in_nested_run(session);
}

void console_out(Session& session, std::string_view text) { report_console_write(session, text); }

// A read_key function set on the session's console takes precedence over the host keyboard.
uint16_t console_key(Session& session) {
    return session.console.read_key ? session.console.read_key() : host::read_key();
}

// Takes its source by value, so the strings can be moved out without touching a caller's vector.
void append_lines(std::vector<std::string>& to, std::vector<std::string> from) {
    for (auto& line : from) to.push_back(std::move(line));
}

// Every line as "\n%s" (a line that begins with a dot loses its centring mark), then "\n".
void print_lines(Session& session, const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += '\n';
        // Two characters go, the dot and the one after it: ".cText" prints as "Text", and a lone
        // "." leaves an empty line.
        if (!line.empty() && line[0] == '.')
            out.append(line, line.size() < 2 ? line.size() : 2, std::string::npos);
        else
            out += line;
    }
    out += '\n';
    console_out(session, out);
}

// Both conditions are needed: without windows, report_error treats a nested run like the main one,
// so a fatal error ends the program.
bool in_nested_run_with_windows(Session& session) { return report_windows_open(session) && in_nested_run(session); }

// The support information, when set, in its frameless box.
void show_support_information(Session& session) {
    ReportScreen* screen = session.port<ReportScreen>();
    const SupportInfo& info = session.run.support_info;
    if (!info.set || !screen) return;
    // The count is capped at the array size so that the range built below can't run past
    // info.lines.
    int count = info.count < kSupportLines ? info.count : kSupportLines;
    screen->support_box(session, ReportLines(info.lines, info.lines + count));
}

// Console texts start with a newline to leave the current row; windows get the same text without
// it.
std::string without_leading_newline(const std::string& text) {
    return !text.empty() && text[0] == '\n' ? text.substr(1) : text;
}

}  // namespace

bool report_windows_open(Session& session) {
    ReportScreen* screen = session.port<ReportScreen>();
    return screen && screen->windows_open(session);
}

void report_console_write(Session& session, std::string_view text) {
    if (session.console.write)
        session.console.write(text);
    else
        host::console_write(text);
}

// Records have a fixed size, so the number alone gives the position: error 12 starts at byte 12 *
// 77 = 924. The result can be true with an empty description, when the record has nothing after
// its prefix.
bool error_description(const StartupState& startup, int number, std::string& out) {
    out.clear();
    if (number < 0) return false;
    host::Handle h;
    // No separator is added here, so the directory must already end in one.
    std::string path = startup.engine_directory_fixed + "listerrs.idx";
    // The engine directory first, then the copy the program carries (beside it, or installed).
    if (host::open_file(path, host::OPEN_READ, h) != host::E_OK && host::open_program_data("listerrs.idx", h) != host::E_OK)
        return false;
    char record[kRecordSize] = {};
    size_t got = 0;
    uint32_t at = 0;
    // A short read is accepted as long as it yields at least one byte, so a last record without
    // its full length still counts.
    bool ok = host::seek_file(h, static_cast<int64_t>(number) * kRecordSize, host::SEEK_FROM_START, at) == host::E_OK &&
              host::read_file(h, record, kRecordSize, got) == host::E_OK && got > 0;
    // Closed before the result is checked, so a failed seek or read doesn't leave the handle open.
    host::close_file(h);
    if (!ok) return false;
    // The last byte of a full record is left out, and a CR or NUL ends the text earlier. After the
    // 5-byte prefix at most 71 characters remain.
    size_t length = got < kDescriptionField ? got : kDescriptionField;
    for (size_t i = 0; i < length; ++i) {
        if (record[i] == '\r' || record[i] == '\0') {
            length = i;
            break;
        }
    }
    if (length > kRecordPrefix) out.assign(record + kRecordPrefix, length - kRecordPrefix);
    while (!out.empty() && (out.back() == ' ' || (out.back() >= '\t' && out.back() <= '\r'))) out.pop_back();
    return true;
}

std::vector<std::string> error_report_lines(Session& session, int number, int line) {
    std::vector<std::string> lines;
    lines.emplace_back(" ");
    append_lines(lines, fetch_message(session, 76, {std::to_string(line)}));
    append_lines(lines, fetch_message(session, 115, {std::to_string(kCodeBase + number)}));
    std::string description;
    // A missing file or record just drops this line; the code, such as 2012 for number 12, is
    // still shown.
    if (error_description(session.startup, number, description)) lines.push_back(description);
    lines.emplace_back(" ");
    append_lines(lines, fetch_message(session, 73));
    return lines;
}

void report_error(Session& session, int number, int line, bool fatal) {
    std::vector<std::string> lines = error_report_lines(session, number, line);
    if (report_windows_open(session)) {
        show_error_window(session, lines);
        if (files_still_queued(session)) show_status_message(session, fetch_message_line(session, 28));
        show_support_information(session);
    } else {
        print_lines(session, lines);
        // Holds the console report until a key is pressed; which key doesn't matter.
        console_key(session);
    }
    // Checked before `fatal`, so inside a nested run with windows even a fatal error returns to
    // the caller, after the code is stored and the run ended. A non-fatal error ends the nested
    // run too.
    if (in_nested_run_with_windows(session)) {
        session.run.script_error_code = static_cast<uint16_t>(number);
        end_nested_run(session);
        return;
    }
    if (fatal) end_program(session);
}

void end_installation(Session& session, bool quiet) {
    ReportRun* run = session.port<ReportRun>();
    // Closing messages need a run port; without one the program ends silently, as in the quiet
    // case.
    if (!quiet && run) run->closing_messages(session);
    end_program(session);
}

// Returning doesn't always mean Yes: with windows open, No inside a nested run also returns, after
// ending that run. No elsewhere ends the program.
void ask_continue(Session& session, const std::string& text, int line) {
    std::vector<std::string> lines = fetch_message(session, 75);
    append_lines(lines, fetch_message(session, 76, {std::to_string(line)}));
    lines.push_back(text);
    append_lines(lines, fetch_message(session, 60));
    if (report_windows_open(session)) {
        if (show_continue_box(session, lines)) return;
        show_support_information(session);
        if (in_nested_run(session)) {
            session.run.script_error_code = kNestedNoAnswer;
            end_nested_run(session);
            return;
        }
        // Doesn't return, so the console prompt below is reached only when no windows are open.
        end_installation(session, false);
    }
    print_lines(session, lines);
    // Keys other than yes, no and Ctrl-X are ignored and the prompt keeps waiting.
    for (;;) {
        uint16_t key = console_key(session);
        uint8_t c = upper_case_char(session, static_cast<uint8_t>(key & 0xFF));
        if (c == static_cast<uint8_t>(yes_char(session))) return;
        if (c == static_cast<uint8_t>(no_char(session))) end_installation(session, false);
        // Leaves at once with code 255, skipping the closing messages and the session's own exit
        // code.
        if ((key & 0xFF) == kCtrlX) end_program(255);
    }
}

void report_name_clash(Session& session, int number, const std::string& name, int line) {
    std::string text = "\nError line " + std::to_string(line) + ": (" + name + "): " + std::to_string(kCodeBase + number);
    if (report_windows_open(session)) {
        show_status_message(session, without_leading_newline(text));
        // Ends with the session's exit code, whereas the console path below uses a fixed 31.
        end_installation(session, false);
    }
    console_out(session, text);
    end_program(31);
}

void report_counted(Session& session, int number, const std::string& text, int line) {
    std::string out = "\n(" + text + "): " + std::to_string(kCodeBase + number) + " on line " + std::to_string(line);
    // Counted before the user is asked, since ask_continue may not return.
    ++session.run.compile_error_count;
    if (report_windows_open(session))
        ask_continue(session, without_leading_newline(out), line);
    else
        console_out(session, out);
}

void report_and_end(Session& session, int number, const std::string& text, int line) {
    // Keeps the first word only: "COPY a b" is reported as "COPY". Without white space the search
    // gives npos and substr takes the whole text.
    size_t cut = text.find_first_of(" \t\r\n\v\f");
    std::string word = text.substr(0, cut);
    ask_continue(session, "Error (" + word + "): " + std::to_string(kCodeBase + number), line);
    // Reached when ask_continue returns, so even a Yes ends the program here.
    end_program(session);
}
