// The variable store: numbered register, level tables, TextArrays, DefineVariables blocks,
// lookup, conversion to and from text, assignment lines and the listing.
#include <cstdio>
#include <cstring>

#include "core/cursor.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "core/keywords.h"
#include "core/runtime.h"
#include "vars/internal.h"
#include "vars/register.h"

namespace vars {
namespace {

// The first character of a Logical value, upper-cased the country's way; 0 for an empty value.
int logical_letter(const Session& session, const std::string& value) { return value.empty() ? 0 : upper_case_char(session, static_cast<uint8_t>(value[0])); }

// limit is the highest number allowed for the kind; numbers start at 1.
struct NumberedKind {
    const char* prefix;       // upper case, as searched while reading
    const char* spelling;     // as the generated name spells it
    int limit;
};
// The position here is also the index into g_numbered_register.numbers, and
// name_numbered_variables() relies on it to choose the table. Reordering the entries would put the
// variables into tables of the wrong type.
constexpr NumberedKind kNumbered[4] = {
    {"[NUMBER", "[Number", 20}, {"[DIR", "[Dir", 20}, {"[STRING", "[String", 50}, {"[YESORNO", "[YesOrNo", 20},
};
// Reading scans the prefixes in this order: Dir, Number, String, YesOrNo.
constexpr int kScanOrder[4] = {1, 0, 2, 3};

bool name_matches(const std::string& stored, std::string_view searched) {
    if (searched.empty() || stored.empty() || searched.size() > stored.size()) return false;
    return starts_with_nocase(stored, searched);
}

// The generated name of numbered variable `n` of kind `k`, padded to 11 characters.
std::string numbered_name(int k, int n) {
    // "[Number5]" has 9 characters and gets two blanks; "[YesOrNo20]" already has 11.
    std::string name = std::string(kNumbered[k].spelling) + std::to_string(n) + "]";
    while (name.size() < 11) name += ' ';
    return name;
}

}  // namespace

Found lookup(Session& session, std::string_view name, bool text_arrays) {
    Found f;
    const VarsState& state = vars_state(session);
    if (text_arrays) {
        for (int s = 0; s < kTextArraySlots; ++s)
            if (name_matches(state.text_arrays[s].name, name)) return {VK_TextArray, -1, s};
    }
    int top = variable_level(session);
    for (int level = 0; level <= top; ++level) {
        const LevelTables& t = state.level_tables[level];
        for (size_t i = 0; i < t.numbers.size(); ++i)
            if (name_matches(t.numbers[i].name, name)) return {VK_Number, level, (int)i};
        for (size_t i = 0; i < t.directories.size(); ++i)
            if (name_matches(t.directories[i].name, name)) return {VK_Directory, level, (int)i};
        for (size_t i = 0; i < t.texts.size(); ++i)
            if (name_matches(t.texts[i].name, name)) return {VK_Text, level, (int)i};
        for (size_t i = 0; i < t.logicals.size(); ++i)
            if (name_matches(t.logicals[i].name, name)) return {VK_Logical, level, (int)i};
    }
    return f;
}

int32_t* number_at(VarsState& state, const Found& f) { return &state.level_tables[f.level].numbers[f.index].value; }
std::string* text_at(VarsState& state, const Found& f) {
    LevelTables& t = state.level_tables[f.level];
    return f.kind == VK_Directory ? &t.directories[f.index].value : &t.texts[f.index].value;
}
uint8_t* logical_at(VarsState& state, const Found& f) { return &state.level_tables[f.level].logicals[f.index].value; }

std::string value_text(const Session& session, VarsState& state, const Found& f) {
    switch (f.kind) {
        case VK_Number: return decimal(*number_at(state, f));
        case VK_Directory: case VK_Text: return *text_at(state, f);
        case VK_Logical: return std::string(1, *logical_at(state, f) ? yes(session) : no(session));
        default: return "";
    }
}

namespace {

// ---- DefineVariables -------------------------------------------------------------------------

bool is_word(const char* text, const char* word) {
    if (!text) return false;
    while (blank(*text)) ++text;
    size_t n = std::strlen(word);
    return starts_with_nocase(text, word) && (text[n] == 0 || blank(text[n]));
}

constexpr const char* kReservedPrefixes[] = {
    "[Dir", "[Number", "[String", "[YesOrNo", "[AdditionalSpaceRequired]", "[BootDrive]",
    "[CommandLine", "[InstallationDirectory]", "[QUILLSETExitCode]", "[InstallFromDirectory]",
    "[InstallFromDrive]", "[Point", "[WindowsDirectory]",
};

// Name syntax check: false (after counting the error) when the definition is to be skipped.
bool check_variable_name(Session& session, const std::string& name, int line) {
    if (vars_state(session).no_syntax_check) return true;
    if (name.empty() || name[0] != '[') { count_error(session, 92, name, line); return false; }
    if (name.back() != ']') { count_error(session, 93, name, line); return false; }
    if (name.size() < 2 || !letter(name[1])) { count_error(session, 98, name, line); return false; }
    for (const char* p : kReservedPrefixes)
        if (starts_with_nocase(name, p)) { count_error(session, 98, p, line); return false; }
    for (int t = 1; t <= kKeywordCount && g_keyword_table[t].name; ++t)
        if (starts_with_nocase(name, g_keyword_table[t].name)) {
            count_error(session, 98, g_keyword_table[t].name, line);
            return false;
        }
    return true;
}

void name_numbered_variables(const NumberedRegister& reg, LevelTables& t) {
    for (int n : reg.numbers[0]) t.numbers.push_back({numbered_name(0, n), 0});
    for (int n : reg.numbers[1]) t.directories.push_back({numbered_name(1, n), ""});
    for (int n : reg.numbers[2]) t.texts.push_back({numbered_name(2, n), ""});
    for (int n : reg.numbers[3]) t.logicals.push_back({numbered_name(3, n), 0});
}

void set_up_level0_numbered(VarsState& state) {
    LevelTables& t = state.level_tables[0];
    t = LevelTables{};
    t.created = true;
    name_numbered_variables(state.numbered_register, t);
}

[[noreturn]] void end_with_count(Session& session) {
    host::console_printf("\n     %i Variable definition error(s) during compile\n", (int)session.run.compile_error_count);
    end_program(31);
}

void define_one(Session& session, LineNode* node, bool no_expansion, bool at_run_time, int level) {
    VarsState& state = vars_state(session);
    std::string text = node->text;
    int line = node->line + 1;
    size_t p = 0;
    while (p < text.size() && blank(text[p])) ++p;
    std::string rest = text.substr(p);
    int kind;
    size_t skip;
    if (starts_with_nocase(rest, "Number")) { kind = VK_Number; skip = 6; }
    else if (starts_with_nocase(rest, "TextArray")) { kind = VK_TextArray; skip = 9; }
    else if (starts_with_nocase(rest, "Text")) { kind = VK_Text; skip = 4; }
    else if (starts_with_nocase(rest, "Directory")) { kind = VK_Directory; skip = 9; }
    else if (starts_with_nocase(rest, "Logical")) { kind = VK_Logical; skip = 7; }
    else { count_error(session, 85, "*", line); return; }
    size_t q = skip;
    while (q < rest.size() && blank(rest[q])) ++q;
    std::string name = word_at(rest, q);
    q += name.size();
    if (!check_variable_name(session, name, line)) return;
    if (kind == VK_TextArray) collapse(name);
    Found existing = lookup(session, name);
    if (existing.kind != VK_None) {
        // A block run again at a level whose tables it filled before finds its variables again.
        if (at_run_time && existing.level == level && existing.kind != VK_TextArray) return;
        if (at_run_time && existing.kind == VK_TextArray) return;
        count_error(session, 100, name, line);
        return;
    }
    if (kind == VK_TextArray) {
        for (auto& slot : state.text_arrays)
            if (slot.name.empty()) {
                slot.name = name;
                slot.elements.clear();
                return;
            }
        count_error(session, 90, name, line);   // all ten slots in use
        return;
    }
    LevelTables& t = state.level_tables[level];
    // The entry gets its name now; its value follows.
    Found f{kind, level, 0};
    switch (kind) {
        case VK_Number: f.index = (int)t.numbers.size(); t.numbers.push_back({name, 0}); break;
        case VK_Directory: f.index = (int)t.directories.size(); t.directories.push_back({name, ""}); break;
        case VK_Text: f.index = (int)t.texts.size(); t.texts.push_back({name, ""}); break;
        default: f.index = (int)t.logicals.size(); t.logicals.push_back({name, 0}); break;
    }
    std::string after = rest.substr(q);
    size_t r = 0;
    while (r < after.size() && blank(after[r])) ++r;
    if (r == after.size()) return;             // no initial value
    size_t assign = after.find(":=");
    if (assign == std::string::npos) { count_error(session, 83, name, line); return; }
    std::string value = after.substr(assign + 2);
    trim_leading(value);
    if (kind == VK_Text || kind == VK_Directory) unquote(value);
    if (!no_expansion) expand_text_in(session, value);
    switch (kind) {
        case VK_Number: {
            collapse(value);
            std::string digits = value;
            bool negative = !digits.empty() && digits[0] == '-';
            if (negative) digits.erase(0, 1);
            bool ok = true;
            for (char c : digits) if (!digit(c)) ok = false;
            if (!ok) count_error(session, 84, value, line);
            uint32_t v = 0;
            for (char c : digits) {
                if (!digit(c)) break;
                v = v * 10u + (uint32_t)(c - '0');
            }
            *number_at(state, f) = (int32_t)(negative ? 0u - v : v);
            break;
        }
        case VK_Text: *text_at(state, f) = value; break;
        case VK_Directory:
            *text_at(state, f) = value;
            if (state.directory_checking && !directory_check(value)) count_error(session, 87, name, line);
            break;
        default: {
            collapse(value);
            int c = logical_letter(session, value);
            if (c && c == logical_letter(session, std::string(1, yes(session)))) *logical_at(state, f) = 1;
            else if (c && c == logical_letter(session, std::string(1, no(session)))) *logical_at(state, f) = 0;
            else count_error(session, 88, name, line);
            break;
        }
    }
}

LineNode* define_block(Session& session, LineNode* first, bool at_run_time) {
    VarsState& state = vars_state(session);
    int level = variable_level(session);
    LineNode* block = first;
    if (!at_run_time) {
        // The main script's compile sets level 0 up once; a script compiled later for
        // ExecuteScript keeps the values (its own block is processed when it runs).
        if (state.level_tables[0].created) return first;
        while (block && (!block->text || !*block->text)) block = block->next;
        if (!block || !is_word(block->text, "DefineVariables")) {
            set_up_level0_numbered(state);
            state.last_defined_level = level;
            return first;
        }
    } else {
        if (level == state.last_defined_level) {
            LineNode* n = block->next;
            while (n && !is_word(n->text, "EndDefineVariables")) n = n->next;
            return n ? n : block;
        }
    }
    state.last_defined_level = level;
    const int line_before = session.line_number;
    // The option word.
    bool no_expansion = false;
    {
        const char* t = block->text;
        while (blank(*t)) ++t;
        t += std::strlen("DefineVariables");
        while (blank(*t)) ++t;
        std::string option = word_at(t, 0);
        if (equal_nocase(option, "NoSyntaxCheck")) state.no_syntax_check = true;
        else if (equal_nocase(option, "NoExpansion")) no_expansion = true;
    }
    // Counting pass (also finds the end of the block).
    LineNode* end = nullptr;
    for (LineNode* n = block->next; n; n = n->next) {
        if (!n->text) continue;
        if (is_word(n->text, "EndDefineVariables")) { end = n; break; }
        if (std::strncmp(n->text, "sdf", 3) == 0) {
            size_t k = 3;
            while (n->text[k] && blank(n->text[k])) ++k;
            std::memmove(n->text, n->text + k, std::strlen(n->text + k) + 1);
        }
    }
    if (!end) {
        count_error(session, 94, "%d", block->line + 1);
        end_program(31);
    }
    if (!at_run_time) {
        set_up_level0_numbered(state);
    } else {
        state.level_tables[level].created = true;
    }
    for (LineNode* n = block->next; n && n != end; n = n->next) {
        if (!n->text || !*n->text) continue;
        session.line_number = n->line;
        define_one(session, n, no_expansion, at_run_time, level);
    }
    session.line_number = end->line;
    if (session.run.compile_error_count) end_with_count(session);
    if (at_run_time) session.line_number = line_before;
    return at_run_time ? end : end->next;
}

}  // namespace
}  // namespace vars

