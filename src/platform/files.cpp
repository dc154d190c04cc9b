// File services on mounted drives: DOS paths resolved beneath the drive's root, case-insensitive
// lookup, handles, attributes, dates and find.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "platform/host_internal.h"

namespace host {
using namespace detail;

namespace {

// The scans in lookup and find_files compare exactly four characters against this prefix, so a
// prefix of another length means changing both of them too.
constexpr const char* kTempPrefix = ".~qs";
constexpr const char* kAttrName = "user.DOSATTRIB";

FileState& files() { return g.files; }

int close_keep_errno(int fd) {
    int e = errno;
    int r = fd >= 0 ? os().close(fd) : 0;
    errno = e;
    return r;
}

// ENOENT is ambiguous under DOS, which tells a missing file from a missing path; callers pass
// E_PATH_NOT_FOUND when it must be a directory that is gone. Because errno 0 maps to E_OK, call
// this only right after a failed system call.
int errno_to_dos(int e, int not_found = E_FILE_NOT_FOUND) {
    switch (e) {
        case 0: return E_OK;
        case ENOENT: return not_found;
        case ENOTDIR: case EXDEV: case ELOOP: case ENAMETOOLONG: return E_PATH_NOT_FOUND;
        case EACCES: case EPERM: case EISDIR: case ENOTEMPTY: case EBUSY: case ETXTBSY: return E_ACCESS_DENIED;
        case EEXIST: return E_FILE_EXISTS;
        case EROFS: return E_WRITE_PROTECT;
        case ENOSPC: case EDQUOT: case EFBIG: return E_DISK_FULL;
        case EMFILE: case ENFILE: return E_TOO_MANY_OPEN;
        case EBADF: return E_INVALID_HANDLE;
        default: return E_GENERAL_FAILURE;
    }
}

int root_fd(const std::string& root) {
    auto it = files().root_fds.find(root);
    if (it != files().root_fds.end()) return it->second;
    int fd = os().open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) files().root_fds[root] = fd;
    return fd;
}

// Opens `rel` (relative, '/'-separated, "" = the root itself) so that no step of its resolution,
// symbolic links included, leaves the directory `rootfd`. Fails with EXDEV when it would.
int walk_beneath(int rootfd, const std::string& rel, int flags, mode_t mode) {
    std::vector<std::string> todo;
    {
        size_t s = 0;
        while (s <= rel.size()) {
            size_t e = rel.find('/', s);
            if (e == std::string::npos) e = rel.size();
            if (e > s) todo.push_back(rel.substr(s, e - s));
            s = e + 1;
        }
        std::reverse(todo.begin(), todo.end());  // a stack: back() is the next component
    }
    std::vector<int> stack;  // directory fds from the root down; stack.back() is the current one
    auto cleanup = [&] {
        for (int fd : stack)
            if (fd != rootfd) close_keep_errno(fd);
    };
    stack.push_back(rootfd);
    int hops = 0;
    while (!todo.empty()) {
        std::string comp = todo.back();
        todo.pop_back();
        bool last = todo.empty();
        if (comp == ".") {
            if (last) break;
            continue;
        }
        if (comp == "..") {
            if (stack.size() == 1) {
                cleanup();
                errno = EXDEV;
                return -1;
            }
            close_keep_errno(stack.back());
            stack.pop_back();
            if (last) break;
            continue;
        }
        int cur = stack.back();
        {
            struct stat st;
            if (os().fstatat(cur, comp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                if (++hops > 40) {
                    cleanup();
                    errno = ELOOP;
                    return -1;
                }
                char target[4096];
                ssize_t n = os().readlinkat(cur, comp.c_str(), target, sizeof target - 1);
                if (n <= 0) {
                    cleanup();
                    errno = ENOENT;
                    return -1;
                }
                target[n] = 0;
                if (target[0] == '/') {  // absolute links are never followed beneath a root
                    cleanup();
                    errno = EXDEV;
                    return -1;
                }
                std::string t = target;
                std::vector<std::string> parts;
                size_t s = 0;
                while (s <= t.size()) {
                    size_t e = t.find('/', s);
                    if (e == std::string::npos) e = t.size();
                    if (e > s) parts.push_back(t.substr(s, e - s));
                    s = e + 1;
                }
                if (parts.empty()) parts.push_back(".");
                for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
                continue;
            }
        }
        int fd;
        if (last)
            fd = os().openat(cur, comp.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        else
            fd = os().openat(cur, comp.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd < 0) {
            cleanup();
            return -1;
        }
        if (last) {
            cleanup();
            return fd;
        }
        stack.push_back(fd);
    }
    // The path ended on a directory already open as O_PATH: reopen it with the wanted flags.
    int cur = stack.back();
    int fd = os().openat(cur, ".", (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_CLOEXEC, mode);
    cleanup();
    return fd;
}

int open_beneath(int rootfd, const std::string& rel, int flags, mode_t mode = 0) {
    if (os().has(Capability::Openat2)) {
        struct open_how how;
        std::memset(&how, 0, sizeof how);
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const char* p = rel.empty() ? "." : rel.c_str();
        int fd = os().openat2(rootfd, p, &how);
        // The kernel answers EAGAIN when a rename elsewhere on the system races a ".." step; it
        // asks for a retry. After a few, the hand walk (which checks every step itself) takes over.
        for (int tries = 0; fd < 0 && errno == EAGAIN && tries < 8; ++tries) fd = os().openat2(rootfd, p, &how);
        if (fd < 0 && errno == EAGAIN) return walk_beneath(rootfd, rel, flags, mode);
        if (fd >= 0 || errno != ENOSYS) return fd;
    }
    return walk_beneath(rootfd, rel, flags, mode);
}

// chmod and the xattr calls do not accept an O_PATH descriptor, but they do accept this path,
// which leads to the very object that is open. It is valid only while fd stays open.
std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// ---- DOS paths ----------------------------------------------------------------------------------
bool bad_name_char(unsigned char c) { return c < 0x20 || c == '"' || c == '<' || c == '>' || c == '|'; }
bool has_wild(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// ---- directories met while resolving --------------------------------------------------------------
// Every directory a path has passed through is kept open, with (once a name in it has been missed) an
// index of its names folded to upper case, so a name that is not there costs no directory read and a
// member's directory is not opened again level by level. A kept directory is only used again when
// its name in its parent, checked at every resolution from the root down, still leads to the same
// directory (the open handle keeps the inode number from being reused), so every step stays beneath
// the drive root as a fresh resolution would. The index is read again when the directory's times,
// size or link count moved in a way the engine's own creates, renames and removes do not explain.
}  // namespace

namespace detail {
struct DirNode {
    int fd = -1;  // O_RDONLY | O_DIRECTORY
    dev_t dev = 0;
    ino_t ino = 0;
    bool indexed = false;
    struct stat seen {};  // the directory as the index last accounted for it
    // Upper-case form -> the host names that have it (nearly always one; a lookup answers the smallest).
    std::unordered_map<std::string, std::vector<std::string>> index;
    bool swept = false;   // stale temporaries removed
    uint64_t checked_in = 0;  // the file service call in which the index was last found current
    DirNode() = default;
    DirNode(const DirNode&) = delete;
    DirNode& operator=(const DirNode&) = delete;
    ~DirNode() {
        if (fd >= 0) close_keep_errno(fd);
    }
};
}  // namespace detail

namespace {

constexpr size_t kMaxKeptDirectories = 128;  // handles kept open at most; past it the cache starts again

std::string fold_name(std::string_view n) {
    std::string s(n);
    for (char& c : s) c = upper_ascii(c);
    return s;
}

bool same_state(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size && a.st_nlink == b.st_nlink &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

DirRef open_dir_node(int rootfd, const std::string& rel) {
    int fd = open_beneath(rootfd, rel, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return nullptr;
    struct stat st;
    if (os().fstat(fd, &st) != 0) {
        close_keep_errno(fd);
        return nullptr;
    }
    auto node = std::make_shared<DirNode>();
    node->fd = fd;
    node->dev = st.st_dev;
    node->ino = st.st_ino;
    return node;
}

void keep_dir_node(const std::string& root, const std::string& rel, const DirRef& node) {
    if (files().dir_cache_size >= kMaxKeptDirectories) {
        files().dir_cache.clear();  // handles in use elsewhere stay open until their last user lets go
        files().dir_cache_size = 0;
    }
    auto& slot = files().dir_cache[root][rel];
    if (!slot) ++files().dir_cache_size;
    slot = node;
}

DirRef kept_dir_node(const std::string& root, const std::string& rel) {
    auto r = files().dir_cache.find(root);
    if (r == files().dir_cache.end()) return nullptr;
    auto it = r->second.find(rel);
    return it == r->second.end() ? nullptr : it->second;
}

// Forgets the kept directories at `rel` and below it (a directory the engine removed or renamed).
void forget_dir_nodes(const std::string& root, const std::string& rel) {
    auto r = files().dir_cache.find(root);
    if (r == files().dir_cache.end()) return;
    for (auto it = r->second.begin(); it != r->second.end();) {
        const std::string& k = it->first;
        bool under = k == rel || (k.size() > rel.size() && k.compare(0, rel.size(), rel) == 0 && k[rel.size()] == '/');
        if (under && !rel.empty()) {
            it = r->second.erase(it);
            --files().dir_cache_size;
        } else {
            ++it;
        }
    }
}

void index_insert(DirNode& d, const std::string& name) {
    std::vector<std::string>& names = d.index[fold_name(name)];
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

void index_erase(DirNode& d, const std::string& name) {
    auto it = d.index.find(fold_name(name));
    if (it == d.index.end()) return;
    auto& names = it->second;
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    if (names.empty()) d.index.erase(it);
}

// Reads the directory's names into its index (the temporaries of writers are never names).
bool build_index(DirNode& d) {
    d.indexed = false;
    d.index.clear();
    struct stat before;
    if (os().fstat(d.fd, &before) != 0) return false;
    int list_fd = os().openat(d.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    DirStream* dir = list_fd >= 0 ? os().fdopendir(list_fd) : nullptr;
    if (!dir) {
        close_keep_errno(list_fd);
        return false;
    }
    while (struct dirent* e = os().readdir(dir)) {
        std::string_view n = e->d_name;
        if (n == "." || n == ".." || n.substr(0, 4) == kTempPrefix) continue;
        index_insert(d, std::string(n));
    }
    os().closedir(dir);
    d.seen = before;  // a change made during the read shows at the next check
    d.indexed = true;
    return true;
}

// True when the index still tells the directory's names (read again when it does not).
bool current_index(DirNode& d) {
    struct stat now;
    bool current = (d.indexed && os().fstat(d.fd, &now) == 0 && same_state(now, d.seen)) || build_index(d);
    if (current) d.checked_in = files().service_call;
    return current;
}

// The engine's own change of the directory's names: `before_change` is called just before it (true
// when the index was current), `after_change` just after, with the name it added or removed.
bool before_change(DirNode& d) {
    if (!d.indexed) return false;
    if (d.checked_in == files().service_call) return true;  // found current by this same call a moment ago
    struct stat now;
    return os().fstat(d.fd, &now) == 0 && same_state(now, d.seen);
}

void after_change(DirNode& d, bool was_current, const std::string& added, const std::string& removed) {
    if (!d.indexed) return;
    struct stat now;
    if (!was_current || os().fstat(d.fd, &now) != 0) {
        d.indexed = false;
        d.index.clear();
        return;
    }
    d.seen = now;
    d.checked_in = 0;
    if (!removed.empty()) index_erase(d, removed);
    if (!added.empty() && added.compare(0, 4, kTempPrefix) != 0) index_insert(d, added);
}

// Removes the name `name` from the directory `d` (unlinkat `flags`), keeping its index current.
int unlink_name(DirNode& d, const std::string& name, int flags) {
    bool current = before_change(d);
    int rc = os().unlinkat(d.fd, name.c_str(), flags);
    int err = errno;
    after_change(d, current, "", rc == 0 ? name : "");
    errno = err;
    return rc;
}

// Renames `from` in `a` to `to` in `b` (renameat2 `flags`), keeping both indexes current.
int rename_name(DirNode& a, const std::string& from, DirNode& b, const std::string& to, unsigned flags) {
    bool same = &a == &b;
    bool current_a = before_change(a);
    bool current_b = same ? current_a : before_change(b);
    int rc = os().renameat2(a.fd, from.c_str(), b.fd, to.c_str(), flags);
    int err = errno;
    if (same) {
        // The old name goes first: a new spelling of the same name stays.
        after_change(a, current_a, "", rc == 0 ? from : "");
        if (rc == 0) index_insert(a, to);
    } else {
        after_change(a, current_a, "", rc == 0 ? from : "");
        after_change(b, current_b, rc == 0 ? to : "", "");
    }
    errno = err;
    return rc;
}
// Looks up `dos_name` in the directory ignoring case; returns the host spelling and what it is
// (not followed when it is a link). The exact spelling is tried first, except for the last name of
// a path in a directory whose index is current: that index answers a missing name with no call.
// With `object`, a name found in the caller's spelling comes opened as itself (O_PATH, not
// followed) and `st` is that object's.
bool lookup(DirNode& d, const std::string& dos_name, bool last, std::string& host_name, struct stat& st,
            int* object = nullptr) {
    std::string utf8 = cp437_to_utf8(dos_name, false);
    if (object && !(last && d.indexed)) {
        int ofd = os().openat(d.fd, utf8.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        if (ofd >= 0 && os().fstat(ofd, &st) == 0) {
            *object = ofd;
            host_name = utf8;
            return true;
        }
        close_keep_errno(ofd);
    } else if (!(last && d.indexed) && os().fstatat(d.fd, utf8.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        host_name = utf8;
        return true;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!current_index(d)) return false;
        const std::string* best = nullptr;
        for (const std::string& key : {fold_name(utf8), fold_name(dos_name)}) {
            auto it = d.index.find(key);
            if (it == d.index.end()) continue;
            for (const std::string& n : it->second)
                if (n == utf8 || !best || (*best != utf8 && n < *best)) best = &n;  // the exact spelling first
        }
        if (!best) return false;
        host_name = *best;
        if (os().fstatat(d.fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
        d.indexed = false;  // gone since the index was read: read it again once
    }
    return false;
}

struct Resolved {
    int drive = -1;
    std::vector<std::string> dos;  // normalised DOS components (caller's spelling)
    int rootfd = -1;
    std::string root;
    std::string parent_rel;        // host path of the parent directory below the root
    std::string name;              // host name of the last component ("" = the root)
    bool exists = false;
    DirRef parent;                 // the parent directory, open (set when name is not empty)
    struct stat lst {};            // the last component itself, not followed (when it exists)
    int object = -1;               // the last component opened as itself (O_PATH), when asked for and found so
    Resolved() = default;
    Resolved(const Resolved&) = delete;
    Resolved& operator=(const Resolved&) = delete;
    Resolved& operator=(Resolved&& o) noexcept {
        if (this != &o) {
            drive = o.drive;
            dos = std::move(o.dos);
            rootfd = o.rootfd;
            root = std::move(o.root);
            parent_rel = std::move(o.parent_rel);
            name = std::move(o.name);
            exists = o.exists;
            parent = std::move(o.parent);
            lst = o.lst;
            close_keep_errno(object);
            object = o.object;
            o.object = -1;
        }
        return *this;
    }
    ~Resolved() { close_keep_errno(object); }
    // Hands the opened object over to the caller (-1 when there is none).
    int take_object() {
        int fd = object;
        object = -1;
        return fd;
    }
    std::string rel() const { return parent_rel.empty() ? name : name.empty() ? parent_rel : parent_rel + "/" + name; }
};

// Splits and normalises a DOS path; `wild_last` allows '*' and '?' in the last component.
int parse_dos_path(std::string_view path, bool wild_last, int& drive, std::vector<std::string>& parts) {
    drive = g.current_drive;
    if (path.size() >= 2 && path[1] == ':') {
        if (!ascii_letter(path[0])) return E_PATH_NOT_FOUND;
        drive = upper_ascii(path[0]) - 'A';
        path.remove_prefix(2);
    }
    if (drive < 0 || drive >= 26 || g.drives[drive].kind == DRV_ABSENT) return E_PATH_NOT_FOUND;
    parts.clear();
    bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    if (!absolute) {
        const std::string& cwd = g.drives[drive].cwd;
        size_t s = 0;
        while (s < cwd.size()) {
            size_t e = cwd.find('\\', s);
            if (e == std::string::npos) e = cwd.size();
            if (e > s) parts.push_back(cwd.substr(s, e - s));
            s = e + 1;
        }
    }
    std::vector<std::string> given;
    size_t s = 0;
    while (s <= path.size()) {
        size_t e = path.find_first_of("\\/", s);
        if (e == std::string_view::npos) e = path.size();
        if (e > s) given.emplace_back(path.substr(s, e - s));
        s = e + 1;
    }
    for (size_t i = 0; i < given.size(); ++i) {
        std::string c = given[i];
        bool last = i + 1 == given.size();
        if (c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();  // never above the root
            continue;
        }
        for (unsigned char ch : c)
            if (bad_name_char(ch)) return E_PATH_NOT_FOUND;
        if (has_wild(c) && !(last && wild_last)) return E_PATH_NOT_FOUND;
        // "NAME." is NAME without an extension.
        while (c.size() > 1 && c.back() == '.' && !has_wild(c)) c.pop_back();
        if (c.find_first_not_of('.') == std::string::npos) return E_PATH_NOT_FOUND;
        parts.push_back(c);
    }
    return E_OK;
}

// Checks that the drive has a medium (and may be written), going through the critical-error path.
int ready_drive(int drive, bool write) {
    // After critical_error returns E_OK everything is tested again from the top, since the medium
    // may have been changed or removed meanwhile. The loop ends only with a usable drive or an
    // error.
    for (;;) {
        Drive& d = g.drives[drive];
        if (d.kind == DRV_ABSENT) return E_PATH_NOT_FOUND;
        if (!d.medium()) {
            int e = critical_error(drive, 2, write, E_FAIL_ON_INT24);
            if (e != E_OK) return e;
            continue;
        }
        if (write && d.read_only) {
            // A read-only CD-ROM is refused at once; other drives go through critical_error, where
            // the condition can still be put right.
            if (d.kind == DRV_CDROM) return E_ACCESS_DENIED;
            int e = critical_error(drive, 0, true, E_FAIL_ON_INT24);
            if (e != E_OK) return e;
            continue;
        }
        return E_OK;
    }
}

// `open_last`: the last component, found in the caller's spelling, comes opened (Resolved::object).
int resolve_parts(int drive, const std::vector<std::string>& parts, bool write, Resolved& r, bool open_last = false) {
    ++files().service_call;
    int e = ready_drive(drive, write);
    if (e != E_OK) return e;
    r = Resolved{};
    r.drive = drive;
    r.dos = parts;
    r.root = g.drives[drive].medium()->root;
    r.rootfd = root_fd(r.root);
    if (r.rootfd < 0) return E_PATH_NOT_FOUND;
    if (parts.empty()) {
        r.exists = true;
        return E_OK;
    }
    std::string rel;
    DirRef dir = kept_dir_node(r.root, rel);
    if (!dir) {
        dir = open_dir_node(r.rootfd, rel);
        if (!dir) return E_PATH_NOT_FOUND;
        keep_dir_node(r.root, rel, dir);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string host_name;
        struct stat st;
        bool last = i + 1 == parts.size();
        bool found = !has_wild(parts[i]) && lookup(*dir, parts[i], last, host_name, st, last && open_last ? &r.object : nullptr);
        if (i + 1 == parts.size()) {
            r.parent_rel = rel;
            r.parent = dir;
            r.exists = found;
            r.name = found ? host_name : cp437_to_utf8(parts[i], false);
            if (found) r.lst = st;
            return E_OK;
        }
        if (!found) return E_PATH_NOT_FOUND;
        rel = rel.empty() ? host_name : rel + "/" + host_name;
        DirRef next = S_ISDIR(st.st_mode) ? kept_dir_node(r.root, rel) : nullptr;
        if (!next || next->dev != st.st_dev || next->ino != st.st_ino) {
            // A link is followed beneath the root afresh each time; a directory is kept.
            next = open_dir_node(r.rootfd, rel);
            if (!next) return E_PATH_NOT_FOUND;
            if (S_ISDIR(st.st_mode)) keep_dir_node(r.root, rel, next);
        }
        dir = next;
    }
    return E_OK;
}

// Also hands back the drive and the parsed components, for callers that compare paths.
int resolve(std::string_view path, bool write, Resolved& r, int& drive, std::vector<std::string>& parts,
            bool wild_last = false) {
    // Parsing comes first, so a malformed path is refused before the drive is checked and
    // critical_error can be called.
    int e = parse_dos_path(path, wild_last, drive, parts);
    if (e != E_OK) return e;
    return resolve_parts(drive, parts, write, r);
}

int resolve(std::string_view path, bool write, Resolved& r, bool wild_last = false) {
    int drive;
    std::vector<std::string> parts;
    return resolve(path, write, r, drive, parts, wild_last);
}

// Whether the resolved name is an object of its own in its parent directory, not a link: the facts
// its lookup took a moment ago (`lst`) are the object's, and it is reached by its name there.
bool names_plain_object(const Resolved& r) { return r.exists && r.parent && !r.name.empty() && !S_ISLNK(r.lst.st_mode); }

// Opens the resolved object itself (O_PATH), beneath its root.
// A name that is not a link is opened in its parent directory as resolved; a link is followed
// beneath the root.
int open_object(const Resolved& r) {
    if (r.exists && r.parent && !S_ISLNK(r.lst.st_mode))
        return os().openat(r.parent->fd, r.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
    return open_beneath(r.rootfd, r.rel(), O_PATH);
}

// ---- attributes -----------------------------------------------------------------------------------
// The stored bits from the attribute's text (`n` bytes read, or a failure), else what a file or
// directory without one has.
uint8_t attr_bits_from(char* buf, ssize_t n, const struct stat& st) {
    if (n > 0) {
        buf[n] = 0;
        const char* p = buf;
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
        unsigned long v = std::strtoul(p, nullptr, 16);
        return static_cast<uint8_t>(v & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE));
    }
    return S_ISDIR(st.st_mode) ? 0 : ATTR_ARCHIVE;  // files count as changed since the last backup
}

uint8_t stored_attr_bits(int opath_fd, const struct stat& st) {
    auto mem = files().attr_memory.find({st.st_dev, st.st_ino});
    if (mem != files().attr_memory.end()) return mem->second;
    char buf[64];
    return attr_bits_from(buf, os().getxattr(proc_path(opath_fd).c_str(), kAttrName, buf, sizeof buf - 1), st);
}

// Reads the attribute of the name `name` in the directory `dirfd` without following it, in one
// call where the system has getxattrat (no descriptor of the file, no walk through /proc). The
// answer is the bytes read or -1 with errno; ENOSYS when the call cannot be made here.
ssize_t read_attr_at(int dirfd, const char* name, char* buf, size_t size) {
    if (!os().has(Capability::Getxattrat)) {
        errno = ENOSYS;
        return -1;
    }
    return os().getxattrat(dirfd, name, kAttrName, buf, size);
}

// The stored bits of `name` in `dirfd`, which `st` (not followed) says is no link.
uint8_t stored_attr_bits_at(int dirfd, const std::string& name, const struct stat& st) {
    auto mem = files().attr_memory.find({st.st_dev, st.st_ino});
    if (mem != files().attr_memory.end()) return mem->second;
    char buf[64];
    ssize_t n = read_attr_at(dirfd, name.c_str(), buf, sizeof buf - 1);
    if (n < 0 && errno == ENOSYS) {
        int ofd = os().openat(dirfd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        if (ofd < 0) return attr_bits_from(buf, -1, st);
        n = os().getxattr(proc_path(ofd).c_str(), kAttrName, buf, sizeof buf - 1);
        close_keep_errno(ofd);
    }
    return attr_bits_from(buf, n, st);
}

uint8_t with_mode_bits(uint8_t a, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) a |= ATTR_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) a |= ATTR_READONLY;
    return a;
}

uint8_t attr_of(int opath_fd, const struct stat& st) { return with_mode_bits(stored_attr_bits(opath_fd, st), st); }

uint8_t attr_of_at(int dirfd, const std::string& name, const struct stat& st) {
    return with_mode_bits(stored_attr_bits_at(dirfd, name, st), st);
}

void store_attr_bits(int opath_fd, const struct stat& st, uint8_t bits) {
    bits &= ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
    uint8_t fallback = S_ISDIR(st.st_mode) ? 0 : ATTR_ARCHIVE;
    std::string p = proc_path(opath_fd);
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", bits);
    if (bits == fallback) {
        char buf[64];
        if (os().getxattr(p.c_str(), kAttrName, buf, sizeof buf) < 0 && errno == ENODATA) {
            files().attr_memory.erase({st.st_dev, st.st_ino});
            return;  // nothing stored and nothing to store
        }
    }
    if (os().setxattr(p.c_str(), kAttrName, text, std::strlen(text), 0) == 0)
        files().attr_memory.erase({st.st_dev, st.st_ino});
    else
        files().attr_memory[{st.st_dev, st.st_ino}] = bits;
}

int apply_attributes(int opath_fd, uint8_t attr) {
    struct stat st;
    if (os().fstat(opath_fd, &st) != 0) return errno_to_dos(errno);
    mode_t mode = st.st_mode & 07777;
    mode_t want = (attr & ATTR_READONLY) ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (want != mode && os().chmod(proc_path(opath_fd).c_str(), want) != 0) return errno_to_dos(errno);
    store_attr_bits(opath_fd, st, attr);
    return E_OK;
}

// ---- dates ------------------------------------------------------------------------------------------
void to_dos_datetime(time_t t, uint16_t& date, uint16_t& time) {
    struct tm tm {};
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    if (year > 2107) {
        date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    // Year since 1980 in the top 7 bits, then month in 4 and day in 5. 14 March 1995 is 15<<9 |
    // 3<<5 | 14 = 0x1E6E.
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // Seconds are stored halved, so odd ones are rounded down: 15:30:43 becomes 15<<11 | 30<<5 |
    // 21 = 0x7BD5 and reads back as 15:30:42.
    time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

time_t mktime_of(uint16_t date, int hour, int minute, int second) {
    struct tm tm {};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = std::max(1, (date >> 5) & 15) - 1;
    tm.tm_mday = std::max(1, date & 31);
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

// The local midnight of each recent DOS date, for days whose offset from UTC holds all day: a
// file's time is then that plus the time of day, and the time zone is asked once per date, not
// once per file (FileState::day_starts). Days with a change of offset (or odd fields) go through
// mktime every time.
time_t from_dos_datetime(uint16_t date, uint16_t time) {
    int hour = time >> 11, minute = (time >> 5) & 63, second = (time & 31) * 2;
    const char* zone = getenv("TZ");
    if (files().day_starts_zone != (zone ? zone : "")) {
        files().day_starts_zone = zone ? zone : "";
        for (DayStart& d : files().day_starts) d = DayStart{};
    }
    DayStart& day = files().day_starts[date % 16];
    if (day.date != date || day.midnight == 0) {
        day.date = date;
        day.midnight = mktime_of(date, 0, 0, 0);
        time_t last = mktime_of(date, 23, 59, 58);
        day.usable = day.midnight > 0 && last - day.midnight == 86398;
    }
    if (day.usable && hour < 24 && minute < 60 && second < 60)
        return day.midnight + hour * 3600 + minute * 60 + second;
    return mktime_of(date, hour, minute, second);
}

int set_mtime(const std::string& path_or_proc, int fd, uint16_t date, uint16_t time) {
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = from_dos_datetime(date, time);
    ts[1].tv_nsec = 0;
    int r = fd >= 0 ? os().futimens(fd, ts) : os().utimensat(AT_FDCWD, path_or_proc.c_str(), ts, 0);
    return r == 0 ? E_OK : errno_to_dos(errno);
}

// ---- handles ----------------------------------------------------------------------------------------
OpenFile* file_of(Handle h) {
    int i = h - kFirstHandle;
    if (i < 0 || i >= kMaxHandles || !files().open[i].used) return nullptr;
    return &files().open[i];
}

int new_handle(Handle& out) {
    for (int i = 0; i < kMaxHandles; ++i)
        if (!files().open[i].used) {
            files().open[i] = OpenFile{};
            files().open[i].used = true;
            out = kFirstHandle + i;
            return E_OK;
        }
    return E_TOO_MANY_OPEN;
}

// Gives the open descriptor `fd` a handle; on failure `fd` is closed.
int handle_for(int fd, int drive, bool writable, Handle& out) {
    int e = new_handle(out);
    if (e != E_OK) {
        os().close(fd);
        return e;
    }
    OpenFile& f = *file_of(out);
    f.fd = fd;
    f.drive = drive;
    f.writable = writable;
    return E_OK;
}

// Upper-cased full path for comparisons: drive 2 with qs and a.txt gives "C:\QS\A.TXT". Without
// parts it gives "C:\", which remove_directory puts before a stored current directory.
std::string canonical_dos(int drive, const std::vector<std::string>& parts) {
    std::string s(1, static_cast<char>('A' + drive));
    s += ":\\";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) s += '\\';
        s += parts[i];
    }
    return upper_ascii(s);
}

// ---- temporary names --------------------------------------------------------------------------------
// A file written under a temporary name is called ".~qs<pid>.<n>.tmp" (the writer's process id and
// a counter of its own) and holds an open-file-description write lock for as long as its writer has
// it open. A temporary whose writer is gone is stale: remove_stale_temporaries (for the directories
// a run is about to write into), else the next file made in that directory, and the removal of the
// directory, take it away.

bool temporary_name_pid(std::string_view n, long& pid) {
    if (n.substr(0, 4) != kTempPrefix) return false;
    size_t i = 4, digits = 0;
    pid = 0;
    for (; i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])) && digits < 10; ++i, ++digits)
        pid = pid * 10 + (n[i] - '0');
    if (digits == 0 || i >= n.size() || n[i] != '.') return false;
    size_t counter = 0;
    for (++i; i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])) && counter < 10; ++i) ++counter;
    return counter > 0 && n.substr(i) == ".tmp";
}

// True when another open file description holds a lock on the file (its writer is still at work).
bool locked_by_writer(int fd) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (os().lock(fd, F_OFD_GETLK, &fl) != 0) return false;  // no locks on this file system: the pid decides
    return fl.l_type != F_UNLCK;
}

void lock_temporary(int fd) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    os().lock(fd, F_OFD_SETLK, &fl);  // where locks are not kept, the pid in the name still protects it
}

bool one_of_ours(std::string_view name) {
    for (const auto& f : files().open)
        if (f.used && f.created && f.tmp_name == name) return true;
    return false;
}

bool process_alive(long pid) { return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// Removes the stale temporaries of the directory `dirfd`. A temporary is kept while its writer
// holds its lock or, where the lock cannot tell, while a process with the pid in its name lives.
void remove_stale_temporaries(int dirfd) {
    int list_fd = os().openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    DirStream* dir = list_fd >= 0 ? os().fdopendir(list_fd) : nullptr;
    if (!dir) {
        close_keep_errno(list_fd);
        return;
    }
    std::vector<std::string> stale;
    const long self = static_cast<long>(getpid());
    while (struct dirent* e = os().readdir(dir)) {
        long pid = 0;
        if (!temporary_name_pid(e->d_name, pid)) continue;
        int fd = os().openat(dirfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
        if (fd < 0) continue;
        struct stat st;
        bool regular = os().fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        bool live = !regular || locked_by_writer(fd) || (pid == self ? one_of_ours(e->d_name) : process_alive(pid));
        os().close(fd);
        if (!live) stale.emplace_back(e->d_name);
    }
    os().closedir(dir);
    for (const auto& n : stale) os().unlinkat(dirfd, n.c_str(), 0);
}

// Once per directory and run: a directory that receives many files is read through only once.
void remove_stale_temporaries_once(DirNode& d) {
    if (d.swept) return;
    d.swept = true;
    if (!files().swept_dirs.insert({d.dev, d.ino}).second) return;
    bool current = before_change(d);
    remove_stale_temporaries(d.fd);
    after_change(d, current, "", "");  // temporaries are never in the index
}

// The process id in temporary names, asked once (and again in a child made by fork).
void forget_own_pid() { files().own_pid = 0; }

long own_pid() {
    int& watch = g.process.fork_watch;
    if (watch == 0) watch = pthread_atfork(nullptr, nullptr, forget_own_pid) == 0 ? 1 : -1;
    if (files().own_pid == 0 || watch < 0) files().own_pid = static_cast<long>(getpid());
    return files().own_pid;
}

// Opens a new temporary in the directory `d` with the permission bits `mode` (locked); -1 with
// errno on failure.
int open_temporary(DirNode& d, std::string& name, mode_t mode = 0600) {
    remove_stale_temporaries_once(d);
    bool current = before_change(d);
    int fd = -1;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%ld.%u.tmp", kTempPrefix, own_pid(), ++files().temp_counter);
        name = buf;
        fd = os().openat(d.fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0) {
        int e = errno;
        lock_temporary(fd);
        after_change(d, current, "", "");
        errno = e;
    }
    return fd;
}

// This process's /proc/self/fd, kept open: an object is opened again through its descriptor there
// with one lookup instead of a walk from /proc. Opened afresh in a child made by fork, whose
// descriptors are its own.
int proc_fd_directory() {
    long pid = own_pid();
    if (files().proc_fds >= 0 && files().proc_fds_pid == pid) return files().proc_fds;
    if (files().proc_fds >= 0) close_keep_errno(files().proc_fds);
    files().proc_fds = os().open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    files().proc_fds_pid = pid;
    return files().proc_fds;
}

// Opens the object behind the descriptor `fd` again, with `flags`.
int reopen(int fd, int flags) {
    int dir = proc_fd_directory();
    if (dir < 0) return os().open(proc_path(fd).c_str(), flags, 0);
    char name[16];
    std::snprintf(name, sizeof name, "%d", fd);
    return os().openat(dir, name, flags, 0);
}

// Opens the resolved object as a regular file. Named pipes, devices and sockets are refused without
// being opened (an open of a pipe could wait for ever, one of a device could act on it), as are
// directories: E_ACCESS_DENIED.
// `object` receives what the object was as it was opened.
int open_regular(const Resolved& r, int flags, int& fd, struct stat* object = nullptr) {
    fd = -1;
    struct stat own;
    struct stat& st = object ? *object : own;
    // The lookup may have opened the object already, and `lst` is then what it is; a link is
    // followed beneath the root.
    bool looked_up = r.object >= 0 && !S_ISLNK(r.lst.st_mode);
    int ofd = looked_up ? r.object : open_object(r);
    if (ofd < 0) return errno_to_dos(errno);
    if (looked_up) st = r.lst;
    if ((!looked_up && os().fstat(ofd, &st) != 0) || !S_ISREG(st.st_mode)) {
        if (!looked_up) os().close(ofd);
        return E_ACCESS_DENIED;
    }
    // The object itself, reopened: no second resolution of the path can reach another file.
    fd = reopen(ofd, flags | O_NOCTTY | O_CLOEXEC);
    int err = fd < 0 ? errno_to_dos(errno) : E_OK;
    if (!looked_up) os().close(ofd);
    return err;
}

}  // namespace

namespace detail {
void reset_files() {
    FileState& state = files();
    for (auto& f : state.open) {
        if (!f.used) continue;
        if (f.fd >= 0) os().close(f.fd);
        if (f.created && f.parent) os().unlinkat(f.parent->fd, f.tmp_name.c_str(), 0);
    }
    for (auto& [root, fd] : state.root_fds) os().close(fd);
    if (state.proc_fds >= 0) os().close(state.proc_fds);
    state = FileState{};  // the kept directories close as their last user lets go
}

void discard_created_files() {
    for (int i = 0; i < kMaxHandles; ++i)
        if (files().open[i].used && files().open[i].created) discard_file(kFirstHandle + i);
}
}  // namespace detail

// ---- open, create, read, write ---------------------------------------------------------------------
int open_installer(Handle& out) {
    int fd = os().open(g.installer_host.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return errno_to_dos(errno);
    return handle_for(fd, -1, false, out);  // not on a drive
}

std::vector<std::string> program_data_places() {
    if (g.program_data_places_set) return g.program_data_places;
    std::vector<std::string> places;
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        std::string dir(buf);
        auto slash = dir.rfind('/');
        dir = slash == std::string::npos ? "." : dir.substr(0, slash);
        places.push_back(dir + "/");
        places.push_back(dir + "/../share/quillset/");
    }
#ifdef QS_INSTALL_DATA_DIR
    places.push_back(QS_INSTALL_DATA_DIR "/");
#endif
    return places;
}

void set_program_data_places_for_tests(std::vector<std::string> directories) {
    for (std::string& d : directories)
        if (!d.empty() && d.back() != '/') d += '/';
    g.program_data_places = std::move(directories);
    g.program_data_places_set = true;
}

int open_program_data(std::string_view name, Handle& out) {
    out = -1;
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
        return E_FILE_NOT_FOUND;
    const std::vector<std::string> places = program_data_places();
    for (const std::string& place : places) {
        int fd = os().open((place + std::string(name)).c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (fd < 0) continue;
        struct stat st;
        if (os().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            os().close(fd);
            continue;
        }
        return handle_for(fd, -1, false, out);
    }
    return E_FILE_NOT_FOUND;
}

namespace {
int copy_to_temporary(const Resolved& a, DirNode& pb, std::string& tmp, int* kept = nullptr);

// Gives the name `r` (a symbolic link, or a file that other names share) a file of its own before
// anything is written through it: what it names is copied under a temporary name beside it, and
// the synced copy renamed over the name, as create_file puts a new version in place. A write then
// changes this one name, never a file that another name leads to, wherever that name is (off the
// drive too). A kill before the rename leaves the name as it was; after it, the name holds the
// whole copy. `fd` is the copy, opened again with `flags`.
int open_own_copy(const Resolved& r, int flags, int& fd) {
    fd = -1;
    DirNode& dir = *r.parent;
    std::string tmp;
    int copy = -1;
    int e = copy_to_temporary(r, dir, tmp, &copy);
    if (e != E_OK) return e;
    if (rename_name(dir, tmp, dir, r.name, 0) != 0) {
        e = errno_to_dos(errno, E_PATH_NOT_FOUND);
        os().close(copy);
        unlink_name(dir, tmp, 0);
        return e;
    }
    os().fsync(dir.fd);
    fd = reopen(copy, flags | O_NOCTTY | O_CLOEXEC);
    e = fd < 0 ? errno_to_dos(errno) : E_OK;
    os().close(copy);  // the temporary's lock goes with it
    return e;
}
}  // namespace

int open_file(std::string_view path, OpenMode mode, Handle& out, FileFacts* facts) {
    out = -1;
    bool write = mode != OPEN_READ;
    Resolved r;
    int drive;
    std::vector<std::string> parts;
    int e = parse_dos_path(path, false, drive, parts);
    if (e == E_OK) e = resolve_parts(drive, parts, write, r, true);
    if (e != E_OK) return e;
    if (!r.exists) {
        if (!write && g.source_mode && canonical_dos(r.drive, r.dos) == g.installer_dos) {
            e = open_installer(out);
            if (e == E_OK && facts && file_length_and_datetime(out, facts->length, facts->date, facts->time) != E_OK)
                *facts = FileFacts{};
            return e;
        }
        return E_FILE_NOT_FOUND;
    }
    int flags = mode == OPEN_READ ? O_RDONLY : mode == OPEN_WRITE ? O_WRONLY : O_RDWR;
    int fd = -1;
    struct stat object;
    e = open_regular(r, flags, fd, &object);
    if (e != E_OK) return e;
    struct stat st;
    if (write && (os().fstat(fd, &st) != 0 || !(st.st_mode & S_IWUSR))) {
        os().close(fd);
        return E_ACCESS_DENIED;  // writing to a read-only file (also for root)
    }
    // Written in place, the name must be the file's only one: a link, or a file with other names,
    // gets a copy of its own first.
    if (write && (S_ISLNK(r.lst.st_mode) || st.st_nlink > 1)) {
        os().close(fd);
        e = open_own_copy(r, flags, fd);
        if (e != E_OK) return e;
    }
    if (facts) {
        facts->length = object.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(object.st_size);
        to_dos_datetime(object.st_mtime, facts->date, facts->time);
    }
    return handle_for(fd, r.drive, write, out);
}

int create_file(std::string_view path, uint8_t attributes, Handle& out, bool over_read_only) {
    out = -1;
    Resolved r;
    int e = resolve(path, true, r);
    if (e != E_OK) return e;
    if (r.name.empty()) return E_ACCESS_DENIED;
    ProcessFacts& p = g.process;
    if (!p.umask_known) {
        p.umask = umask(022);
        umask(p.umask);
        p.umask_known = true;
    }
    mode_t mode = 0666 & ~p.umask;  // what a plain create would give
    bool keep_mode = false;
    if (r.exists) {
        struct stat st = r.lst;
        if (S_ISLNK(st.st_mode)) {  // what the link leads to decides
            int ofd = open_object(r);
            if (ofd < 0 || os().fstat(ofd, &st) != 0) {
                int err = errno_to_dos(errno);
                close_keep_errno(ofd);
                return err == E_PATH_NOT_FOUND ? E_ACCESS_DENIED : err;
            }
            os().close(ofd);
        }
        if (!S_ISREG(st.st_mode) || (!(st.st_mode & S_IWUSR) && !over_read_only))
            return E_ACCESS_DENIED;  // a directory, a pipe, a device, or a read-only file
        mode = st.st_mode & 07777;
        keep_mode = true;
    }
    std::string tmp;
    // A new file's temporary gets its final permission bits at once; a replacement's are set at close.
    int fd = open_temporary(*r.parent, tmp, keep_mode ? 0600 : 0666);
    if (fd < 0) {
        e = errno_to_dos(errno, E_PATH_NOT_FOUND);
        return e == E_FILE_EXISTS ? E_CANNOT_MAKE : e;
    }
    e = handle_for(fd, r.drive, true, out);
    if (e != E_OK) {
        os().close(fd);
        unlink_name(*r.parent, tmp, 0);
        return e;
    }
    OpenFile& f = *file_of(out);
    f.created = true;
    f.parent = r.parent;
    f.tmp_name = tmp;
    f.real_name = r.name;
    f.attributes = attributes;
    f.mode = mode;
    f.keep_mode = keep_mode;
    return E_OK;
}

int create_new_file(std::string_view path, uint8_t attributes, Handle& out) {
    out = -1;
    Resolved r;
    int e = resolve(path, true, r);
    if (e != E_OK) return e;
    if (r.name.empty()) return E_ACCESS_DENIED;
    if (r.exists) return E_FILE_EXISTS;
    DirNode& dir = *r.parent;
    remove_stale_temporaries_once(dir);
    bool current = before_change(dir);
    int fd = os().openat(dir.fd, r.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    e = fd < 0 ? errno_to_dos(errno, E_PATH_NOT_FOUND) : E_OK;
    after_change(dir, current, e == E_OK ? r.name : "", "");
    if (e != E_OK) return e;
    apply_attributes(fd, static_cast<uint8_t>(attributes | ATTR_ARCHIVE));
    return handle_for(fd, r.drive, true, out);
}

namespace {
// Reads until `count` bytes have come or the file ends: at `offset` when it is not negative,
// otherwise at the file's position (which moves).
int read_fully(int fd, char* p, size_t count, off_t offset, size_t& got) {
    while (got < count) {
        ssize_t n = offset < 0 ? os().read(fd, p + got, count - got) : os().pread(fd, p + got, count - got, offset + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EBADF ? E_ACCESS_DENIED : errno == EIO ? E_READ_FAULT : errno_to_dos(errno);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return E_OK;
}

// Writes all `count` bytes, at `offset` as read_fully reads.
int write_fully(int fd, const char* p, size_t count, off_t offset, size_t& put) {
    while (put < count) {
        ssize_t n = offset < 0 ? os().write(fd, p + put, count - put) : os().pwrite(fd, p + put, count - put, offset + static_cast<off_t>(put));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EIO ? E_WRITE_FAULT : errno_to_dos(errno);
        }
        if (n == 0) return E_DISK_FULL;
        put += static_cast<size_t>(n);
    }
    return E_OK;
}
}  // namespace

int read_file(Handle h, void* buffer, size_t count, size_t& got) {
    act_on_stop_signal();
    got = 0;
    OpenFile* f = file_of(h);
    if (!f) return E_INVALID_HANDLE;
    return read_fully(f->fd, static_cast<char*>(buffer), count, -1, got);
}

int write_file(Handle h, const void* buffer, size_t count, size_t& put) {
    act_on_stop_signal();
    put = 0;
    OpenFile* f = file_of(h);
    if (!f) return E_INVALID_HANDLE;
    if (!f->writable) return E_ACCESS_DENIED;
    if (count == 0) {  // a write of nothing sets the file's end at the current position
        off_t pos = os().lseek(f->fd, 0, SEEK_CUR);
        if (pos < 0 || os().ftruncate(f->fd, pos) != 0) return errno_to_dos(errno);
        return E_OK;
    }
    return write_fully(f->fd, static_cast<const char*>(buffer), count, -1, put);
}

int read_at(Handle h, uint32_t offset, void* buffer, size_t count, size_t& got) {
    act_on_stop_signal();
    got = 0;
    OpenFile* f = file_of(h);
    if (!f) return E_INVALID_HANDLE;
    return read_fully(f->fd, static_cast<char*>(buffer), count, static_cast<off_t>(offset), got);
}

int write_at(Handle h, uint32_t offset, const void* buffer, size_t count, size_t& put) {
    act_on_stop_signal();
    put = 0;
    OpenFile* f = file_of(h);
    if (!f) return E_INVALID_HANDLE;
    if (!f->writable) return E_ACCESS_DENIED;
    return write_fully(f->fd, static_cast<const char*>(buffer), count, static_cast<off_t>(offset), put);
}

int copy_file_data(Handle in, Handle out, size_t count, size_t& copied) {
    act_on_stop_signal();
    copied = 0;
    OpenFile* from = file_of(in);
    OpenFile* to = file_of(out);
    if (!from || !to) return E_INVALID_HANDLE;
    if (!to->writable) return E_ACCESS_DENIED;
    // The kernel copies between the two files without the bytes passing through the engine.
    bool in_kernel = true;
    while (copied < count && in_kernel) {
        ssize_t n = os().copy_file_range(from->fd, to->fd, count - copied);
        if (n > 0) {
            copied += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) return E_OK;  // the end of `in`
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)
            in_kernel = false;  // not between these two: the buffer below does it
        else
            return errno == EIO ? E_WRITE_FAULT : errno_to_dos(errno);
    }
    char buffer[16384];
    while (copied < count) {
        size_t got = 0, put = 0;
        int e = read_file(in, buffer, std::min(sizeof buffer, count - copied), got);
        if (e != E_OK) return e;
        if (got == 0) return E_OK;
        e = write_file(out, buffer, got, put);
        copied += put;
        if (e != E_OK) return e;
    }
    return E_OK;
}

int seek_file(Handle h, int64_t offset, SeekFrom from, uint32_t& position) {
    OpenFile* f = file_of(h);
    if (!f) return E_INVALID_HANDLE;
    int whence = from == SEEK_FROM_START ? SEEK_SET : from == SEEK_FROM_CURRENT ? SEEK_CUR : SEEK_END;
    off_t base = whence == SEEK_SET ? 0 : os().lseek(f->fd, 0, whence);
    if (base < 0) return errno_to_dos(errno);
    int64_t target = static_cast<int64_t>(base) + offset;
    if (target < 0 || target > 0xFFFFFFFFll) return E_INVALID_FUNCTION;
    if (os().lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) return errno_to_dos(errno);
    position = static_cast<uint32_t>(target);
    return E_OK;
}

int file_length(Handle h, uint32_t& length) {
    OpenFile* f = file_of(h);
    if (!f) return E_INVALID_HANDLE;
    struct stat st;
    if (os().fstat(f->fd, &st) != 0) return errno_to_dos(errno);
    length = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    return E_OK;
}

int file_length_and_datetime(Handle h, uint32_t& length, uint16_t& date, uint16_t& time) {
    OpenFile* f = file_of(h);
    if (!f) return E_INVALID_HANDLE;
    struct stat st;
    if (os().fstat(f->fd, &st) != 0) return errno_to_dos(errno);
    length = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    if (f->time_set) {
        date = f->date;
        time = f->time;
    } else {
        to_dos_datetime(st.st_mtime, date, time);
    }
    return E_OK;
}

namespace {
// Gives a file made by create_file, still under its temporary name, its final permission bits and
// attributes, so it takes its real name complete. Its inode is new: nothing is stored for it yet.
int finish_new_file(OpenFile& f) {
    uint8_t attr = static_cast<uint8_t>(f.attributes | ATTR_ARCHIVE);
    mode_t want = (attr & ATTR_READONLY) ? (f.mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (f.mode | S_IWUSR);
    // A new file's temporary was made with the bits a plain create gives; a replacement's with 0600.
    if ((f.keep_mode || want != f.mode) && os().fchmod(f.fd, want) != 0) return errno_to_dos(errno);
    uint8_t bits = attr & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE);
    if (bits == ATTR_ARCHIVE && files().attr_memory.empty()) return E_OK;  // what a file without the attribute has
    struct stat st;
    if (os().fstat(f.fd, &st) != 0) return errno_to_dos(errno);
    files().attr_memory.erase({st.st_dev, st.st_ino});
    if (bits == ATTR_ARCHIVE) return E_OK;
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", bits);
    if (os().fsetxattr(f.fd, kAttrName, text, std::strlen(text), 0) != 0) files().attr_memory[{st.st_dev, st.st_ino}] = bits;
    return E_OK;
}
}  // namespace

// ---- batches of files ----------------------------------------------------------------------------
// Every file made by create_file is synced before it takes its real name, and the name comes with
// one rename: whatever part of a run of renames in one directory has reached the disk when the
// power goes, each name holds either its old version or the complete new one, never a partial
// file. Syncing the directory once after the run rather than after each rename only decides how
// many of the new versions are already lasting when a power loss comes; the command's end (or the
// engine's exit) makes them all last before anything further happens.
namespace {
void sync_batch_directory_now() {
    if (!files().batch_directory) return;
    os().fsync(files().batch_directory->fd);
    files().batch_directory.reset();
}
}  // namespace

void begin_file_batch() { ++files().batch_depth; }

void end_file_batch() {
    if (files().batch_depth > 0 && --files().batch_depth == 0) sync_batch_directory_now();
}

namespace detail {
void sync_batch_directory() { sync_batch_directory_now(); }
}  // namespace detail

int close_file(Handle h) {
    ++files().service_call;
    OpenFile* f = file_of(h);
    if (!f) return E_INVALID_HANDLE;
    int result = E_OK;
    if (f->time_set) set_mtime("", f->fd, f->date, f->time);
    if (f->created) {
        DirNode& dir = *f->parent;
        result = finish_new_file(*f);
        // The contents reach the disk before the name does: after a power loss the real name holds
        // the old version or the whole new one, never an empty or partial file.
        if (result == E_OK && os().fsync(f->fd) != 0) result = errno == EIO ? E_WRITE_FAULT : errno_to_dos(errno);
        if (os().close(f->fd) != 0 && result == E_OK) result = errno == EIO ? E_WRITE_FAULT : errno_to_dos(errno);
        f->fd = -1;
        bool current = before_change(dir);
        if (result == E_OK && os().renameat2(dir.fd, f->tmp_name.c_str(), dir.fd, f->real_name.c_str(), 0) != 0)
            result = errno_to_dos(errno);
        if (result != E_OK) {
            os().unlinkat(dir.fd, f->tmp_name.c_str(), 0);
            after_change(dir, current, "", "");
        } else {
            after_change(dir, current, f->real_name, "");
            // The rename itself; file systems that cannot sync a directory say so harmlessly.
            if (files().batch_depth == 0) {
                os().fsync(dir.fd);
            } else if (files().batch_directory.get() != &dir) {
                sync_batch_directory_now();
                files().batch_directory = f->parent;
            }
        }
    } else {
        if (os().close(f->fd) != 0) result = errno == EIO ? E_WRITE_FAULT : errno_to_dos(errno);
    }
    *f = OpenFile{};
    return result;
}

int discard_file(Handle h) {
    ++files().service_call;
    OpenFile* f = file_of(h);
    if (!f) return E_INVALID_HANDLE;
    os().close(f->fd);
    if (f->created) {
        DirNode& dir = *f->parent;
        bool current = before_change(dir);
        os().unlinkat(dir.fd, f->tmp_name.c_str(), 0);
        after_change(dir, current, "", "");
    }
    *f = OpenFile{};
    return E_OK;
}

// ---- names ---------------------------------------------------------------------------------------
namespace {
// Whether the resolved name is itself a symbolic link (the last step is never followed).
bool names_link(const Resolved& r) { return !r.name.empty() && r.exists && S_ISLNK(r.lst.st_mode); }

// Removes the link named by `r`, never what it leads to. unlinkat does not follow the last name,
// and a name that is no longer a link by then is left alone.
int unlink_link(const Resolved& r) {
    DirNode& dir = *r.parent;
    struct stat st;
    int e = E_OK;
    if (os().fstatat(dir.fd, r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        e = errno_to_dos(errno);
    else if (!S_ISLNK(st.st_mode))
        e = E_ACCESS_DENIED;
    else if (unlink_name(dir, r.name, 0) != 0)
        e = errno_to_dos(errno);
    return e;
}

}  // namespace

bool is_link(std::string_view path) {
    Resolved r;
    return resolve(path, false, r) == E_OK && r.exists && names_link(r);
}

int delete_file(std::string_view path) {
    Resolved r;
    int e = resolve(path, true, r);
    if (e != E_OK) return e;
    if (!r.exists) return E_FILE_NOT_FOUND;
    if (r.name.empty()) return E_ACCESS_DENIED;
    if (names_link(r)) return unlink_link(r);
    const struct stat& st = r.lst;
    if (S_ISDIR(st.st_mode)) return E_ACCESS_DENIED;
    if (!(st.st_mode & S_IWUSR)) return E_ACCESS_DENIED;
    int rc = unlink_name(*r.parent, r.name, 0);
    return rc == 0 ? E_OK : errno_to_dos(errno);
}

namespace {
// The two names of a rename or a duplicate: `from` must exist and not be a root, and both must be
// on the same drive.
int resolve_two(std::string_view from, std::string_view to, Resolved& a, Resolved& b) {
    int e = resolve(from, true, a);
    if (e != E_OK) return e;
    if (!a.exists) return E_FILE_NOT_FOUND;
    if (a.name.empty()) return E_ACCESS_DENIED;
    e = resolve(to, true, b);
    if (e != E_OK) return e;
    if (a.drive != b.drive || a.root != b.root) return E_NOT_SAME_DEVICE;
    return E_OK;
}

}  // namespace

int rename_file(std::string_view from, std::string_view to) {
    Resolved a, b;
    int e = resolve_two(from, to, a, b);
    if (e != E_OK) return e;
    if (b.name.empty()) return E_ACCESS_DENIED;
    if (b.exists) {
        // Only the same file under another spelling of its name may be "renamed over".
        if (!(a.parent_rel == b.parent_rel && a.name == b.name)) return E_ACCESS_DENIED;
        b.name = cp437_to_utf8(b.dos.back(), false);
    }
    if (S_ISDIR(a.lst.st_mode)) forget_dir_nodes(a.root, a.rel());
    int rc = rename_name(*a.parent, a.name, *b.parent, b.name, 0);
    return rc == 0 ? E_OK : errno_to_dos(errno, E_PATH_NOT_FOUND);
}

namespace {
// Copies the regular file `a` into a new temporary in `pb` with its permission bits, date and
// attributes, synced; hands back the temporary's name and, with `kept`, the copy still open
// (read and write) rather than closed.
int copy_to_temporary(const Resolved& a, DirNode& pb, std::string& tmp, int* kept) {
    int src = -1;
    int e = open_regular(a, O_RDONLY, src);
    if (e != E_OK) return e;
    struct stat st;
    if (os().fstat(src, &st) != 0) {
        e = errno_to_dos(errno);
        os().close(src);
        return e;
    }
    int fd = open_temporary(pb, tmp);
    if (fd < 0) {
        e = errno_to_dos(errno, E_PATH_NOT_FOUND);
        os().close(src);
        return e;
    }
    std::vector<char> buffer(65536);
    for (;;) {
        ssize_t n = os().read(src, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            e = errno == EIO ? E_READ_FAULT : errno_to_dos(errno);
            break;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n && e == E_OK;) {
            ssize_t w = os().write(fd, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) e = w < 0 && errno == EIO ? E_WRITE_FAULT : w < 0 ? errno_to_dos(errno) : E_DISK_FULL;
            else done += w;
        }
        if (e != E_OK) break;
    }
    if (e == E_OK) {
        struct timespec ts[2];
        ts[0].tv_sec = 0;
        ts[0].tv_nsec = UTIME_OMIT;
        ts[1] = st.st_mtim;
        os().futimens(fd, ts);
        struct stat copy_st;
        if (os().fstat(fd, &copy_st) == 0) store_attr_bits(fd, copy_st, stored_attr_bits(src, st));
        if (os().fchmod(fd, st.st_mode & 07777) != 0 || os().fsync(fd) != 0) e = errno == EIO ? E_WRITE_FAULT : errno_to_dos(errno);
    }
    os().close(src);
    if (kept && e == E_OK) {
        *kept = fd;
        return E_OK;
    }
    if (os().close(fd) != 0 && e == E_OK) e = errno == EIO ? E_WRITE_FAULT : errno_to_dos(errno);
    if (e != E_OK) unlink_name(pb, tmp, 0);
    return e;
}
}  // namespace

int duplicate_file(std::string_view from, std::string_view to) {
    Resolved a, b;
    int e = resolve_two(from, to, a, b);
    if (e != E_OK) return e;
    if (b.exists || b.name.empty()) return E_ACCESS_DENIED;
    DirNode& pa = *a.parent;
    DirNode& pb = *b.parent;
    struct stat st;
    if (os().fstatat(pa.fd, a.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) e = E_ACCESS_DENIED;
    // A second name for the same file (a link is kept as a link), where the file system has them.
    bool linked = false;
    if (e == E_OK && os().has(Capability::HardLinks)) {
        bool current = before_change(pb);
        linked = os().linkat(pa.fd, a.name.c_str(), pb.fd, b.name.c_str(), 0) == 0;
        int err = errno;
        after_change(pb, current, linked ? b.name : "", "");
        errno = err;
        if (!linked && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS)
            e = errno_to_dos(errno, E_PATH_NOT_FOUND);
    }
    if (e == E_OK && !linked) {
        std::string tmp;
        e = copy_to_temporary(a, pb, tmp);
        if (e == E_OK) {
            int rc = rename_name(pb, tmp, pb, b.name, RENAME_NOREPLACE);
            if (rc != 0 && errno == EINVAL) {  // no exclusive rename here: the name was free a moment ago
                struct stat other;
                rc = os().fstatat(pb.fd, b.name.c_str(), &other, AT_SYMLINK_NOFOLLOW) == 0
                         ? (errno = EEXIST, -1)
                         : rename_name(pb, tmp, pb, b.name, 0);
            }
            if (rc != 0) {
                e = errno == EEXIST ? E_ACCESS_DENIED : errno_to_dos(errno, E_PATH_NOT_FOUND);
                unlink_name(pb, tmp, 0);
            }
        }
    }
    if (e == E_OK) os().fsync(pb.fd);
    return e;
}

int make_directory(std::string_view path) {
    Resolved r;
    int e = resolve(path, true, r);
    if (e != E_OK) return e;
    if (r.exists || r.name.empty()) return E_ACCESS_DENIED;
    DirNode& dir = *r.parent;
    bool current = before_change(dir);
    int rc = os().mkdirat(dir.fd, r.name.c_str(), 0777);
    e = rc == 0 ? E_OK : errno_to_dos(errno, E_PATH_NOT_FOUND);
    after_change(dir, current, rc == 0 ? r.name : "", "");
    return e == E_FILE_EXISTS ? E_ACCESS_DENIED : e;
}

int remove_stale_temporaries(std::string_view path) {
    int drive;
    std::vector<std::string> parts;
    int e = parse_dos_path(path, false, drive, parts);
    if (e != E_OK) return e;
    // No question about the medium: a drive that is not ready or not writable is left alone.
    const Drive& d = g.drives[drive];
    if (!d.medium()) return E_PATH_NOT_FOUND;
    if (d.read_only) return E_ACCESS_DENIED;
    Resolved r;
    e = resolve_parts(drive, parts, false, r);
    if (e != E_OK) return e;
    if (!r.exists) return E_PATH_NOT_FOUND;
    std::string rel = r.rel();
    bool directory = parts.empty() || S_ISDIR(r.lst.st_mode);
    DirRef node = kept_dir_node(r.root, rel);
    if (!node || !directory || (!parts.empty() && (node->dev != r.lst.st_dev || node->ino != r.lst.st_ino))) {
        // A link is followed beneath the root; only a directory by its own name is kept.
        node = open_dir_node(r.rootfd, rel);
        if (!node) return E_PATH_NOT_FOUND;
        if (directory) keep_dir_node(r.root, rel, node);
    }
    remove_stale_temporaries_once(*node);
    return E_OK;
}

int remove_directory(std::string_view path) {
    int drive;
    std::vector<std::string> parts;
    Resolved r;
    int e = resolve(path, true, r, drive, parts);
    if (e != E_OK) return e;
    if (!r.exists) return E_PATH_NOT_FOUND;
    if (r.name.empty()) return E_ACCESS_DENIED;
    if (equal_nocase(canonical_dos(drive, parts), canonical_dos(drive, {})  + g.drives[drive].cwd) ) return E_CURRENT_DIRECTORY;
    int ofd = open_object(r);
    struct stat st;
    bool is_dir = ofd >= 0 && os().fstat(ofd, &st) == 0 && S_ISDIR(st.st_mode);
    close_keep_errno(ofd);
    if (!is_dir) return E_PATH_NOT_FOUND;
    if (names_link(r)) return unlink_link(r);
    // Temporaries left by a writer that was killed are never listed, so nothing else removes them.
    int dfd = open_beneath(r.rootfd, r.rel(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        remove_stale_temporaries(dfd);
        os().close(dfd);
    }
    forget_dir_nodes(r.root, r.rel());
    int rc = unlink_name(*r.parent, r.name, AT_REMOVEDIR);
    return rc == 0 ? E_OK : errno_to_dos(errno, E_PATH_NOT_FOUND);
}

int change_directory(std::string_view path) {
    int drive;
    std::vector<std::string> parts;
    Resolved r;
    int e = resolve(path, false, r, drive, parts);
    if (e != E_OK) return e;
    if (!r.exists) return E_PATH_NOT_FOUND;
    int fd = open_beneath(r.rootfd, r.rel(), O_PATH | O_DIRECTORY);
    if (fd < 0) return E_PATH_NOT_FOUND;
    os().close(fd);
    std::string cwd;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) cwd += '\\';
        cwd += upper_ascii(parts[i]);
    }
    g.drives[drive].cwd = cwd;
    return E_OK;
}

int get_current_directory(int drive, std::string& out) {
    // Here 0 means the current drive and 1 means A:, whereas set_current_drive counts A: as 0.
    int d = drive == 0 ? g.current_drive : drive - 1;
    if (d < 0 || d >= 26 || g.drives[d].kind == DRV_ABSENT) return E_INVALID_DRIVE;
    out = g.drives[d].cwd;
    return E_OK;
}

int current_drive() { return g.current_drive; }

int set_current_drive(int drive) {
    if (drive < 0 || drive >= 26 || g.drives[drive].kind == DRV_ABSENT) return E_INVALID_DRIVE;
    g.current_drive = drive;
    return E_OK;
}

// ---- attributes and dates ------------------------------------------------------------------------
int get_attributes(std::string_view path, uint8_t& attr) {
    attr = 0;
    Resolved r;
    int e = resolve(path, false, r);
    if (e != E_OK) return e;
    if (!r.exists) return E_FILE_NOT_FOUND;
    if (names_plain_object(r)) {
        attr = attr_of_at(r.parent->fd, r.name, r.lst);
        return E_OK;
    }
    int ofd = open_object(r);
    if (ofd < 0) return errno_to_dos(errno);
    struct stat st;
    e = os().fstat(ofd, &st) == 0 ? E_OK : errno_to_dos(errno);
    if (e == E_OK) attr = attr_of(ofd, st);
    os().close(ofd);
    return e;
}

int set_attributes(std::string_view path, uint8_t attr) {
    if (attr & (ATTR_VOLUME | ATTR_DIRECTORY)) return E_ACCESS_DENIED;
    Resolved r;
    int e = resolve(path, true, r);
    if (e != E_OK) return e;
    if (!r.exists) return E_FILE_NOT_FOUND;
    int ofd = open_object(r);
    if (ofd < 0) return errno_to_dos(errno);
    e = apply_attributes(ofd, attr);
    os().close(ofd);
    return e;
}

int get_file_datetime(Handle h, uint16_t& date, uint16_t& time) {
    OpenFile* f = file_of(h);
    if (!f) return E_INVALID_HANDLE;
    if (f->time_set) {
        date = f->date;
        time = f->time;
        return E_OK;
    }
    struct stat st;
    if (os().fstat(f->fd, &st) != 0) return errno_to_dos(errno);
    to_dos_datetime(st.st_mtime, date, time);
    return E_OK;
}

int set_file_datetime(Handle h, uint16_t date, uint16_t time) {
    OpenFile* f = file_of(h);
    if (!f) return E_INVALID_HANDLE;
    f->time_set = true;  // kept until close, so later writes do not move it
    f->date = date;
    f->time = time;
    // A file made by create_file takes its date when it is closed; one written in place at once too.
    return f->writable && !f->created ? set_mtime("", f->fd, date, time) : E_OK;
}

int get_path_datetime(std::string_view path, uint16_t& date, uint16_t& time) {
    Resolved r;
    int e = resolve(path, false, r);
    if (e != E_OK) return e;
    if (!r.exists) return E_FILE_NOT_FOUND;
    if (names_plain_object(r)) {
        to_dos_datetime(r.lst.st_mtime, date, time);
        return E_OK;
    }
    int ofd = open_object(r);
    if (ofd < 0) return errno_to_dos(errno);
    struct stat st;
    e = os().fstat(ofd, &st) == 0 ? E_OK : errno_to_dos(errno);
    os().close(ofd);
    if (e == E_OK) to_dos_datetime(st.st_mtime, date, time);
    return e;
}

int set_path_datetime(std::string_view path, uint16_t date, uint16_t time) {
    Resolved r;
    int e = resolve(path, true, r);
    if (e != E_OK) return e;
    if (!r.exists) return E_FILE_NOT_FOUND;
    int ofd = open_object(r);
    if (ofd < 0) return errno_to_dos(errno);
    e = set_mtime(proc_path(ofd), -1, date, time);
    os().close(ofd);
    return e;
}

// ---- find ----------------------------------------------------------------------------------------
namespace {
bool match_part(std::string_view pat, std::string_view name) {
    size_t i = 0;
    for (char p : pat) {
        if (p == '*') return true;
        if (p == '?') {
            if (i < name.size()) ++i;
            continue;
        }
        if (i >= name.size() || upper_ascii(p) != upper_ascii(name[i])) return false;
        ++i;
    }
    return i == name.size();
}
void split_name(std::string_view n, std::string_view& base, std::string_view& ext) {
    if (n == "." || n == "..") {
        base = n;
        ext = {};
        return;
    }
    auto dot = n.rfind('.');
    if (dot == std::string_view::npos) {
        base = n;
        ext = {};
    } else {
        base = n.substr(0, dot);
        ext = n.substr(dot + 1);
    }
}
}  // namespace

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
    std::string_view pb, pe, nb, ne;
    split_name(pattern, pb, pe);
    split_name(name, nb, ne);
    // Both halves must match. "*.*" accepts "README" because '*' matches an empty extension, while
    // "*" alone has an empty extension pattern and accepts only names without one.
    return match_part(pb, nb) && match_part(pe, ne);
}

int find_files(std::string_view pattern, uint8_t attr_mask, std::vector<FindEntry>& out, unsigned options) {
    out.clear();
    int drive;
    std::vector<std::string> parts;
    int e = parse_dos_path(pattern, true, drive, parts);
    if (e != E_OK) return e;
    std::string pat = "*.*";
    std::string_view after_drive = pattern.size() >= 2 && pattern[1] == ':' ? pattern.substr(2) : pattern;
    bool ends_in_sep = !after_drive.empty() && (after_drive.back() == '\\' || after_drive.back() == '/');
    if (!parts.empty() && !ends_in_sep && !after_drive.empty()) {
        pat = parts.back();
        parts.pop_back();
    }
    Resolved r;
    e = resolve_parts(drive, parts, false, r);
    if (e != E_OK) return e;
    if (!r.exists) return E_PATH_NOT_FOUND;
    int dfd = open_beneath(r.rootfd, r.rel(), O_RDONLY | O_DIRECTORY);
    if (dfd < 0) return E_PATH_NOT_FOUND;

    if ((attr_mask & ATTR_VOLUME) && parts.empty()) {
        const Medium* m = g.drives[drive].medium();
        if (m && !m->label.empty()) {
            FindEntry v;
            v.name = m->label.size() > 8 ? m->label.substr(0, 8) + "." + m->label.substr(8) : m->label;
            v.attr = ATTR_VOLUME;
            out.push_back(v);
        }
    }
    if (attr_mask == ATTR_VOLUME) {
        os().close(dfd);
        return out.empty() ? E_NO_MORE_FILES : E_OK;
    }
    std::vector<FindEntry> found;
    int list_fd = os().dup(dfd);
    DirStream* dir = list_fd >= 0 ? os().fdopendir(list_fd) : nullptr;
    if (!dir) {
        close_keep_errno(list_fd);
        os().close(dfd);
        return E_PATH_NOT_FOUND;
    }
    while (struct dirent* de = os().readdir(dir)) {
        std::string host_name = de->d_name;
        bool dots = host_name == "." || host_name == "..";
        if (dots && parts.empty()) continue;  // the root has no "." and ".."
        if (host_name.compare(0, 4, kTempPrefix) == 0) continue;
        bool exact = true;
        std::string name = utf8_to_cp437(host_name, &exact);
        if (!exact) name = host_name;  // not a DOS name: visible as the host spells it
        if (!dos_wildcard_match(pat, name)) continue;
        struct stat lst;
        bool link = !dots && (de->d_type == DT_LNK ||
                              (de->d_type == DT_UNKNOWN && os().fstatat(dfd, host_name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISLNK(lst.st_mode)));
        // A link that leads out of the drive or nowhere is only listed for removal.
        auto bare_link = [&] {
            if (!link || !(options & FIND_EVERY_LINK) || os().fstatat(dfd, host_name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0)
                return;
            FindEntry f;
            f.name = name;
            f.link = true;
            to_dos_datetime(lst.st_mtime, f.date, f.time);
            found.push_back(f);
        };
        struct stat st;
        bool plain = false;  // no link: the object itself is in this directory under the name
        if (!dots && !link) {
            if (os().fstatat(dfd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone since it was listed
            link = S_ISLNK(st.st_mode);
            plain = !link;
        }
        FindEntry f;
        f.name = name;
        f.link = link;
        if (plain) {
            // Its facts come from the name, never followed: no descriptor and no walk from the root.
            f.attr = attr_of_at(dfd, host_name, st);
        } else {
            // A link is followed beneath the root; "." and ".." are this directory and its parent.
            int ofd = dots ? os().openat(dfd, host_name.c_str(), O_PATH | O_CLOEXEC, 0)
                           : open_beneath(r.rootfd, r.rel().empty() ? host_name : r.rel() + "/" + host_name, O_PATH);
            if (ofd < 0) {
                bare_link();
                continue;
            }
            if (os().fstat(ofd, &st) != 0) {
                os().close(ofd);
                bare_link();
                continue;
            }
            f.attr = attr_of(ofd, st);
            os().close(ofd);
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            bare_link();
            continue;
        }
        if ((f.attr & ATTR_HIDDEN) && !(attr_mask & ATTR_HIDDEN)) continue;
        if ((f.attr & ATTR_SYSTEM) && !(attr_mask & ATTR_SYSTEM)) continue;
        if ((f.attr & ATTR_DIRECTORY) && !(attr_mask & ATTR_DIRECTORY)) continue;
        f.size = S_ISDIR(st.st_mode) ? 0 : st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
        to_dos_datetime(st.st_mtime, f.date, f.time);
        found.push_back(f);
    }
    os().closedir(dir);
    os().close(dfd);
    std::sort(found.begin(), found.end(), [](const FindEntry& a, const FindEntry& b) {
        bool ad = a.name == "." || a.name == "..", bd = b.name == "." || b.name == "..";
        if (ad != bd) return ad;
        return a.name < b.name;
    });
    out.insert(out.end(), found.begin(), found.end());
    return out.empty() ? E_NO_MORE_FILES : E_OK;
}

std::string host_path_of(std::string_view dos_path) {
    int drive;
    std::vector<std::string> parts;
    if (parse_dos_path(dos_path, false, drive, parts) != E_OK) return "";
    const Drive& d = g.drives[drive];
    if (!d.medium()) return "";
    Resolved r;
    // Resolution without the critical-error path: a diagnostic never asks for a disk.
    if (resolve_parts(drive, parts, false, r) != E_OK) return "";
    std::string rel = r.rel();
    if (r.exists) {
        int fd = open_beneath(r.rootfd, rel, O_PATH);
        if (fd < 0) return "";
        os().close(fd);
    }
    return rel.empty() ? r.root : r.root == "/" ? "/" + rel : r.root + "/" + rel;
}

}  // namespace host
