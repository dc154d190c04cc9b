// Fuzz target: a library file from arbitrary bytes on a scratch drive. It is loaded, every member
// field is read through the member window, every member is queued and installed (the reader,
// the spanning read and all three unpackers), and the map listing is made. Failures end through
// the exit interceptor; the reporter's console is silenced and answers Yes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/report.h"
#include "core/settings.h"
#include "library/library.h"
#include "platform/host.h"
#include "startup/startup.h"
#include "vars/vars.h"

#include "fuzz_support.h"

namespace {

using fuzz_support::Ended;
std::string g_scratch;

void setup() {
    static bool done = false;
    if (done) return;
    done = true;
    g_scratch = fuzz_support::scratch_directory("library");
    fuzz_support::start_host({"fuzz", "--keys-text=", "--drive=C:" + g_scratch, "--floppy=A:", "--exec=off",
                              "--free=C:4000000"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::FuzzSession session;
    fuzz_support::quiet_console(session);
    setup();
    std::error_code ec;
    std::filesystem::remove_all(g_scratch + "/OUT", ec);
    {
        host::Handle h = -1;
        size_t put = 0;
        host::delete_file("C:\\LIB.PVL");
        if (host::create_file("C:\\LIB.PVL", 0, h) != host::E_OK) return 0;
        host::write_file(h, data, size, put);
        host::close_file(h);
    }
    reset_library_state(session);
    session.startup.library_name = "C:\\LIB.PVL";
    session.startup.engine_directory = "C:\\";
    session.install_mode = 0;
    session.settings.replacement_inquiry = false;
    vars_state(session).predefined.installation_directory = "C:\\OUT";
    vars_state(session).predefined.installation_drive = 'C';
    vars_state(session).predefined.installation_directory_set = true;
    try {
        load_library(session);
        uint32_t sum = 0;
        for (int i = 0; i < member_count(session); ++i) {
            for (int f = 0; f <= 18; ++f) sum += member_long(session, i, f);
            sum += static_cast<uint32_t>(member_name(session, i).size());
        }
        (void)sum;
        if (member_count(session) > 0 && member_count(session) <= 64) {
            for (int i = 0; i < member_count(session); ++i) {
                set_member_byte(session, i, MF_Queue, 0xFF);
                if (member_word(session, i, MF_DirIndex) >= 0x8000) set_member_word(session, i, MF_DirIndex, 0);
            }
            queue_of(session).queued = member_count(session);
            install_queue(session);
        }
    } catch (const Ended&) {
    }
    reset_library_state(session);
    return 0;
}
