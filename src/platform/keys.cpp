// Keyboard: BIOS key words, the key script of headless mode, and key reading.
#include <cstdio>

#include "platform/host_internal.h"

namespace host {
using namespace detail;

namespace detail {
uint16_t terminal_read_key();     // screen.cpp
bool terminal_key_pending();      // screen.cpp
void terminal_flush_keys();       // screen.cpp

// BIOS word of a character typed on a US keyboard: scan code high, character low.
uint16_t char_key(uint8_t c) {
    static constexpr const char* kRows[] = {
        // scan code of the first character in each run, then the characters
        "\x02" "1234567890-=",  "\x10" "qwertyuiop[]", "\x1E" "asdfghjkl;'`", "\x2B" "\\zxcvbnm,./",
        "\x02" "!@#$%^&*()_+", "\x10" "QWERTYUIOP{}", "\x1E" "ASDFGHJKL:\"~", "\x2B" "|ZXCVBNM<>?",
    };
    if (c == ' ') return key::Space;
    if (c >= 0x80 || c < 0x20) return c;
    for (const char* row : kRows) {
        uint8_t scan = static_cast<uint8_t>(row[0]);
        for (const char* p = row + 1; *p; ++p, ++scan)
            if (static_cast<uint8_t>(*p) == c) return static_cast<uint16_t>(scan << 8 | c);
    }
    return c;
}
}  // namespace detail

namespace {
struct NamedKey {
    const char* name;
    uint16_t key;
};
const NamedKey kNames[] = {
    {"Enter", key::Enter}, {"Esc", key::Esc},     {"Tab", key::Tab},       {"Backspace", key::Backspace},
    {"Del", key::Del},     {"Ins", key::Ins},     {"Up", key::Up},         {"Down", key::Down},
    {"Left", key::Left},   {"Right", key::Right}, {"Home", key::Home},     {"End", key::End},
    {"PgUp", key::PgUp},   {"PgDn", key::PgDn},   {"F1", key::F1},         {"F2", key::F2},
    {"F3", key::F3},       {"F4", key::F4},       {"F5", key::F5},         {"F6", key::F6},
    {"F7", key::F7},       {"F8", key::F8},       {"F9", key::F9},         {"F10", key::F10},
    {"Ctrl-X", key::CtrlX}, {"Ctrl-Enter", key::CtrlEnter}, {"Space", key::Space}, {"{", 0x1A7B},
};

bool parse_disk(std::string_view name, KeyEvent& ev) {
    // "Disk L n": the word, a drive letter and a medium number, separated by blanks.
    std::vector<std::string> words;
    std::string cur;
    for (char c : name) {
        if (c == ' ') {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) words.push_back(cur);
    if (words.size() != 3 || !equal_nocase(words[0], "Disk")) return false;
    if (words[1].size() != 1 || !ascii_letter(words[1][0])) return false;
    if (words[2].empty() || words[2].size() > 3) return false;
    int n = 0;
    for (char c : words[2]) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    ev.disk_drive = upper_ascii(words[1][0]) - 'A';
    ev.disk_medium = n;
    return true;
}
}  // namespace

bool parse_key_script(std::string_view text, std::vector<KeyEvent>& out, std::string& error) {
    out.clear();
    error.clear();
    size_t pos = 0;
    size_t chars = 0;  // character number for messages, 1-based
    while (pos < text.size()) {
        size_t at = pos;
        uint32_t cp = 0;
        ++chars;
        if (decode_utf8(text, pos, cp) <= 0) {
            error = "byte " + std::to_string(at + 1) + " is not UTF-8 text";
            out.clear();
            return false;
        }
        if (cp == '\r' || cp == '\n') continue;
        if (cp == '\t') {
            out.push_back({key::Tab, -1, 0});
            continue;
        }
        if (cp == '{') {
            size_t close = text.find('}', pos);
            if (close == std::string_view::npos) {
                error = "'{' at character " + std::to_string(chars) + " has no closing '}'";
                out.clear();
                return false;
            }
            // "{{}" names the brace itself.
            std::string_view name = text.substr(pos, close - pos);
            size_t nl = name.find_first_of("\r\n");
            if (nl != std::string_view::npos) {
                error = "'{' at character " + std::to_string(chars) + " has no closing '}' on its line";
                out.clear();
                return false;
            }
            KeyEvent ev;
            bool known = false;
            for (const auto& k : kNames)
                if (equal_nocase(name, k.name)) {
                    ev.key = k.key;
                    known = true;
                    break;
                }
            if (!known && parse_disk(name, ev)) known = true;
            if (!known) {
                error = "unknown key name {" + std::string(name) + "} at character " + std::to_string(chars);
                out.clear();
                return false;
            }
            out.push_back(ev);
            chars += name.size() + 1;
            pos = close + 1;
            continue;
        }
        int c = cp437_from_unicode(cp);
        if (cp < 0x20 || cp == 0x7F || c < 0) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "U+%04X", cp);
            error = std::string("character ") + buf + " at character " + std::to_string(chars) +
                    " is no key (code page 437 has no such character)";
            if (cp < 0x20 || cp == 0x7F) error = std::string("control character ") + buf + " at character " +
                                                std::to_string(chars) + " is no key; use a {name}";
            out.clear();
            return false;
        }
        out.push_back({char_key(static_cast<uint8_t>(c)), -1, 0});
    }
    return true;
}

namespace {
// Carries out {Disk} events at the front of the script; true when a key follows.
bool script_next_key() {
    while (g.key_pos < g.keys.size() && g.keys[g.key_pos].disk_drive >= 0) {
        const KeyEvent& ev = g.keys[g.key_pos++];
        insert_medium(ev.disk_drive, ev.disk_medium);
    }
    return g.key_pos < g.keys.size();
}
}  // namespace

uint16_t read_key() {
    act_on_stop_signal();
    flush_screen();
    snapshot_screen();
    if (g.headless) {
        if (!script_next_key()) {
            std::fflush(stdout);
            std::fputs("no more keys\n", stderr);
            std::fflush(stderr);
            exit_process(254);
        }
        return g.keys[g.key_pos++].key;
    }
    return terminal_read_key();
}

// In headless mode the script types each key when the engine waits for one: nothing is ever
// "pending" between waits, and flushing the keyboard does not eat the script.
bool key_pending() {
    act_on_stop_signal();
    return g.headless ? false : terminal_key_pending();
}

void flush_keys() {
    if (!g.headless) terminal_flush_keys();
}

}  // namespace host
