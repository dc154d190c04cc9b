// The built-in values of the chosen modem: their rows (the module in command_table.cpp points to them).
#include <string>

#include "modem/command_table.h"
#include "modem/modem.h"
#include "vars/vars.h"

namespace {

using Operand = const std::string&;
using Out = std::string&;

// Nothing selects a type, reports a status or dials: those values stay fixed.
}  // namespace

constexpr BuiltinValueRow kModemValues[] = {
    {"MODEMINITSTRING", 35, ValueOperand::None, 0, [](Session& s, Operand, Out v) { v = s.has_state<ModemState>() ? s.state<ModemState>().init_text : ""; }},
    {"MODEMTYPE", 36, ValueOperand::None, 0, [](Session&, Operand, Out v) { v = "0"; }},
    {"MODEMSTAT", 37, ValueOperand::None, 0, [](Session&, Operand, Out v) { v = "0"; }},
    {"MODEMMAXBAUD", 38, ValueOperand::None, 0, [](Session& s, Operand, Out v) { v = std::to_string(s.has_state<ModemState>() ? s.state<ModemState>().max_rate : 0); }},
    {"MODEMDIALPREFIX", 39, ValueOperand::None, 0, [](Session&, Operand, Out v) { v.clear(); }},
    {"MODEMDIALSUFFIX", 40, ValueOperand::None, 0, [](Session&, Operand, Out v) { v.clear(); }},
    {"MODEMLASTNUMBER", 41, ValueOperand::None, 0, [](Session&, Operand, Out v) { v.clear(); }},
};
