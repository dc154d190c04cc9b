// The member window (field access, swap-file paging), name patterns, the file queue commands,
// queue and group sizes, the work directory and the library built-ins.
#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <memory>

#include "library/command_table.h"
#include "core/cursor.h"
#include "core/line.h"
#include "core/messages.h"
#include "library/paths.h"
#include "core/report.h"
#include "library/library.h"
#include "core/keywords.h"
#include "core/runtime.h"
#include "sysinfo/sysinfo.h"
#include "ui/boxes.h"
#include "vars/vars.h"


// ---- member fields ---------------------------------------------------------------------------

namespace {

bool swap_io(Session& session, bool write, uint32_t first, uint8_t* data, size_t size) {
    LibraryContext& L = library_of(session);
    uint32_t at = first * static_cast<uint32_t>(L.entry_size);
    size_t done = 0;
    return (write ? host::write_at(L.swap, at, data, size, done) : host::read_at(L.swap, at, data, size, done)) == host::E_OK &&
           done == size;
}

void write_window_back(Session& session) {
    LibraryContext& L = library_of(session);
    if (!L.window_dirty || !L.swapped || L.swap < 0) return;
    swap_io(session, true, L.window_start, L.window.data(), L.window.size());
    L.window_dirty = false;
}

// Puts the lone entry back into the swap file (when changed) and lets it go.
void drop_lone_entry(Session& session) {
    LibraryContext& L = library_of(session);
    // The buffer is written only when a field in it was set. This must happen before lone is
    // reused or the window reloaded, or the change is lost.
    if (L.lone_index >= 0 && L.lone_dirty && L.swapped && L.swap >= 0)
        swap_io(session, true, static_cast<uint32_t>(L.lone_index), L.lone.data(), L.lone.size());
    L.lone_index = -1;
    L.lone_dirty = false;
}

// The entry bytes of member i, or null when there is no such member. An entry outside the window
// is read on its own, so names queued out of library order cost one entry each; a jump that lands
// a few entries after the previous one (a pass over the directory) moves the window there.
uint8_t* entry_of(Session& session, int i) {
    LibraryContext& L = library_of(session);
    // The pointer returned leads into window or lone and holds only until the next call for
    // another member, which may refill either buffer.
    if (i < 0 || i >= L.count || L.window.empty()) return nullptr;
    uint32_t ui = static_cast<uint32_t>(i);
    // The window is looked at before the lone entry. The two never hold the same member: an entry
    // is read on its own only when it lies outside the window, and it is dropped before the window
    // moves.
    if (ui >= L.window_start && ui < L.window_start + kWindowEntries)
        return L.window.data() + static_cast<size_t>(ui - L.window_start) * L.entry_size;
    if (!L.swapped || L.swap < 0) return nullptr;
    if (L.lone_index == i) return L.lone.data();
    constexpr int kPassReach = 16;
    // A scan that leaves the window with no recent jump reads one entry alone and notes it in
    // last_jump; the next entry then counts as a pass and brings in a whole window. With last_jump
    // 200, member 210 moves the window, while 217 or 199 is read alone.
    bool pass = L.last_jump >= 0 && i > L.last_jump && i - L.last_jump <= kPassReach;
    // This comes before either buffer is refilled. If the window were read first, it could bring
    // in the old bytes of an entry whose changes are still in lone.
    drop_lone_entry(session);
    if (!pass) {
        L.last_jump = i;
        L.lone.assign(static_cast<size_t>(L.entry_size), 0);
        swap_io(session, false, ui, L.lone.data(), L.lone.size());
        L.lone_index = i;
        return L.lone.data();
    }
    L.last_jump = -1;
    // The old window must be saved while window_start still says where it belongs.
    write_window_back(session);
    // Windows begin at multiples of kWindowEntries: were that 64, member 210 would give 210 / 64 *
    // 64 = 192 and lie at place 18 in the window.
    L.window_start = ui / kWindowEntries * kWindowEntries;
    std::fill(L.window.begin(), L.window.end(), 0);
    swap_io(session, false, L.window_start, L.window.data(), L.window.size());
    ++L.pages_read;
    return L.window.data() + static_cast<size_t>(ui - L.window_start) * L.entry_size;
}

uint32_t read_field(Session& session, int i, int field) {
    uint8_t* e = entry_of(session, i);
    return e ? entry_field(e, field) : 0;
}

// The dirty flag follows the buffer the entry came from, so that the right one is written back
// later. Nothing is marked when the member is missing or set_entry_field refuses the change.
void write_field(Session& session, int i, int field, uint32_t value, int size) {
    uint8_t* e = entry_of(session, i);
    if (!e || !set_entry_field(e, field, value, size)) return;
    if (e == library_of(session).lone.data()) library_of(session).lone_dirty = true;
    else library_of(session).window_dirty = true;
}

}  // namespace

