// The start-up survey of the machine and the on-demand machine queries.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "platform/host.h"
#include "core/runtime.h"
#include "sysinfo/answers.h"
#include "sysinfo/sysinfo.h"
#include "vars/vars.h"

using sysinfo::answers;
using sysinfo::Regs;

namespace {

// Shown only while debug flag 1 is set.
void progress(const char* text) {
    if (debug_flag(1)) host::console_write(text);
}

Regs call21(Session& session, uint32_t ax, uint32_t bx = 0, uint32_t cx = 0, uint32_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    return answers(session).int21(r);
}

Regs call2f(Session& session, uint32_t ax, uint32_t bx = 0, uint32_t cx = 0, uint32_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    return answers(session).int2f(r);
}

// Minor numbers are in hundredths, so DOS 3.3 is asked for as (3, 30). A higher major version
// passes whatever its minor.
bool dos_at_least(int major, int minor) {
    return g_startup.dos_major > major || (g_startup.dos_major == major && g_startup.dos_minor >= minor);
}

void survey_processor(Session& session) {
    MachineFacts& m = session.state<SysinfoState>().machine;
    // All flags are cleared first, so a repeated survey leaves exactly one set.
    m.cpu_8086 = m.cpu_80186 = m.cpu_80286 = m.cpu_80386 = m.cpu_80486 = false;
    // A coprocessor's control word has 03h in its high byte after initialisation.
    m.coprocessor = (answers(session).fpu_control_word() >> 8) == 0x03;
    // Only the 8086 and 80186 push SP after lowering it. The 8086 then shifts by the full 33 and
    // gets 0, while the 80186 uses the count modulo 32, shifts by 1 and keeps FFFEh.
    if (answers(session).pushed_sp_differs()) {
        if (answers(session).shift_ffff_left_33() == 0) m.cpu_8086 = true;
        else m.cpu_80186 = true;
    } else if (!answers(session).nested_task_flag_stays()) {
        m.cpu_80286 = true;
    } else if (!answers(session).alignment_flag_toggles()) {
        m.cpu_80386 = true;
    } else {
        m.cpu_80486 = true;
    }
}

void survey_video(Session& session) {
    MachineFacts& m = session.state<SysinfoState>().machine;
    m.mda = m.hgc = m.hgcplus = m.incolor = m.cga = m.ega = m.pga = m.vga = m.mcga = false;
    // The BIOS keeps the display controller's port here; 3B4h means a monochrome adapter.
    if (answers(session).bios_word(0x63) == 0x3B4) {
        m.colour_display = false;
        uint8_t first = answers(session).port_in(0x3BA) & 0x80;
        bool changed = false;
        // Bit 7 of the status port changes on Hercules cards but not on a plain MDA. The loop ends
        // at the first change, or after 32766 reads without one.
        for (int i = 0; i < 32766 && !changed; ++i) changed = (answers(session).port_in(0x3BA) & 0x80) != first;
        if (!changed) {
            m.mda = true;
            return;
        }
        // Bits 4 to 6 identify the Hercules model: a status of 10h gives 1, and 50h gives 5.
        int id = (answers(session).port_in(0x3BA) >> 4) & 7;
        if (id == 1) m.hgcplus = true;
        else if (id == 5) m.incolor = true;
        else m.hgc = true;
        return;
    }
    Regs r;
    r.ax = 0x1A00;
    r = answers(session).int10(r);
    // BL is the active display code. A BIOS without this function leaves none of the listed codes,
    // and the EGA query below decides.
    switch (r.bl()) {
        case 2: m.cga = true; return;
        case 4: case 5: m.ega = true; return;
        case 6: m.pga = true; return;
        case 7: case 8: m.vga = true; return;
        case 11: case 12: m.mcga = true; return;
        default: break;
    }
    Regs e;
    e.ax = 0x1200;
    // BL = 10h selects the EGA information call, and BH is preset to 10h. An EGA BIOS replaces BH
    // with 0 or 1; if BH is still above 1, nobody answered and the adapter is taken as CGA.
    e.bx = 0x1010;
    e = answers(session).int10(e);
    if (e.bh() > 1) m.cga = true;
    else m.ega = true;
}

void survey_keyboard(Session& session) {
    // Bit 4 of this BIOS byte marks the enhanced keyboard.
    session.state<SysinfoState>().machine.enhanced_keyboard = (answers(session).bios_byte(0x96) & 0x10) != 0;
}

void survey_windows(Session& session) {
    // Reading the PATH's drives must not prompt: an empty floppy on the PATH is just passed.
    uint8_t saved = session.critical.box_allowed;
    session.critical.box_allowed = 0;
    std::string t = "WIN.INI PathOnly";
    full_path_to(session, t);
    session.critical.box_allowed = saved;
    session.critical.happened = 0;
    if (t.size() > 7) t.resize(t.size() - 7);
    else t.clear();
    if (t.size() > 79) t.clear();
    vars_state(session).predefined.windows_directory = t;
}

// The engine's own environment block as DOS lays it out: the strings, an empty one, the word
// 1 and the program's path.
std::vector<uint8_t> environment_block(size_t& double_zero) {
    std::vector<uint8_t> b;
    for (const std::string& e : host::environment()) {
        b.insert(b.end(), e.begin(), e.end());
        b.push_back(0);
    }
    if (b.empty()) b.push_back(0);
    // Index of the zero ending the last string, the first of the two zeros. For the single string
    // A=1 it is 3. An empty environment was given one zero above, so the subtraction cannot wrap.
    double_zero = b.size() - 1;
    b.push_back(0);
    b.push_back(1);
    b.push_back(0);
    std::string path = g_startup.installer_path;
    b.insert(b.end(), path.begin(), path.end());
    b.push_back(0);
    return b;
}

}  // namespace

