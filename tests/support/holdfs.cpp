// SPDX-License-Identifier: GPL-3.0-or-later
// A file system for tests that stands for a share that hangs or crawls: it passes everything
// through to a backing folder, but holds the chosen calls while a control file exists.
//
//   holdfs BACKING MOUNTPOINT CONTROL [--hold=OPS] [--delay-us=N] [--stats] [--plain-renames]
//          [fuse options]
//
// CONTROL is a file outside the mount. While it exists, every held call waits (polled every
// 10 ms) and is told as a line "OP PATH" appended to CONTROL.held; removing CONTROL releases
// them all. Its content, if any, is words separated by spaces, commas or lines, read again
// whenever the file changes:
//   OP names or "all"  the calls held this time (else those of --hold, by default "write,fsync")
//   seconds=N          the hold ends N seconds (a decimal) after the file was last written,
//                      although the file stays
//   under=/PATH        only calls on PATH (as seen inside the mount) or below it are held
// OP is one of getattr (also every lookup of a name), readdir, statfs, open, create, read, write,
// fsync, flush, release, unlink, mkdir, rmdir, rename, link, chmod, truncate, utimens.
// --delay-us=N makes every call, held or not, first take N microseconds: a slow share.
// --stats prints the number of calls of each kind on stderr when the file system ends.
// --plain-renames answers a rename with RENAME_NOREPLACE with EINVAL and every link with EPERM,
// as network clients such as smbnetfs do: only a plain rename, which replaces, works.
//
// Examples: a share whose listings and stats hang for 3 s:
//   printf 'getattr readdir seconds=3' > CONTROL
// a share where each call takes 2 ms: holdfs BACK MNT CONTROL --delay-us=2000 (no CONTROL file).
// Unmount with `fusermount3 -u -z MOUNTPOINT`; holdfs then ends.
#define FUSE_USE_VERSION 35

#include <fuse.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

enum Op
{
    OpGetattr,
    OpReaddir,
    OpStatfs,
    OpOpen,
    OpCreate,
    OpRead,
    OpWrite,
    OpFsync,
    OpFlush,
    OpRelease,
    OpUnlink,
    OpMkdir,
    OpRmdir,
    OpRename,
    OpLink,
    OpChmod,
    OpTruncate,
    OpUtimens,
    OpCount
};

const char* const OpNames[OpCount] = {"getattr", "readdir", "statfs", "open",    "create",   "read",
                                      "write",   "fsync",   "flush",  "release", "unlink",   "mkdir",
                                      "rmdir",   "rename",  "link",   "chmod",   "truncate", "utimens"};

const char* g_backing;
const char* g_control;
unsigned g_defaultHeld = (1u << OpWrite) | (1u << OpFsync);
long g_delayUs = 0;
bool g_stats = false;
bool g_plainRenames = false;
std::atomic<unsigned long> g_calls[OpCount];

// What the control file says, read again only when the file changes.
struct Control
{
    bool exists = false;
    unsigned held = 0;
    double until = 0; // realtime seconds; 0: as long as the file exists
    std::string under;
};

std::mutex g_controlLock;
struct stat g_controlSeen;
Control g_controlNow;

// A bitmask of operation names separated by commas; ~0u on an unknown name.
unsigned ParseOps(const char* text)
{
    unsigned mask = 0;
    std::string word;
    for (const char* c = text;; ++c) {
        if (*c && *c != ',' && *c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') {
            word += *c;
            continue;
        }
        if (!word.empty()) {
            int i = 0;
            while (i < OpCount && word != OpNames[i])
                ++i;
            if (word == "all")
                mask |= (1u << OpCount) - 1;
            else if (i == OpCount)
                return ~0u;
            else
                mask |= 1u << i;
            word.clear();
        }
        if (!*c) return mask;
    }
}

