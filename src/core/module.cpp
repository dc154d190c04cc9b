// The indexes a session builds from its modules: command rows by token, built-in values by
// place and first letter, condition words by first character.
#include "core/module.h"

#include <cstring>

#include "core/ascii.h"
#include "platform/host.h"

namespace {

constexpr size_t kMaxRows = 255;        // row indexes are bytes
constexpr size_t kMaxNameLength = 255;  // name lengths are bytes

[[noreturn]] void refuse(const char* table, const char* name, const char* why) {
    host::console_printf("\n%s: \"%s\" %s\n", table, name ? name : "", why);
    host::exit_process(255);
}

int word_slot(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return 10 + c - 'A';
    return -1;
}

// Upper-case letters (and, after the first, digits where `digits` allows), `min` to 255 long.
bool well_formed(const char* name, size_t min, bool digits_first) {
    if (!name) return false;
    size_t n = std::strlen(name);
    if (n < min || n > kMaxNameLength) return false;
    for (size_t k = 0; k < n; ++k) {
        unsigned char c = (unsigned char)name[k];
        bool upper = c >= 'A' && c <= 'Z';
        bool digit = c >= '0' && c <= '9';
        if (!upper && !(digit && (k > 0 || digits_first))) return false;
    }
    return true;
}

}  // namespace

void ModuleIndex::build(ModuleTable table) {
    table_ = table;
    for (Entry& e : entries_) e = Entry();
    value_by_place_.clear();
    value_key_.clear();
    words_.clear();
    word_length_.clear();
    for (auto& bucket : value_bucket_) bucket.clear();
    for (auto& bucket : word_bucket_) bucket.clear();
    for (const Module* module : table) {
        add_commands(*module);
        add_values(module->values);
        add_words(module->words);
    }
}

// ---- commands -------------------------------------------------------------------------------

ModuleIndex::Entry& ModuleIndex::claim(const char* keyword, KeywordFate fate) {
    int token = find_keyword(keyword, std::strlen(keyword));
    if (token <= 0 || token >= TK_Assignment || !equal_nocase(g_keyword_table[token].name, keyword)) {
        host::console_printf("\ncommand table: \"%s\" is not a keyword\n", keyword);
        host::exit_process(255);
    }
    if (entries_[token].fate != KeywordFate::Unclaimed) {
        host::console_printf("\ncommand table: \"%s\" registered twice\n", keyword);
        host::exit_process(255);
    }
    entries_[token].fate = fate;
    return entries_[token];
}

void ModuleIndex::add_commands(const Module& module) {
    for (const CommandRow& row : module.commands) {
        Entry& e = claim(row.keyword, KeywordFate::Registered);
        e.handler = row.handler;
        e.flags = row.flags;
    }
    for (const char* keyword : module.default_path) claim(keyword, KeywordFate::DefaultPath);
    for (const char* keyword : module.not_carried_out)
        claim(keyword, KeywordFate::NotCarriedOut).handler = module.not_carried_out_handler;
}

std::vector<std::string> ModuleIndex::unclaimed_keywords() const {
    std::vector<std::string> out;
    for (int t = 1; t < TK_Assignment; ++t)
        if (entries_[t].fate == KeywordFate::Unclaimed) out.emplace_back(g_keyword_table[t].name);
    return out;
}

// ---- built-in values ------------------------------------------------------------------------

void ModuleIndex::add_values(std::span<const BuiltinValueRow> rows) {
    for (const BuiltinValueRow& row : rows) {
        const char* t = "built-in values";
        if (!well_formed(row.name, 2, false)) refuse(t, row.name, "is no upper-case name");
        if (!row.value) refuse(t, row.name, "has no value");
        if (row.place >= kMaxRows) refuse(t, row.name, "has no place");
        for (const BuiltinValueRow* other : value_by_place_)
            if (other && std::strcmp(other->name, row.name) == 0) refuse(t, row.name, "registered twice");
        if (row.place < value_by_place_.size() && value_by_place_[row.place])
            refuse(t, row.name, "takes a place already taken");
        if (row.place >= value_by_place_.size()) {
            value_by_place_.resize(row.place + 1, nullptr);
            value_key_.resize(row.place + 1);
        }
        value_by_place_[row.place] = &row;
        value_key_[row.place] = {row.name, (uint8_t)std::strlen(row.name)};
    }
    for (auto& bucket : value_bucket_) bucket.clear();
    for (size_t place = 0; place < value_by_place_.size(); ++place)
        if (value_by_place_[place]) value_bucket_[value_key_[place].name[0] - 'A'].push_back((uint8_t)place);
}