uint16_t member_count(Session& session) { return library_of(session).count; }
uint8_t member_byte(Session& session, int i, int field) { return static_cast<uint8_t>(read_field(session, i, field)); }
uint16_t member_word(Session& session, int i, int field) { return static_cast<uint16_t>(read_field(session, i, field)); }
uint32_t member_long(Session& session, int i, int field) { return read_field(session, i, field); }
std::string member_name(Session& session, int i) {
    uint8_t* e = entry_of(session, i);
    return e ? entry_name(e) : "";
}
// The output is zeroed before the checks, so a missing member or another field reads as belonging
// to no group; 0 marks an unused place among the three.
void member_groups(Session& session, int i, int field, uint16_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    if (field != MF_Groups && field != MF_DependentGroups) return;
    uint8_t* e = entry_of(session, i);
    if (e) entry_groups(e, field, out);
}
void set_member_byte(Session& session, int i, int field, uint8_t value) { write_field(session, i, field, value, 1); }
void set_member_word(Session& session, int i, int field, uint16_t value) { write_field(session, i, field, value, 2); }

// Changes still in window or lone are not written back, since the file they belong to is deleted
// here. The handle is closed before the name is deleted, and the indexes are reset so that no
// later access relies on the old lone entry or jump.
void close_swap_file(Session& session) {
    LibraryContext& L = library_of(session);
    L.lone_index = -1;
    L.lone_dirty = false;
    L.last_jump = -1;
    if (L.swap >= 0) {
        host::close_file(L.swap);
        L.swap = -1;
        std::string swap = queue_of(session).work_directory + "\\SWAPFILE.HDR";
        host::delete_file(swap);
    }
    L.swapped = false;
}

// ---- name patterns ---------------------------------------------------------------------------

namespace {
void split_name(const std::string& text, std::string& name, std::string& ext) {
    size_t dot = text.find('.');
    if (dot == std::string::npos) {
        name = text;
        ext = ".";
    } else {
        name = text.substr(0, dot);
        ext = text.substr(dot);
    }
}
bool part_matches(const std::string& pattern, const std::string& member) {
    size_t i = 0;
    for (; i < pattern.size(); ++i) {
        char p = pattern[i];
        if (p == '*') return true;
        if (i >= member.size()) {
            if (p == '?') continue;
            return false;
        }
        if (p != '?' && p != member[i]) return false;
    }
    return i >= member.size();
}
}  // namespace

NamePattern parse_name_pattern(const std::string& text) {
    NamePattern p;
    split_name(ascii_upper(text), p.name, p.ext);
    if (p.name.size() > 8) p.name.resize(8);
    if (p.ext.size() > 4) p.ext.resize(4);
    return p;
}

// Name and extension are matched apart, so * alone takes only members without an extension, while
// *.* takes those and all others.
bool name_matches(const NamePattern& p, const std::string& member) {
    std::string name, ext;
    split_name(ascii_upper(member), name, ext);
    return part_matches(p.name, name) && part_matches(p.ext, ext);
}

// ---- queue sizes -----------------------------------------------------------------------------

void recompute_quesize(Session& session) {
    uint32_t sum = 0;
    for (int i = 0; i < library_of(session).count; ++i)
        if (member_byte(session, i, MF_Queue)) sum += round_up_2048(member_long(session, i, MF_Size));
    // The additional space counts only when something is queued, so an empty queue has size 0. The
    // signed value is added in unsigned arithmetic, which makes a negative amount subtract.
    if (sum != 0) sum += static_cast<uint32_t>(vars_state(session).predefined.additional_space_required);
    queue_of(session).quesize = sum;
}

