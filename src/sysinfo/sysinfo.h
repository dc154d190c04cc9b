#pragma once
// Machine survey, on-demand machine queries and the drive map.

#include <cstdint>
#include <string>

#include "core/session.h"
#include "sysinfo/answers.h"

// ---- machine facts recorded by the survey ------------------------------------------------------
struct MachineFacts {
    bool cpu_8086 = false, cpu_80186 = false, cpu_80286 = false, cpu_80386 = false, cpu_80486 = false;
    bool cpu_pentium = false;            // exists; the processor test never sets it
    bool coprocessor = false;
    bool mda = false, hgc = false, hgcplus = false, incolor = false, cga = false, ega = false;
    bool pga = false, vga = false, mcga = false;
    bool colour_display = true;
    bool enhanced_keyboard = false;
    bool ansi = false;
    int blink_mode = -1;                 // last set_blink_mode (1 blink, 0 intensity), -1 none
    bool surveyed = false;
};

// The start-up survey: processor, video, keyboard, drive map, Windows directory, boot drive,
// ANSI test. Progress texts with -DG1.
void survey_machine(Session& session);
// A query asked before the survey ran (or after the host was set up anew, in tests) first takes
// the hardware facts and builds the drive map; the predefined values are left alone.
void ensure_survey(Session& session);
void find_boot_drive(Session& session);                  // sets VarsState::predefined.boot_drive
void test_ansi_driver(Session& session);                 // sets the record's machine.ansi
// DOS version figure (major * 100 + rounded minor): 622 is 6.20.
int dos_version_figure();
bool under_os2();                        // DOS major 10 or above

// ---- helpers ---------------------------------------------------------------------------------
void delay_ms(uint32_t ms);
void sound_tone(Session& session, unsigned frequency, unsigned duration_ms);
void set_blink_mode(Session& session, bool blink);

// ---- environment block -----------------------------------------------------------------------
// Value of the first string beginning exactly with `name_with_equals` ("COMSPEC="), at most 255.
std::string environment_value(const std::string& name_with_equals);
uint32_t environment_size();             // 16 x the block's paragraphs
uint32_t environment_free_bytes();

// ---- on-demand queries -------------------------------------------------------------------------
uint32_t conventional_memory_kb(Session& session);
uint32_t largest_dos_block(Session& session);            // bytes
bool ems_present(Session& session);
uint32_t ems_pages_total(Session& session);
uint32_t ems_pages_free(Session& session);
uint32_t ems_version(Session& session);                  // 400 for 4.0, 0 without EMS
bool ems_status_good(Session& session);                  // INT 67h AH=40h answers status 0
bool ems_allocate(Session& session, uint32_t pages, uint16_t& handle);  // INT 67h AH=43h; false when refused
void ems_release(Session& session, uint16_t handle);       // INT 67h AH=45h
uint32_t extended_memory_bios_kb(Session& session);      // FFFFh under OS/2
uint32_t extended_memory_cmos_kb(Session& session);      // FFFFh under OS/2
uint32_t xms_largest_free_kb(Session& session);          // 0 without a driver and under OS/2
uint32_t country_code(Session& session);                 // 1000 when not available
uint32_t code_page(Session& session);                    // 437 when not available (850 reads as 437)
char current_drive_letter(Session& session);
std::string system_date_text(Session& session);          // "03/05/1995"
std::string system_time_text(Session& session);          // "14:05:10"
uint8_t cmos_floppy_types(Session& session);             // high nibble A, low nibble B; 0 on 8086/80186
bool append_resident(Session& session);
bool assign_resident(Session& session);
bool share_resident(Session& session);
bool micro_channel(Session& session);
bool network_in_use(Session& session);
bool netware_shell(Session& session);
bool windows_dos_box();
bool mouse_driver(Session& session);
bool serial_port(Session& session, int n);                 // 1..4
bool parallel_port(Session& session, int n);               // 1..4

