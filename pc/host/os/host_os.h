// The few host operating system calls that pc/ needs, behind plain declarations. Every
// call returns 0 or a positive errno value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::host {

enum : int { ACCESS_READ = 0, ACCESS_WRITE = 1, ACCESS_READ_WRITE = 2 };

// What file_open does about a file that is there, or is not.
enum class OpenHow : uint8_t {
    EXISTING,       // opens the file that is there; ENOENT when there is none
    CREATE_EMPTY,   // makes the file, or empties the one that is there
    CREATE_NEW,     // makes the file; EEXIST when one is there
};

// Opens a regular file for access (ACCESS_*); anything else there (a directory, a FIFO, a
// device) is refused without waiting on it.
int file_open(const std::string& path, int access, OpenHow how, int* fd);
// A new file (O_EXCL) that is to take the place of the file `like` by a rename: when `like`
// is there (a symlink followed), the new file is made readable to its owner only, then
// given like's owner, group and permission bits, so the rewrite keeps them. Where the group
// cannot be kept (not root, and not a member), the group and other bits are dropped rather
// than granted to another group. Otherwise as file_open with OpenHow::CREATE_NEW.
int file_create_like(const std::string& path, const std::string& like, int* fd);
int file_close(int fd);
int file_read(int fd, void* buf, size_t count, size_t* got);
int file_write(int fd, const void* buf, size_t count, size_t* written);   // loops over short writes
int file_seek(int fd, int64_t offset, int whence, int64_t* position);
int file_read_at(int fd, int64_t offset, void* buf, size_t count, size_t* got);   // no seek
int file_write_at(int fd, int64_t offset, const void* buf, size_t count, size_t* written);
int file_truncate(int fd, int64_t length);
int file_sync(int fd);
int file_sync_data(int fd);                        // the data and the size, not the times
// Starts writing a range to the disk and returns without waiting for it: the pages from the
// one the range begins in to the last that ends within it.
int file_start_writeback(int fd, int64_t offset, int64_t count);
int file_size(int fd, int64_t* size);
int file_lock(int fd, bool exclusive_wait);       // open-file-description lock of the whole file
int file_unlock(int fd);
int file_same(int fd, const std::string& path, bool* same);
int path_same(const std::string& a, const std::string& b, bool* same);   // one file, two names?
int path_unlink(const std::string& path);
// Both sync the directory of `to`, unless told not to (sync_directory_of then, after the
// last name a writer changes there).
int path_rename(const std::string& from, const std::string& to, bool sync_dir = true);
int path_link(const std::string& from, const std::string& to, bool sync_dir = true);
int sync_directory_of(const std::string& path);

struct DirEntry {
    std::string name;
    bool is_dir = false;
    bool read_only = false;
    int64_t size = 0;
    int64_t mtime = 0;   // seconds, local
};
int list_dir(const std::string& dir, std::vector<DirEntry>* out);
// The first name in the directory that is `name` but for the case of its letters (A-Z as
// a-z): 0 with it in found, ENOENT when there is none, or the error that kept the directory
// from being read. The names alone are read, in blocks, nothing looked up behind them: the
// name of a path's component found whatever its case.
int find_name_nocase(const std::string& dir, const std::string& name, std::string* found);
int stat_path(const std::string& path, DirEntry* out);   // name left empty
bool path_exists(const std::string& path);
bool executable_file(const std::string& path);   // a regular file the user may execute
int real_path(const std::string& path, std::string* out);   // absolute, symbolic links resolved
std::string current_dir();
int change_dir(const std::string& path);

// Local wall-clock time, microseconds since 1970-01-01 00:00:00 local.
int64_t local_now_us();
// Waits until one of the descriptors is readable or hung up, at most timeout_us; returns the
// index of the first such descriptor, or -1 on timeout.
int wait_readable(const std::vector<int>& fds, int64_t timeout_us);
// The host's monotonic clock in microseconds: the one clock for intervals, timeouts and
// real-time waits (it never steps when the wall clock is set).
int64_t monotonic_us();
// The state directory's last resort, shared/chronotab-<uid> (shared is /tmp): made 0700 when
// missing, used only when it is a directory (not a link) of this user that nobody else may
// use; otherwise an empty string (nothing is kept) and a line on standard error.
std::string private_dir_in(const std::string& shared);
std::string state_dir();                 // $XDG_STATE_HOME/chronotab or ~/.local/state/chronotab
int make_dirs(const std::string& path);
std::vector<std::string> environment();  // the host's own environment
int process_id();
[[noreturn]] void kill_self();           // SIGKILL: no handler, no clean-up, no flush
[[noreturn]] void exit_now(int code);    // _exit: no clean-up
bool process_alive(int pid);

// Small whole-file reads and writes of the state files (written atomically).
int read_text_file(const std::string& path, std::string* out);
int write_text_file_atomic(const std::string& path, const std::string& text);

// The machine-wide user vectors: eight slots of (value, owner pid) under a lock.
int user_vectors_read(const std::string& registry, uint32_t values[8]);
int user_vector_write(const std::string& registry, int slot, uint32_t value);

}  // namespace pc::host