// Converting a negative delta to unsigned and adding it wraps round to the right difference: 5000
// with a delta of -1000 gives 4000.
void additional_space_changed(Session& session, int32_t delta) { queue_of(session).quesize += static_cast<uint32_t>(delta); }
void adjust_queue_size(Session& session, int32_t delta) { additional_space_changed(session, delta); }

bool files_still_queued(Session& session) { return queue_of(session).queued != 0; }

uint32_t size_of_groups(Session& session, const std::string& list, int* error) {
    std::vector<uint32_t> groups;
    const char* p = list.c_str();
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        uint32_t v = 0;
        while (*p && *p != ' ' && *p != '\t') {
            if (is_digit(static_cast<unsigned char>(*p))) v = v * 10 + static_cast<uint32_t>(*p - '0');
            // Anything above 65535 is held at 65536, which no 16-bit group number equals. The
            // value therefore cannot overflow however many digits follow, and such a group matches
            // nothing.
            if (v > 0xFFFF) v = 0x10000;
            ++p;
        }
        if (v == 0) {
            if (error) *error = 11;
            return 0;
        }
        groups.push_back(v);
    }
    if (!ensure_library_loaded(session)) return 0;
    uint32_t sum = 0;
    for (int i = 0; i < library_of(session).count; ++i) {
        uint16_t g[3];
        member_groups(session, i, MF_Groups, g);
        for (uint16_t own : g)
            for (uint32_t want : groups)
                if (own && own == want) sum += round_up_2048(member_long(session, i, MF_Size));
    }
    return sum;
}

// ---- mode words and targets --------------------------------------------------------------------

