// What the layers above answer beyond the built-in rows, called through the session's port.
#include <string>
#include <vector>

#include "vars/vars.h"

std::vector<std::string> library_file_list(Session& session) {
    ValueSources* sources = session.port<ValueSources>();
    return sources ? sources->library_file_list(session) : std::vector<std::string>();
}
bool text_file_value_form(Session& session, std::string& text) {
    ValueSources* sources = session.port<ValueSources>();
    return sources && sources->text_file_value_form(session, text);
}
void full_path_search_status(Session& session, const std::string& directory) {
    if (ValueSources* sources = session.port<ValueSources>()) sources->full_path_search_status(session, directory);
}
int variable_level(Session& session) {
    ValueSources* sources = session.port<ValueSources>();
    int level = sources ? sources->call_level(session) : 0;
    return level < 0 ? 0 : level >= kCallLevels ? kCallLevels - 1 : level;
}
