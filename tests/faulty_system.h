#pragma once
// A system for tests, put in place of the host layer's installed one for its lifetime: it passes
// every call to the system that was installed before it, counts the calls by kind, and on request
// makes the Nth call of a kind fail with a chosen error, or answers that it lacks a capability
// (the file services then take the way they take on a kernel without it). Made after the host is
// started: init and reset_for_tests put the real system back.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <string>

#include "platform/system.h"

namespace test_support {

// The kinds of call a FaultySystem counts and can make fail.
enum class Call {
    Read,           // read, pread, and copy_file_range for the file it reads
    Write,          // write, pwrite, and copy_file_range for the file it writes
    Rename,         // renameat2
    Sync,           // fsync, of files and directories
    Link,           // linkat
    ListDirectory,  // fdopendir: one reading of a directory's entries
    kCount
};

class FaultySystem final : public host::System {
public:
    FaultySystem() : inner_(host::installed_system()) { host::install_system(this); }
    ~FaultySystem() override {
        if (&host::installed_system() == this)
            host::install_system(&inner_ == &host::real_system() ? nullptr : &inner_);
    }
    FaultySystem(const FaultySystem&) = delete;
    FaultySystem& operator=(const FaultySystem&) = delete;

    // The `nth` call of `kind` from now on (1: the next one) fails with `error`, once. With `file`
    // (a host path), only calls on that file count: the file it is now, under any of its names.
    void fail(Call kind, int nth, int error = EIO, const std::string& file = "") { arm(kind, nth, error, file, false); }
    // The same, and every call of `kind` after it too (on `file`, when given): a disk gone bad.
    void fail_from(Call kind, int nth, int error = EIO, const std::string& file = "") { arm(kind, nth, error, file, true); }
    // Whether the failure asked for has happened.
    bool fired() const { return fired_; }
    // From now on the system answers that it lacks `what`, and the calls that need it fail as
    // they do on a kernel without it.
    void lack(host::Capability what) { lacking_.insert(what); }
    // Calls of `kind` made through this system so far.
    uint64_t calls(Call kind) const { return counts_[static_cast<int>(kind)]; }
    // Syncs of directories among them.
    uint64_t directory_syncs() const { return directory_syncs_; }

    bool has(host::Capability what) override { return !lacking_.count(what) && inner_.has(what); }

    int open(const char* path, int flags, mode_t mode) override { return inner_.open(path, flags, mode); }
    int openat(int dirfd, const char* path, int flags, mode_t mode) override {
        return inner_.openat(dirfd, path, flags, mode);
    }
    int openat2(int dirfd, const char* path, const struct open_how* how) override {
        if (lacking_.count(host::Capability::Openat2)) return failed(ENOSYS);
        return inner_.openat2(dirfd, path, how);
    }
    int dup(int fd) override { return inner_.dup(fd); }
    int close(int fd) override { return inner_.close(fd); }

    ssize_t read(int fd, void* buffer, size_t count) override {
        return due(Call::Read, fd) ? failed(error_) : inner_.read(fd, buffer, count);
    }
    ssize_t pread(int fd, void* buffer, size_t count, off_t offset) override {
        return due(Call::Read, fd) ? failed(error_) : inner_.pread(fd, buffer, count, offset);
    }
    ssize_t write(int fd, const void* buffer, size_t count) override {
        return due(Call::Write, fd) ? failed(error_) : inner_.write(fd, buffer, count);
    }
    ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) override {
        return due(Call::Write, fd) ? failed(error_) : inner_.pwrite(fd, buffer, count, offset);
    }
    ssize_t copy_file_range(int in, int out, size_t count) override {
        bool fails = due(Call::Read, in);
        fails = due(Call::Write, out) || fails;
        return fails ? failed(error_) : inner_.copy_file_range(in, out, count);
    }
    off_t lseek(int fd, off_t offset, int whence) override { return inner_.lseek(fd, offset, whence); }
    int ftruncate(int fd, off_t length) override { return inner_.ftruncate(fd, length); }
    int fsync(int fd) override {
        struct stat st;
        if (inner_.fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) ++directory_syncs_;
        return due(Call::Sync, fd) ? failed(error_) : inner_.fsync(fd);
    }

