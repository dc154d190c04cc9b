// What the layers above answer beyond the built-in rows, called through their registered entries.
#include <string>
#include <vector>

#include "vars/vars.h"

BuiltinProviders g_builtin_providers;

std::vector<std::string> library_file_list(Session& session) {
    return g_builtin_providers.library_file_list ? g_builtin_providers.library_file_list(session) : std::vector<std::string>();
}
bool text_file_value_form(Session& session, std::string& text) {
    return g_builtin_providers.text_file_value_form && g_builtin_providers.text_file_value_form(session, text);
}
void full_path_search_status(Session& session, const std::string& directory) {
    if (g_builtin_providers.full_path_search_status) g_builtin_providers.full_path_search_status(session, directory);
}
int variable_level(Session& session) {
    int level = g_builtin_providers.call_level ? g_builtin_providers.call_level(session) : 0;
    return level < 0 ? 0 : level >= kCallLevels ? kCallLevels - 1 : level;
}
