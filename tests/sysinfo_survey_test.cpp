// The machine survey and the on-demand queries on simulated machines.
#include <gtest/gtest.h>

#include <vector>

#include "sysinfo_test_support.h"

namespace {

using namespace sysinfo_test;

// Checks what the survey stores about a machine and what the separate queries answer on demand.
// Most tests start a simulated machine from option strings, run survey_machine when the facts are
// needed, and read them from the session state, the predefined variables or the startup globals.
// Where options cannot produce an answer, a small MachineAnswers subclass is installed after the
// start and replies to chosen interrupts or ports, passing the rest on or leaving it unchanged.
// Several tests start a second machine to show the default or the opposite answer.
struct CpuCase {
    const char* cpu;
    const char* fpu;
    int which;  // 0 8086 .. 4 80486
};

TEST_F(SysinfoTest, ProcessorAndCoprocessor) {
    const CpuCase cases[] = {{"8086", "no", 0}, {"186", "yes", 1}, {"186", "no", 1}, {"286", "yes", 2},
                             {"386", "no", 3},  {"486", "yes", 4}};
    for (const CpuCase& c : cases) {
        start({std::string("--machine=cpu=") + c.cpu, std::string("--machine=fpu=") + c.fpu});
        survey_machine(session);
        const MachineFacts& m = session.state<SysinfoState>().machine;
        // The order must match the numbers in CpuCase::which, since the loop compares each index
        // with it. A 386 therefore sets only flag 3, not the flags of the lesser processors.
        bool flags[5] = {m.cpu_8086, m.cpu_80186, m.cpu_80286, m.cpu_80386, m.cpu_80486};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(flags[i], i == c.which) << c.cpu << " flag " << i;
        EXPECT_FALSE(m.cpu_pentium);
        EXPECT_EQ(m.coprocessor, std::string(c.fpu) == "yes") << c.cpu;
    }
}

TEST_F(SysinfoTest, VideoAdapters) {
    struct V {
        const char* video;
        // A pointer to member lets each row name the flag it expects, so one loop body serves all
        // adapters.
        bool MachineFacts::*flag;
        bool colour;
    };
    // The first four adapters count as not colour, INCOLOR among them in spite of its name.
    const V cases[] = {{"MDA", &MachineFacts::mda, false},      {"HGC", &MachineFacts::hgc, false},
                       {"HGCPLUS", &MachineFacts::hgcplus, false}, {"INCOLOR", &MachineFacts::incolor, false},
                       {"CGA", &MachineFacts::cga, true},        {"EGA", &MachineFacts::ega, true},
                       {"PGA", &MachineFacts::pga, true},        {"VGA", &MachineFacts::vga, true},
                       {"MCGA", &MachineFacts::mcga, true}};
    for (const V& c : cases) {
        start({std::string("--machine=video=") + c.video});
        survey_machine(session);
        EXPECT_TRUE(session.state<SysinfoState>().machine.*c.flag) << c.video;
        // Adding the flags counts how many are set. A total of 1 shows that the adapters exclude
        // each other, which the single flag test above cannot show.
        int set = session.state<SysinfoState>().machine.mda + session.state<SysinfoState>().machine.hgc + session.state<SysinfoState>().machine.hgcplus + session.state<SysinfoState>().machine.incolor + session.state<SysinfoState>().machine.cga + session.state<SysinfoState>().machine.ega +
                  session.state<SysinfoState>().machine.pga + session.state<SysinfoState>().machine.vga + session.state<SysinfoState>().machine.mcga;
        EXPECT_EQ(set, 1) << c.video;
        EXPECT_EQ(session.state<SysinfoState>().machine.colour_display, c.colour) << c.video;
    }
}

// The display combination codes of INT 10h AX=1A00h, and the EGA information fallback.
struct DisplayCode : sysinfo::MachineAnswers {
    int code = 0;
    int ega_bh = 0x10;  // unanswered
    sysinfo::Regs int10(sysinfo::Regs r) override {
        // AL = 1Ah tells the caller that the function is supported, and BL carries the code. This
        // holds for code 0 as well, so the fallback is reached through an unhelpful code and not
        // through an unsupported call.
        if (r.ax == 0x1A00) {
            r.ax = 0x1A;
            r.bx = static_cast<uint32_t>(code);
        } else if ((r.ax >> 8) == 0x12) {
            r.bx = static_cast<uint32_t>(ega_bh << 8);
        }
        return r;
    }
};

TEST_F(SysinfoTest, DisplayCombinationCodes) {
    start();
    DisplayCode a;
    sysinfo::set_answers_for_tests(session, &a);
    struct C {
        int code, bh;
        bool MachineFacts::*flag;
    };
    // A known code wins over the EGA information: 12 with BH 0 is MCGA. For codes 0 and 9 BH
    // decides: 0 or 1 means EGA, while 10h leaves CGA as the last choice.
    const C cases[] = {{2, 0x10, &MachineFacts::cga},  {4, 0x10, &MachineFacts::ega}, {5, 0x10, &MachineFacts::ega},
                       {6, 0x10, &MachineFacts::pga},  {7, 0x10, &MachineFacts::vga}, {8, 0x10, &MachineFacts::vga},
                       {11, 0x10, &MachineFacts::mcga}, {12, 0, &MachineFacts::mcga}, {0, 0x10, &MachineFacts::cga},
                       {0, 1, &MachineFacts::ega},     {9, 0, &MachineFacts::ega}};
    for (const C& c : cases) {
        // The survey runs again on the same session for each row, reading the new values through
        // the installed pointer.
        a.code = c.code;
        a.ega_bh = c.bh;
        survey_machine(session);
        EXPECT_TRUE(session.state<SysinfoState>().machine.*c.flag) << c.code << " " << c.bh;
        EXPECT_TRUE(session.state<SysinfoState>().machine.colour_display);
    }
}

TEST_F(SysinfoTest, KeyboardAnsiAndVersion) {
    start({"--machine=keyboard=standard", "--machine=ansi=yes", "--machine=dos=6.22"});
    survey_machine(session);
    EXPECT_FALSE(session.state<SysinfoState>().machine.enhanced_keyboard);
    EXPECT_TRUE(session.state<SysinfoState>().machine.ansi);
    EXPECT_EQ(g_startup.dos_minor, 20);
    // The figure is major times 100 plus the minor version with its last digit dropped: 6.22 gives
    // 600 + 20.
    EXPECT_EQ(dos_version_figure(), 620);
    EXPECT_FALSE(g_startup.dos_below_310);

    start({"--machine=dos=3.05"});
    survey_machine(session);
    EXPECT_TRUE(session.state<SysinfoState>().machine.enhanced_keyboard);
    EXPECT_FALSE(session.state<SysinfoState>().machine.ansi);
    // 3.05 becomes 300 by the same rule, which also puts it below 3.10.
    EXPECT_EQ(dos_version_figure(), 300);
    EXPECT_TRUE(g_startup.dos_below_310);
}

TEST_F(SysinfoTest, WindowsDirectoryFromThePath) {
    // WIN.INI is what marks a Windows directory. C:\DOS comes first on the PATH but lacks the
    // file, so the search goes on to the next entry. The stored result gains a closing backslash.
    spit(tmp + "/c/WIN31/WIN.INI", "[windows]\r\n");
    start({"--env=PATH=C:\\DOS;C:\\WIN31"});
    survey_machine(session);
    EXPECT_EQ(vars_state(session).predefined.windows_directory, "C:\\WIN31\\");

    start();  // PATH=C:\ holds no WIN.INI
    // Planted after the start so that the survey itself must clear it: a failed search has to
    // empty the variable, not leave the old directory.
    vars_state(session).predefined.windows_directory = "stale";
    survey_machine(session);
    EXPECT_EQ(vars_state(session).predefined.windows_directory, "");

    // An empty floppy on the PATH is passed without a prompt.
    start({"--floppy=B:", "--env=PATH=B:\\;C:\\WIN31"});
    survey_machine(session);
    EXPECT_EQ(vars_state(session).predefined.windows_directory, "C:\\WIN31\\");
    // The search switches the critical-error box off to pass the empty B:, and must allow it again
    // afterwards.
    EXPECT_EQ(session.critical.box_allowed, 1);
}

TEST_F(SysinfoTest, BootDrive) {
    start({"--machine=boot-drive=D"});
    survey_machine(session);
    EXPECT_EQ(vars_state(session).predefined.boot_drive, 'D');
    // With DOS 3.30 the boot drive comes from the letter in COMSPEC, turned to upper case.
    start({"--machine=dos=3.30", "--env=COMSPEC=e:\\command.com"});
    survey_machine(session);
    EXPECT_EQ(vars_state(session).predefined.boot_drive, 'E');
    start();
    survey_machine(session);
    EXPECT_EQ(vars_state(session).predefined.boot_drive, 'C');
}

TEST_F(SysinfoTest, SurveyProgressTexts) {
    start();
    g_startup.debug_flags = 1;
    testing::internal::CaptureStdout();
    survey_machine(session);
    // The console buffers its output, so it is flushed before the capture ends; otherwise the text
    // could be missing from the string.
    host::console_flush();
    std::string out = testing::internal::GetCapturedStdout();
    // The whole output is compared, so this fixes the order of the survey steps and allows no
    // other text between them.
    EXPECT_EQ(out,
              "Determining CPU type\nDetermining video adapter type\nDetermining keyboard type\n"
              "Building map of system's disk drives\nAttempting to locate Microsoft Windows\n"
              "Checking for CD-ROM drives\n");
}

TEST_F(SysinfoTest, EnvironmentBlock) {
    start({"--env=windir=C:\\WINDOWS", "--env=Path=x"});
    // The name is passed with its equals sign, and the answer is only what follows it.
    EXPECT_EQ(environment_value("COMSPEC="), "C:\\COMMAND.COM");
    EXPECT_EQ(environment_value("comspec="), "");  // exact case
    EXPECT_EQ(environment_value("Path="), "x");
    EXPECT_TRUE(windows_dos_box());
    // Strings with their zeros, the closing zero, the word 1 and the program path.
    size_t strings = 0;
    // Each string takes its length plus one byte for its closing zero.
    for (const auto& e : host::environment()) strings += e.size() + 1;
    uint32_t size = environment_size();
    // DOS hands out memory in paragraphs of 16 bytes, so the block size is a multiple of 16.
    EXPECT_EQ(size % 16, 0u);
    EXPECT_GE(size, strings + 1 + 2);
    // The two bytes taken off are the double zero itself. With 30 bytes of strings in a block of
    // 160, it starts at offset 29 and 160 - 29 - 2 = 129 bytes are free.
    EXPECT_EQ(environment_free_bytes(), size - (strings - 1) - 2);  // the double zero starts at strings - 1

    start({"--env=WINDIR=C:\\WINDOWS"});
    // The upper-case WINDIR does not count: the variable must be spelled windir.
    EXPECT_FALSE(windows_dos_box());
}

TEST_F(SysinfoTest, MemoryQueries) {
    start({"--machine=conventional=512", "--machine=ems=2048", "--machine=ems-free=1024", "--machine=ems-version=3.2",
           "--machine=xms=3072", "--machine=extended=4096", "--machine=largest-free=300000"});
    EXPECT_EQ(conventional_memory_kb(session), 512u);
    // The answer is in whole paragraphs, so a size is rounded down to a multiple of 16. 300000 is
    // exactly 18750 paragraphs and loses nothing.
    EXPECT_EQ(largest_dos_block(session), 300000u / 16 * 16);
    EXPECT_TRUE(ems_present(session));
    // 2048 KB in pages of 16 KB is 128, and the 1024 KB free is 64.
    EXPECT_EQ(ems_pages_total(session), 128u);
    EXPECT_EQ(ems_pages_free(session), 64u);
    // The version is a whole number, major times 100 plus the minor part: 3.2 becomes 320.
    EXPECT_EQ(ems_version(session), 320u);
    EXPECT_EQ(xms_largest_free_kb(session), 3072u);
    EXPECT_EQ(extended_memory_bios_kb(session), 4096u);
    EXPECT_EQ(extended_memory_cmos_kb(session), 4096u);

    // Without expanded or extended memory managers the queries answer 0, so callers need no
    // presence check first.
    start();
    EXPECT_FALSE(ems_present(session));
    EXPECT_EQ(ems_pages_total(session), 0u);
    EXPECT_EQ(ems_version(session), 0u);
    EXPECT_EQ(xms_largest_free_kb(session), 0u);
}

TEST_F(SysinfoTest, Os2Answers) {
    // The major version 10 is what identifies OS/2. Memory is configured here all the same, to
    // show that the queries do not report it.
    start({"--machine=dos=10.20", "--machine=xms=3072", "--machine=extended=4096"});
    EXPECT_TRUE(under_os2());
    // FFFFh stands for not available in both extended memory queries, while the XMS query uses 0.
    EXPECT_EQ(extended_memory_bios_kb(session), 0xFFFFu);
    EXPECT_EQ(extended_memory_cmos_kb(session), 0xFFFFu);
    EXPECT_EQ(xms_largest_free_kb(session), 0u);
}

TEST_F(SysinfoTest, DosQueriesAndNotAvailableAnswers) {
    start({"--machine=country=49", "--machine=codepage=850"});
    EXPECT_EQ(country_code(session), 49u);
    EXPECT_EQ(code_page(session), 437u);  // 850 reads as 437
    EXPECT_EQ(system_date_text(session), "03/05/1995");
    EXPECT_EQ(system_time_text(session), "14:05:10");
    EXPECT_EQ(current_drive_letter(session), 'C');

    start({"--machine=dos=3.20", "--machine=country=49", "--machine=codepage=863", "--machine=append=yes",
           "--machine=share=yes"});
    // DOS 3.20 gives no country, and 1000 marks that. The code page falls back to 437 although 863
    // is configured.
    EXPECT_EQ(country_code(session), 1000u);
    EXPECT_EQ(code_page(session), 437u);
    EXPECT_FALSE(append_resident(session));  // needs 3.30
    // Unlike APPEND, SHARE is detected on this DOS version too.
    EXPECT_TRUE(share_resident(session));

    start({"--machine=codepage=863", "--machine=append=yes", "--machine=assign=yes"});
    // 863 is kept as it is, where 850 above was replaced.
    EXPECT_EQ(code_page(session), 863u);
    EXPECT_TRUE(append_resident(session));
    EXPECT_TRUE(assign_resident(session));
    EXPECT_FALSE(share_resident(session));
}

TEST_F(SysinfoTest, PortsMouseNetworkShellAndBus) {
    start({"--machine=com=1", "--machine=lpt=3", "--machine=mouse=yes", "--machine=netware=yes",
           "--machine=microchannel=yes"});
    EXPECT_TRUE(serial_port(session, 1));
    EXPECT_FALSE(serial_port(session, 2));
    // Ports are numbered from 1, so 0 must be refused and not taken as the first port.
    EXPECT_FALSE(serial_port(session, 0));
    EXPECT_TRUE(parallel_port(session, 3));
    EXPECT_FALSE(parallel_port(session, 4));
    // 4 is merely not fitted here; 5 tests a number past that, which must also give false.
    EXPECT_FALSE(parallel_port(session, 5));
    EXPECT_TRUE(mouse_driver(session));
    EXPECT_TRUE(netware_shell(session));
    EXPECT_TRUE(micro_channel(session));
    start();
    EXPECT_FALSE(mouse_driver(session));
    EXPECT_FALSE(netware_shell(session));
    EXPECT_FALSE(micro_channel(session));
}

TEST_F(SysinfoTest, CmosFloppyTypesNeedAnAtClassProcessor) {
    start({"--machine=cmos-floppy=43"});
    survey_machine(session);
    EXPECT_EQ(cmos_floppy_types(session), 0x43);
    // The CMOS setting is unchanged, so only the processor makes the answer 0. The survey must run
    // first, because it finds the processor.
    start({"--machine=cmos-floppy=43", "--machine=cpu=8086"});
    survey_machine(session);
    EXPECT_EQ(cmos_floppy_types(session), 0);
}

// Port writes of the speaker and the blink helpers.
struct Ports : sysinfo::MachineAnswers {
    std::vector<std::pair<int, int>> writes;
    std::vector<uint32_t> video_calls;
    // Writes are recorded and not passed on, so the tests can compare the exact sequence.
    void port_out(uint16_t port, uint8_t value) override { writes.push_back({port, value}); }
    // A fixed value for port 61h makes the speaker writes predictable: 30h with the two low bits
    // set is 33h, and restoring it gives 30h.
    uint8_t port_in(uint16_t port) override { return port == 0x61 ? 0x30 : MachineAnswers::port_in(port); }
    sysinfo::Regs int10(sysinfo::Regs r) override {
        // Only the blink call is noted, with its BX, and every video call still goes on to the
        // simulated machine.
        if (r.ax == 0x1003) video_calls.push_back(r.bx);
        return MachineAnswers::int10(r);
    }
};

TEST_F(SysinfoTest, SoundDelayAndBlink) {
    start();
    Ports p;
    sysinfo::set_answers_for_tests(session, &p);
    uint64_t t0 = host::ticks_ms();
    sound_tone(session, 1000, 10);
    EXPECT_GE(host::ticks_ms() - t0, 75u);  // at least 75 ms
    // The timer divisor for 1000 Hz is 1193180 / 1000 = 1193, sent low byte first (A9h, then 04h)
    // after the control byte. Then the speaker bits go on, and the old value of port 61h comes
    // back.
    std::vector<std::pair<int, int>> want = {{0x43, 0xB6}, {0x42, 1193 & 0xFF}, {0x42, 1193 >> 8}, {0x61, 0x33}, {0x61, 0x30}};
    EXPECT_EQ(p.writes, want);
    p.writes.clear();
    t0 = host::ticks_ms();
    sound_tone(session, 0, 20);
    // Frequency 0 is a silent pause: the time passes, but no port is touched.
    EXPECT_TRUE(p.writes.empty());
    EXPECT_GE(host::ticks_ms() - t0, 20u);
    t0 = host::ticks_ms();
    delay_ms(500);
    EXPECT_GE(host::ticks_ms() - t0, 500u);

    // The flags are set by hand because no survey runs in this test; set_blink_mode chooses its
    // method from them.
    session.state<SysinfoState>().machine.cga = true;
    session.state<SysinfoState>().machine.colour_display = true;
    set_blink_mode(session, true);
    set_blink_mode(session, false);
    // The two mode bytes differ only in bit 5 (20h), which turns blinking on.
    want = {{0x3D8, 0x29}, {0x3D8, 0x09}};
    EXPECT_EQ(p.writes, want);
    EXPECT_EQ(session.state<SysinfoState>().machine.blink_mode, 0);
    session.state<SysinfoState>().machine.cga = false;
    set_blink_mode(session, true);
    // The list was never cleared, so a single entry also shows that the two CGA calls went through
    // the port alone.
    EXPECT_EQ(p.video_calls, std::vector<uint32_t>{1});
}

}  // namespace
