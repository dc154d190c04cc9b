// The registered rows of built-in values and condition words, and the indexes that find their
// names in a text. Built once at registration; the expansion reads them on every line.
#include <array>
#include <cstring>

#include "platform/host.h"
#include "vars/internal.h"

namespace vars {
namespace {

constexpr size_t kMaxRows = 255;        // row indexes are bytes
constexpr size_t kMaxNameLength = 255;  // name lengths are bytes

struct ValueKey {
    const char* name = nullptr;
    uint8_t length = 0;
};

struct Rows {
    std::vector<const BuiltinValueRow*> value_by_place;   // null: no row for that place yet
    std::vector<ValueKey> value_key;                      // by place
    std::array<std::vector<uint8_t>, 26> value_bucket;    // places by first letter, ascending
    std::vector<const ConditionWordRow*> words;
    std::vector<uint8_t> word_length;
    std::array<std::vector<uint8_t>, 36> word_bucket;     // 0-9, A-Z
};
Rows g_rows;

int word_slot(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return 10 + c - 'A';
    return -1;
}

[[noreturn]] void refuse(const char* table, const char* name, const char* why) {
    host::console_printf("\n%s: \"%s\" %s\n", table, name ? name : "", why);
    host::exit_process(255);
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

ValueMatch find_first_value(const std::string& u) {
    const Rows& r = g_rows;
    const ValueKey* keys = r.value_key.data();
    size_t best = r.value_key.size();
    size_t at = 0;
    for (size_t i = 0; i < u.size(); ++i) {
        unsigned char c = (unsigned char)u[i];
        if (c < 'A' || c > 'Z') continue;
        for (uint8_t place : r.value_bucket[c - 'A']) {
            if (place >= best) break;
            const ValueKey& k = keys[place];
            size_t n = k.length;
            if (i + n > u.size() || u[i + 1] != k.name[1]) continue;
            if (std::memcmp(u.data() + i, k.name, n) != 0) continue;
            const char* before = r.value_by_place[place]->not_after;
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
    if (best >= r.value_key.size()) return {};
    return {r.value_by_place[best], at, keys[best].length};
}

const ConditionWordRow* condition_word_at(const std::string& u, size_t i, size_t& length) {
    int s = word_slot((unsigned char)u[i]);
    if (s < 0) return nullptr;
    for (uint8_t index : g_rows.word_bucket[s]) {
        size_t n = g_rows.word_length[index];
        if (i + n > u.size()) continue;
        if (std::memcmp(u.data() + i, g_rows.words[index]->name, n) != 0) continue;
        if (i + n == u.size() || blank(u[i + n])) {
            length = n;
            return g_rows.words[index];
        }
    }
    return nullptr;
}

const ConditionWordRow* find_condition_word(std::string_view name) {
    if (name.empty()) return nullptr;
    int s = word_slot((unsigned char)name[0]);
    if (s < 0) return nullptr;
    for (uint8_t index : g_rows.word_bucket[s])
        if (name == g_rows.words[index]->name) return g_rows.words[index];
    return nullptr;
}

}  // namespace vars

void register_builtin_values(const BuiltinValueRow* rows, size_t count) {
    vars::Rows& r = vars::g_rows;
    for (size_t i = 0; i < count; ++i) {
        const BuiltinValueRow& row = rows[i];
        const char* t = "built-in values";
        if (!vars::well_formed(row.name, 2, false)) vars::refuse(t, row.name, "is no upper-case name");
        if (!row.value) vars::refuse(t, row.name, "has no value");
        if (row.place >= vars::kMaxRows) vars::refuse(t, row.name, "has no place");
        for (const BuiltinValueRow* other : r.value_by_place)
            if (other && std::strcmp(other->name, row.name) == 0) vars::refuse(t, row.name, "registered twice");
        if (row.place < r.value_by_place.size() && r.value_by_place[row.place])
            vars::refuse(t, row.name, "takes a place already taken");
        if (row.place >= r.value_by_place.size()) {
            r.value_by_place.resize(row.place + 1, nullptr);
            r.value_key.resize(row.place + 1);
        }
        r.value_by_place[row.place] = &row;
        r.value_key[row.place] = {row.name, (uint8_t)std::strlen(row.name)};
    }
    for (auto& bucket : r.value_bucket) bucket.clear();
    for (size_t place = 0; place < r.value_by_place.size(); ++place)
        if (r.value_by_place[place]) r.value_bucket[r.value_key[place].name[0] - 'A'].push_back((uint8_t)place);
}

void register_condition_words(const ConditionWordRow* rows, size_t count) {
    vars::Rows& r = vars::g_rows;
    for (size_t i = 0; i < count; ++i) {
        const ConditionWordRow& row = rows[i];
        const char* t = "condition words";
        if (!vars::well_formed(row.name, 1, true)) vars::refuse(t, row.name, "is no upper-case name");
        if (!row.test) vars::refuse(t, row.name, "has no test");
        if (vars::find_condition_word(row.name)) vars::refuse(t, row.name, "registered twice");
        if (r.words.size() >= vars::kMaxRows) vars::refuse(t, row.name, "is one too many");
        r.word_bucket[vars::word_slot((unsigned char)row.name[0])].push_back((uint8_t)r.words.size());
        r.words.push_back(&row);
        r.word_length.push_back((uint8_t)std::strlen(row.name));
    }
}

std::vector<int> unfilled_builtin_places() {
    std::vector<int> out;
    for (size_t place = 0; place < vars::g_rows.value_by_place.size(); ++place)
        if (!vars::g_rows.value_by_place[place]) out.push_back((int)place);
    return out;
}

std::vector<std::string> builtin_value_names() {
    std::vector<std::string> out;
    for (const BuiltinValueRow* row : vars::g_rows.value_by_place)
        if (row) out.emplace_back(row->name);
    return out;
}

std::vector<std::string> condition_word_names() {
    std::vector<std::string> out;
    for (const ConditionWordRow* row : vars::g_rows.words) out.emplace_back(row->name);
    return out;
}

void reset_builtin_rows() { vars::g_rows = vars::Rows(); }
