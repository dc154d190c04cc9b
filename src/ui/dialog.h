#pragma once
// Dialogs: the one-line input field, drive-letter input, the Dialog and TextBox blocks.
#include <string>
#include <string_view>

#include "ui/window.h"
#include "core/session.h"

// Shows the lines (at most 22), an empty line and the field ".c[" + width blanks + "]", and edits
// `buffer` in the field. Returns false when Esc ended it (allow escape on): `buffer` is then "".
// With `password` (Dialog PasswordMode) typed characters show as 0xF9, except in double-byte mode.
bool input_line(Session& session, int row, int column, std::string_view attr_name, const LineList& lines, std::string& buffer,
                int width, bool upper, bool password = false);
// A drive letter A..Z of a present drive; Esc (allow escape on) gives `current` back.
char input_drive_letter(Session& session, int row, int column, std::string_view attr_name, const LineList& lines, char current,
                        bool password = false);

// Dialog lines wider than the wrap width are broken at a blank before W - 6 (up to 16 back).
void wrap_dialog_line(Session& session, const std::string& line, LineList& out);

// The form of a Dialog line holding the word Multiple (form.cpp); `end` is its EndDialog.
struct LineNode;
void run_form(Session& session, const Line& line, LineNode* start, LineNode* end);

// Block handlers (the interpreter's dispatch table calls them).
void cmd_Dialog(Session& session, Line& line);
void cmd_TextBox(Session& session, Line& line);