// ---- drive map ---------------------------------------------------------------------------------
enum DriveClass : uint8_t { DC_ABSENT = 0, DC_PRESENT = 1, DC_LOCAL = 2, DC_REMOTE = 3 };
enum DriveTypeCode : uint8_t { TYPE_UNKNOWN = 0, FLOPPY_OR_REMOVABLE = 1, FIXED_DRIVE = 2 };
struct DriveEntry {
    uint8_t drive_class = DC_ABSENT;
    uint8_t drive_type = TYPE_UNKNOWN;
};
struct DriveMap {
    DriveEntry entry[26];
    int floppy_count = 0;
    int present_count = 0;
    int remote_count = 0;
    char doublespace_host = '@';
};

const char* drive_class_name(int drive_class);
const char* drive_type_name(int drive_type);
// The drive map entry of `letter` (A..Z): present, removable, remote.
bool drive_present(Session& session, char letter);
bool drive_removable(Session& session, char letter);
bool drive_remote(Session& session, char letter);

void build_drive_map(Session& session);
// Free and total bytes of drive number `drive` (1 = A); 0 on failure.
uint64_t free_space(Session& session, int drive);
uint64_t total_space(Session& session, int drive);
int drive_is_ram(Session& session, char letter);           // the score, 0 when not a RAM drive
bool drive_is_cdrom(Session& session, char letter);
bool drive_is_doublespace(Session& session, char letter);  // also sets the map's doublespace_host
bool drive_is_bernoulli(Session& session, char letter);
std::string volume_label(Session& session, char letter);   // upper-cased, as DOS gives it; "" when none
int network_rights(Session& session, char letter);         // the rights byte of the root, -1 when not answered
bool drive_is_ready(Session& session, char letter);        // letter:\*.* found without a critical error
bool media_is_write_protected(Session& session, char letter);
// Appends the drive map under `heading` to VETCH.TMI, with the DOS error number of the
// session's record (kept unchanged).
void dump_drive_map(Session& session, const std::string& heading);

// What the drive and directory selection needs to know of a drive.
enum DriveType : int { DT_UNKNOWN = 0, DT_REMOVABLE = 1, DT_FIXED = 2 };
struct DriveFacts {
    bool present = false;
    bool remote = false;
    int type = DT_UNKNOWN;
    int64_t free = 0;       // bytes
    bool ram = false, cdrom = false, bernoulli = false;
};
DriveFacts drive_facts(Session& session, char letter);

// ---- state -------------------------------------------------------------------------------------
// This folder's record in the session (created by create_sysinfo_state, gone with the session).
struct SysinfoState : ModuleState {
    static constexpr int kModuleSlot = 5;   // sysinfo's place in the layer order
    // The DOS error number the drive map dump reports; file code may record its last error here.
    int dos_error_number = 0;
    MachineFacts machine;                   // the survey's facts
    DriveMap drive_map;
    std::string surveyed_host;              // the host set-up the facts and the map were taken from
    sysinfo::MachineAnswers default_answers;          // the host's simulated machine
    sysinfo::MachineAnswers* answers_for_tests = nullptr;  // a test's own answers; none: the default
};
void create_sysinfo_state(Session& session);

inline bool drive_present(Session& session, char letter) {
    return letter >= 'A' && letter <= 'Z' && session.state<SysinfoState>().drive_map.entry[letter - 'A'].drive_class != DC_ABSENT;
}
inline bool drive_removable(Session& session, char letter) {
    return letter >= 'A' && letter <= 'Z' && session.state<SysinfoState>().drive_map.entry[letter - 'A'].drive_type == FLOPPY_OR_REMOVABLE;
}
inline bool drive_remote(Session& session, char letter) {
    return letter >= 'A' && letter <= 'Z' && session.state<SysinfoState>().drive_map.entry[letter - 'A'].drive_class == DC_REMOTE;
}

// ---- start-up steps ------------------------------------------------------------------------------
void run_machine_survey(Session& session);       // machine survey and drive map
// ON DRIVE: the drive map entry of `letter` becomes present with kind 1 (removable) or 2 (fixed).
void set_forced_drive_entry(Session& session, char letter, int kind);
