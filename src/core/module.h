#pragma once
// A subsystem as one module: constant rows of the keywords it carries out, of the built-in values
// and condition words it answers, the function that makes its state record in a session and the
// pair that keeps and puts back the record's settings around a nested run.
// Start-up lists the modules in one constant table; a session is given that table when it is
// made and builds from it the indexes dispatch and expansion look names up in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands.h"
#include "core/keywords.h"

class Session;

// ---- built-in value and condition word rows -------------------------------------------------
// A row that breaks the rules below is a fault of the engine itself: it is printed on the
// console when the session is given its modules, and the process ends (code 255).

// How a built-in value takes its operand from the text after its name.
enum class ValueOperand : uint8_t {
    None,      // no operand
    Word,      // the word after the blanks that follow the name (none without a blank: empty, or
               // the row's missing error)
    Letter,    // the first character after any blanks, a letter (else fatal error 5), upper-cased
    Digits,    // the digits of the next word (of its first 69 characters), up to the last digit
};
struct BuiltinValueRow {
    const char* name;          // upper-case letters, as a script writes it
    uint8_t place;             // its place in the search order, 0 looked for first; the places of
                               // all rows together are 0, 1, 2 ... without a gap
    ValueOperand operand;
    int missing_error;         // Word: fatal error when no blank follows the name (0: empty operand)
    // The value for `operand` (as taken above; Letter: the one upper-case letter) into `out`.
    void (*value)(Session& session, const std::string& operand, std::string& out);
    const char* not_after = nullptr;   // the name right after this text is no match
};

// How a condition word takes its operand.
enum class ConditionOperand : uint8_t {
    None,      // no operand
    Word,      // the next word, expanded and trimmed (none: the row's missing error)
    Class,     // letter "=" class word (FLOPPY360 FLOPPY120 FLOPPY720 FLOPPY144 FIXED UNKNOWN),
               // expanded and upper-cased, passed as "L=CLASS"; none: the missing error, no "="
               // or a malformed one: the malformed error
};
struct ConditionWordRow {
    const char* name;          // upper-case letters and digits
    ConditionOperand operand;
    int missing_error;
    int malformed_error;       // Class only
    // The truth for `operand`; a fatal error number set in `error` ends the condition instead.
    bool (*test)(Session& session, const std::string& operand, int& error);
};

// ---- the module -----------------------------------------------------------------------------
struct Module {
    const char* name;                                 // its folder
    std::span<const CommandRow> commands;             // keywords it carries out
    std::span<const char* const> default_path;        // keywords that take the default path
    std::span<const char* const> not_carried_out;     // keywords that report error 134 ...
    Handler not_carried_out_handler = nullptr;        // ... through this handler (kept with each)
    std::span<const BuiltinValueRow> values;
    std::span<const ConditionWordRow> words;
    // Makes the subsystem's state record in a new session (null: it keeps none). No module has a
    // destroy entry: the session destroys the records when it goes (Session::destroy_states).
    void (*create_state)(Session& session) = nullptr;
    // The settings of its record that a nested run (ExecuteScript, a key procedure) may change:
    // kept in the record for call level `level` when the run starts, put back when it ends
    // (null: it keeps none). A level outside 0..kSavedLevels - 1 is ignored.
    void (*save_level)(Session& session, int level) = nullptr;
    void (*restore_level)(Session& session, int level) = nullptr;
};
// The call levels whose settings the modules keep (0 the main script, nested runs 1..9).
constexpr int kSavedLevels = 10;
constexpr bool is_saved_level(int level) { return level >= 0 && level < kSavedLevels; }
// The modules of a run, in layer order (the lowest first).
using ModuleTable = std::span<const Module* const>;

// ---- what a session derives from its modules ------------------------------------------------
struct ValueMatch {
    const BuiltinValueRow* row = nullptr;   // null: no built-in name in the text
    size_t at = 0;
    size_t length = 0;
};

class ModuleIndex {
public:
    // Builds the indexes of `table`, refusing a faulty row (see above). Also each keyword that is
    // no keyword of the table, or that two rows claim, ends the process (code 255).
    void build(ModuleTable table);
    ModuleTable table() const { return table_; }

    // Dispatch. The handler of a token: nullptr for the default path and for tokens outside the
    // table; a keyword that is not carried out gets the handler its module gave with it.
    Handler handler(int token) const { return token <= 0 || token >= TK_Assignment ? nullptr : entries_[token].handler; }
    uint8_t flags(int token) const { return token <= 0 || token >= TK_Assignment ? 0 : entries_[token].flags; }
    KeywordFate fate(int token) const {
        return token <= 0 || token >= TK_Assignment ? KeywordFate::Unclaimed : entries_[token].fate;
    }
    // Spellings of keywords without a fate.
    std::vector<std::string> unclaimed_keywords() const;

    // Built-in values. The first row of the search order whose name occurs in `u` (upper-cased
    // text), at its first occurrence there.
    ValueMatch find_first_value(const std::string& u) const;
    // Places of the search order below the highest one that no row fills.
    std::vector<int> unfilled_places() const;
    // The names: built-in values in search order, condition words in table order.
    std::vector<std::string> value_names() const;
    std::vector<std::string> word_names() const;

    // Condition words. The word whose name stands at `i` of the upper-cased text, followed by a
    // blank or the end; null when none does.
    const ConditionWordRow* condition_word_at(const std::string& u, size_t i, size_t& length) const;
    // The word spelled `name`, or null.
    const ConditionWordRow* find_condition_word(std::string_view name) const;

private:
    struct Entry {
        Handler handler = nullptr;
        uint8_t flags = 0;
        KeywordFate fate = KeywordFate::Unclaimed;
    };
    struct ValueKey {
        const char* name = nullptr;
        uint8_t length = 0;
    };
    void add_commands(const Module& module);
    void add_values(std::span<const BuiltinValueRow> rows);
    void add_words(std::span<const ConditionWordRow> rows);
    Entry& claim(const char* keyword, KeywordFate fate);

    ModuleTable table_;
    Entry entries_[TK_Assignment];
    std::vector<const BuiltinValueRow*> value_by_place_;   // null: no row for that place
    std::vector<ValueKey> value_key_;                      // by place
    std::array<std::vector<uint8_t>, 26> value_bucket_;    // places by first letter, ascending
    std::vector<const ConditionWordRow*> words_;
    std::vector<uint8_t> word_length_;
    std::array<std::vector<uint8_t>, 36> word_bucket_;     // 0-9, A-Z
};