// DOS 6.22 becomes 600 + 20 = 620.
int dos_version_figure() { return g_startup.dos_major * 100 + (g_startup.dos_minor / 10) * 10; }
// OS/2 reports major versions from 10 to its DOS sessions.
bool under_os2() { return g_startup.dos_major >= 10; }

// DOS 4 to 9 can name the boot drive, counted from 1. Otherwise the first letter of COMSPEC is
// used; without that too, the stored value is left unchanged.
void find_boot_drive(Session& session) {
    if (g_startup.dos_major >= 4 && g_startup.dos_major <= 9) {
        Regs r = call21(session, 0x3305);
        int d = r.dl();
        if (d >= 1 && d <= 26) {
            vars_state(session).predefined.boot_drive = static_cast<char>('A' + d - 1);
            return;
        }
    }
    std::string comspec = environment_value("COMSPEC=");
    if (!comspec.empty()) {
        vars_state(session).predefined.boot_drive = ascii_upper(comspec[0]);
    }
}

void test_ansi_driver(Session& session) {
    int row = 0, col = 0;
    host::get_cursor(row, col);
    // The probe must start at the top left, because the row reached afterwards is the whole
    // evidence: above 3 means that the sequence was obeyed. The old cursor position is put back.
    host::set_cursor(0, 0);
    int after = answers(session).cursor_row_after_ansi_probe();
    host::set_cursor(row, col);
    session.state<SysinfoState>().machine.ansi = after > 3;
}

namespace {
// A fingerprint of the host set-up the facts and the map are taken from.
std::string host_fingerprint() {
    // The semicolons keep neighbouring facts apart, and the 26 drive kinds add one character each.
    // Anything that should trigger a new survey has to be part of this string.
    std::string f;
    for (const char* k : {"cpu", "fpu", "video", "keyboard", "dos", "floppies", "ansi", "phantom", "dnet",
                          "floppy-letter"})
        f += host::machine_fact(k) + ";";
    for (int d = 0; d < 26; ++d) f += static_cast<char>('0' + host::drive_info(d).kind);
    return f;
}

void survey_hardware(Session& session) {
    survey_processor(session);
    survey_video(session);
    survey_keyboard(session);
    test_ansi_driver(session);
}
}  // namespace

