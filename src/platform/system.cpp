// The real system: each call of the System interface made on Linux, and the installed system.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/host_internal.h"

namespace host {
using namespace detail;

namespace {
// getxattrat's number: the same on every architecture of the common table.
#if defined(SYS_getxattrat)
constexpr long kGetxattrat = SYS_getxattrat;
#elif defined(__x86_64__) || defined(__aarch64__) || defined(__i386__) || defined(__arm__) || defined(__riscv)
constexpr long kGetxattrat = 464;
#else
// A negative number makes has() answer no for Getxattrat, so getxattrat() gives ENOSYS before it
// would reach syscall() with it.
constexpr long kGetxattrat = -1;
#endif

// The kernel reads this block by its layout: 8 bytes of address, then two 4-byte fields, 16 bytes
// in all. Order and widths must stay as they are.
struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};
}  // namespace

System& real_system() { return g.real; }
void install_system(System* system) { g.installed = system; }
System& installed_system() { return os(); }

namespace detail {

// Asks the kernel nothing. A state of 0 means the call has not been tried and counts as yes, so a
// caller must still be ready for ENOSYS from its first real attempt.
bool LinuxSystem::has(Capability what) {
    switch (what) {
    case Capability::Openat2: return openat2_state_ >= 0;
    case Capability::Getxattrat: return kGetxattrat >= 0 && getxattrat_state_ >= 0;
    case Capability::HardLinks: return true;  // a file system without them says so when asked
    }
    return false;
}

int LinuxSystem::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int LinuxSystem::openat(int dirfd, const char* path, int flags, mode_t mode) { return ::openat(dirfd, path, flags, mode); }

int LinuxSystem::openat2(int dirfd, const char* path, const struct open_how* how) {
    // Once the call is known to be missing, later calls skip the kernel. errno is set by hand
    // because no system call runs here to set it.
    if (openat2_state_ < 0) {
        errno = ENOSYS;
        return -1;
    }
    long fd = syscall(SYS_openat2, dirfd, path, how, sizeof *how);
    // A failure other than ENOSYS, such as ENOENT for an absent path, still proves that the kernel
    // knows the call, so it is recorded as present and handed on with its errno.
    if (fd >= 0 || errno != ENOSYS) {
        openat2_state_ = 1;
        return static_cast<int>(fd);
    }
    // errno is still ENOSYS from the attempt above, so this first miss looks to the caller just
    // like the later ones.
    openat2_state_ = -1;
    return -1;
}

int LinuxSystem::dup(int fd) { return ::dup(fd); }
int LinuxSystem::close(int fd) { return ::close(fd); }
ssize_t LinuxSystem::read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }
ssize_t LinuxSystem::pread(int fd, void* buffer, size_t count, off_t offset) { return ::pread(fd, buffer, count, offset); }
ssize_t LinuxSystem::write(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); }
ssize_t LinuxSystem::pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    return ::pwrite(fd, buffer, count, offset);
}
ssize_t LinuxSystem::copy_file_range(int in, int out, size_t count) {
    // Null offsets make the kernel use and advance both descriptors' own positions. It may copy
    // fewer bytes than asked, and returns 0 at the end of the input, so a full copy needs a loop.
    return ::copy_file_range(in, nullptr, out, nullptr, count, 0);
}
off_t LinuxSystem::lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int LinuxSystem::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int LinuxSystem::fsync(int fd) { return ::fsync(fd); }
int LinuxSystem::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int LinuxSystem::fstatat(int dirfd, const char* path, struct stat* st, int flags) { return ::fstatat(dirfd, path, st, flags); }
ssize_t LinuxSystem::readlinkat(int dirfd, const char* path, char* buffer, size_t size) {
    return ::readlinkat(dirfd, path, buffer, size);
}
int LinuxSystem::statvfs(const char* path, struct statvfs* out) { return ::statvfs(path, out); }

int LinuxSystem::renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    // Without flags the plain renameat does the same job, so an ordinary rename does not depend on
    // support for renameat2. With flags there is no fallback: the caller gets the error.
    return flags ? ::renameat2(from_dir, from, to_dir, to, flags) : ::renameat(from_dir, from, to_dir, to);
}
int LinuxSystem::linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    return ::linkat(from_dir, from, to_dir, to, flags);
}
int LinuxSystem::unlinkat(int dirfd, const char* path, int flags) { return ::unlinkat(dirfd, path, flags); }
int LinuxSystem::mkdirat(int dirfd, const char* path, mode_t mode) { return ::mkdirat(dirfd, path, mode); }
// DirStream just stands for the C library's DIR: readdir and closedir cast it back. On failure the
// result is null and the descriptor still belongs to the caller.
DirStream* LinuxSystem::fdopendir(int fd) { return reinterpret_cast<DirStream*>(::fdopendir(fd)); }
// Null means either the end of the directory or an error; a caller tells them apart by setting
// errno to 0 beforehand.
struct dirent* LinuxSystem::readdir(DirStream* dir) { return ::readdir(reinterpret_cast<DIR*>(dir)); }
int LinuxSystem::closedir(DirStream* dir) { return ::closedir(reinterpret_cast<DIR*>(dir)); }
int LinuxSystem::chmod(const char* path, mode_t mode) { return ::chmod(path, mode); }
int LinuxSystem::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int LinuxSystem::futimens(int fd, const struct timespec times[2]) { return ::futimens(fd, times); }
int LinuxSystem::utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) {
    return ::utimensat(dirfd, path, times, flags);
}
// The flock is output as well as input: F_OFD_GETLK overwrites it with a conflicting lock, or sets
// l_type to F_UNLCK when there is none.
int LinuxSystem::lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

ssize_t LinuxSystem::getxattr(const char* path, const char* name, void* value, size_t size) {
    // Follows a symbolic link at the end of the path, unlike getxattrat below.
    return ::getxattr(path, name, value, size);
}

ssize_t LinuxSystem::getxattrat(int dirfd, const char* path, const char* name, void* value, size_t size) {
    if (!has(Capability::Getxattrat)) {
        errno = ENOSYS;
        return -1;
    }
    // The address is widened to 64 bits so that the block has the same shape in 32-bit programs.
    XattrArgs args{reinterpret_cast<uint64_t>(value), static_cast<uint32_t>(size), 0};
    long n = syscall(kGetxattrat, dirfd, path, AT_SYMLINK_NOFOLLOW, name, &args, sizeof args);
    // A system-call filter may answer EPERM for a call it does not know: taken as missing when it
    // is the first answer.
    if (n < 0 && (errno == ENOSYS || (errno == EPERM && getxattrat_state_ == 0))) {
        getxattrat_state_ = -1;
        // Turns a first EPERM into ENOSYS too, so callers have one code to test before taking
        // another way.
        errno = ENOSYS;
        return -1;
    }
    // Also reached by ordinary failures such as ENODATA. From here on EPERM is passed on as a real
    // refusal, since the state is no longer 0.
    getxattrat_state_ = 1;
    return n;
}

int LinuxSystem::setxattr(const char* path, const char* name, const void* value, size_t size, int flags) {
    return ::setxattr(path, name, value, size, flags);
}
int LinuxSystem::fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    return ::fsetxattr(fd, name, value, size, flags);
}

}  // namespace detail
}  // namespace host
