#pragma once
// The command registry: which handler runs a keyword's line, and how the line is prepared.
// Each subsystem fills in the rows of the keywords it carries out, by keyword spelling, through
// one table of its own; start-up calls the subsystems' registrars in a fixed order. Every keyword
// of the table ends up with exactly one fate: registered, the default path (an assignment when
// the line holds ":=", otherwise nothing) or not carried out (error 134).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Session;
struct Line;
// A handler carries out one line: the session it runs in and the line as prepared.
using Handler = void (*)(Session& session, Line& line);

enum CommandFlag : uint8_t {
    CMD_EXPANDS_ITSELF = 0x01,   // the line is not expanded before the handler runs
    CMD_CLEARS_ESCAPED = 0x02,   // the escaped flag is cleared before the handler runs
};

struct CommandRow {
    const char* keyword;         // the keyword's spelling in the keyword table
    Handler handler;
    uint8_t flags;
};

enum class KeywordFate : uint8_t { Unclaimed, Registered, DefaultPath, NotCarriedOut };

// Rows of one subsystem. A spelling that is not a keyword, or a keyword that already has a fate,
// is a fault of the engine itself: it is printed on the console and the process ends (code 255).
void register_commands(const CommandRow* rows, size_t count);
template <size_t N> void register_commands(const CommandRow (&rows)[N]) { register_commands(rows, N); }
// Keywords that take the default path.
void register_default_path(const char* const* keywords, size_t count);
template <size_t N> void register_default_path(const char* const (&keywords)[N]) { register_default_path(keywords, N); }
// Keywords that report error 134 when their line runs: `handler` (the interpreter's) runs them.
void register_not_carried_out(const char* const* keywords, size_t count, Handler handler);
template <size_t N> void register_not_carried_out(const char* const (&keywords)[N], Handler handler) {
    register_not_carried_out(keywords, N, handler);
}

// The handler of a token: nullptr for the default path and for tokens outside the table. A keyword
// that is not carried out gets the handler registered with it (register_not_carried_out).
Handler handler_for_token(int token);
uint8_t command_flags(int token);
KeywordFate keyword_fate(int token);
// Spellings of keywords without a fate (start-up refuses to run when there is any).
std::vector<std::string> unclaimed_keywords();
// Forgets every registration (tests).
void reset_command_registry();
