#pragma once
// The operating system as the host layer's file services see it: every call they make on files,
// directories and drives goes through the one installed System. init installs the real one
// (Linux); a test may put another in its place, for instance one that wraps the real one and makes
// a chosen call fail. Each call answers as Linux does: the result, and errno when it fails.
#include <sys/types.h>

#include <cstddef>

struct dirent;
struct flock;
struct open_how;
struct stat;
struct statvfs;
struct timespec;

namespace host {

// A directory's entries being read (a DIR of the C library in the real system).
struct DirStream;

// What a system may lack; the file services take another way where it does.
enum class Capability {
    Openat2,      // resolution beneath a directory by the kernel (else a walk step by step)
    Getxattrat,   // an extended attribute read by name in a directory (else through a descriptor)
    HardLinks,    // a second name for a file (else a copy)
};

class System {
public:
    System() = default;
    virtual ~System() = default;

    // Whether the system has `what`. The answer may change from "yes" to "no" once a call finds
    // the kernel without it.
    virtual bool has(Capability what) = 0;

    // Opening and closing.
    virtual int open(const char* path, int flags, mode_t mode) = 0;
    virtual int openat(int dirfd, const char* path, int flags, mode_t mode) = 0;
    // openat2 with RESOLVE flags; fails with ENOSYS where the kernel has none.
    virtual int openat2(int dirfd, const char* path, const struct open_how* how) = 0;
    virtual int dup(int fd) = 0;
    virtual int close(int fd) = 0;

    // Bytes.
    virtual ssize_t read(int fd, void* buffer, size_t count) = 0;
    virtual ssize_t pread(int fd, void* buffer, size_t count, off_t offset) = 0;
    virtual ssize_t write(int fd, const void* buffer, size_t count) = 0;
    virtual ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) = 0;
    // From `in`'s position to `out`'s, inside the kernel (both positions move).
    virtual ssize_t copy_file_range(int in, int out, size_t count) = 0;
    virtual off_t lseek(int fd, off_t offset, int whence) = 0;
    virtual int ftruncate(int fd, off_t length) = 0;
    virtual int fsync(int fd) = 0;

    // What a file is.
    virtual int fstat(int fd, struct stat* st) = 0;
    virtual int fstatat(int dirfd, const char* path, struct stat* st, int flags) = 0;
    virtual ssize_t readlinkat(int dirfd, const char* path, char* buffer, size_t size) = 0;
    virtual int statvfs(const char* path, struct statvfs* out) = 0;

    // Names in directories.
    virtual int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) = 0;
    virtual int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) = 0;
    virtual int unlinkat(int dirfd, const char* path, int flags) = 0;
    virtual int mkdirat(int dirfd, const char* path, mode_t mode) = 0;
    // A directory's entries: opened on a descriptor (which the stream then owns), read, closed.
    virtual DirStream* fdopendir(int fd) = 0;
    virtual struct dirent* readdir(DirStream* dir) = 0;
    virtual int closedir(DirStream* dir) = 0;

    // Permissions, dates, locks.
    virtual int chmod(const char* path, mode_t mode) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int futimens(int fd, const struct timespec times[2]) = 0;
    virtual int utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) = 0;
    // fcntl with a lock command (F_OFD_GETLK, F_OFD_SETLK).
    virtual int lock(int fd, int command, struct flock* lock) = 0;

    // Extended attributes.
    virtual ssize_t getxattr(const char* path, const char* name, void* value, size_t size) = 0;
    // The attribute of `path` in `dirfd`, not followed; fails with ENOSYS where the kernel has no
    // such call.
    virtual ssize_t getxattrat(int dirfd, const char* path, const char* name, void* value, size_t size) = 0;
    virtual int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) = 0;
    virtual int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) = 0;

protected:
    System(const System&) = default;
    System& operator=(const System&) = default;
};

// The real system: what init installs.
System& real_system();
// Puts `system` in place of the one installed (nullptr: the real one again) until the next call,
// reset_for_tests or init. It must outlive its time in place.
void install_system(System* system);
// The system installed now.
System& installed_system();

}  // namespace host
