// Fuzzes the installer file as a whole: the input is the installer file, opened through the
// host and run through the payload step (marker, trailer, module choice, part tags, script
// extent and the script reader). A small valid module lies beside it for the SPEAK path; the
// first input byte chooses that path and whether a script file lies beside the installer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/lrm_format.h"
#include "platform/host.h"
#include "core/node.h"
#include "script/reader.h"
#include "startup/payload.h"
#include "startup/startup.h"

#include "fuzz_support.h"

namespace {

using fuzz_support::Ended;

std::string g_dir;

void write(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void prepare_folder() {
    g_dir = fuzz_support::scratch_directory("startup_payload");
    lrm::Source source{"English", "Fuzz", {}};
    for (int i = 0; i < 120; ++i) source.messages.push_back({"message " + std::to_string(i)});
    std::string module, error;
    if (!lrm::build_module(source, module, error)) std::abort();
    write(g_dir + "/MOD.LRM", module.data(), module.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::FuzzSession session;
    if (g_dir.empty()) prepare_folder();
    if (size == 0) return 0;
    uint8_t choice = data[0];
    write(g_dir + "/SETUP", data + 1, size - 1);
    std::error_code ec;
    std::filesystem::remove(g_dir + "/SETUP.INF", ec);
    if (choice & 2) write(g_dir + "/SETUP.INF", "EndScript\r\n", 11);

    host::reset_for_tests();
    std::vector<std::string> rest = fuzz_support::start_host({"quillset", "--installer=" + g_dir + "/SETUP", "--keys-text="});
    reset_startup_for_tests();
    g_startup.installer_path = rest.empty() ? std::string() : rest[0];
    if (choice & 1) {
        g_startup.module_name = "MOD.LRM";
        g_startup.module_given = 1;
    }
    try {
        open_installer_payload(session, (choice & 4) == 0);
    } catch (const Ended&) {
    }
    // A read that ended early (error 2189, 2242) leaves its lines in the reader only.
    if (session.state<ScriptState>().reader.head != session.script_table[0].head) release_script_list(session.state<ScriptState>().reader.head);
    release_script_list(session.script_table[0].head);
    session.state<ScriptState>().reader = ReaderState{};
    host::set_exit_interceptor(nullptr);
    return 0;
}