namespace {

// The result of read_mode_words. The byte goes into a member's queue field only when given is
// true; otherwise each member takes its own default mode. The target has a meaning only with
// has_target, and error is 0 or the number to report.
struct ModeWords {
    bool given = false;
    uint8_t byte = 0;
    bool has_target = false;
    std::string target;
    int error = 0;
};

// Reads mode words and a "to" target from argument `first` on.
ModeWords read_mode_words(Session& session, const Line& line, int first, bool group_rules) {
    ModeWords m;
    // The words modify this start value in turn, left to right. With one word and no group rules,
    // noreplace gives 0x84, always 0x82, ifnewer 0x81, inquire 0x82 and noinquiry 0x02.
    m.byte = group_rules ? 0x02 : 0x82;
    for (int n = first; n <= kArgumentCount && has_argument(line, n); ++n) {
        std::string w = argument_word(line, n);
        const char* c = w.c_str();
        if (equal_nocase(c, "to") || (w.size() == 2 && starts_with_nocase(c, "to"))) {
            if (!has_argument(line, n + 1)) {
                m.error = 11;
                return m;
            }
            // The target as written in the script line, after the first "to ".
            const char* written = session.node && session.node->text ? session.node->text : line.text;
            std::string three = std::string(argument_rest(line, n)).substr(0, 3);
            const char* at = std::strstr(written, three.c_str());
            // For "to C:\APP" the three characters are "to " and the target starts right after
            // them. When they do not occur in the written line, the text from the next argument on
            // is taken.
            std::string text = at ? at + 3 : argument_rest(line, n + 1);
            trim_leading(text);
            m.has_target = true;
            m.target = text;
            break;
        }
        if (starts_with_nocase(c, "noreplace")) {
            m.given = true;
            m.byte = static_cast<uint8_t>((m.byte | 0x04) & ~0x02);
        } else if (starts_with_nocase(c, "always")) {
            m.given = true;
            m.byte = group_rules ? static_cast<uint8_t>(m.byte & ~0x06) : static_cast<uint8_t>(m.byte | 0x02);
        } else if (starts_with_nocase(c, "ifnewer")) {
            m.given = true;
            m.byte = static_cast<uint8_t>((m.byte | 0x01) & ~0x02);
        } else if (starts_with_nocase(c, "inquire")) {
            m.given = true;
            m.byte = group_rules ? static_cast<uint8_t>((m.byte | 0x80) & ~0x02) : static_cast<uint8_t>(m.byte | 0x80);
        } else if (starts_with_nocase(c, "noinquiry")) {
            m.given = true;
            m.byte = group_rules ? static_cast<uint8_t>(m.byte & ~0x82) : static_cast<uint8_t>(m.byte & ~0x80);
        }
    }
    // Under group rules this bit is added once all words are read: noreplace gives 0x04 and then
    // 0x06, ifnewer 0x01 and then 0x03. For always the steps leave 0, which as a queue byte would
    // mean not queued, so the bit is needed.
    if (m.given && group_rules) m.byte |= 0x02;
    return m;
}

void fatal(Session& session, int n) { report_error(session, n, session.report_line(), true); }

// Slots count from 1 to 512, and slot n is kept at place n - 1 of the targets. A command without a
// target stores an empty string in the current slot. Members refer to a slot by its number, so the
// commands call this before they queue anything.
bool store_target(Session& session, const ModeWords& m) {
    if (queue_of(session).target_slot > 512) {
        fatal(session, 201);
        return false;
    }
    if (static_cast<int>(queue_of(session).targets.size()) < queue_of(session).target_slot) queue_of(session).targets.resize(queue_of(session).target_slot);
    queue_of(session).targets[queue_of(session).target_slot - 1] = m.has_target ? m.target : std::string();
    return true;
}

void queue_member(Session& session, int i, const ModeWords& m) {
    // The count rises only when the member was not queued before, so queuing it twice can change
    // its mode but counts it once.
    if (member_byte(session, i, MF_Queue) == 0) ++queue_of(session).queued;
    set_member_byte(session, i, MF_Queue, m.given ? m.byte : member_byte(session, i, MF_DefaultMode));
    // A target is marked by 0x8000 plus the slot, so slot 3 gives 0x8003. Without a target in the
    // command the member keeps the directory index it had.
    if (m.has_target) set_member_word(session, i, MF_DirIndex, static_cast<uint16_t>(0x8000 + queue_of(session).target_slot));
}

using GroupSet = std::bitset<65536>;

// The members by their name in upper case (name and extension, "." when there is none), so a
// line naming one file finds it without a pass over the whole directory. Built for one block.
class NameIndex {
  public:
    explicit NameIndex(Session& session) : session_(session) {}
    bool literal(const NamePattern& p) const {
        return p.name.find_first_of("*?") == std::string::npos && p.ext.find_first_of("*?") == std::string::npos;
    }
    // The members whose name equals the literal pattern, in library order.
    template <class F> void each_match(const NamePattern& p, F&& f) {
        // Built at the first literal name, so a block made only of wildcards never pays for the
        // index.
        if (!built_) build();
        // Name and extension can be joined because the extension begins with a dot: README gives
        // the key "README." both here and in build.
        std::string key = p.name + p.ext;
        auto lo = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& e, const std::string& k) { return e.key < k; });
        for (; lo != entries_.end() && lo->key == key; ++lo) f(lo->index);
    }

  private:
    struct Entry {
        std::string key;
        int index;
    };
    void build() {
        Session& session = session_;
        built_ = true;
        entries_.reserve(library_of(session).count);
        for (int i = 0; i < library_of(session).count; ++i) {
            std::string name, ext;
            split_name(ascii_upper(member_name(session, i)), name, ext);
            entries_.push_back({name + ext, i});
        }
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.key != b.key ? a.key < b.key : a.index < b.index;
        });
    }
    Session& session_;
    bool built_ = false;
    std::vector<Entry> entries_;
};

void add_dependents(Session& session, int i, GroupSet& set) {
    uint16_t d[3];
    member_groups(session, i, MF_DependentGroups, d);
    for (uint16_t g : d)
        if (g) set.set(g);
}

// Queues every member of a group in the set, until nothing changes.
void close_group(Session& session, GroupSet& set, const ModeWords& m) {
    bool changed = true;
    // One pass is not enough, because a member near the end can bring in a group whose members
    // stand earlier. If member 9 depends on group 5 and member 2 belongs to group 5, member 2 is
    // reached only in the second pass. A pass that changes nothing ends the loop.
    while (changed) {
        changed = false;
        for (int i = 0; i < library_of(session).count; ++i) {
            uint16_t g[3];
            member_groups(session, i, MF_Groups, g);
            if (!((g[0] && set.test(g[0])) || (g[1] && set.test(g[1])) || (g[2] && set.test(g[2])))) continue;
            uint16_t d[3];
            member_groups(session, i, MF_DependentGroups, d);
            for (uint16_t x : d)
                if (x && !set.test(x)) {
                    set.set(x);
                    changed = true;
                }
            // The target is set for every member of the groups, even one queued earlier, while the
            // mode of such a member stays as it was.
            if (m.has_target) set_member_word(session, i, MF_DirIndex, static_cast<uint16_t>(0x8000 + queue_of(session).target_slot));
            if (member_byte(session, i, MF_Queue) == 0) {
                ++queue_of(session).queued;
                set_member_byte(session, i, MF_Queue, m.given ? m.byte : member_byte(session, i, MF_DefaultMode));
                changed = true;
            }
        }
    }
}

