#pragma once
// The modem database: the record layout of MODEM.DAT, the chosen modem's settings that built-in
// values read, and the readable source form the builder turns into MODEM.DAT and back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "vars/vars.h"

// ---- MODEM.DAT -------------------------------------------------------------------------------
constexpr size_t kModemRecordSize = 1164;   // fixed records, no header
constexpr int kModemMenuMax = 255;          // records listed at most
constexpr size_t kModemMenuWidth = 55;      // a menu line, always this long
constexpr size_t kModemModelColumn = 30;    // the model text starts in column 31

// Text: characters up to a 0 byte inside the field (never beyond it). Exact: may fill the whole
// field. Byte: one signed byte.
enum ModemFieldKind : uint8_t { MFK_Text, MFK_Exact, MFK_Byte };
struct ModemField {
    const char* key;       // as MODEMSEL.LOG and the source form spell it
    uint16_t offset;
    uint8_t width;
    ModemFieldKind kind;
};
// Every field of a record in record order (byte 0 is no field).
std::span<const ModemField> modem_fields();
const ModemField* find_modem_field(std::string_view key);   // ignoring case; null when none

// The field's value as MODEMSEL.LOG writes it (a byte field as a signed decimal number).
std::string modem_field_value(const uint8_t* record, const ModemField& field);
// The record's menu line: Manufacturer from column 1, Model from column 31, 55 characters.
std::string modem_menu_line(const uint8_t* record);
// The whole record as MODEMSEL.LOG holds it: "key=value" lines ended by CR LF.
std::string modem_log_text(const uint8_t* record);

// ---- the chosen modem ----------------------------------------------------------------------
// This folder's record in the session (created by create_modem_state, gone with the session):
// the chosen modem's settings.
struct ModemState : ModuleState {
    static constexpr int kModuleSlot = 11;   // modem's place in the layer order
    std::string init_text;   // SInit of the chosen record (MODEMINITSTRING)
    int32_t max_rate = 0;    // MaxDTE as a number (MODEMMAXBAUD)
};
void create_modem_state(Session& session);
// Takes SInit, MaxDTE and the FC flag (which only ever gets set) from the record.
void apply_modem_record(Session& session, const uint8_t* record);
// Leading blanks skipped, an optional sign, digits up to the first other character; 0 without digits.
int32_t modem_rate_number(std::string_view text);
void reset_modem_settings(Session& session);

// ---- the source form -------------------------------------------------------------------------
// One record per block of "Key=value" lines; blocks are separated by blank lines, lines starting
// with '#' are comments. The key is trimmed, the value is everything after the first '='; "\xNN"
// in a value is the byte NN. Keys not given are zero bytes. A value that does not fit its field
// (a text needs room for its 0 byte), an unknown or repeated key, or a byte outside -128..127 is
// refused with `error` naming the line.
bool parse_modem_source(std::string_view text, std::vector<std::string>& records, std::string& error);
// The records in the source form (what `quillset-pack modem --list` prints; it reads back the same).
std::string modem_source_text(const std::vector<std::string>& records);