using namespace vars;

// ---- reading time ----------------------------------------------------------------------------

void register_line_variables(Session& session, const char* text, int line) {
    guarded_void(session, [&] {
        if (!text) return;
        std::string u = ascii_upper(text);
        NumberedRegister& reg = vars_state(session).numbered_register;
        for (int order = 0; order < 4; ++order) {
            int k = kScanOrder[order];
            std::string_view prefix = kNumbered[k].prefix;
            for (size_t at = u.find(prefix); at != std::string::npos; at = u.find(prefix, at + 1)) {
                size_t p = at + prefix.size();
                int n = -1;
                if (p < u.size() && digit(u[p])) {
                    if (p + 1 < u.size() && u[p + 1] == ']') n = u[p] - '0';
                    else if (p + 2 < u.size() && digit(u[p + 1]) && u[p + 2] == ']')
                        n = (u[p] - '0') * 10 + (u[p + 1] - '0');
                }
                if (n < 1 || n > kNumbered[k].limit) {
                    count_error(session, 90, "*", line);
                    continue;
                }
                auto& list = reg.numbers[k];
                bool known = false;
                for (int m : list) if (m == n) known = true;
                if (known) continue;
                if ((int)list.size() >= kNumbered[k].limit) { count_error(session, 90, "*", line); continue; }
                list.push_back(n);
                ++reg.total;
            }
        }
    });
}

