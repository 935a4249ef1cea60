#include "pc/dos_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/dos_clock.h"
#include "pc/host/os/host_os.h"
#include "pc/host/os/write_behind.h"
#include "pc/machine.h"
#include "pc/vectors.h"

namespace pc {
namespace {

int dos_error(int err, int fallback = DOSERR_ACCESS_DENIED) {
    switch (err) {
    case 0: return DOS_OK;
    case ENOENT: return DOSERR_FILE_NOT_FOUND;
    case ENOTDIR: return DOSERR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY:
    case ENODEV:                                   // not a regular file (a FIFO, a device)
        return DOSERR_ACCESS_DENIED;
    case EEXIST: return DOSERR_FILE_EXISTS;
    case EMFILE: case ENFILE: return DOSERR_TOO_MANY_OPEN;
    case ENOSPC: case EDQUOT: case EFBIG: return DOSERR_DISK_FULL;
    case EBADF: return DOSERR_INVALID_HANDLE;
    case EIO: return DOSERR_GENERAL_FAILURE;
    default: return fallback;
    }
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

// Runs one piece of file I/O as the BIOS disk service, so that a hook on vector 13h sees
// every disk access of the platform pass through it. File I/O may wait (a lock another
// program holds, a slow disk): what the program drew before it is shown first.
template <class F>
void disk_io(F&& io) {
    Machine& m = machine();
    m.note_work();
    m.before_host_work();
    m.disk_op = [](void* ctx) { (*static_cast<F*>(ctx))(); };
    m.disk_ctx = &io;
    Regs r;
    r.ax = 0x0200;
    raise_interrupt(VEC_DISK, r);
    if (m.disk_op) {   // a hook that did not chain: do the work anyway, the data must not be lost
        m.disk_op = nullptr;
        io();
    }
}

// The piece a handle's writing thread was given, waited for. Its error is kept for the next
// write, wait or close of that handle; after a failed write the file pointer stands behind
// what reached the file, as dos_write leaves it.
void settle_behind() {
    Machine& m = machine();
    Machine::WritingBehind& b = m.behind;
    if (!b.outstanding) return;
    b.outstanding = false;
    size_t n = 0;
    int err = host::write_behind_wait(b.writer, &n);
    if (err == 0) return;
    if (b.error == DOS_OK)
        b.error = err == EBADF ? DOSERR_ACCESS_DENIED : dos_error(err, DOSERR_WRITE_FAULT);
    int64_t pos = 0;
    host::file_seek(m.handles[b.handle], b.at + int64_t(n), 0, &pos);
}

// The error a write behind of this handle met (DOS_OK when none), given once.
int behind_error(uint16_t handle) {
    Machine::WritingBehind& b = machine().behind;
    if (b.handle != int(handle)) return DOS_OK;
    settle_behind();
    int err = b.error;
    b.error = DOS_OK;
    return err;
}

// A planned crash at this mutating call: one planned before it (or in the middle of a call
// that has none) happens now; otherwise the call goes on and the result says whether the
// crash is due in its middle or after it. A piece written behind is in its file before any
// other call changes a file, so that the files change in the order the calls were made.
enum class Crash : uint8_t { NONE, MIDDLE, AFTER };
Crash crash_point(bool has_middle) {
    settle_behind();
    CrashWhen when = CrashWhen::BEFORE;
    if (!machine().crash_due(&when)) return Crash::NONE;
    if (when == CrashWhen::BEFORE) host::kill_self();
    if (when == CrashWhen::MIDDLE && !has_middle) host::exit_now(CRASH_NO_MIDDLE_EXIT);
    return when == CrashWhen::MIDDLE ? Crash::MIDDLE : Crash::AFTER;
}

void crash_after(Crash c) {
    if (c != Crash::NONE) host::kill_self();
}

// The handle's descriptor, once a piece written behind for it is in the file: no call sees
// the file before the writes made before it.
int host_fd(uint16_t handle) {
    Machine& m = machine();
    if (handle >= Machine::MAX_HANDLES) return -1;
    if (m.behind.outstanding && m.behind.handle == int(handle)) settle_behind();
    return m.handles[handle];
}

int new_handle(int fd, uint16_t* handle) {
    Machine& m = machine();
    for (int h = 5; h < Machine::MAX_HANDLES; ++h)
        if (m.handles[h] < 0) {
            m.handles[h] = fd;
            *handle = uint16_t(h);
            return DOS_OK;
        }
    host::file_close(fd);
    return DOSERR_TOO_MANY_OPEN;
}

int open_path(const char* path, int access, host::OpenHow how, uint16_t* handle) {
    std::string hp = host_path(path);
    if (hp.empty()) return DOSERR_PATH_NOT_FOUND;
    int fd = -1, err = 0;
    disk_io([&] { err = host::file_open(hp, access, how, &fd); });
    // A file that is to be made cannot be missing: its directory is.
    if (err == ENOENT && how != host::OpenHow::EXISTING) return DOSERR_PATH_NOT_FOUND;
    if (err) return dos_error(err);
    return new_handle(fd, handle);
}

// Wildcard match of a DOS pattern against a name, without regard to case.
bool wild_match(const char* p, const char* n) {
    if (*p == 0) return *n == 0;
    if (*p == '*') {
        for (const char* s = n;; ++s) {
            if (wild_match(p + 1, s)) return true;
            if (*s == 0) return false;
        }
    }
    if (*n == 0) return false;
    if (*p != '?' && std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*n)))
        return false;
    return wild_match(p + 1, n + 1);
}

bool dos_pattern_match(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*") return true;
    if (wild_match(pattern.c_str(), name.c_str())) return true;
    // "NAME.*" also matches a name without an extension, as DOS does.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return wild_match(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
    return false;
}

void dos_stamp(int64_t mtime, uint16_t* time, uint16_t* date) {
    int64_t days = mtime >= 0 ? mtime / 86400 : (mtime - 86399) / 86400;
    int64_t s = mtime - days * 86400;
    int64_t y;
    unsigned mo, d;
    civil_from_days(days, &y, &mo, &d);
    if (y < 1980) { *time = 0; *date = (0 << 9) | (1 << 5) | 1; return; }
    *time = uint16_t(((s / 3600) << 11) | ((s / 60 % 60) << 5) | (s % 60 / 2));
    *date = uint16_t(((y - 1980) << 9) | (mo << 5) | d);
}

}  // namespace

