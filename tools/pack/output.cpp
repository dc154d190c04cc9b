// The builder's output files: written under a unique temporary beside the target and renamed
// over it when complete; character devices and FIFOs written directly; other kinds refused.
// Temporaries still open are removed on every failure, and by the handler of SIGINT, SIGTERM
// and SIGHUP. A temporary is locked (flock) by its builder until it is renamed or removed; the
// next build of the same output removes the unlocked ones a killed builder left.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pack.h"

namespace {

// The temporaries that exist now, for the signal handler: fixed slots, so that the handler
// reads nothing that the interrupted code may be changing. A slot's path is written before it
// is marked used.
constexpr int kTempSlots = 300;  // a volume set has at most 255 volumes, all kept until the end
struct TempSlot {
    char path[PATH_MAX];
    volatile sig_atomic_t used;
};
TempSlot g_slots[kTempSlots];

int claim_slot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kTempSlots; ++i)
        if (!g_slots[i].used) {
            std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
            g_slots[i].used = 1;
            return i;
        }
    return -1;
}

void release_slot(int slot) {
    if (slot >= 0) g_slots[slot].used = 0;
}

void on_stop_signal(int sig) {
    for (auto& s : g_slots)
        if (s.used) unlink(s.path);
    signal(sig, SIG_DFL);
    raise(sig);
}

void fail(const std::string& path, const char* what, int error = 0) {
    if (error) std::fprintf(stderr, "quillset-pack: %s %s: %s\n", what, path.c_str(), std::strerror(error));
    else std::fprintf(stderr, "quillset-pack: %s %s\n", what, path.c_str());
}

