// Engine settings that script commands change.
#include "core/settings.h"

#include "core/report.h"

// Keeps process-wide engine settings, exit message and restart flag, and resets them together to
// their defaults.
EngineSettings g_settings;
std::string g_exit_message;
bool g_reboot_needed = false;

void reset_settings() {
    g_settings = EngineSettings{};
    g_exit_message.clear();
    g_reboot_needed = false;
    g_support_info = SupportInfo();
}