std::string host_path(const char* dos_path) {
    Machine& m = machine();
    std::string s = dos_path ? dos_path : "";
    std::string root;
    size_t i = 0;
    if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
        char drive = char(std::toupper(static_cast<unsigned char>(s[0])));
        if (drive != 'C') return std::string();
        root = m.config().drive_c.empty() ? "/" : m.config().drive_c;
        i = 2;
        if (i >= s.size() || !is_sep(s[i])) root = host::current_dir();
    } else if (!s.empty() && s[0] == '/') {
        root = "/";                       // a host path
    } else if (!s.empty() && s[0] == '\\') {
        root = m.config().drive_c.empty() ? "/" : m.config().drive_c;
    } else {
        root = host::current_dir();
    }
    // The components, with "." and ".." settled and runs of separators counted once.
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        part.clear();
    };
    for (; i < s.size(); ++i) {
        if (is_sep(s[i])) flush();
        else part += s[i];
    }
    flush();
    std::string path = root;
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    bool resolving = true;
    for (const std::string& p : parts) {
        std::string base = path == "/" ? "" : path;
        std::string exact = base + "/" + p;
        if (resolving && !host::path_exists(exact)) {
            // the usual Linux name is in small letters: tried before the directory is read
            std::string lower = p;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (lower != p && host::path_exists(base + "/" + lower)) {
                path = base + "/" + lower;
                continue;
            }
            std::string found;
            if (host::find_name_nocase(path, p, &found) != 0) resolving = false;
            else exact = base + "/" + found;
        }
        path = exact;
    }
    return path;
}

int dos_create(const char* path, uint8_t attr, uint16_t* handle) {
    Crash crash = crash_point(false);
    if (machine().fault_now(FileOp::CREATE)) return DOSERR_ACCESS_DENIED;
    (void)attr;
    int rc = open_path(path, host::ACCESS_READ_WRITE, host::OpenHow::CREATE_EMPTY, handle);
    crash_after(crash);
    return rc;
}