// The count drops only for a member that was queued. The all_queued flag is cleared in either
// case, which lets QueFiles and QueFileGroup work again after QueAllFiles.
void unqueue_member(Session& session, int i) {
    if (member_byte(session, i, MF_Queue)) {
        set_member_byte(session, i, MF_Queue, 0);
        if (queue_of(session).queued) --queue_of(session).queued;
    }
    queue_of(session).all_queued = false;
}

void unqueue_groups(Session& session, const std::vector<uint16_t>& list) {
    for (int i = 0; i < library_of(session).count; ++i) {
        uint16_t g[3];
        member_groups(session, i, MF_Groups, g);
        for (uint16_t own : g)
            if (own && std::find(list.begin(), list.end(), own) != list.end()) {
                unqueue_member(session, i);
                break;
            }
    }
    recompute_quesize(session);
}

void add_to_list(std::vector<uint16_t>& list, uint16_t g) {
    if (g && list.size() < 255 && std::find(list.begin(), list.end(), g) == list.end()) list.push_back(g);
}

// A loaded library with members is used as it is. Otherwise loading is tried once and the result
// judged again, since a library without members gives the commands nothing to queue.
bool library_ready(Session& session) {
    if (library_of(session).loaded && library_of(session).count > 0) return true;
    load_library(session);
    return library_of(session).loaded && library_of(session).count > 0;
}

}  // namespace


// ---- commands --------------------------------------------------------------------------------

void cmd_QueAllFiles(Session& session, Line& line) {
    ModeWords m = read_mode_words(session, line, 1, false);
    if (m.error) return fatal(session, m.error);
    if (!library_ready(session)) return;
    // Earlier targets are discarded and slot 1 is the only one left, which is why the members get
    // the fixed value 0x8001, that is 0x8000 + 1.
    queue_of(session).targets.assign(1, m.has_target ? m.target : std::string());
    queue_of(session).target_slot = 1;
    for (int i = 0; i < library_of(session).count; ++i) {
        if (member_byte(session, i, MF_Queue) == 0) ++queue_of(session).queued;
        set_member_byte(session, i, MF_Queue, m.given ? m.byte : member_byte(session, i, MF_DefaultMode));
        if (m.has_target) set_member_word(session, i, MF_DirIndex, 0x8001);
    }
    queue_of(session).all_queued = true;
    uint32_t sum = 0;
    for (int i = 0; i < library_of(session).count; ++i) sum += round_up_2048(member_long(session, i, MF_Size));
    if (sum) sum += static_cast<uint32_t>(vars_state(session).predefined.additional_space_required);
    queue_of(session).quesize = sum;
}