// ---- DefineVariables and name checks ---------------------------------------------------------

LineNode* define_variables(Session& session, LineNode* head, bool at_run_time) {
    return guarded<LineNode*>(session, head, [&] { return define_block(session, head, at_run_time); });
}

void check_name_collision(Session& session, int number, const char* text, int line) {
    const VarsState& state = vars_state(session);
    if (state.no_syntax_check || !text) return;
    while (blank(*text)) ++text;
    std::string word = word_at(text, 0);
    if (word.empty()) return;
    bool clash = false;
    auto test = [&](const std::string& name) { if (name_matches(name, word)) clash = true; };
    for (const auto& t : state.level_tables) {
        for (const auto& e : t.numbers) test(e.name);
        for (const auto& e : t.directories) test(e.name);
        for (const auto& e : t.texts) test(e.name);
        for (const auto& e : t.logicals) test(e.name);
    }
    for (const auto& s : state.text_arrays) test(s.name);
    if (!clash) return;
    if (VarsErrors* errors = session.port<VarsErrors>()) {
        errors->error(session, number, word, false);
        return;
    }
    report_name_clash(session, number, word, line);
}

// ---- lookup ----------------------------------------------------------------------------------

int kind_of_reference(Session& session, const char* text) {
    if (!text) return VK_None;
    std::string_view t(text);
    size_t close = t.find(']');
    std::string_view name = close == std::string_view::npos ? t : t.substr(0, close + 1);
    Found f = lookup(session, name);
    if (f.kind == VK_Text) {
        VarsState& state = vars_state(session);
        auto address = reinterpret_cast<uintptr_t>(text_at(state, f)->c_str());
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%04X:%04X", (unsigned)((address >> 16) & 0xFFFF),
                      (unsigned)(address & 0xFFFF));
        state.address_text = buffer;
    }
    return f.kind;
}

