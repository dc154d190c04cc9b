// Fuzz target: PromptForModemType over an arbitrary MODEM.DAT on a scratch drive. The first input
// byte picks the keys (the first item, one further down, Esc, or far down), the rest is the
// database. The key script running out or the failure box ends the run (caught); nothing may
// crash, hang or read outside a record.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/report.h"
#include "core/runtime.h"
#include "modem/command_table.h"
#include "modem/modem.h"
#include "platform/host.h"
#include "ui/screen.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::FuzzSession session;
    static std::string scratch = fuzz_support::scratch_directory("modem_dat");
    if (size == 0) return 0;
    static const char* const kKeys[] = {"{Enter}", "{Down}{Enter}", "{Esc}Y", "{End}{Enter}Y"};
    {
        std::ofstream out(scratch + "/MODEM.DAT", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    host::reset_for_tests();
    fuzz_support::start_host({"fuzz", std::string("--keys-text=") + kKeys[data[0] % 4], "--drive=C:" + scratch,
                              "--floppy=A:", "--exec=off"});
    fuzz_support::quiet_console(session);
    initialise_screen(session);
    session.startup.engine_directory_fixed = "C:\\";
    reset_modem_settings(session);
    try {
        cmd_PromptForModemType(session, session.line);
    } catch (const fuzz_support::Ended&) {
    }
    std::error_code ec;
    std::filesystem::remove(scratch + "/MODEMSEL.LOG", ec);
    return 0;
}