void cmd_QueFiles(Session& session, Line& line) {
    LineNode* end = block_end(session.node, TK_EndQueFiles);
    LineNode* start = session.node;
    if (queue_of(session).all_queued) return finish_block(session, end);
    ModeWords m = read_mode_words(session, line, 1, false);
    if (m.error) {
        fatal(session, m.error);
        return finish_block(session, end);
    }
    // Only an empty queue may lead to a load here; members that are already queued have their
    // queue bytes in the library now held.
    if (queue_of(session).queued == 0 && !library_ready(session)) return finish_block(session, end);
    if (!library_of(session).loaded || library_of(session).count == 0) return finish_block(session, end);
    if (!store_target(session, m)) return finish_block(session, end);
    auto set = std::make_unique<GroupSet>();
    NameIndex index(session);
    // Members named one by one are queued in library order, so the member window passes over the
    // directory once however the names are ordered; every line of a block has the same mode words,
    // so the order changes nothing else. They are queued before any question is asked.
    std::vector<int> named;
    auto queue_named = [&] {
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
        for (int i : named) {
            queue_member(session, i, m);
            add_dependents(session, i, *set);
        }
        named.clear();
    };
    for (LineNode* node = start->next; node && node != end; node = node->next) {
        if (!node->text || !*node->text) continue;
        std::string line = node->text;
        trim_leading(line);
        trim_trailing(line);
        if (line.empty()) continue;
        session.line_number = node->line;
        expand_text(session, line);
        NamePattern p = parse_name_pattern(line);
        bool any = false;
        auto take = [&](int i) {
            any = true;
            queue_member(session, i, m);
            add_dependents(session, i, *set);
        };
        if (index.literal(p)) {
            index.each_match(p, [&](int i) {
                any = true;
                named.push_back(i);
            });
        } else {
            for (int i = 0; i < library_of(session).count; ++i)
                if (name_matches(p, member_name(session, i))) take(i);
        }
        if (!any) {
            queue_named();
            session.line_number = start->line;
            if (!attention_yes_no_box(session, fetch_message(session, 41, {line}))) quit_installation(session, false);
        }
    }
    queue_named();
    session.line_number = start->line;
    // Runs when all lines have been read, so that the set holds the dependent groups of all
    // members named. It writes the current slot into members, so target_slot moves on only
    // afterwards.
    close_group(session, *set, m);
    // A slot without a target is not used up: the next command stores its own target over it.
    if (m.has_target) ++queue_of(session).target_slot;
    recompute_quesize(session);
    finish_block(session, end);
}

void cmd_QueFileGroup(Session& session, Line& line) {
    if (queue_of(session).all_queued) return;
    if (!has_argument(line, 1)) return fatal(session, 11);
    std::vector<uint16_t> groups;
    int n = 1;
    // The leading words made of digits are the groups, at most ten; the first other word ends
    // them, and n then points at the first mode word.
    for (; n <= kArgumentCount && has_argument(line, n) && groups.size() < 10; ++n) {
        std::string w = argument_word(line, n);
        if (w.empty() || !std::all_of(w.begin(), w.end(), [](char c) { return is_digit(static_cast<unsigned char>(c)); }))
            break;
        unsigned long v = std::strtoul(w.c_str(), nullptr, 10);
        if (v == 0 || v > 0xFFFF) return fatal(session, 11);
        groups.push_back(static_cast<uint16_t>(v));
    }
    if (groups.empty()) return fatal(session, 11);
    ModeWords m = read_mode_words(session, line, n, true);
    if (m.error) return fatal(session, m.error);
    if (queue_of(session).queued == 0 && !library_ready(session)) return;
    if (!library_of(session).loaded || library_of(session).count == 0) return;
    if (!store_target(session, m)) return;
    auto set = std::make_unique<GroupSet>();
    for (uint16_t g : groups) set->set(g);
    close_group(session, *set, m);
    recompute_quesize(session);
    if (m.has_target) ++queue_of(session).target_slot;
}

void cmd_UnQueAllFiles(Session& session, Line&) {
    if (queue_of(session).queued == 0) return;
    for (int i = 0; i < library_of(session).count; ++i) set_member_byte(session, i, MF_Queue, 0);
    queue_of(session).all_queued = false;
    queue_of(session).queued = 0;
    queue_of(session).quesize = 0;
}

void cmd_UnQueFileGroup(Session& session, Line& line) {
    if (queue_of(session).queued == 0) return;
    if (!has_argument(line, 1)) return fatal(session, 11);
    std::string w = argument_word(line, 1);
    expand_text(session, w);
    std::string three = w.substr(0, 3);
    size_t blank = three.find(' ');
    if (blank != std::string::npos) three.resize(blank);
    unsigned long v = std::strtoul(three.c_str(), nullptr, 10);
    if (v == 0) return fatal(session, 11);
    std::vector<uint16_t> list{static_cast<uint16_t>(v)};
    // The list starts with the named group and gains the dependent groups of its members, one
    // level deep: the dependents of those groups are not followed, unlike in close_group.
    for (int i = 0; i < library_of(session).count; ++i) {
        uint16_t g[3];
        member_groups(session, i, MF_Groups, g);
        if (g[0] == v || g[1] == v || g[2] == v) {
            uint16_t d[3];
            member_groups(session, i, MF_DependentGroups, d);
            for (uint16_t x : d) add_to_list(list, x);
        }
    }
    unqueue_groups(session, list);
}

