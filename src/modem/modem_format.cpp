// The MODEM.DAT record layout, the values taken from a chosen record, and the source form.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/ascii.h"
#include "modem/modem.h"

namespace {

// The fields before the result codes, the result codes and internal values, the fields after.
constexpr ModemField kHeadFields[] = {
    {"Manufacturer", 1, 25, MFK_Text},       {"Model", 26, 25, MFK_Text},
    {"Alt1", 51, 25, MFK_Text},              {"Alt2", 76, 25, MFK_Text},
    {"Alt3", 101, 25, MFK_Text},             {"Reset", 126, 21, MFK_Text},
    {"Prefix", 147, 11, MFK_Text},           {"SInit", 158, 41, MFK_Text},
    {"PInit", 199, 41, MFK_Text},            {"FInit", 240, 41, MFK_Text},
    {"Protocol", 281, 9, MFK_Text},          {"DC", 290, 3, MFK_Text},
    {"FC", 293, 3, MFK_Text},                {"EnableDC", 296, 11, MFK_Text},
    {"Fax", 307, 3, MFK_Text},               {"DisableDC", 310, 11, MFK_Text},
    {"Security", 321, 3, MFK_Text},          {"EnableFC", 324, 11, MFK_Text},
    {"MaxDTE", 335, 7, MFK_Text},            {"DisableFC", 342, 11, MFK_Text},
    {"MaxDCE", 353, 7, MFK_Text},            {"S1Name", 360, 21, MFK_Text},
    {"S1Enable", 381, 11, MFK_Text},         {"S1Disable", 392, 11, MFK_Text},
    {"S2Name", 403, 21, MFK_Text},           {"S2Enable", 424, 11, MFK_Text},
    {"S2Disable", 435, 11, MFK_Text},        {"Description", 446, 40, MFK_Text},
    {"ModemPort", 486, 2, MFK_Text},         {"UARTAddress", 488, 6, MFK_Exact},
    {"UARTInterrupt", 494, 2, MFK_Exact},    {"IRQ", 496, 2, MFK_Text},
    {"BaudRate", 498, 7, MFK_Text},          {"ResetWait", 505, 5, MFK_Exact},
    {"CommandTerminator", 510, 2, MFK_Exact}, {"ResultCodeTerminator", 512, 21, MFK_Text},
    {"Match", 533, 16, MFK_Text},            {"Termval", 549, 5, MFK_Text},
    {"RecordPadding1", 554, 2, MFK_Text},    {"SpeakerOn", 556, 15, MFK_Text},
    {"SpeakerOff", 571, 15, MFK_Text},       {"ModemInitilization", 586, 50, MFK_Text},
    {"ModemReset", 636, 15, MFK_Text},       {"AnswerPhone", 651, 15, MFK_Text},
    {"DialString", 666, 25, MFK_Text},       {"RecordPadding2", 691, 2, MFK_Exact},
    {"ResultCodesCount", 693, 2, MFK_Exact},
};
constexpr const char* kResultCodes[12] = {"ResultCode1", "ResultCode2", "ResultCode3", "ResultCode4",
                                          "ResultCode5", "ResultCode6", "ResultCode7", "ResultCode8",
                                          "ResultCode9", "ResultCode10", "ResultCode11", "ResultCode12"};
constexpr const char* kInternal[12] = {
    "InternalValue1", "InternalValue2", "InternalValue3",  "InternalValue4",  "InternalValue5",  "InternalValue6",
    "InternalValue7", "InternalValue8", "InternalValue9", "InternalValue10", "InternalValue11", "InternalValue12"};
constexpr ModemField kTailFields[] = {
    {"Parity", 899, 7, MFK_Text},   {"StopBits", 906, 1, MFK_Byte}, {"DataBits", 907, 1, MFK_Byte},
    {"UseCTS", 908, 1, MFK_Byte},   {"XON_XOFF", 909, 1, MFK_Byte}, {"DirectConnect", 910, 6, MFK_Text},
    {"Reserved", 916, 8, MFK_Text}, {"Notes1", 924, 60, MFK_Text},  {"Notes2", 984, 60, MFK_Text},
    {"Notes3", 1044, 60, MFK_Text}, {"Notes4", 1104, 60, MFK_Text},
};

constexpr size_t kFieldCount = std::size(kHeadFields) + 24 + std::size(kTailFields);

constexpr std::array<ModemField, kFieldCount> make_fields() {
    std::array<ModemField, kFieldCount> f{};
    size_t n = 0;
    for (const ModemField& h : kHeadFields) f[n++] = h;
    for (int k = 0; k < 12; ++k) f[n++] = {kResultCodes[k], static_cast<uint16_t>(695 + 16 * k), 16, MFK_Text};
    for (int k = 0; k < 12; ++k) f[n++] = {kInternal[k], static_cast<uint16_t>(887 + k), 1, MFK_Byte};
    for (const ModemField& t : kTailFields) f[n++] = t;
    return f;
}

constexpr std::array<ModemField, kFieldCount> kFields = make_fields();

// The characters of a text or exact field: up to its first 0 byte, at most its width.
std::string field_chars(const uint8_t* record, const ModemField& field) {
    const char* p = reinterpret_cast<const char*>(record + field.offset);
    return std::string(p, strnlen(p, field.width));
}

const ModemField& field_named(const char* key) { return *find_modem_field(key); }

bool is_hex(char c) { return is_digit(static_cast<unsigned char>(c)) || (ascii_upper(c) >= 'A' && ascii_upper(c) <= 'F'); }
int hex_value(char c) { return is_digit(static_cast<unsigned char>(c)) ? c - '0' : ascii_upper(c) - 'A' + 10; }

// "\xNN" is the byte NN; every other character stands for itself.
std::string unescape(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 3 < v.size() && v[i + 1] == 'x' && is_hex(v[i + 2]) && is_hex(v[i + 3])) {
            out += static_cast<char>(hex_value(v[i + 2]) * 16 + hex_value(v[i + 3]));
            i += 3;
        } else {
            out += v[i];
        }
    }
    return out;
}