const std::string& last_reference_address(Session& session) { return vars_state(session).address_text; }

void variable_value_text(Session& session, std::string& buffer) {
    size_t p = 0;
    while (p < buffer.size() && blank(buffer[p])) ++p;
    std::string name = word_at(buffer, p);
    Found f = lookup(session, name, false);
    if (f.kind == VK_None) return;
    buffer = value_text(session, vars_state(session), f);
}

void set_variable_from_text(Session& session, const std::string& name_text, const std::string& text) {
    guarded_void(session, [&] {
        size_t p = 0;
        while (p < name_text.size() && blank(name_text[p])) ++p;
        std::string name = word_at(name_text, p);
        Found f = lookup(session, name, false);
        if (f.kind == VK_None) return;
        VarsState& state = vars_state(session);
        std::string value = text;
        trim_leading(value);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        switch (f.kind) {
            case VK_Number: {
                size_t i = 0;
                bool negative = false;
                if (i < value.size() && value[i] == '-') { negative = true; ++i; }
                while (i < value.size() && blank(value[i])) ++i;
                if (i == value.size()) fail(session, 84);
                uint32_t v = 0;
                for (; i < value.size(); ++i) {
                    if (!digit(value[i])) fail(session, 84);
                    v = v * 10u + (uint32_t)(value[i] - '0');
                }
                *number_at(state, f) = (int32_t)(negative ? 0u - v : v);
                break;
            }
            case VK_Directory:
                if (state.directory_checking && !directory_check(value)) fail(session, 87);
                *text_at(state, f) = value;
                break;
            case VK_Text: *text_at(state, f) = value; break;
            default: {
                int c = logical_letter(session, value);
                if (c && c == logical_letter(session, std::string(1, yes(session)))) *logical_at(state, f) = 1;
                else if (c && c == logical_letter(session, std::string(1, no(session)))) *logical_at(state, f) = 0;
                else fail(session, 88);
                break;
            }
        }
    });
}