int dos_create_new(const char* path, uint8_t attr, uint16_t* handle, bool flush) {
    Crash crash = crash_point(false);
    if (machine().fault_now(FileOp::CREATE)) return DOSERR_ACCESS_DENIED;
    (void)attr;
    int rc = open_path(path, host::ACCESS_READ_WRITE, host::OpenHow::CREATE_NEW, handle);
    if (rc == DOS_OK && flush)
        host::sync_directory_of(host_path(path));   // the new name outlasts a power cut
    crash_after(crash);
    return rc;
}

int dos_create_replacement(const char* path, const char* replaces, uint16_t* handle) {
    Crash crash = crash_point(false);
    if (machine().fault_now(FileOp::CREATE)) return DOSERR_ACCESS_DENIED;
    std::string hp = host_path(path), like = host_path(replaces);
    if (hp.empty() || like.empty()) return DOSERR_PATH_NOT_FOUND;
    int fd = -1, err = 0;
    disk_io([&] { err = host::file_create_like(hp, like, &fd); });
    crash_after(crash);
    if (err == ENOENT) return DOSERR_PATH_NOT_FOUND;
    if (err) return dos_error(err);
    return new_handle(fd, handle);
}

int dos_open(const char* path, uint8_t mode, uint16_t* handle) {
    int access = (mode & 3) == OPEN_READ ? host::ACCESS_READ : (mode & 3) == OPEN_WRITE ? host::ACCESS_WRITE : host::ACCESS_READ_WRITE;
    if ((mode & 3) == 3) return DOSERR_INVALID_ACCESS;
    if (machine().fault_now(FileOp::OPEN)) return DOSERR_ACCESS_DENIED;
    return open_path(path, access, host::OpenHow::EXISTING, handle);
}

int dos_close(uint16_t handle) {
    Machine& m = machine();
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    int behind = behind_error(handle);
    if (m.behind.handle == int(handle)) {   // its writing thread ends with it
        host::write_behind_stop(m.behind.writer);
        m.behind = Machine::WritingBehind{};
    }
    m.handles[handle] = -1;
    int err = 0;
    disk_io([&] { err = host::file_close(fd); });
    if (m.fault_now(FileOp::CLOSE)) return DOSERR_GENERAL_FAILURE;
    if (behind != DOS_OK) return behind;
    return dos_error(err, DOSERR_GENERAL_FAILURE);
}

int dos_read(uint16_t handle, void* buf, uint32_t count, uint32_t* got) {
    *got = 0;
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    int err = 0;
    size_t n = 0;
    disk_io([&] { err = host::file_read(fd, buf, count, &n); });
    *got = uint32_t(n);
    return dos_error(err, DOSERR_READ_FAULT);
}

namespace {

// Part of a write: at offset, or at the file pointer when offset is negative.
void write_part(int fd, int64_t offset, const void* buf, size_t count, size_t* n) {
    if (offset < 0) host::file_write(fd, buf, count, n);
    else host::file_write_at(fd, offset, buf, count, n);
}

// What a write at offset (negative: at the file pointer) meets before it is made: a crash
// planned before it or in its middle, or an injected failure (as a full disk: part of the
// data may reach the file, then the write fails). True when the write ends there, with its
// result in *rc.
bool write_stopped(int fd, int64_t offset, const void* buf, uint32_t count, uint32_t* written, Crash* crash,
                   int* rc) {
    *crash = crash_point(count > 1);
    if (*crash == Crash::MIDDLE) {
        size_t n = 0;
        write_part(fd, offset, buf, count / 2, &n);
        host::kill_self();
    }
    int short_bytes = -1;
    if (machine().fault_now(FileOp::WRITE, &short_bytes)) {
        if (short_bytes > 0 && count > 0) {
            size_t n = 0;
            disk_io([&] { write_part(fd, offset, buf, std::min<size_t>(size_t(short_bytes), count), &n); });
            *written = uint32_t(n);
        }
        *rc = DOSERR_DISK_FULL;
        return true;
    }
    return false;
}

// The write itself at the file pointer, and the crash planned after it.
int write_now(int fd, const void* buf, uint32_t count, uint32_t* written, Crash crash) {
    int err = 0;
    if (count == 0) {
        // A write of nothing sets the file's end at the current position.
        disk_io([&] {
            int64_t pos = 0;
            err = host::file_seek(fd, 0, 1, &pos);
            if (!err) err = host::file_truncate(fd, pos);
        });
        crash_after(crash);
        return dos_error(err, DOSERR_WRITE_FAULT);
    }
    size_t n = 0;
    disk_io([&] { err = host::file_write(fd, buf, count, &n); });
    crash_after(crash);
    *written = uint32_t(n);
    if (err == EBADF) return DOSERR_ACCESS_DENIED;   // the handle was opened for reading
    return dos_error(err, DOSERR_WRITE_FAULT);
}

}  // namespace