// Surveys again only if none was made or the host has changed since. A new survey rebuilds the
// drive map, so DefineDrive settings are lost with it; the Windows directory and boot drive are
// not looked up again.
void ensure_survey(Session& session) {
    SysinfoState& state = session.state<SysinfoState>();
    std::string f = host_fingerprint();
    if (state.machine.surveyed && f == state.surveyed_host) return;
    survey_hardware(session);
    build_drive_map(session);
    state.machine.surveyed = true;
    state.surveyed_host = f;
}

void survey_machine(Session& session) {
    // DOS version: the minor number rounded down to tens; below 3.10 is old DOS.
    g_startup.dos_minor = (g_startup.dos_minor / 10) * 10;
    g_startup.dos_below_310 = g_startup.dos_major < 3 || (g_startup.dos_major == 3 && g_startup.dos_minor < 10);

    progress("Determining CPU type\n");
    survey_processor(session);
    progress("Determining video adapter type\n");
    survey_video(session);
    progress("Determining keyboard type\n");
    survey_keyboard(session);
    progress("Building map of system's disk drives\n");
    build_drive_map(session);
    progress("Attempting to locate Microsoft Windows\n");
    survey_windows(session);
    progress("Checking for CD-ROM drives\n");
    find_boot_drive(session);
    test_ansi_driver(session);
    session.state<SysinfoState>().machine.surveyed = true;
    // Recorded last, so that ensure_survey finds a matching host and does not repeat the work.
    session.state<SysinfoState>().surveyed_host = host_fingerprint();
}

void run_machine_survey(Session& session) { survey_machine(session); }

// ---- helpers ---------------------------------------------------------------------------------
void delay_ms(uint32_t ms) { host::delay_ms(ms); }

// A tone lasts at least 75 ms; a frequency of 0 is a silent pause of exactly the length asked for,
// and also keeps zero out of the division.
void sound_tone(Session& session, unsigned frequency, unsigned duration_ms) {
    unsigned wait = std::max(duration_ms, 75u);
    if (frequency == 0) {
        host::delay_ms(duration_ms);
        return;
    }
    // The timer runs at 1193180 Hz and takes the divisor low byte first. 440 Hz gives 2711, or
    // 0A97h, sent as 97h and then 0Ah.
    unsigned divisor = 1193180u / frequency;
    answers(session).port_out(0x43, 0xB6);
    answers(session).port_out(0x42, static_cast<uint8_t>(divisor & 0xFF));
    answers(session).port_out(0x42, static_cast<uint8_t>((divisor >> 8) & 0xFF));
    // The low two bits of port 61h connect the timer to the speaker. Writing the saved value back
    // ends the tone, so it must follow the delay.
    uint8_t saved = answers(session).port_in(0x61);
    answers(session).port_out(0x61, saved | 0x03);
    host::sound_bell();
    host::delay_ms(wait);
    answers(session).port_out(0x61, saved);
}

void set_blink_mode(Session& session, bool blink) {
    MachineFacts& m = session.state<SysinfoState>().machine;
    // A colour CGA is switched through its mode register, where 29h and 09h differ only in the
    // blink bit, 20h. Other adapters go through the BIOS.
    if (m.cga && m.colour_display) {
        answers(session).port_out(0x3D8, blink ? 0x29 : 0x09);
    } else {
        Regs r;
        r.ax = 0x1003;
        r.bx = blink ? 1 : 0;
        answers(session).int10(r);
    }
    m.blink_mode = blink ? 1 : 0;
}

// ---- environment -----------------------------------------------------------------------------
std::string environment_value(const std::string& name) {
    // An empty name would match the first string. Names are passed with their equals sign, as in
    // "COMSPEC=", or a longer variable could match; case counts and the value is cut at 255
    // characters.
    if (name.empty()) return "";
    for (const std::string& e : host::environment())
        if (e.compare(0, name.size(), name) == 0) return e.substr(name.size(), 255);
    return "";
}