    int fstat(int fd, struct stat* st) override { return inner_.fstat(fd, st); }
    int fstatat(int dirfd, const char* path, struct stat* st, int flags) override {
        return inner_.fstatat(dirfd, path, st, flags);
    }
    ssize_t readlinkat(int dirfd, const char* path, char* buffer, size_t size) override {
        return inner_.readlinkat(dirfd, path, buffer, size);
    }
    int statvfs(const char* path, struct statvfs* out) override { return inner_.statvfs(path, out); }

    int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) override {
        return due_at(Call::Rename, from_dir, from) ? failed(error_) : inner_.renameat2(from_dir, from, to_dir, to, flags);
    }
    int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) override {
        if (lacking_.count(host::Capability::HardLinks)) return failed(EPERM);
        return due_at(Call::Link, from_dir, from) ? failed(error_) : inner_.linkat(from_dir, from, to_dir, to, flags);
    }
    int unlinkat(int dirfd, const char* path, int flags) override { return inner_.unlinkat(dirfd, path, flags); }
    int mkdirat(int dirfd, const char* path, mode_t mode) override { return inner_.mkdirat(dirfd, path, mode); }
    host::DirStream* fdopendir(int fd) override {
        if (due(Call::ListDirectory, fd)) {
            failed(error_);
            return nullptr;
        }
        return inner_.fdopendir(fd);
    }
    struct dirent* readdir(host::DirStream* dir) override { return inner_.readdir(dir); }
    int closedir(host::DirStream* dir) override { return inner_.closedir(dir); }

    int chmod(const char* path, mode_t mode) override { return inner_.chmod(path, mode); }
    int fchmod(int fd, mode_t mode) override { return inner_.fchmod(fd, mode); }
    int futimens(int fd, const struct timespec times[2]) override { return inner_.futimens(fd, times); }
    int utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) override {
        return inner_.utimensat(dirfd, path, times, flags);
    }
    int lock(int fd, int command, struct flock* lock) override { return inner_.lock(fd, command, lock); }

    ssize_t getxattr(const char* path, const char* name, void* value, size_t size) override {
        return inner_.getxattr(path, name, value, size);
    }
    ssize_t getxattrat(int dirfd, const char* path, const char* name, void* value, size_t size) override {
        if (lacking_.count(host::Capability::Getxattrat)) return failed(ENOSYS);
        return inner_.getxattrat(dirfd, path, name, value, size);
    }
    int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) override {
        return inner_.setxattr(path, name, value, size, flags);
    }
    int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) override {
        return inner_.fsetxattr(fd, name, value, size, flags);
    }

private:
    void arm(Call kind, int nth, int error, const std::string& file, bool persistent) {
        armed_ = kind;
        countdown_ = nth;
        error_ = error;
        persistent_ = persistent;
        fired_ = false;
        only_file_ = false;
        if (!file.empty()) {
            struct stat st;
            only_file_ = ::stat(file.c_str(), &st) == 0;
            file_dev_ = st.st_dev;
            file_ino_ = st.st_ino;
        }
    }
    static int failed(int error) {
        errno = error;
        return -1;
    }
    // Counts a call of `kind` on the object `st` tells (nullptr: not known); true when it is the
    // one that must fail.
    bool counts_down(Call kind, const struct stat* st) {
        if (armed_ != kind || (fired_ && !persistent_)) return false;
        if (only_file_ && !(st && st->st_dev == file_dev_ && st->st_ino == file_ino_)) return false;
        if (!fired_ && --countdown_ > 0) return false;
        fired_ = true;
        return true;
    }
    bool due(Call kind, int fd) {
        ++counts_[static_cast<int>(kind)];
        struct stat st;
        bool known = only_file_ && armed_ == kind && inner_.fstat(fd, &st) == 0;
        return counts_down(kind, known ? &st : nullptr);
    }
    bool due_at(Call kind, int dirfd, const char* path) {
        ++counts_[static_cast<int>(kind)];
        struct stat st;
        bool known = only_file_ && armed_ == kind && inner_.fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
        return counts_down(kind, known ? &st : nullptr);
    }

    host::System& inner_;
    std::set<host::Capability> lacking_;
    uint64_t counts_[static_cast<int>(Call::kCount)] = {};
    uint64_t directory_syncs_ = 0;
    Call armed_ = Call::kCount;
    int countdown_ = 0;
    int error_ = EIO;
    bool persistent_ = false;
    bool fired_ = false;
    bool only_file_ = false;
    dev_t file_dev_ = 0;
    ino_t file_ino_ = 0;
};

}  // namespace test_support