void cmd_UnQueFiles(Session& session, Line&) {
    LineNode* end = block_end(session.node, TK_EndUnQueFiles);
    LineNode* start = session.node;
    if (queue_of(session).queued == 0) return finish_block(session, end);
    std::vector<uint16_t> list;
    for (LineNode* node = start->next; node && node != end; node = node->next) {
        if (!node->text || !*node->text) continue;
        std::string line = node->text;
        trim_leading(line);
        trim_trailing(line);
        if (line.empty()) continue;
        expand_text(session, line);
        NamePattern p = parse_name_pattern(line);
        for (int i = 0; i < library_of(session).count; ++i) {
            if (!name_matches(p, member_name(session, i))) continue;
            // Matching members go at once; their dependent groups are only collected here and go
            // together after the block.
            unqueue_member(session, i);
            uint16_t d[3];
            member_groups(session, i, MF_DependentGroups, d);
            for (uint16_t x : d) add_to_list(list, x);
        }
    }
    unqueue_groups(session, list);
    finish_block(session, end);
}

// ---- work directory --------------------------------------------------------------------------

namespace {
// Tells whether a drive can really be written to, by making a directory and a file, reopening the
// file, writing, seeking back and reading. The closing and deleting must succeed as well. What is
// read back is not compared with what was written.
bool probe_drive(char letter) {
    std::string dir = std::string(1, letter) + ":\\AGEMOPLA";
    bool made = false;
    if (!is_directory(dir)) {
        if (host::make_directory(dir) != host::E_OK) return false;
        made = true;
    }
    std::string file = dir + "\\AMMAGATL.EDZ";
    bool ok = false;
    host::Handle h = -1;
    if (host::create_file(file, 0, h) == host::E_OK && host::close_file(h) == host::E_OK &&
        host::open_file(file, host::OPEN_READWRITE, h) == host::E_OK) {
        size_t put = 0, got = 0;
        char back[80];
        uint32_t pos = 0;
        // The file's own path serves as the data. The chain stops at the first call that fails,
        // and fewer bytes written than asked count as a failure.
        ok = host::write_file(h, file.data(), file.size(), put) == host::E_OK && put == file.size() &&
             host::seek_file(h, 0, host::SEEK_FROM_START, pos) == host::E_OK &&
             host::read_file(h, back, sizeof back, got) == host::E_OK;
        if (host::close_file(h) != host::E_OK) ok = false;
        if (host::delete_file(file) != host::E_OK) ok = false;
    }
    if (made) host::remove_directory(dir);
    return ok;
}
}  // namespace

// The drive map's answers; before the survey has built it, the host's own drive kinds.
bool map_built(Session& session) { return session.state<SysinfoState>().drive_map.present_count > 0; }
int class_of(Session& session, char c) {
    if (map_built(session)) return session.state<SysinfoState>().drive_map.entry[c - 'A'].drive_class;
    host::DriveKind k = host::drive_info(c - 'A').kind;
    return k == host::DRV_ABSENT ? DC_ABSENT : k == host::DRV_NETWORK ? DC_REMOTE : DC_LOCAL;
}
bool removable(Session& session, char c) {
    if (map_built(session)) return drive_removable(session, c);
    return host::drive_info(c - 'A').kind == host::DRV_REMOVABLE;
}