// The reverse: control bytes, and a backslash that would read as an escape, written as "\xNN".
std::string escape(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        unsigned char u = static_cast<unsigned char>(v[i]);
        bool looks_escaped = v[i] == '\\' && i + 1 < v.size() && v[i + 1] == 'x';
        if (u < 32 || u == 127 || looks_escaped) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += v[i];
        }
    }
    return out;
}

bool parse_byte(std::string_view text, int& out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size() || text.size() - i > 3) return false;
    int v = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(static_cast<unsigned char>(text[i]))) return false;
        v = v * 10 + (text[i] - '0');
    }
    v = negative ? -v : v;
    if (v < -128 || v > 127) return false;
    out = v;
    return true;
}

std::string trimmed(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return std::string(s.substr(a, b - a));
}

}  // namespace

std::span<const ModemField> modem_fields() { return kFields; }

const ModemField* find_modem_field(std::string_view key) {
    for (const ModemField& f : modem_fields())
        if (equal_nocase(key, f.key)) return &f;
    return nullptr;
}

std::string modem_field_value(const uint8_t* record, const ModemField& field) {
    if (field.kind == MFK_Byte) return std::to_string(static_cast<int>(static_cast<int8_t>(record[field.offset])));
    return field_chars(record, field);
}

std::string modem_menu_line(const uint8_t* record) {
    std::string line(kModemMenuWidth, ' ');
    std::string maker = field_chars(record, field_named("Manufacturer"));
    std::string model = field_chars(record, field_named("Model"));
    line.replace(0, std::min(maker.size(), kModemMenuWidth), maker.substr(0, kModemMenuWidth));
    size_t room = kModemMenuWidth - kModemModelColumn;
    line.replace(kModemModelColumn, std::min(model.size(), room), model.substr(0, room));
    return line;
}

std::string modem_log_text(const uint8_t* record) {
    std::string out;
    for (const ModemField& f : modem_fields()) out += std::string(f.key) + "=" + modem_field_value(record, f) + "\r\n";
    return out;
}

int32_t modem_rate_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && is_digit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > INT32_MAX) v = INT32_MAX;   // a field holds at most six digits; kept in range anyway
    }
    return static_cast<int32_t>(negative ? -v : v);
}

void create_modem_state(Session& session) { session.create_state<ModemState>(); }

void apply_modem_record(Session& session, const uint8_t* record) {
    ModemState& modem = session.state<ModemState>();
    modem.init_text = field_chars(record, field_named("SInit"));
    modem.max_rate = modem_rate_number(field_chars(record, field_named("MaxDTE")));
    const ModemField& fc = field_named("FC");
    for (int k = 0; k < fc.width; ++k)
        if (record[fc.offset + k] != 0) vars_state(session).builtin_state.modem_use_flow_control = true;
}

void reset_modem_settings(Session& session) {
    ModemState& modem = session.state<ModemState>();
    modem.init_text.clear();
    modem.max_rate = 0;
    BuiltinState& flags = vars_state(session).builtin_state;
    flags.modem_use_flow_control = false;
    flags.modem_use_dtr_disc = false;
}

bool parse_modem_source(std::string_view text, std::vector<std::string>& records, std::string& error) {
    records.clear();
    std::string record;
    std::vector<bool> given;
    bool open = false;
    size_t pos = 0;
    int line_number = 0;
    auto close_record = [&] {
        if (open) records.push_back(record);
        open = false;
    };
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string where = "line " + std::to_string(line_number) + ": ";
        std::string bare = trimmed(line);
        if (bare.empty()) {
            close_record();
            continue;
        }
        if (bare[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            error = where + "expected Key=value";
            return false;
        }
        std::string key = trimmed(line.substr(0, eq));
        const ModemField* f = find_modem_field(key);
        if (!f) {
            error = where + "unknown key '" + key + "'";
            return false;
        }
        if (!open) {
            if (records.size() >= 65535) {
                error = where + "too many records";
                return false;
            }
            record.assign(kModemRecordSize, '\0');
            given.assign(modem_fields().size(), false);
            open = true;
        }
        size_t index = static_cast<size_t>(f - modem_fields().data());
        if (given[index]) {
            error = where + std::string(f->key) + " given twice in one record";
            return false;
        }
        given[index] = true;
        std::string value = unescape(line.substr(eq + 1));
        if (f->kind == MFK_Byte) {
            int b = 0;
            if (!parse_byte(value, b)) {
                error = where + std::string(f->key) + " is one byte: a number from -128 to 127";
                return false;
            }
            record[f->offset] = static_cast<char>(static_cast<int8_t>(b));
            continue;
        }
        size_t room = f->kind == MFK_Text ? f->width - 1u : f->width;
        if (value.size() > room || value.find('\0') != std::string::npos) {
            error = where + std::string(f->key) + " holds at most " + std::to_string(room) + " characters";
            return false;
        }
        std::memcpy(&record[f->offset], value.data(), value.size());
    }
    close_record();
    return true;
}

std::string modem_source_text(const std::vector<std::string>& records) {
    std::string out;
    for (size_t n = 0; n < records.size(); ++n) {
        if (n) out += "\n";
        out += "# record " + std::to_string(n + 1) + "\n";
        const auto* r = reinterpret_cast<const uint8_t*>(records[n].data());
        for (const ModemField& f : modem_fields()) out += std::string(f.key) + "=" + escape(modem_field_value(r, f)) + "\n";
    }
    return out;
}
