#pragma once
// Menus: the GetMenuChoice block and the engine's own single-choice menus.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"

struct MenuItem {
    std::string text;
    std::vector<std::string> descriptions;  // ";" lines, without the ";" (at most four)
    std::vector<std::string> extra;         // "!" lines, kept, not shown (at most sixteen)
};

// Per-menu options of GetMenuChoice (reset before and after every menu).
struct MenuOptions {
    bool allow_multiple = false;
    bool confirm_if_none = true;
    bool disallow_if_none = false;
    bool preselect_all = false;
    bool special_keys = false;
    std::string attr_name = "NONE";
    int column = -1, row = -1;             // screen column and row from 1, -1 centred
    int highlight = 1;
    bool script = false;                   // GetMenuChoice: check marks, the selection array
};

// The flags of a GetMenuChoice selection: one per item number 0..255.
constexpr size_t kMenuChoices = 256;

// A plain single-choice menu (drive menu, boot-file menu): no marks, no selection array.
int show_menu(Session& session, int column, int row, std::string_view attr_name, const std::vector<MenuItem>& items,
              int default_item);
// The menu engine. With `options.script` the check marks and `selection` (kMenuChoices flags)
// are used.
int run_menu(Session& session, const std::vector<MenuItem>& items, const MenuOptions& options, uint8_t* selection);

// Parses GetMenuChoice's option text into `options`. Returns 0, or 116, 13 or 220.
int parse_menu_options(Session& session, std::string_view text, MenuOptions& options, std::string& title);
// A window position "@xy(" x "," y ")" as menus take it (digits, CENTER, WHERENOW; x 1..80, y 1..25)
// at the start of `text`: the length it takes, 0 when `text` does not begin with a valid one.
size_t parse_xy_position(Session& session, std::string_view text, int& column, int& row);
// The GetMenuChoice block at the current node (prepared): its menu, every chosen item's flag set
// in `choices` (kMenuChoices flags; the interpreter hands in its InCase choice table), the
// current node left on EndGetMenuChoice.
void get_menu_choice(Session& session, const Line& line, uint8_t* choices);
