#pragma once
// Command rows: which handler runs a keyword's line, and how the line is prepared. Each subsystem
// lists the rows of the keywords it carries out, by keyword spelling, in its module
// (`core/module.h`); the session indexes the rows of its modules by token. Every keyword of the
// table ends up with exactly one fate: a row, the default path (an assignment when the line holds
// ":=", otherwise nothing) or not carried out (error 134).
#include <cstddef>
#include <cstdint>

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