Control ReadControl(const struct stat& st)
{
    Control c;
    c.exists = true;
    c.held = g_defaultHeld;
    FILE* f = fopen(g_control, "r");
    if (!f) return c;
    unsigned named = 0;
    char word[PATH_MAX];
    while (fscanf(f, " %4095[^ \t\r\n,]%*[ \t\r\n,]", word) == 1) {
        if (strncmp(word, "seconds=", 8) == 0) {
            c.until = double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9 + atof(word + 8);
        } else if (strncmp(word, "under=", 6) == 0) {
            c.under = word + 6;
            while (c.under.size() > 1 && c.under.back() == '/')
                c.under.pop_back();
        } else {
            const unsigned op = ParseOps(word);
            if (op == ~0u)
                fprintf(stderr, "holdfs: unknown word in %s: %s\n", g_control, word);
            else
                named |= op;
        }
    }
    fclose(f);
    if (named) c.held = named;
    return c;
}

Control CurrentControl()
{
    struct stat st;
    std::lock_guard<std::mutex> lock(g_controlLock);
    if (stat(g_control, &st) != 0) {
        g_controlNow = Control{};
        memset(&g_controlSeen, 0, sizeof g_controlSeen);
        return g_controlNow;
    }
    if (!g_controlNow.exists || st.st_ino != g_controlSeen.st_ino || st.st_size != g_controlSeen.st_size ||
        st.st_mtim.tv_sec != g_controlSeen.st_mtim.tv_sec ||
        st.st_mtim.tv_nsec != g_controlSeen.st_mtim.tv_nsec) {
        g_controlSeen = st;
        g_controlNow = ReadControl(st);
    }
    return g_controlNow;
}

double Now()
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

bool Held(Op op, const char* path)
{
    const Control c = CurrentControl();
    if (!c.exists || !(c.held & (1u << op))) return false;
    if (c.until > 0 && Now() >= c.until) return false;
    if (!c.under.empty() && c.under != "/") {
        const size_t n = c.under.size();
        if (!path || strncmp(path, c.under.c_str(), n) != 0 || (path[n] != '\0' && path[n] != '/'))
            return false;
    }
    return true;
}

// Every call held is told in CONTROL.held, so that a test knows the share now hangs.
void Tell(Op op, const char* path)
{
    const std::string told = std::string(g_control) + ".held";
    if (FILE* f = fopen(told.c_str(), "a")) {
        fprintf(f, "%s %s\n", OpNames[op], path ? path : "");
        fclose(f);
    }
}

// The caller is being killed (its process ends): a network file system's wait is killable, and
// so is a held call here, although no other signal ends it.
bool CallerDying()
{
    if (!fuse_interrupted()) return false;
    char name[64];
    snprintf(name, sizeof name, "/proc/%d/status", int(fuse_get_context()->pid));
    FILE* f = fopen(name, "r");
    if (!f) return true; // gone already
    bool dying = false;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        unsigned long long mask = 0;
        if ((sscanf(line, "SigPnd: %llx", &mask) == 1 || sscanf(line, "ShdPnd: %llx", &mask) == 1) &&
            (mask & (1ull << (SIGKILL - 1))))
            dying = true;
    }
    fclose(f);
    return dying;
}

// Every call passes here first: the delay, then the hold. Non-zero: the call ends with that error.
int Enter(Op op, const char* path)
{
    g_calls[op].fetch_add(1, std::memory_order_relaxed);
    if (g_delayUs > 0) usleep(useconds_t(g_delayUs));
    if (!Held(op, path)) return 0;
    Tell(op, path);
    do {
        usleep(10000);
        if (CallerDying()) return -EINTR;
    } while (Held(op, path));
    return 0;
}

void Real(char out[PATH_MAX], const char* path)
{
    snprintf(out, PATH_MAX, "%s%s", g_backing, path);
}

int Hold_getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    if (const int e = Enter(OpGetattr, path)) return e;
    if (fi) return fstat((int)fi->fh, st) == 0 ? 0 : -errno;
    char p[PATH_MAX];
    Real(p, path);
    return lstat(p, st) == 0 ? 0 : -errno;
}

