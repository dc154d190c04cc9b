// The built-in facts other subsystems answer, called through their registered entries.
#include <string>
#include <vector>

#include "vars/vars.h"

BuiltinProviders g_builtin_providers;

std::string drive_builtin_value(BuiltinValue id, char letter) {
    return g_builtin_providers.drive_value ? g_builtin_providers.drive_value(id, letter) : std::string();
}
std::string machine_builtin_value(BuiltinValue id) {
    return g_builtin_providers.machine_value ? g_builtin_providers.machine_value(id) : std::string();
}
bool machine_boolean(BooleanBuiltin id, int port) {
    return g_builtin_providers.machine_boolean && g_builtin_providers.machine_boolean(id, port);
}
bool drive_boolean(BooleanBuiltin id, char letter) {
    return g_builtin_providers.drive_boolean && g_builtin_providers.drive_boolean(id, letter);
}
bool drive_class_of(char letter, const std::string& drive_class) {
    return g_builtin_providers.drive_class_of && g_builtin_providers.drive_class_of(letter, drive_class);
}
uint64_t media_total_bytes(char letter) {
    return g_builtin_providers.media_total_bytes ? g_builtin_providers.media_total_bytes(letter) : 0;
}
std::string library_builtin_value(BuiltinValue id, const std::string& operand) {
    return g_builtin_providers.library_value ? g_builtin_providers.library_value(id, operand) : std::string();
}
bool file_is_in_library(const std::string& pattern) {
    return g_builtin_providers.file_is_in_library && g_builtin_providers.file_is_in_library(pattern);
}
std::vector<std::string> library_file_list() {
    return g_builtin_providers.library_file_list ? g_builtin_providers.library_file_list() : std::vector<std::string>();
}
std::string modem_builtin_value(BuiltinValue id) {
    return g_builtin_providers.modem_value ? g_builtin_providers.modem_value(id) : std::string();
}
bool text_file_value_form(std::string& text) {
    return g_builtin_providers.text_file_value_form && g_builtin_providers.text_file_value_form(text);
}
void full_path_search_status(const std::string& directory) {
    if (g_builtin_providers.full_path_search_status) g_builtin_providers.full_path_search_status(directory);
}
