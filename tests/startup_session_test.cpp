// Start-up's options belong to the session they are parsed into, and the critical-error handler
// reads the DOS version of the session it was installed with.
#include <gtest/gtest.h>

#include <string>

#include "core/runtime.h"
#include "core/session.h"
#include "platform/host.h"
#include "startup/payload.h"
#include "startup/startup.h"
#include "startup_e2e.h"
#include "test_support.h"

namespace {

TEST(StartupSession, OptionsBelongToTheSessionTheyAreParsedInto) {
    Session preview, plain;
    parse_command_line(preview, {"-PREVIEW", "-DG1", "-DG4", "ON", "DRIVE", "D"});
    parse_command_line(plain, {"SETUP.INF"});
    EXPECT_EQ(preview.install_mode, 2);
    EXPECT_TRUE(debug_flag(preview.startup, 1));
    EXPECT_FALSE(debug_flag(preview.startup, 2));
    EXPECT_TRUE(debug_flag(preview.startup, 4));
    EXPECT_EQ(preview.startup.forced_drive, 'D');
    EXPECT_EQ(plain.install_mode, 0);
    for (int n = 1; n <= 5; ++n) EXPECT_FALSE(debug_flag(plain.startup, n)) << n;
    EXPECT_FALSE(plain.startup.forced_drive_given);
    EXPECT_EQ(plain.startup.script_name, "SETUP.INF");
}

TEST(StartupSession, EachSessionHasItsOwnStartupRecord) {
    test_support::TestSession one, two;
    one.state<StartupRecord>().payload.script_length = 7;
    one.state<StartupRecord>().installer_is_program = true;
    EXPECT_EQ(two.state<StartupRecord>().payload.script_length, 0u);
    EXPECT_FALSE(two.state<StartupRecord>().installer_is_program);
}

// The extended error codes come first only from DOS 3 on: the version is the one of the session
// handed to the host with the handler.
TEST(StartupSession, CriticalHandlerReadsTheSessionItWasInstalledWith) {
    for (int dos_major : {2, 6}) {
        SCOPED_TRACE(dos_major);
        startup_e2e::TempDir tmp;
        std::string log = tmp / "screen.log";
        test_support::start_host({"quillset", "--keys-text=x{Esc}", "--screen-log=" + log, "--drive=C:" + tmp.path,
                                  "--floppy=A:"});
        reset_startup_for_tests();
        test_support::TestSession run, other;
        run.startup.dos_major = dos_major;
        other.startup.dos_major = dos_major == 2 ? 6 : 2;
        host::set_critical_handler(critical_error_handler, &run);
        run.critical.retry_limit = 0;
        run.critical.extended_info = 1;
        host::Handle h;
        // Drive A: has no medium: the handler is asked; the first key passes the extended codes
        // (or retries), Esc ends.
        EXPECT_THROW(host::open_file("A:\\ONE.TXT", host::OPEN_READ, h), test_support::Ended);
        std::string shown = startup_e2e::slurp(log);
        EXPECT_EQ(shown.find("Extended Error Codes.") != std::string::npos, dos_major >= 3) << shown;
        EXPECT_NE(shown.find("A DOS critical error has occurred"), std::string::npos) << shown;
        host::set_critical_handler(nullptr, nullptr);
        test_support::stop_host();
        reset_startup_for_tests();
    }
}

}  // namespace
