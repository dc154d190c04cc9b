#pragma once
// Machine survey and drive map tests: a fresh headless host with mounts in a temporary
// directory, the start-up state reset, exit turned into an exception.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform_test_support.h"
#include "test_support.h"
#include "startup/startup.h"
#include "sysinfo/answers.h"
#include "sysinfo/sysinfo.h"
#include "vars/vars.h"

namespace sysinfo_test {

namespace fs = std::filesystem;

// Exit as an exception and the whole-file helpers are the host tests' own.
using platform_test::Ended;
using platform_test::slurp;
using platform_test::spit;

class SysinfoTest : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the test works in
    std::string tmp;

    void SetUp() override {
        char templ[] = "/tmp/qs-sysinfo-XXXXXX";
        char* d = mkdtemp(templ);
        ASSERT_NE(d, nullptr);
        tmp = fs::canonical(d).string();
        fs::create_directories(tmp + "/c");
    }
    void TearDown() override {
        sysinfo::set_answers_for_tests(session, nullptr);
        host::set_critical_handler(nullptr, nullptr);
        test_support::stop_host();
        reset_startup_for_tests();
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }
    // The survey's facts and the drive map of the session as before any survey (a test's
    // machine answers stay).
    void forget_survey() {
        SysinfoState& state = session.state<SysinfoState>();
        state.machine = MachineFacts();
        state.drive_map = DriveMap();
        state.surveyed_host.clear();
    }
    // A directory below the temporary one (made when missing).
    std::string dir(const std::string& name) {
        std::string p = tmp + "/" + name;
        fs::create_directories(p);
        return p;
    }
    // host::init with C: on tmp/c and `options`; the DOS version from the "dos" fact as
    // start-up reads it; the critical-error handler installed.
    void start(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"quillset", "--keys-text=", "--drive=C:" + tmp + "/c",
                                         "--machine=date=1995-03-05", "--machine=time=14:05:10"};
        args.insert(args.end(), options.begin(), options.end());
        reset_startup_for_tests();
        forget_survey();
        test_support::start_host(std::move(args));
        std::string dos = host::machine_fact("dos");
        g_startup.dos_major = std::atoi(dos.c_str());
        g_startup.dos_minor = std::atoi(dos.c_str() + dos.find('.') + 1);
        host::set_critical_handler(critical_error_handler, &session);
    }
    // The map as "A:LOCAL/FLOPPY_OR_REMOVABLE ..." for the present drives.
    std::string map_text() {
        std::string out;
        for (int d = 0; d < 26; ++d) {
            const DriveEntry& e = session.state<SysinfoState>().drive_map.entry[d];
            if (e.drive_class == DC_ABSENT) continue;
            if (!out.empty()) out += ' ';
            out += std::string(1, static_cast<char>('A' + d)) + ":" + drive_class_name(e.drive_class) + "/" +
                   drive_type_name(e.drive_type);
        }
        return out;
    }
};

}  // namespace sysinfo_test
