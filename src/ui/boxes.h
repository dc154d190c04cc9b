#pragma once
// Key reading and the boxes every prompt goes through: press-a-key, timed, Yes/No, notice,
// scrolling viewer, exit confirmation, one-moment box, progress bars.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/window.h"
#include "core/session.h"

// The one key reader of every waiting loop. Characters 32..230 come as the code alone, other
// keys as the BIOS word. Returns 0 when a key procedure consumed the key.
uint16_t next_key(Session& session);
// Waits like the press-a-key box: Ctrl-X asks the exit confirmation (when allowed) and never
// ends the wait; any other key does. Returns the key.
uint16_t wait_any_key(Session& session);
// The key reduced for comparing with the yes and no characters: low byte, a-z upper-cased.
uint8_t reduce_key(uint16_t key);

void press_a_key_box(Session& session, int row, int column, std::string_view attr_name, const LineList& lines);
void timed_box(Session& session, int row, int column, std::string_view attr_name, const LineList& lines, uint32_t ms);
int yes_no_box(Session& session, int row, int column, std::string_view attr_name, const LineList& lines);
void scrolling_viewer(Session& session, int row, int column, std::string_view attr_name, const LineList& lines, int width);
void notice_box(Session& session, std::string_view text);
// The exit confirmation: returns only when the user does not quit.
void confirm_exit(Session& session);
void one_moment_box(Session& session, int show);

// Progress bars; row and column are 0-based screen coordinates.
int32_t percent_of(int32_t part, int32_t total);
void draw_long_bar(Session& session, int32_t done, int32_t total, int row, int column);
void blank_long_bar(Session& session, int row, int column);
void draw_short_bar(Session& session, int32_t done, int32_t total, int row, int column);

// The press-a-key and Yes/No boxes in the attention attribute, with the prompt lines of a box
// in the popup attribute (the Yes/No box names Ctrl-X when the exit is allowed).
void attention_press_a_key_box(Session& session, const LineList& lines);
int attention_yes_no_box(Session& session, const LineList& lines);

// ---- what the screen asks of the layers above ---------------------------------------------
// A port the session holds (core/session.h). The key filter every key read passes through (the
// interpreter's LetButton table): returns the key unchanged, Enter for a jump entry, or 0 when it
// ran the key's procedure. quit ends the installation when the user confirms Ctrl-X (the
// extraction engine's quit procedure: closing notices, then the exit code); it must not return.
// default_directory is the loaded library's default directory name ("" when none). Without the
// port keys pass unchanged, a quit ends the program with the exit code and there is no default
// directory.
class ScreenRun : public SessionPort {
public:
    static constexpr int kPortSlot = 2 * 6;      // ui's port
    virtual uint16_t key_filter(Session& session, uint16_t key) = 0;
    virtual void quit(Session& session, bool quiet) = 0;
    virtual std::string default_directory(Session& session) = 0;
};
