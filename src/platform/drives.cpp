// Drives: IOCTL-style answers, free space, media sets and the critical-error path.
#include <sys/statvfs.h>

#include <algorithm>

#include "platform/host_internal.h"

namespace host {
using namespace detail;

namespace {
constexpr uint64_t kDosFreeCap = 2147450880ull;  // the most a DOS free-space call reports
}

namespace detail {
// The result tells the caller what to do next. E_OK means "test the drive again", not "the drive
// is ready", so disk_space and ready_drive call this from a loop. With no handler installed,
// fail_error is ignored and the error follows from error_code alone: 0 gives E_WRITE_PROTECT,
// anything else E_NOT_READY.
int critical_error(int drive, int error_code, bool is_write, int fail_error) {
    int plain = error_code == 0 ? E_WRITE_PROTECT : E_NOT_READY;
    if (!g.critical) return plain;
    int answer = g.critical(g.critical_context, error_code, drive, is_write);
    if (answer == 1) return E_OK;  // retry
    return fail_error;             // ignore, fail (and an abort that came back)
}
}  // namespace detail

void set_critical_handler(CriticalHandler handler, void* context) {
    g.critical = handler;
    g.critical_context = handler ? context : nullptr;
}

// An out-of-range drive number gives a default DriveInfo; an absent drive has only its kind filled
// in.
DriveInfo drive_info(int drive) {
    DriveInfo info;
    if (drive < 0 || drive >= 26) return info;
    const Drive& d = g.drives[drive];
    info.kind = d.kind;
    if (d.kind == DRV_ABSENT) return info;
    info.medium_present = d.medium() != nullptr;
    info.read_only = d.read_only;
    info.medium_index = d.current;
    info.medium_count = static_cast<int>(d.media.size());
    if (d.medium()) info.label = d.medium()->label;
    return info;
}

int disk_space(int drive, uint64_t& free_bytes, uint64_t& total_bytes) {
    free_bytes = total_bytes = 0;
    if (drive < 0 || drive >= 26 || g.drives[drive].kind == DRV_ABSENT) return E_INVALID_DRIVE;
    // The handler may change the medium before it answers retry, so each pass looks at the drive
    // afresh.
    for (;;) {
        const Drive& d = g.drives[drive];
        if (d.medium()) break;
        int e = critical_error(drive, 2, false, E_NOT_READY);
        if (e != E_OK) return E_NOT_READY;
    }
    const Drive& d = g.drives[drive];
    struct statvfs vfs;
    uint64_t host_free = 0, host_total = 0;
    // If this fails, both host figures stay 0 and the call still returns E_OK.
    if (os().statvfs(d.medium()->root.c_str(), &vfs) == 0) {
        host_free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        host_total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    }
    free_bytes = d.free_given ? d.free_bytes : std::min(host_free, kDosFreeCap);
    // A configured free figure is not capped, so the total is raised to match: 3000000000 free on
    // a larger host disk gives a total of 3000000000, not 2147450880.
    total_bytes = std::max(std::min(host_total, kDosFreeCap), free_bytes);
    return E_OK;
}

int insert_medium(int drive, int index) {
    if (drive < 0 || drive >= 26) return E_INVALID_DRIVE;
    Drive& d = g.drives[drive];
    if (d.kind != DRV_REMOVABLE && d.kind != DRV_CDROM) return E_INVALID_DRIVE;
    // The upper bound is inclusive: with two media, 0, 1 and 2 are accepted and 3 is refused, so
    // `current` can be one past the last medium.
    if (index < 0 || index > static_cast<int>(d.media.size())) return E_INVALID_FUNCTION;
    d.current = index;
    d.cwd.clear();  // a new disk starts at its root
    return E_OK;
}

}  // namespace host
