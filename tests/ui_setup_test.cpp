// Screen set-up and exit over the survey's adapter facts: bright backgrounds at start, blinking
// again at exit, through the CGA mode-control port or the video BIOS.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "interp/interpreter.h"
#include "core/messages.h"
#include "core/report.h"
#include "platform/host.h"
#include "library/library.h"
#include "sysinfo/sysinfo.h"
#include "ui/report_ui.h"
#include "ui/screen.h"
#include "startup/startup.h"
#include "sysinfo/answers.h"
#include "sysinfo/sysinfo.h"
#include "ui/screen.h"

#include "ui_test_support.h"

namespace {

// Records the mode-control port writes and the blink calls of the video BIOS.
class VideoCalls : public sysinfo::MachineAnswers {
public:
    std::vector<std::pair<uint16_t, uint8_t>> ports;
    std::vector<int> bios_blink;  // BL of each INT 10h AX=1003h
    void port_out(uint16_t port, uint8_t value) override {
        if (port == 0x3D8) ports.emplace_back(port, value);
    }
    sysinfo::Regs int10(sysinfo::Regs r) override {
        if (r.ax == 0x1003) bios_blink.push_back(static_cast<int>(r.bx & 0xFF));
        return MachineAnswers::int10(r);
    }
};

class UiSetup : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the screen is set up in
    void TearDown() override {
        g_startup = StartupState{};
        create_sysinfo_state(session);   // the next start surveys afresh, with the default answers
        test_support::stop_host();
    }
    // A headless host with the adapter `video`, then screen set-up (with -M when asked).
    void start(const std::string& video, bool forced_monochrome) {
        test_support::start_host({"quillset", "--keys-text=", "--machine=video=" + video});
        create_ui_state(session);  // a fresh screen
        g_startup = StartupState{};
        g_startup.monochrome = forced_monochrome ? 1 : 0;
        sysinfo::set_answers_for_tests(session, &calls_);
        calls_ = VideoCalls();
        start_windowing(session);
    }
    VideoCalls calls_;
};

TEST_F(UiSetup, BlinkingOffAtStartAndOnAgainAtExit) {
    struct Case {
        const char* video;
        bool forced_monochrome;
        bool through_port;  // CGA with a colour display: the mode-control port
        bool colour;
    } cases[] = {
        {"VGA", false, false, true},
        {"EGA", false, false, true},
        {"CGA", false, true, true},
        {"CGA", true, false, false},  // -M: the colour display fact is cleared, the BIOS is used
        {"MDA", false, false, false},
        {"INCOLOR", false, false, false},  // a Hercules card on the monochrome port
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.video) + (c.forced_monochrome ? " -M" : ""));
        start(c.video, c.forced_monochrome);
        EXPECT_EQ(ui_of(session).display.colour, c.colour);
        EXPECT_EQ(session.state<SysinfoState>().machine.colour_display, c.colour);
        EXPECT_EQ(ui_of(session).attrs.popup, c.colour ? 0x3F00 : 0x0F00);
        EXPECT_EQ(session.state<SysinfoState>().machine.blink_mode, 0);
        using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
        if (c.through_port) {
            EXPECT_EQ(calls_.ports, (Writes{{0x3D8, 0x09}}));
            EXPECT_TRUE(calls_.bios_blink.empty());
        } else {
            EXPECT_TRUE(calls_.ports.empty());
            EXPECT_EQ(calls_.bios_blink, std::vector<int>{0});
        }
        restore_screen_at_exit(session);
        EXPECT_EQ(session.state<SysinfoState>().machine.blink_mode, 1);
        if (c.through_port) {
            EXPECT_EQ(calls_.ports, (Writes{{0x3D8, 0x09}, {0x3D8, 0x29}}));
        } else {
            EXPECT_EQ(calls_.bios_blink, (std::vector<int>{0, 1}));
        }
        restore_screen_at_exit(session);  // a second call does nothing
        EXPECT_EQ(calls_.ports.size() + calls_.bios_blink.size(), 2u);
        TearDown();
    }
}

}  // namespace