int Hold_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                 enum fuse_readdir_flags flags)
{
    static_cast<void>(offset), static_cast<void>(fi), static_cast<void>(flags);
    if (const int e = Enter(OpReaddir, path)) return e;
    char p[PATH_MAX];
    Real(p, path);
    DIR* dir = opendir(p);
    if (!dir) return -errno;
    struct dirent* e;
    while ((e = readdir(dir)) != nullptr) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = e->d_ino;
        st.st_mode = (mode_t)DTTOIF(e->d_type);
        if (fill(buf, e->d_name, &st, 0, fuse_fill_dir_flags(0))) break;
    }
    closedir(dir);
    return 0;
}

int Hold_open(const char* path, struct fuse_file_info* fi)
{
    if (const int e = Enter(OpOpen, path)) return e;
    char p[PATH_MAX];
    Real(p, path);
    const int fd = open(p, fi->flags);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

int Hold_create(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    if (const int e = Enter(OpCreate, path)) return e;
    char p[PATH_MAX];
    Real(p, path);
    const int fd = open(p, fi->flags, mode);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

int Hold_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    if (const int e = Enter(OpRead, path)) return e;
    const ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

int Hold_write(const char* path, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    if (const int e = Enter(OpWrite, path)) return e;
    const ssize_t n = pwrite((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

int Hold_release(const char* path, struct fuse_file_info* fi)
{
    if (const int e = Enter(OpRelease, path)) return e;
    close((int)fi->fh);
    return 0;
}

int Hold_fsync(const char* path, int datasync, struct fuse_file_info* fi)
{
    if (const int e = Enter(OpFsync, path)) return e;
    return (datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh)) == 0 ? 0 : -errno;
}

int Hold_flush(const char* path, struct fuse_file_info* fi)
{
    static_cast<void>(fi);
    if (const int e = Enter(OpFlush, path)) return e;
    return 0;
}

int Hold_unlink(const char* path)
{
    if (const int e = Enter(OpUnlink, path)) return e;
    char p[PATH_MAX];
    Real(p, path);
    return unlink(p) == 0 ? 0 : -errno;
}

int Hold_mkdir(const char* path, mode_t mode)
{
    if (const int e = Enter(OpMkdir, path)) return e;
    char p[PATH_MAX];
    Real(p, path);
    return mkdir(p, mode) == 0 ? 0 : -errno;
}

int Hold_rmdir(const char* path)
{
    if (const int e = Enter(OpRmdir, path)) return e;
    char p[PATH_MAX];
    Real(p, path);
    return rmdir(p) == 0 ? 0 : -errno;
}

int Hold_rename(const char* from, const char* to, unsigned int flags)
{
    if (const int e = Enter(OpRename, from)) return e;
    if (g_plainRenames && flags != 0) return -EINVAL;
    char a[PATH_MAX], b[PATH_MAX];
    Real(a, from);
    Real(b, to);
    return renameat2(AT_FDCWD, a, AT_FDCWD, b, flags) == 0 ? 0 : -errno;
}

int Hold_link(const char* from, const char* to)
{
    if (const int e = Enter(OpLink, from)) return e;
    if (g_plainRenames) return -EPERM;
    char a[PATH_MAX], b[PATH_MAX];
    Real(a, from);
    Real(b, to);
    return link(a, b) == 0 ? 0 : -errno;
}

int Hold_chmod(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    if (const int e = Enter(OpChmod, path)) return e;
    if (fi) return fchmod((int)fi->fh, mode) == 0 ? 0 : -errno;
    char p[PATH_MAX];
    Real(p, path);
    return chmod(p, mode) == 0 ? 0 : -errno;
}

int Hold_truncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    if (const int e = Enter(OpTruncate, path)) return e;
    if (fi) return ftruncate((int)fi->fh, size) == 0 ? 0 : -errno;
    char p[PATH_MAX];
    Real(p, path);
    return truncate(p, size) == 0 ? 0 : -errno;
}

int Hold_utimens(const char* path, const struct timespec tv[2], struct fuse_file_info* fi)
{
    if (const int e = Enter(OpUtimens, path)) return e;
    if (fi) return futimens((int)fi->fh, tv) == 0 ? 0 : -errno;
    char p[PATH_MAX];
    Real(p, path);
    return utimensat(AT_FDCWD, p, tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int Hold_statfs(const char* path, struct statvfs* st)
{
    if (const int e = Enter(OpStatfs, path)) return e;
    return statvfs(g_backing, st) == 0 ? 0 : -errno;
}

void* Hold_init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    static_cast<void>(conn);
    // Every call reaches this program: nothing is answered from the kernel's caches.
    cfg->direct_io = 1;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    // A held call learns that its caller is interrupted: fuse signals its thread (SIGUSR1).
    cfg->intr = 1;
    cfg->intr_signal = SIGUSR1;
    return nullptr;
}

void Hold_destroy(void* data)
{
    static_cast<void>(data);
    if (!g_stats) return;
    fprintf(stderr, "holdfs calls:");
    for (int i = 0; i < OpCount; ++i)
        if (const unsigned long n = g_calls[i].load()) fprintf(stderr, " %s=%lu", OpNames[i], n);
    fprintf(stderr, "\n");
}

fuse_operations Operations()
{
    fuse_operations ops{};
    ops.getattr = Hold_getattr;
    ops.mkdir = Hold_mkdir;
    ops.unlink = Hold_unlink;
    ops.rmdir = Hold_rmdir;
    ops.rename = Hold_rename;
    ops.link = Hold_link;
    ops.chmod = Hold_chmod;
    ops.truncate = Hold_truncate;
    ops.open = Hold_open;
    ops.read = Hold_read;
    ops.write = Hold_write;
    ops.statfs = Hold_statfs;
    ops.flush = Hold_flush;
    ops.release = Hold_release;
    ops.fsync = Hold_fsync;
    ops.readdir = Hold_readdir;
    ops.init = Hold_init;
    ops.destroy = Hold_destroy;
    ops.create = Hold_create;
    ops.utimens = Hold_utimens;
    return ops;
}

int Usage(const char* self)
{
    fprintf(stderr,
            "usage: %s BACKING MOUNTPOINT CONTROL [--hold=OP,...] [--delay-us=N] [--stats] [--plain-renames] "
            "[fuse options]\n",
            self);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4) return Usage(argv[0]);
    static char backing[PATH_MAX];
    if (!realpath(argv[1], backing)) {
        perror(argv[1]);
        return 2;
    }
    g_backing = backing;
    // fuse may change the working folder: a relative control file is taken from here.
    static char control[PATH_MAX];
    if (argv[3][0] == '/' || !getcwd(control, sizeof control - 1))
        snprintf(control, PATH_MAX, "%s", argv[3]);
    else
        snprintf(control + strlen(control), PATH_MAX - strlen(control), "/%s", argv[3]);
    g_control = control;
    // fuse_main sees: program, mountpoint, -f (foreground), the options that are not ours.
    char* args[64];
    int n = 0;
    args[n++] = argv[0];
    args[n++] = argv[2];
    args[n++] = const_cast<char*>("-f");
    for (int i = 4; i < argc; ++i) {
        if (strncmp(argv[i], "--hold=", 7) == 0) {
            g_defaultHeld = ParseOps(argv[i] + 7);
            if (g_defaultHeld == ~0u) return Usage(argv[0]);
        } else if (strncmp(argv[i], "--delay-us=", 11) == 0) {
            g_delayUs = atol(argv[i] + 11);
        } else if (strcmp(argv[i], "--stats") == 0) {
            g_stats = true;
        } else if (strcmp(argv[i], "--plain-renames") == 0) {
            g_plainRenames = true;
        } else if (n < 63) {
            args[n++] = argv[i];
        }
    }
    args[n] = nullptr;
    struct sigaction wake = {};
    wake.sa_handler = [](int) {};
    sigemptyset(&wake.sa_mask);
    sigaction(SIGUSR1, &wake, nullptr);
    const fuse_operations operations = Operations();
    return fuse_main(n, args, &operations, nullptr);
}