ValueMatch ModuleIndex::find_first_value(const std::string& u) const {
    const ValueKey* keys = value_key_.data();
    size_t best = value_key_.size();
    size_t at = 0;
    for (size_t i = 0; i < u.size(); ++i) {
        unsigned char c = (unsigned char)u[i];
        if (c < 'A' || c > 'Z') continue;
        for (uint8_t place : value_bucket_[c - 'A']) {
            if (place >= best) break;
            const ValueKey& k = keys[place];
            size_t n = k.length;
            if (i + n > u.size() || u[i + 1] != k.name[1]) continue;
            if (std::memcmp(u.data() + i, k.name, n) != 0) continue;
            const char* before = value_by_place_[place]->not_after;
            if (before) {
                size_t b = std::strlen(before);
                if (i >= b && u.compare(i - b, b, before) == 0) continue;
            }
            best = place;
            at = i;
            break;
        }
        if (best == 0) break;
    }
    if (best >= value_key_.size()) return {};
    return {value_by_place_[best], at, keys[best].length};
}

std::vector<int> ModuleIndex::unfilled_places() const {
    std::vector<int> out;
    for (size_t place = 0; place < value_by_place_.size(); ++place)
        if (!value_by_place_[place]) out.push_back((int)place);
    return out;
}

std::vector<std::string> ModuleIndex::value_names() const {
    std::vector<std::string> out;
    for (const BuiltinValueRow* row : value_by_place_)
        if (row) out.emplace_back(row->name);
    return out;
}

// ---- condition words ------------------------------------------------------------------------

void ModuleIndex::add_words(std::span<const ConditionWordRow> rows) {
    for (const ConditionWordRow& row : rows) {
        const char* t = "condition words";
        if (!well_formed(row.name, 1, true)) refuse(t, row.name, "is no upper-case name");
        if (!row.test) refuse(t, row.name, "has no test");
        if (find_condition_word(row.name)) refuse(t, row.name, "registered twice");
        if (words_.size() >= kMaxRows) refuse(t, row.name, "is one too many");
        word_bucket_[word_slot((unsigned char)row.name[0])].push_back((uint8_t)words_.size());
        words_.push_back(&row);
        word_length_.push_back((uint8_t)std::strlen(row.name));
    }
}

const ConditionWordRow* ModuleIndex::condition_word_at(const std::string& u, size_t i, size_t& length) const {
    int s = word_slot((unsigned char)u[i]);
    if (s < 0) return nullptr;
    for (uint8_t index : word_bucket_[s]) {
        size_t n = word_length_[index];
        if (i + n > u.size()) continue;
        if (std::memcmp(u.data() + i, words_[index]->name, n) != 0) continue;
        if (i + n == u.size() || is_space((unsigned char)u[i + n])) {
            length = n;
            return words_[index];
        }
    }
    return nullptr;
}

const ConditionWordRow* ModuleIndex::find_condition_word(std::string_view name) const {
    if (name.empty()) return nullptr;
    int s = word_slot((unsigned char)name[0]);
    if (s < 0) return nullptr;
    for (uint8_t index : word_bucket_[s])
        if (name == words_[index]->name) return words_[index];
    return nullptr;
}

std::vector<std::string> ModuleIndex::word_names() const {
    std::vector<std::string> out;
    for (const ConditionWordRow* row : words_) out.emplace_back(row->name);
    return out;
}