int dos_write(uint16_t handle, const void* buf, uint32_t count, uint32_t* written) {
    *written = 0;
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    if (int behind = behind_error(handle)) return behind;
    Crash crash = Crash::NONE;
    int rc = DOS_OK;
    if (write_stopped(fd, -1, buf, count, written, &crash, &rc)) return rc;
    return write_now(fd, buf, count, written, crash);
}

int dos_write_behind(uint16_t handle, const void* buf, uint32_t count) {
    Machine& m = machine();
    int fd = host_fd(handle);   // the piece before is in the file
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    if (int behind = behind_error(handle)) return behind;
    Crash crash = Crash::NONE;
    int rc = DOS_OK;
    uint32_t written = 0;
    if (write_stopped(fd, -1, buf, count, &written, &crash, &rc)) return rc;
    Machine::WritingBehind& b = m.behind;
    if (b.handle < 0 && count > 0 && crash == Crash::NONE) {
        b.writer = host::write_behind_start();
        if (b.writer) b.handle = int(handle);
    }
    if (b.handle != int(handle) || count == 0 || crash != Crash::NONE) {
        // no thread for this handle (another handle has it, or the host gives none), a write
        // of nothing, or a crash planned after this write: written here and now
        rc = write_now(fd, buf, count, &written, crash);
        return rc == DOS_OK && written != count ? DOSERR_DISK_FULL : rc;
    }
    // The file pointer moves on at once, as after the write; the thread writes at the place
    // it stood.
    int64_t end = 0;
    int err = host::file_seek(fd, int64_t(count), 1, &end);
    if (err) return dos_error(err, DOSERR_WRITE_FAULT);
    const int64_t at = end - int64_t(count);
    disk_io([&] { host::write_behind_hand_over(b.writer, fd, at, buf, count); });
    b.outstanding = true;
    b.at = at;
    return DOS_OK;
}

int dos_write_wait(uint16_t handle) {
    if (host_fd(handle) < 0) return DOSERR_INVALID_HANDLE;
    return behind_error(handle);
}

int dos_read_at(uint16_t handle, int64_t offset, void* buf, uint32_t count, uint32_t* got) {
    *got = 0;
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    if (offset < 0) return DOSERR_FUNCTION;
    int err = 0;
    size_t n = 0;
    disk_io([&] { err = host::file_read_at(fd, offset, buf, count, &n); });
    *got = uint32_t(n);
    return dos_error(err, DOSERR_READ_FAULT);
}

int dos_write_at(uint16_t handle, int64_t offset, const void* buf, uint32_t count, uint32_t* written) {
    *written = 0;
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    if (int behind = behind_error(handle)) return behind;
    if (offset < 0) return DOSERR_FUNCTION;
    Crash crash = Crash::NONE;
    int rc = DOS_OK;
    if (write_stopped(fd, offset, buf, count, written, &crash, &rc)) return rc;
    int err = 0;
    size_t n = 0;
    disk_io([&] { err = host::file_write_at(fd, offset, buf, count, &n); });
    crash_after(crash);
    *written = uint32_t(n);
    if (err == EBADF) return DOSERR_ACCESS_DENIED;   // the handle was opened for reading
    return dos_error(err, DOSERR_WRITE_FAULT);
}

int dos_start_writeback(uint16_t handle, int64_t offset, int64_t count) {
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    int err = host::file_start_writeback(fd, offset, count);
    return dos_error(err, DOSERR_WRITE_FAULT);
}

int dos_seek(uint16_t handle, int64_t offset, uint8_t whence, uint32_t* position) {
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    if (whence > 2) return DOSERR_FUNCTION;
    int64_t pos = 0;
    int err = host::file_seek(fd, offset, whence, &pos);
    if (err) return dos_error(err, DOSERR_FUNCTION);
    if (position) *position = uint32_t(pos);
    return DOS_OK;
}

