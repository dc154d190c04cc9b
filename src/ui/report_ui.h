#pragma once
// The window side of error reporting: what the reporter shows while windows are open.
#include <memory>
#include <string_view>

#include "core/report.h"
#include "ui/window.h"
#include "core/session.h"

// The reporter's screen port (core/report.h) as the windows answer it; start-up hands it to the
// session.
std::unique_ptr<ReportScreen> make_report_screen();

// The error window: centred, attention attribute; waits for a key (key procedures run), closes.
void show_error_window(Session& session, const LineList& lines);
// The continue box: a Yes/No box in the attention attribute. Returns true for Yes.
bool show_continue_box(Session& session, const LineList& lines);
// A status-line message: one text in a notice box, waiting for a key.
void show_status_message(Session& session, std::string_view text);
// Support information: a press-a-key box without frame in the attention attribute.
void show_support_box(Session& session, const LineList& lines);
// A message that ends the engine (87 "Unable to set up window.", 34 "Can't display menu
// properly."): shown with the script line like an error report, then the exit code.
[[noreturn]] void show_message_and_end(Session& session, int message);

// ON DRIVE at start-up: the Yes/No box asking whether the drive is removable.
bool forced_drive_question(Session& session, char letter);
// FullPathTo without Quietly: the directory being searched, in a status line.
void show_full_path_search_status(Session& session, const std::string& directory);