mode_t file_creation_mask() {
    static const mode_t mask = [] {
        mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether `entry` is a temporary of the output called `name`: "." NAME ".qsp-" and the six
// characters mkostemp puts in place of XXXXXX.
bool temporary_of(const char* entry, const std::string& name) {
    const std::string prefix = "." + name + ".qsp-";
    size_t length = std::strlen(entry);
    if (length != prefix.size() + 6 || std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return false;
    for (const char* p = entry + prefix.size(); *p; ++p)
        if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9'))) return false;
    return true;
}

// Removes the temporaries of the output `name` in `directory` that no builder holds: a builder
// that was killed left them, up to the size of the whole output. One is removed only while this
// process holds its lock, so a live builder's temporary (locked from before its first byte) is
// never taken, and only when the name still leads to the file that was locked. Where the file
// system keeps no locks nothing is removed.
// Names in each output directory that may be a builder's temporary, read once per directory: an
// extract writes thousands of files into one directory, and reading it again for each would make
// the sweep grow with the square of their number. A temporary made after the first read belongs to
// a builder at work (it holds its lock), so it could not be removed anyway.
std::map<std::string, std::vector<std::string>>& temporary_candidates() {
    static std::map<std::string, std::vector<std::string>> candidates;
    return candidates;
}

const std::vector<std::string>& candidates_in(const std::string& directory) {
    auto& all = temporary_candidates();
    auto found = all.find(directory);
    if (found != all.end()) return found->second;
    std::vector<std::string>& names = all[directory];
    if (DIR* dir = opendir(directory.c_str())) {
        while (struct dirent* e = readdir(dir))
            if (e->d_name[0] == '.' && std::strstr(e->d_name, ".qsp-")) names.emplace_back(e->d_name);
        closedir(dir);
    }
    return names;
}

void remove_stale_temporaries(const std::string& directory, const std::string& name) {
    const std::vector<std::string>& candidates = candidates_in(directory);
    bool any = false;
    for (const std::string& c : candidates) any = any || temporary_of(c.c_str(), name);
    if (!any) return;
    int dfd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    for (const std::string& c : candidates) {
        if (!temporary_of(c.c_str(), name)) continue;
        int fd = openat(dfd, c.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, named {};
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dfd, c.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            unlinkat(dfd, c.c_str(), 0);
        ::close(fd);
    }
    ::close(dfd);
}

// Takes the lock of the new temporary `fd`. False when the temporary was removed before the lock
// was taken (another build's clean-up took it for a stale one): a new one must be made.
bool lock_new_temporary(int fd) {
    int rc;
    do rc = flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    // Without locks on this file system nothing is removed as stale, so the temporary is safe.
    struct stat st {};
    return fstat(fd, &st) != 0 || st.st_nlink > 0;
}

}  // namespace

void install_output_signal_handlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
    // A file-size limit makes the write fail (EFBIG) instead of ending the builder at once.
    signal(SIGXFSZ, SIG_IGN);
    file_creation_mask();
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::open(const std::string& path, mode_t mode) {
    abandon();
    path_ = path;
    mode_ = mode == kDefaultMode ? 0666 & ~file_creation_mask() : mode;
    std::string target = path;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            fail(path, "cannot write", errno);
            return false;
        }
        st.st_mode = S_IFREG;  // a new file
    } else if (S_ISLNK(st.st_mode)) {
        // Written through: the link stays, what it names is replaced.
        char* real = realpath(path.c_str(), nullptr);
        if (!real || stat(real, &st) != 0) {
            fail(path, "cannot follow the symbolic link", errno);
            std::free(real);
            return false;
        }
        target = real;
        std::free(real);
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        fd_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            fail(path, "cannot write", errno);
            return false;
        }
        direct_ = true;
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        const char* kind = S_ISDIR(st.st_mode) ? "a directory" : S_ISBLK(st.st_mode) ? "a block device" : "a socket";
        std::fprintf(stderr, "quillset-pack: %s is %s; it is not replaced\n", path.c_str(), kind);
        return false;
    }
    real_ = target;
    remove_stale_temporaries(directory_of(target), name_of(target));
    std::string templ = directory_of(target) + "/." + name_of(target) + ".qsp-XXXXXX";
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = templ;
        // The stop signals wait while the temporary is made and recorded, so that it never exists
        // unrecorded.
        sigset_t stops, before;
        sigemptyset(&stops);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
        sigprocmask(SIG_BLOCK, &stops, &before);
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        int made_error = errno;
        if (fd_ >= 0) slot_ = claim_slot(name);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (fd_ < 0) {
            fail(path, "cannot create a temporary beside", made_error);
            return false;
        }
        temp_ = name;
        if (slot_ < 0) {
            fail(path, "too many output files at once for");
            abandon();
            return false;
        }
        // The lock lives as long as the temporary: a second descriptor of the same open file
        // keeps it after close(), until commit() or abandon().
        if (!lock_new_temporary(fd_)) {
            // Its name is gone already (and may be another build's by now): nothing to remove.
            ::close(fd_);
            fd_ = -1;
            temp_.clear();
            release_slot(slot_);
            slot_ = -1;
            continue;
        }
        lock_fd_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (lock_fd_ < 0) {
            fail(path, "cannot create a temporary beside", errno);
            abandon();
            return false;
        }
        return true;
    }
    fail(path, "cannot create a temporary beside");
    return false;
}

bool OutputFile::write(const void* data, size_t size) {
    if (fd_ < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(path_, "cannot write", n < 0 ? errno : ENOSPC);
            abandon();
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        written_ += static_cast<uint64_t>(n);
    }
    return true;
}

bool OutputFile::close() {
    if (fd_ < 0) return !temp_.empty() || direct_;
    if (!direct_ && fchmod(fd_, mode_) != 0) {
        fail(path_, "cannot set the permissions of", errno);
        abandon();
        return false;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fail(path_, "cannot write", errno);
        abandon();
        return false;
    }
    return true;
}

bool OutputFile::commit() {
    if (!close()) return false;
    if (direct_) {
        direct_ = false;
        return true;
    }
    if (temp_.empty()) return false;
    if (std::rename(temp_.c_str(), real_.c_str()) != 0) {
        fail(path_, "cannot write", errno);
        abandon();
        return false;
    }
    temp_.clear();
    release_slot(slot_);
    slot_ = -1;
    release_lock();
    return true;
}

void OutputFile::release_lock() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
}

void OutputFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    direct_ = false;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    release_slot(slot_);
    slot_ = -1;
    release_lock();
}
