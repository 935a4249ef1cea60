// Plain host calls for pc/: files, directories, the clock and the process.
#include "pc/host/os/host_os.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace pc::host {

// Data files are regular files only. A FIFO would hold the open (or every read) until
// another program writes to it, a device such as /dev/zero never ends, and a directory is
// no file: each is refused before it is opened, and again on the descriptor itself, which is
// opened without blocking and without becoming a controlling terminal, in case the name
// changed in between. A symlink to a regular file is followed as before.
static int refuse_unless_regular(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
}

int file_open(const std::string& path, int access, OpenHow how, int* fd) {
    struct stat st;
    int flags = O_CLOEXEC | O_NOCTTY | (access == ACCESS_READ ? O_RDONLY : access == ACCESS_WRITE ? O_WRONLY : O_RDWR);
    if (how == OpenHow::CREATE_NEW) {
        // An exclusive create makes nothing but a new regular file and follows no link
        // (EEXIST when anything is there, a dangling link too): what it opened needs no look.
        // Only a name that is taken is looked at, to refuse a directory or a device as such.
        int f = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (f < 0) {
            int err = errno;
            if (err == EEXIST && ::stat(path.c_str(), &st) == 0)
                if (int refused = refuse_unless_regular(st)) return refused;
            return err;
        }
        *fd = f;
        return 0;
    }
    if (::stat(path.c_str(), &st) == 0) {
        if (int err = refuse_unless_regular(st)) return err;
    }
    flags |= O_NONBLOCK;
    if (how == OpenHow::CREATE_EMPTY) flags |= O_CREAT | O_TRUNC;
    int f = ::open(path.c_str(), flags, 0666);
    if (f < 0) return errno == ENXIO ? ENODEV : errno;   // ENXIO: a FIFO without a reader
    int err = ::fstat(f, &st) == 0 ? refuse_unless_regular(st) : errno;
    int status = err ? 0 : ::fcntl(f, F_GETFL);
    if (!err && (status < 0 || ::fcntl(f, F_SETFL, status & ~O_NONBLOCK) != 0))
        err = errno;
    if (err) {
        ::close(f);
        return err;
    }
    *fd = f;
    return 0;
}

int file_create_like(const std::string& path, const std::string& like, int* fd) {
    struct stat old;
    if (::stat(like.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return file_open(path, ACCESS_READ_WRITE, OpenHow::CREATE_NEW, fd);
    int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (f < 0) return errno;
    mode_t mode = old.st_mode & 07777;
    struct stat now;
    int err = ::fstat(f, &now) == 0 ? 0 : errno;
    if (!err && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(f, old.st_uid, old.st_gid) != 0 && ::fchown(f, uid_t(-1), old.st_gid) != 0)
        mode &= ~mode_t(077);
    if (!err && ::fchmod(f, mode) != 0) err = errno;
    if (err) {
        ::close(f);
        ::unlink(path.c_str());
        return err;
    }
    *fd = f;
    return 0;
}

int file_close(int fd) { return ::close(fd) == 0 ? 0 : errno; }

// Repeats one read or write until count bytes have moved, the end of the file (a read of
// nothing) or an error; a call cut short by a signal is made again.
template <typename Step>
static int move_all(size_t count, size_t* moved, Step step) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = step(done);
        if (n < 0) {
            if (errno == EINTR) continue;
            *moved = done;
            return errno;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    *moved = done;
    return 0;
}

int file_read(int fd, void* buf, size_t count, size_t* got) {
    return move_all(count, got, [&](size_t done) { return ::read(fd, static_cast<char*>(buf) + done, count - done); });
}

int file_write(int fd, const void* buf, size_t count, size_t* written) {
    return move_all(count, written,
                    [&](size_t done) { return ::write(fd, static_cast<const char*>(buf) + done, count - done); });
}

int file_read_at(int fd, int64_t offset, void* buf, size_t count, size_t* got) {
    return move_all(count, got, [&](size_t done) {
        return ::pread(fd, static_cast<char*>(buf) + done, count - done, off_t(offset + int64_t(done)));
    });
}

int file_write_at(int fd, int64_t offset, const void* buf, size_t count, size_t* written) {
    return move_all(count, written, [&](size_t done) {
        return ::pwrite(fd, static_cast<const char*>(buf) + done, count - done, off_t(offset + int64_t(done)));
    });
}

int file_seek(int fd, int64_t offset, int whence, int64_t* position) {
    int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd, off_t(offset), w);
    if (r < 0) return errno;
    *position = int64_t(r);
    return 0;
}

int file_truncate(int fd, int64_t length) { return ::ftruncate(fd, off_t(length)) == 0 ? 0 : errno; }
int file_sync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }
int file_sync_data(int fd) { return ::fdatasync(fd) == 0 ? 0 : errno; }

int file_start_writeback(int fd, int64_t offset, int64_t count) {
    // Only a hint to the kernel: where the file system cannot take it, the final sync
    // writes everything anyway. The pages the range completes go: from the page it begins
    // in (its start may complete a page an earlier range ended in) to the last page that
    // ends within it. A page the range ends within waits for the range that goes on from
    // there, or for the sync: a page under writeback would be written to the disk twice,
    // and a write into it may have to wait until it is.
    static const int64_t page = [] {
        long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? int64_t(p) : int64_t(4096);
    }();
    const int64_t from = offset / page * page, to = (offset + count) / page * page;
    if (to <= from) return 0;
    if (::sync_file_range(fd, off_t(from), off_t(to - from), SYNC_FILE_RANGE_WRITE) == 0) return 0;
    return errno == EINVAL || errno == ESPIPE || errno == ENOSYS ? 0 : errno;
}