bool find_number_variable(Session& session, const std::string& name_text, int32_t*& value) {
    size_t p = 0;
    while (p < name_text.size() && blank(name_text[p])) ++p;
    Found f = lookup(session, word_at(name_text, p), false);
    if (f.kind != VK_Number) return false;
    value = number_at(vars_state(session), f);
    return true;
}

// ---- assignment lines ------------------------------------------------------------------------

void assign_line(Session& session, const char* line) {
    guarded_void(session, [&] {
        std::string text = line ? line : "";
        size_t p = 0;
        if (!text.empty() && text[0] == '=') {
            size_t colon = text.find(':');
            p = colon == std::string::npos ? text.size() : colon + 1;
        }
        while (p < text.size() && blank(text[p])) ++p;
        if (p >= text.size()) fail(session, 86);
        size_t e = p + 1;
        while (e < text.size() && !blank(text[e]) && text[e] != '[') ++e;
        std::string name = text.substr(p, e - p);
        size_t assign = text.find(":=", e);
        if (assign == std::string::npos) fail(session, 86);
        std::string value = text.substr(assign + 2);
        trim_leading(value);
        if (value.empty()) fail(session, 86);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        int slot = find_text_array(session, name);
        if (slot >= 0) {
            std::string index;
            bool has_index = e < assign && text[e] == '[';
            if (has_index) {
                index = text.substr(e, assign - e);
                trim(index);
            }
            assign_array_in(session, slot, value, has_index ? &index : nullptr);
            return;
        }
        Found f = lookup(session, name, false);
        VarsState& state = vars_state(session);
        switch (f.kind) {
            case VK_Number:
                number_value_in(session, value);
                *number_at(state, f) = text_to_number(value);
                break;
            case VK_Directory:
                text_value_in(session, value);
                collapse_bs(value);
                if (state.directory_checking && !directory_check(value)) fail(session, 87);
                *text_at(state, f) = value;
                break;
            case VK_Text:
                text_value_in(session, value);
                *text_at(state, f) = value;
                break;
            case VK_Logical:
                text_value_in(session, value);
                *logical_at(state, f) = condition_in(session, value) ? 1 : 0;
                break;
            default: fail(session, 99);
        }
    });
}

// ---- TextArrays ------------------------------------------------------------------------------

int find_text_array(Session& session, const std::string& name_text) {
    std::string name = name_text;
    if (name.empty() || blank(name[0])) return -1;
    collapse(name);
    if (name.empty()) return -1;
    const TextArraySlot* slots = vars_state(session).text_arrays;
    for (int s = 0; s < kTextArraySlots; ++s)
        if (!slots[s].name.empty() && equal_nocase(slots[s].name, name)) return s;
    return -1;
}

int text_array_count(Session& session, int slot) {
    if (slot < 0 || slot >= kTextArraySlots) return 0;
    int n = 0;
    for (const auto& e : vars_state(session).text_arrays[slot].elements) {
        if (!e.present) break;
        ++n;
    }
    return n;
}

std::string text_array_element(Session& session, int slot, int index) {
    if (slot < 0 || slot >= kTextArraySlots || index < 1) return "";
    const auto& list = vars_state(session).text_arrays[slot].elements;
    if ((size_t)index > list.size() || !list[index - 1].present) return "";
    return list[index - 1].text;
}