int dos_delete(const char* path) {
    Crash crash = crash_point(false);
    if (machine().fault_now(FileOp::DELETE)) return DOSERR_ACCESS_DENIED;
    std::string hp = host_path(path);
    if (hp.empty()) return DOSERR_PATH_NOT_FOUND;
    host::DirEntry st;
    if (host::stat_path(hp, &st) == 0 && st.is_dir) return DOSERR_ACCESS_DENIED;
    int err = 0;
    disk_io([&] { err = host::path_unlink(hp); });
    crash_after(crash);
    return dos_error(err);
}

int dos_rename(const char* from, const char* to, bool flush) {
    Crash crash = crash_point(false);
    if (machine().fault_now(FileOp::RENAME)) return DOSERR_ACCESS_DENIED;
    std::string a = host_path(from), b = host_path(to);
    if (a.empty() || b.empty()) return DOSERR_PATH_NOT_FOUND;
    host::DirEntry st;
    if (host::stat_path(b, &st) == 0 && st.is_dir) return DOSERR_ACCESS_DENIED;
    int err = 0;
    disk_io([&] { err = host::path_rename(a, b, flush); });
    crash_after(crash);
    return dos_error(err);
}

int dos_commit(uint16_t handle) {
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    if (int behind = behind_error(handle)) return behind;
    Crash crash = crash_point(false);
    if (machine().fault_now(FileOp::COMMIT)) return DOSERR_WRITE_FAULT;
    int err = 0;
    disk_io([&] { err = host::file_sync(fd); });
    crash_after(crash);
    return dos_error(err, DOSERR_WRITE_FAULT);
}

int dos_commit_data(uint16_t handle) {
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    if (int behind = behind_error(handle)) return behind;
    Crash crash = crash_point(false);
    if (machine().fault_now(FileOp::COMMIT)) return DOSERR_WRITE_FAULT;
    int err = 0;
    disk_io([&] { err = host::file_sync_data(fd); });
    crash_after(crash);
    return dos_error(err, DOSERR_WRITE_FAULT);
}

int dos_commit_directory(const char* path) {
    Crash crash = crash_point(false);
    if (machine().fault_now(FileOp::COMMIT)) return DOSERR_WRITE_FAULT;
    std::string hp = host_path(path);
    if (hp.empty()) return DOSERR_PATH_NOT_FOUND;
    int err = 0;
    disk_io([&] { err = host::sync_directory_of(hp); });
    crash_after(crash);
    return dos_error(err, DOSERR_WRITE_FAULT);
}

int dos_get_attributes(const char* path, uint8_t* attr) {
    std::string hp = host_path(path);
    host::DirEntry st;
    int err = hp.empty() ? ENOENT : host::stat_path(hp, &st);
    if (err) return dos_error(err);
    *attr = uint8_t((st.is_dir ? ATTR_DIRECTORY : ATTR_ARCHIVE) | (st.read_only ? ATTR_READ_ONLY : 0));
    return DOS_OK;
}

int dos_find_first(const char* pattern, uint8_t attr_mask, FindData* fd) {
    std::string s = pattern ? pattern : "";
    size_t cut = s.find_last_of("\\/:");
    std::string dir = cut == std::string::npos ? "." : s.substr(0, cut + 1);
    fd->pattern = cut == std::string::npos ? s : s.substr(cut + 1);
    if (dir.size() >= 2 && dir.back() == ':') dir += ".";
    fd->dir = host_path(dir.c_str());
    fd->mask = attr_mask;
    fd->next = 0;
    if (fd->dir.empty() || !host::path_exists(fd->dir)) return DOSERR_PATH_NOT_FOUND;
    int rc = dos_find_next(fd);
    return rc == DOSERR_NO_MORE_FILES ? DOSERR_FILE_NOT_FOUND : rc;
}