std::string make_work_directory(Session& session, uint32_t bytes) {
    QueueState& q = queue_of(session);
    if (q.work_directory_made) return q.work_directory;
    std::string dir;
    // True when the name is the engine's own choice, false when swap_dir supplies it;
    // remove_work_directory needs this to tell whose directory it is.
    q.work_directory_own_name = !(session.startup.swap_dir_given && !session.startup.swap_dir.empty());
    if (!q.work_directory_own_name) {
        dir = session.startup.swap_dir;
    } else {
        char chosen = 0;
        // First choice is a local fixed drive with at least the asked bytes free. The break stands
        // after the probe, so only the first such drive is probed; when that fails, the search
        // goes on to the network drives.
        for (char c = 'C'; c <= 'Z' && !chosen; ++c) {
            int k = class_of(session, c);
            if (k == DC_ABSENT || k == DC_REMOTE || removable(session, c)) continue;
            uint64_t free_bytes = 0, total = 0;
            if (host::disk_space(c - 'A', free_bytes, total) != host::E_OK || free_bytes < bytes) continue;
            if (probe_drive(c)) chosen = c;
            break;
        }
        for (char c = 'C'; c <= 'Z' && !chosen; ++c)
            if (class_of(session, c) == DC_REMOTE && !removable(session, c) && probe_drive(c)) chosen = c;
        // Last come removable drives, judged by total size and not by the bytes asked for:
        // 0x900000 is 9,437,184, so a diskette of 1,457,664 bytes is passed over.
        for (char c = 'A'; c <= 'Y' && !chosen; ++c) {
            uint64_t free_bytes = 0, total = 0;
            if (!removable(session, c) || host::disk_space(c - 'A', free_bytes, total) != host::E_OK || total <= 0x900000)
                continue;
            if (probe_drive(c)) chosen = c;
        }
        if (!chosen) {
            press_a_key_box(session, -1, -1, "NONE", fetch_message(session, 16));
            end_program(session);
        }
        dir = std::string(1, chosen) + ":\\ISFYZQVO.TWJ";
    }
    // The engine's own name, such as C:\ISFYZQVO.TWJ, has 15 characters and passes whole; a longer
    // swap_dir is cut to 16 and kept in that form.
    if (dir.size() > 16) dir.resize(16);
    if (debug_flag(session.startup, 4)) dump_drive_map(session, "before mkdir");
    int rc = host::make_directory(dir);
    if (debug_flag(session.startup, 4)) dump_drive_map(session, "after mkdir");
    // Making a directory that already exists fails, so a failure counts only when there is no
    // directory afterwards either.
    if (rc != host::E_OK && !is_directory(dir)) {
        press_a_key_box(session, -1, -1, "NONE", fetch_message(session, 16));
        end_program(session);
    }
    q.work_directory = dir;
    q.work_directory_made = true;
    // A directory that was there already (SwapDir= naming one of the user's, or a root) is the
    // user's: at exit it keeps everything but the swap file the engine put in it.
    q.work_directory_created = rc == host::E_OK;
    return dir;
}

void remove_work_directory(Session& session) {
    // This comes first because the swap file lies in the work directory: it has to be closed and
    // deleted before the directory can go.
    close_swap_file(session);
    QueueState& q = queue_of(session);
    if (!q.work_directory_made) return;
    // A directory that swap_dir named and that was there before matches neither branch, so nothing
    // more in it is touched.
    if (q.work_directory_created) {
        std::vector<host::FindEntry> found;
        host::find_files(q.work_directory + "\\*.*",
                         host::ATTR_READONLY | host::ATTR_HIDDEN | host::ATTR_SYSTEM | host::ATTR_DIRECTORY |
                             host::ATTR_ARCHIVE,
                         found, host::FIND_EVERY_LINK);
        for (const auto& e : found) {
            std::string f = q.work_directory + "\\" + e.name;
            if (e.link) {
                host::delete_file(f);  // the link alone, whatever it leads to
                continue;
            }
            // Subdirectories are left alone, and a directory that still holds one is not removed
            // below.
            if (e.attr & (host::ATTR_DIRECTORY | host::ATTR_VOLUME)) continue;
            host::set_attributes(f, 0);
            host::delete_file(f);
        }
        host::remove_directory(q.work_directory);
    } else if (q.work_directory_own_name) {
        // The engine's own directory left by an earlier run that was killed: it goes when empty.
        host::remove_directory(q.work_directory);
    }
    q.work_directory_made = false;
    q.work_directory_created = false;
}

// ---- FileListFromLibrary -------------------------------------------------------------------

std::vector<std::string> queue_file_list(Session& session) {
    std::vector<std::string> out;
    // An empty list stands both for a library that could not be loaded and for one without
    // members.
    if (!ensure_library_loaded(session)) return out;
    for (int i = 0; i < library_of(session).count; ++i)
        out.push_back(file_list_entry(member_name(session, i), member_long(session, i, MF_Size), member_word(session, i, MF_Date),
                                      member_word(session, i, MF_Time)));
    return out;
}