void set_text_array(Session& session, int slot, const std::vector<std::string>& elements) {
    if (slot < 0 || slot >= kTextArraySlots) return;
    auto& list = vars_state(session).text_arrays[slot].elements;
    list.clear();
    for (const auto& e : elements) list.push_back({true, e});
}

// ---- listing and release ---------------------------------------------------------------------

std::vector<std::string> list_variables(Session& session) {
    const VarsState& state = vars_state(session);
    std::vector<std::string> out;
    char buffer[160];
    auto add = [&] { out.emplace_back(buffer); };
    std::snprintf(buffer, sizeof buffer, "FreeRunMemory = %6ld", (long)host::largest_free_block());
    add();
    // The predefined variables in the order of their names.
    const auto& pv = state.predefined;
    std::snprintf(buffer, sizeof buffer, "P %-23.23s = %-12li", "[AdditionalSpaceRequired]",
                  (long)pv.additional_space_required);
    add();
    std::snprintf(buffer, sizeof buffer, "P %-23.23s = %c", "[BootDrive]", pv.boot_drive ? pv.boot_drive : ' ');
    add();
    std::snprintf(buffer, sizeof buffer, "P %-23.23s = %-49.49s", "[InstallationDirectory]",
                  pv.installation_directory.c_str());
    add();
    std::snprintf(buffer, sizeof buffer, "P %-23.23s = %-49.49s", "[InstallFromDirectory]",
                  pv.install_from_directory.c_str());
    add();
    std::snprintf(buffer, sizeof buffer, "P %-23.23s = %c", "[InstallFromDrive]",
                  pv.install_from_drive ? pv.install_from_drive : ' ');
    add();
    std::snprintf(buffer, sizeof buffer, "P %-23.23s = %-49.49s", "[WindowsDirectory]", pv.windows_directory.c_str());
    add();
    int top = variable_level(session);
    for (int level = 0; level <= top; ++level) {
        const LevelTables& t = state.level_tables[level];
        for (const auto& e : t.numbers) {
            std::snprintf(buffer, sizeof buffer, "N %-12.12s = %-12li", e.name.c_str(), (long)e.value);
            add();
        }
        for (const auto& e : t.directories) {
            std::snprintf(buffer, sizeof buffer, "D %-12.12s = %-60.60s", e.name.c_str(), e.value.c_str());
            add();
        }
        for (const auto& e : t.texts) {
            std::snprintf(buffer, sizeof buffer, "S %-12.12s = %-60.60s", e.name.c_str(), e.value.c_str());
            add();
        }
        for (const auto& e : t.logicals) {
            std::snprintf(buffer, sizeof buffer, "L %-12.12s = %c", e.name.c_str(), e.value ? yes(session) : no(session));
            add();
        }
    }
    return out;
}

void create_vars_state(Session& session) { session.create_state<VarsState>(); }

namespace {
// Between the record's values and their copies of one level: `save` copies the values into
// `kept`, otherwise back.
void pass_vars_level(VarsState& store, VarsLevelSettings& kept, bool save) {
    auto pass = [save](auto& live, auto& copy) {
        if (save) copy = live;
        else live = copy;
    };
    pass(store.builtin_state.escaped, kept.escaped);
    PredefinedValues& p = store.predefined;
    pass(p.boot_drive, kept.boot_drive);
    pass(p.installation_drive, kept.installation_drive);
    pass(p.install_from_drive, kept.install_from_drive);
    pass(p.additional_space_required, kept.additional_space);
    pass(p.installation_directory, kept.installation_directory);
    pass(p.install_from_directory, kept.install_from_directory);
}
}  // namespace

void save_vars_level(Session& session, int level) {
    if (is_saved_level(level)) pass_vars_level(vars_state(session), vars_state(session).level_settings[level], true);
}

void restore_vars_level(Session& session, int level) {
    if (is_saved_level(level)) pass_vars_level(vars_state(session), vars_state(session).level_settings[level], false);
}

void release_variable_store(Session& session) {
    VarsState& state = vars_state(session);
    for (auto& t : state.level_tables) t = LevelTables{};
    for (auto& s : state.text_arrays) s = TextArraySlot{};
}