uint32_t environment_size() {
    size_t dz = 0;
    size_t bytes = environment_block(dz).size();
    // Rounded up to whole 16-byte paragraphs: 68 bytes give 80.
    return static_cast<uint32_t>((bytes + 15) / 16 * 16);
}

uint32_t environment_free_bytes() {
    size_t dz = 0;
    environment_block(dz);
    uint32_t size = environment_size();
    // Everything after the double zero counts as free, the program path included. With a size of
    // 80 and the first zero at 50, 80 - 50 - 2 = 28 bytes.
    int64_t free_bytes = static_cast<int64_t>(size) - static_cast<int64_t>(dz) - 2;
    return free_bytes > 0 ? static_cast<uint32_t>(free_bytes) : 0;
}

// ---- on-demand queries -------------------------------------------------------------------------
uint32_t conventional_memory_kb(Session& session) { return answers(session).int12().ax & 0xFFFF; }

uint32_t largest_dos_block(Session& session) {
    // Asking for FFFFh paragraphs cannot succeed; DOS refuses and puts the largest free block in
    // BX. 9000h paragraphs are 589824 bytes.
    Regs r = call21(session, 0x4800, 0xFFFF);
    return (r.bx & 0xFFFF) * 16;
}

// The expanded memory driver is known by its device name at offset 0Ah of the segment that vector
// 67h points to. The queries below check this before they call the interrupt.
bool ems_present(Session& session) { return answers(session).vector_bytes(0x67, 0x0A, 8) == "EMMXXXX0"; }

uint32_t ems_pages_total(Session& session) {
    if (!ems_present(session)) return 0;
    Regs r;
    r.ax = 0x4200;
    return answers(session).int67(r).dx & 0xFFFF;
}

uint32_t ems_pages_free(Session& session) {
    if (!ems_present(session)) return 0;
    Regs r;
    r.ax = 0x4200;
    r = answers(session).int67(r);
    return r.ah() == 0 ? (r.bx & 0xFFFF) : 0;
}

uint32_t ems_version(Session& session) {
    if (!ems_present(session)) return 0;
    Regs r;
    r.ax = 0x4600;
    r = answers(session).int67(r);
    // The version has one decimal digit in each half of AL: 32h gives 3 * 100 + 2 * 10 = 320.
    return (r.al() >> 4) * 100 + (r.al() & 15) * 10;
}

bool ems_status_good(Session& session) {
    if (!ems_present(session)) return false;
    Regs r;
    r.ax = 0x4000;
    return answers(session).int67(r).ah() == 0;
}

// The handle is written only on success, and the caller must then give it to ems_release. Page
// counts that do not fit 16 bits are refused.
bool ems_allocate(Session& session, uint32_t pages, uint16_t& handle) {
    if (!ems_present(session) || pages > 0xFFFF) return false;
    Regs r;
    r.ax = 0x4300;
    r.bx = pages;
    r = answers(session).int67(r);
    if (r.ah() != 0) return false;
    handle = static_cast<uint16_t>(r.dx);
    return true;
}

void ems_release(Session& session, uint16_t handle) {
    Regs r;
    r.ax = 0x4500;
    r.dx = handle;
    answers(session).int67(r);
}

uint32_t extended_memory_bios_kb(Session& session) {
    // Under OS/2 the BIOS is not asked; FFFFh is returned instead.
    if (under_os2()) return 0xFFFF;
    Regs r;
    r.ax = 0x8800;
    return answers(session).int15(r).ax & 0xFFFF;
}

uint32_t extended_memory_cmos_kb(Session& session) {
    if (under_os2()) return 0xFFFF;
    // Register 18h holds the high byte: 0Ch and 00h give 3072 KB.
    return static_cast<uint32_t>(answers(session).cmos(0x18)) << 8 | answers(session).cmos(0x17);
}

uint32_t xms_largest_free_kb(Session& session) {
    if (under_os2()) return 0;
    // 80h in AL means that an XMS driver is installed; the driver is called only after this check
    // and the entry point request.
    if (call2f(session, 0x4300).al() != 0x80) return 0;
    call2f(session, 0x4310);
    Regs r;
    r.ax = 0x0800;
    return answers(session).xms_call(r).ax & 0xFFFF;
}

