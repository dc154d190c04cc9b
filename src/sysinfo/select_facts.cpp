// What drive and directory selection learns of a drive: the drive map and its tests.
#include "sysinfo/sysinfo.h"

#include "core/ascii.h"

DriveFacts drive_facts(Session& session, char letter) {
    ensure_survey(session);
    DriveFacts d;
    letter = ascii_upper(letter);
    if (!drive_present(session, letter)) return d;
    const DriveEntry& e = session.state<SysinfoState>().drive_map.entry[letter - 'A'];
    d.present = true;
    d.remote = e.drive_class == DC_REMOTE;
    d.type = e.drive_type == FLOPPY_OR_REMOVABLE ? DT_REMOVABLE : e.drive_type == FIXED_DRIVE ? DT_FIXED : DT_UNKNOWN;
    d.free = static_cast<int64_t>(free_space(session, letter - 'A' + 1));
    d.ram = drive_is_ram(session, letter) != 0;
    d.cdrom = drive_is_cdrom(session, letter);
    d.bernoulli = drive_is_bernoulli(session, letter);
    return d;
}
