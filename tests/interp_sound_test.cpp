// Beep through the speaker helper: the timer and speaker ports, the duration, SetSound.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "interp_test_support.h"
#include "platform/host.h"
#include "sysinfo/answers.h"

namespace {

using interp_test::Script;

// Records the port writes; the speaker port reads back 30h.
class SpeakerPorts : public sysinfo::MachineAnswers {
public:
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    void port_out(uint16_t port, uint8_t value) override { writes.emplace_back(port, value); }
    uint8_t port_in(uint16_t port) override { return port == 0x61 ? 0x30 : MachineAnswers::port_in(port); }
};

class InterpSound : public ::testing::Test {
protected:
    test_support::TestSession session;   // the run the lines are walked in, with the recording ports
    void SetUp() override {
        interp_test::start_headless_host();
        sysinfo::set_answers_for_tests(session, &ports_);
    }
    void TearDown() override {
        sysinfo::set_answers_for_tests(session, nullptr);
        test_support::stop_host();
    }
    SpeakerPorts ports_;
};

TEST_F(InterpSound, BeepSoundsFiveHundredHertzForOneHundredSixtyMilliseconds) {
    uint64_t before = host::ticks_ms();
    Script{"Beep"}.run(session);
    uint64_t took = host::ticks_ms() - before;  // the walk itself may read the clock too
    EXPECT_GE(took, 160u);
    EXPECT_LT(took, 170u);
    // Timer channel 2 with the divisor 1193180 / 500 = 2386 (0952h), speaker on, then put back.
    std::vector<std::pair<uint16_t, uint8_t>> expected = {
        {0x43, 0xB6}, {0x42, 0x52}, {0x42, 0x09}, {0x61, 0x33}, {0x61, 0x30}};
    EXPECT_EQ(ports_.writes, expected);
}

TEST_F(InterpSound, SoundOffKeepsBeepSilent) {
    uint64_t before = host::ticks_ms();
    Script{"SetSound Off", "Beep"}.run(session);
    EXPECT_TRUE(ports_.writes.empty());
    EXPECT_LT(host::ticks_ms() - before, 10u);
    Script{"SetSound On", "Beep"}.run(session);
    EXPECT_EQ(ports_.writes.size(), 5u);
}

}  // namespace