int file_size(int fd, int64_t* size) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno;
    *size = int64_t(st.st_size);
    return 0;
}

int file_lock(int fd, bool exclusive_wait) {
    // An open-file-description lock: it stays with this descriptor only, so closing another
    // descriptor of the same file does not drop it.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(fd, exclusive_wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int file_unlock(int fd) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

int file_same(int fd, const std::string& path, bool* same) {
    struct stat a, b;
    if (::fstat(fd, &a) != 0) return errno;
    if (::stat(path.c_str(), &b) != 0) return errno;
    *same = a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return 0;
}

int path_same(const std::string& a, const std::string& b, bool* same) {
    struct stat x, y;
    if (::stat(a.c_str(), &x) != 0) return errno;
    if (::stat(b.c_str(), &y) != 0) return errno;
    *same = x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    return 0;
}

int path_unlink(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int sync_directory_of(const std::string& path) {
    size_t cut = path.find_last_of('/');
    std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return errno;
    int err = ::fsync(d) == 0 ? 0 : errno;
    ::close(d);
    return err;
}

int path_rename(const std::string& from, const std::string& to, bool sync_dir) {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    if (sync_dir) sync_directory_of(to);
    return 0;
}

int path_link(const std::string& from, const std::string& to, bool sync_dir) {
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (sync_dir) sync_directory_of(to);
    return 0;
}

static void fill(const struct stat& st, DirEntry* out) {
    out->is_dir = S_ISDIR(st.st_mode);
    out->read_only = (st.st_mode & S_IWUSR) == 0;
    out->size = int64_t(st.st_size);
    struct tm tm {};
    time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    out->mtime = int64_t(t) + tm.tm_gmtoff;
}

int list_dir(const std::string& dir, std::vector<DirEntry>* out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return errno;
    out->clear();
    while (struct dirent* e = ::readdir(d)) {
        DirEntry de;
        de.name = e->d_name;
        struct stat st;
        std::string full = (dir == "/" ? "" : dir) + "/" + de.name;
        if (::stat(full.c_str(), &st) == 0) fill(st, &de);
        out->push_back(std::move(de));
    }
    ::closedir(d);
    return 0;
}

static bool equal_ascii_nocase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return a[i] == 0 && i == b.size();
}

int find_name_nocase(const std::string& dir, const std::string& name, std::string* found) {
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return errno;
    alignas(struct dirent64) char block[16384];   // the names come as they lie, a block at a time
    int err = ENOENT;
    while (err == ENOENT) {
        ssize_t got = ::getdents64(d, block, sizeof block);
        if (got <= 0) {
            if (got < 0) err = errno;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const struct dirent64* e = reinterpret_cast<const struct dirent64*>(block + at);
            at += e->d_reclen;
            if (equal_ascii_nocase(e->d_name, name)) {
                *found = e->d_name;
                err = 0;
                break;
            }
        }
    }
    ::close(d);
    return err;
}

int stat_path(const std::string& path, DirEntry* out) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    fill(st, out);
    return 0;
}

int real_path(const std::string& path, std::string* out) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return errno;
    *out = resolved;
    std::free(resolved);
    return 0;
}

bool path_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool executable_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string current_dir() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return "/";
    return buf;
}

int change_dir(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

int64_t local_now_us() {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm {};
    time_t t = ts.tv_sec;
    localtime_r(&t, &tm);
    return (int64_t(ts.tv_sec) + tm.tm_gmtoff) * 1000000 + ts.tv_nsec / 1000;
}

int64_t monotonic_us() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::string state_dir() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/chronotab";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/state/chronotab";
    // The shared /tmp: the directory must be ours alone, made 0700 when missing; one that is
    // someone else's, open to others or a link is not used (another user could redirect or
    // read what is kept there), and nothing is kept.
    return private_dir_in("/tmp");
}

std::string private_dir_in(const std::string& shared) {
    std::string dir = shared + "/chronotab-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        std::fprintf(stderr, "chronotab: %s is not a private directory of yours: the DOS clock's setting and "
                             "the resident copy's mark are not kept\n", dir.c_str());
        return std::string();
    }
    return dir;
}

int make_dirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        }
    }
    return 0;
}

std::vector<std::string> environment() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
}

int process_id() { return int(::getpid()); }

void kill_self() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);   // not reached
}

void exit_now(int code) { ::_exit(code); }

bool process_alive(int pid) {
    if (pid <= 0) return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

int read_text_file(const std::string& path, std::string* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno;
    out->clear();
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out->append(buf, size_t(n));
    }
    ::close(fd);
    return 0;
}

int write_text_file_atomic(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    // A new file of our own under a name nobody else may have put there before.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0)
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    size_t n = 0;
    int err = file_write(fd, text.data(), text.size(), &n);
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err) ::unlink(tmp.c_str());
    return err;
}

int wait_readable(const std::vector<int>& fds, int64_t timeout_us) {
    std::vector<pollfd> p;
    p.reserve(fds.size());
    for (int fd : fds) p.push_back(pollfd{fd, POLLIN, 0});
    int ms = timeout_us <= 0 ? 0 : int((timeout_us + 999) / 1000);
    int n;
    do n = poll(p.data(), p.size(), ms);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return -1;
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i].revents) return int(i);
    return -1;
}

}  // namespace pc::host
