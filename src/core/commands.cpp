// The command registry.
#include "core/commands.h"

#include <cstring>

#include "core/ascii.h"
#include "core/keywords.h"
#include "platform/host.h"

namespace {

// Keeps one entry per keyword token, filled by the registration functions and read by the lookups.
// Registration goes through token_of, which ends the process on an unknown spelling or a keyword
// already claimed, so an entry gets its fate once between resets. The lookups answer tokens
// outside the table with a null handler, zero flags or Unclaimed.
struct Entry {
    Handler handler = nullptr;
    uint8_t flags = 0;
    KeywordFate fate = KeywordFate::Unclaimed;
};

Entry g_entries[TK_Assignment];

int token_of(const char* keyword) {
    int token = find_keyword(keyword, std::strlen(keyword));
    // The name is compared again, so a token whose table name differs from the spelling beyond
    // letter case is refused.
    if (token <= 0 || token >= TK_Assignment || !equal_nocase(g_keyword_table[token].name, keyword)) {
        host::console_printf("\ncommand table: \"%s\" is not a keyword\n", keyword);
        host::exit_process(255);
    }
    // Relies on callers setting the fate before resolving the next keyword; that way a duplicate
    // within one list is caught too.
    if (g_entries[token].fate != KeywordFate::Unclaimed) {
        host::console_printf("\ncommand table: \"%s\" registered twice\n", keyword);
        host::exit_process(255);
    }
    return token;
}

// Flags stay 0 here, and without a handler argument the entry keeps a null one.
void claim(const char* const* keywords, size_t count, KeywordFate fate, Handler handler = nullptr) {
    for (size_t i = 0; i < count; ++i) {
        Entry& e = g_entries[token_of(keywords[i])];
        e.fate = fate;
        e.handler = handler;
    }
}

}  // namespace

void register_commands(const CommandRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Entry& e = g_entries[token_of(rows[i].keyword)];
        e.handler = rows[i].handler;
        e.flags = rows[i].flags;
        e.fate = KeywordFate::Registered;
    }
}

void register_default_path(const char* const* keywords, size_t count) { claim(keywords, count, KeywordFate::DefaultPath); }

void register_not_carried_out(const char* const* keywords, size_t count, Handler handler) {
    claim(keywords, count, KeywordFate::NotCarriedOut, handler);
}

Handler handler_for_token(int token) {
    if (token <= 0 || token >= TK_Assignment) return nullptr;
    const Entry& e = g_entries[token];
    // Null covers both DefaultPath and Unclaimed; keyword_fate tells them apart.
    return e.fate == KeywordFate::Registered || e.fate == KeywordFate::NotCarriedOut ? e.handler : nullptr;
}

uint8_t command_flags(int token) {
    if (token <= 0 || token >= TK_Assignment) return 0;
    return g_entries[token].flags;
}

KeywordFate keyword_fate(int token) {
    if (token <= 0 || token >= TK_Assignment) return KeywordFate::Unclaimed;
    return g_entries[token].fate;
}

// Lists names in token order, starting at 1 because token 0 is never registered.
std::vector<std::string> unclaimed_keywords() {
    std::vector<std::string> out;
    for (int t = 1; t < TK_Assignment; ++t)
        if (g_entries[t].fate == KeywordFate::Unclaimed) out.emplace_back(g_keyword_table[t].name);
    return out;
}

// Needed before the same rows are registered again, which would otherwise end the process as
// duplicates.
void reset_command_registry() {
    for (Entry& e : g_entries) e = Entry();
}
