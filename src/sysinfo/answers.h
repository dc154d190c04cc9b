#pragma once
// The machine as the survey sees it: BIOS data, ports, CMOS and the software interrupts, each
// answered in registers. The default answers come from the host layer's simulated machine
// (machine facts, mounts, environment); tests put in their own to reach answers that no mount
// set gives (a phantom network reply, an unsupported IOCTL, a display code).
#include <cstdint>
#include <string>

class Session;

namespace sysinfo {

// Registers of one interrupt call. Wider than the real ones so that a disk's cluster counts
// fit; everything else stays within 16 bits.
struct Regs {
    uint32_t ax = 0, bx = 0, cx = 0, dx = 0;
    bool carry = false;
    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx); }
};

// Fields of a boot sector that the RAM drive test reads.
struct BootSector {
    uint8_t sectors_per_cluster = 0;  // byte 13
    uint8_t fat_count = 0;            // byte 16
    uint8_t heads = 0;                // byte 26
};

class MachineAnswers {
public:
    virtual ~MachineAnswers() = default;
    // Processor probes.
    virtual uint16_t fpu_control_word();      // FNINIT, then FNSTCW into a word holding 0
    virtual bool pushed_sp_differs();         // PUSH SP stores the value after the decrement
    virtual uint16_t shift_ffff_left_33();    // SHL of FFFFh by a count of 33
    virtual bool nested_task_flag_stays();    // FLAGS bit 14 stays set
    virtual bool alignment_flag_toggles();    // EFLAGS bit 18 can be changed
    // BIOS data area (segment 0040h), I/O ports, CMOS.
    virtual uint8_t bios_byte(uint16_t offset);
    virtual uint16_t bios_word(uint16_t offset);
    virtual uint8_t port_in(uint16_t port);
    virtual void port_out(uint16_t port, uint8_t value);
    virtual uint8_t cmos(uint8_t reg);
    // Software interrupts: the registers in, the registers out.
    virtual Regs int10(Regs r);
    virtual Regs int11();
    virtual Regs int12();
    virtual Regs int13(Regs r);
    virtual Regs int15(Regs r);
    virtual Regs int21(Regs r);
    virtual Regs int2f(Regs r);
    virtual Regs int33(Regs r);
    virtual Regs int67(Regs r);
    // The XMS driver's entry point called with the registers.
    virtual Regs xms_call(Regs r);
    // `length` bytes at `offset` past the entry point of interrupt `vector`'s handler (or in its
    // segment, for the EMS signature at 000Ah).
    virtual std::string vector_bytes(int vector, int offset, int length);
    // Absolute read of sector 0 (INT 25h) of drive index `drive` (0 = A); false when it fails.
    virtual bool read_boot_sector(int drive, BootSector& out);
    // Cursor row after writing "\033[9;9H" at row 1, column 1 (0-based row).
    virtual int cursor_row_after_ansi_probe();

private:
    unsigned retrace_reads_ = 0;   // Hercules status port reads, for the retrace bit
};

// The answers in use in the session's record; the default host-backed set until a test sets its
// own (nullptr: back to the default).
MachineAnswers& answers(Session& session);
void set_answers_for_tests(Session& session, MachineAnswers* a);

}  // namespace sysinfo