int dos_find_next(FindData* fd) {
    std::vector<host::DirEntry> entries;
    if (host::list_dir(fd->dir, &entries) != 0) return DOSERR_NO_MORE_FILES;
    std::sort(entries.begin(), entries.end(), [](const host::DirEntry& a, const host::DirEntry& b) { return a.name < b.name; });
    while (fd->next < entries.size()) {
        const host::DirEntry& e = entries[fd->next++];
        if (e.name == "." || e.name == "..") continue;
        // Directories are found only when the mask asks for them, as hidden and system
        // files would be; plain files always.
        if (e.is_dir && !(fd->mask & ATTR_DIRECTORY)) continue;
        if (!dos_pattern_match(fd->pattern, e.name)) continue;
        fd->host_name = e.name;
        std::snprintf(fd->name, sizeof fd->name, "%.12s", e.name.c_str());
        fd->attr = uint8_t((e.is_dir ? ATTR_DIRECTORY : ATTR_ARCHIVE) | (e.read_only ? ATTR_READ_ONLY : 0));
        fd->size = uint32_t(e.size);
        dos_stamp(e.mtime, &fd->time, &fd->date);
        return DOS_OK;
    }
    return DOSERR_NO_MORE_FILES;
}

int dos_get_drive() { return machine().current_drive - 'A'; }

int dos_set_drive(int drive) {
    if (drive != 2) return DOSERR_INVALID_DRIVE;   // C: is the one drive
    machine().current_drive = 'C';
    return DOS_OK;
}

int dos_get_cwd(int drive, std::string* dir) {
    if (drive != 0 && drive != 3) return DOSERR_INVALID_DRIVE;   // 0 = current, 3 = C:
    std::string cwd = host::current_dir();
    std::string root = machine().config().drive_c.empty() ? "/" : machine().config().drive_c;
    if (root != "/" && cwd.compare(0, root.size(), root) == 0) cwd = cwd.substr(root.size());
    std::string out;
    for (char c : cwd) out += c == '/' ? '\\' : c;
    while (!out.empty() && out[0] == '\\') out.erase(0, 1);
    *dir = out;
    return DOS_OK;
}

int dos_chdir(const char* path) {
    std::string hp = host_path(path);
    if (hp.empty()) return DOSERR_PATH_NOT_FOUND;
    return host::change_dir(hp) == 0 ? DOS_OK : DOSERR_PATH_NOT_FOUND;
}

int dos_lock(uint16_t handle) {
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    return host::file_lock(fd, true) == 0 ? DOS_OK : DOSERR_LOCK_VIOLATION;
}

int dos_try_lock(uint16_t handle) {
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    return host::file_lock(fd, false) == 0 ? DOS_OK : DOSERR_LOCK_VIOLATION;
}

int dos_unlock(uint16_t handle) {
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    return host::file_unlock(fd) == 0 ? DOS_OK : DOSERR_LOCK_VIOLATION;
}

int dos_same_file(uint16_t handle, const char* path, bool* same) {
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    std::string hp = host_path(path);
    int err = host::file_same(fd, hp, same);
    if (err == ENOENT) { *same = false; return DOS_OK; }
    return dos_error(err);
}

int dos_same_path(const char* a, const char* b, bool* same) {
    *same = false;
    std::string x = host_path(a), y = host_path(b);
    if (x.empty() || y.empty()) return DOS_OK;
    int err = host::path_same(x, y, same);
    if (err == ENOENT || err == ENOTDIR) { *same = false; return DOS_OK; }
    return dos_error(err);
}

int dos_true_name(const char* path, std::string* out) {
    std::string hp = host_path(path);
    if (hp.empty()) return DOSERR_PATH_NOT_FOUND;
    return dos_error(host::real_path(hp, out));
}

int dos_link(const char* existing, const char* new_name, bool flush) {
    Crash crash = crash_point(false);
    if (machine().fault_now(FileOp::LINK)) return DOSERR_ACCESS_DENIED;
    std::string a = host_path(existing), b = host_path(new_name);
    if (a.empty() || b.empty()) return DOSERR_PATH_NOT_FOUND;
    int err = 0;
    disk_io([&] { err = host::path_link(a, b, flush); });
    crash_after(crash);
    return dos_error(err);
}

int dos_file_size(uint16_t handle, int64_t* size) {
    int fd = host_fd(handle);
    if (fd < 0) return DOSERR_INVALID_HANDLE;
    return dos_error(host::file_size(fd, size));
}

}  // namespace pc