uint32_t country_code(Session& session) {
    // 1000 marks that no country code could be had, on DOS before 3.30 or after an error.
    if (!dos_at_least(3, 30)) return 1000;
    Regs r = call21(session, 0x3800);
    return r.carry ? 1000 : (r.bx & 0xFFFF);
}

uint32_t code_page(Session& session) {
    if (!dos_at_least(3, 30)) return 437;
    Regs r = call21(session, 0x6501);
    if (r.carry) return 437;
    uint32_t cp = r.bx & 0xFFFF;
    // Code page 850 is reported as 437, which is also the value when DOS cannot tell.
    return cp == 850 ? 437 : cp;
}

char current_drive_letter(Session& session) { return static_cast<char>('A' + (call21(session, 0x1900).al() % 26)); }

std::string system_date_text(Session& session) {
    Regs r = call21(session, 0x2A00);
    char text[32];
    // Month and day come from DH and DL. The year is printed in full, as in 03/07/1994, since the
    // width is only a minimum.
    std::snprintf(text, sizeof text, "%02u/%02u/%02u", (r.dx >> 8) & 0xFF, r.dx & 0xFF, r.cx & 0xFFFF);
    return text;
}

std::string system_time_text(Session& session) {
    Regs r = call21(session, 0x2C00);
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", (r.cx >> 8) & 0xFF, r.cx & 0xFF, (r.dx >> 8) & 0xFF);
    return text;
}

uint8_t cmos_floppy_types(Session& session) {
    const MachineFacts& m = session.state<SysinfoState>().machine;
    // Relies on survey_processor having run; machines of this class have no CMOS to read, so 0 is
    // returned.
    if (m.cpu_8086 || m.cpu_80186) return 0;
    return answers(session).cmos(0x10);
}

// The version test comes first, so an older DOS never receives the multiplex call; FFh in AL means
// resident.
bool append_resident(Session& session) { return dos_at_least(3, 30) && call2f(session, 0xB700).al() == 0xFF; }
bool assign_resident(Session& session) { return dos_at_least(3, 30) && call2f(session, 0x0600).al() == 0xFF; }
bool share_resident(Session& session) { return dos_at_least(3, 10) && call2f(session, 0x1000).al() == 0xFF; }

bool micro_channel(Session& session) {
    Regs r;
    r.ax = 0xC000;
    r = answers(session).int15(r);
    return !r.carry && r.ah() == 0 && (r.bx & 0x02);
}

bool network_in_use(Session& session) {
    // CD-ROM drives appear as remote because their driver works as a network redirector, so they
    // are left out here.
    for (int d = 0; d < 26; ++d)
        if (drive_remote(session, static_cast<char>('A' + d)) && !drive_is_cdrom(session, static_cast<char>('A' + d)))
            return true;
    return false;
}

bool netware_shell(Session& session) { return call21(session, 0xEA00).ah() == 0; }
bool windows_dos_box() {
    for (const std::string& e : host::environment())
        if (e.compare(0, 7, "windir=") == 0) return true;
    return false;
}

bool mouse_driver(Session& session) {
    Regs r;
    // Function 0 also resets the mouse driver, so asking is not free of effect.
    r.ax = 0;
    return (answers(session).int33(r).ax & 0xFFFF) != 0;
}

// The BIOS data area starts with four serial port addresses of two bytes each, followed by the
// parallel ones at offset 8. Port 2 is read at offset 2, and a zero address means no port.
bool serial_port(Session& session, int n) { return n >= 1 && n <= 4 && answers(session).bios_word(static_cast<uint16_t>(2 * (n - 1))) != 0; }
bool parallel_port(Session& session, int n) {
    return n >= 1 && n <= 4 && answers(session).bios_word(static_cast<uint16_t>(8 + 2 * (n - 1))) != 0;
}
