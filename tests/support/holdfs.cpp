// A file system for tests that stands for a share that hangs: it passes everything through to a
// backing folder, but while the file named by --hold exists (outside the mount), every write
// waits until it is removed. Usage: holdfs BACKING MOUNTPOINT HOLDFILE [fuse options]
#define FUSE_USE_VERSION 35

#include <fuse.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

const char* g_backing;
const char* g_hold;

void Real(char out[PATH_MAX], const char* path)
{
    snprintf(out, PATH_MAX, "%s%s", g_backing, path);
}

void WaitWhileHeld(void)
{
    while (access(g_hold, F_OK) == 0)
        usleep(10000);
}

int Hold_getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    if (fi) return fstat((int)fi->fh, st) == 0 ? 0 : -errno;
    char p[PATH_MAX];
    Real(p, path);
    return lstat(p, st) == 0 ? 0 : -errno;
}

int Hold_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                 enum fuse_readdir_flags flags)
{
    static_cast<void>(offset), static_cast<void>(fi), static_cast<void>(flags);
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
    char p[PATH_MAX];
    Real(p, path);
    const int fd = open(p, fi->flags);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

int Hold_create(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    char p[PATH_MAX];
    Real(p, path);
    const int fd = open(p, fi->flags, mode);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

int Hold_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    static_cast<void>(path);
    const ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

int Hold_write(const char* path, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    static_cast<void>(path);
    WaitWhileHeld();
    const ssize_t n = pwrite((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

int Hold_release(const char* path, struct fuse_file_info* fi)
{
    static_cast<void>(path);
    close((int)fi->fh);
    return 0;
}

int Hold_fsync(const char* path, int datasync, struct fuse_file_info* fi)
{
    static_cast<void>(path);
    WaitWhileHeld();
    return (datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh)) == 0 ? 0 : -errno;
}

int Hold_flush(const char* path, struct fuse_file_info* fi)
{
    static_cast<void>(path), static_cast<void>(fi);
    return 0;
}

int Hold_unlink(const char* path)
{
    char p[PATH_MAX];
    Real(p, path);
    return unlink(p) == 0 ? 0 : -errno;
}

int Hold_mkdir(const char* path, mode_t mode)
{
    char p[PATH_MAX];
    Real(p, path);
    return mkdir(p, mode) == 0 ? 0 : -errno;
}

int Hold_rmdir(const char* path)
{
    char p[PATH_MAX];
    Real(p, path);
    return rmdir(p) == 0 ? 0 : -errno;
}

int Hold_rename(const char* from, const char* to, unsigned int flags)
{
    char a[PATH_MAX], b[PATH_MAX];
    Real(a, from);
    Real(b, to);
    return renameat2(AT_FDCWD, a, AT_FDCWD, b, flags) == 0 ? 0 : -errno;
}

int Hold_link(const char* from, const char* to)
{
    char a[PATH_MAX], b[PATH_MAX];
    Real(a, from);
    Real(b, to);
    return link(a, b) == 0 ? 0 : -errno;
}

int Hold_chmod(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    if (fi) return fchmod((int)fi->fh, mode) == 0 ? 0 : -errno;
    char p[PATH_MAX];
    Real(p, path);
    return chmod(p, mode) == 0 ? 0 : -errno;
}

int Hold_truncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    if (fi) return ftruncate((int)fi->fh, size) == 0 ? 0 : -errno;
    char p[PATH_MAX];
    Real(p, path);
    return truncate(p, size) == 0 ? 0 : -errno;
}

int Hold_utimens(const char* path, const struct timespec tv[2], struct fuse_file_info* fi)
{
    if (fi) return futimens((int)fi->fh, tv) == 0 ? 0 : -errno;
    char p[PATH_MAX];
    Real(p, path);
    return utimensat(AT_FDCWD, p, tv, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int Hold_statfs(const char* path, struct statvfs* st)
{
    static_cast<void>(path);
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
    return nullptr;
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
    ops.create = Hold_create;
    ops.utimens = Hold_utimens;
    return ops;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s BACKING MOUNTPOINT HOLDFILE [fuse options]\n", argv[0]);
        return 2;
    }
    static char backing[PATH_MAX];
    if (!realpath(argv[1], backing)) {
        perror(argv[1]);
        return 2;
    }
    g_backing = backing;
    g_hold = argv[3];
    // fuse_main sees: program, mountpoint, -f (foreground), the rest.
    char* args[64];
    int n = 0;
    args[n++] = argv[0];
    args[n++] = argv[2];
    args[n++] = const_cast<char*>("-f");
    for (int i = 4; i < argc && n < 63; ++i)
        args[n++] = argv[i];
    args[n] = nullptr;
    const fuse_operations operations = Operations();
    return fuse_main(n, args, &operations, nullptr);
}
