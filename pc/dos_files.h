// DOS file handles on host files, always binary. Every call returns 0 or a DOS error code.
// DOS paths map to host paths: "\" becomes "/", C: is the host root (or what the machine's
// configuration says), runs of separators count once, and a name that does not exist as
// written is looked up without regard to letter case, as DOS names are.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

enum : int {
    DOS_OK = 0,
    DOSERR_FUNCTION = 1,
    DOSERR_FILE_NOT_FOUND = 2,
    DOSERR_PATH_NOT_FOUND = 3,
    DOSERR_TOO_MANY_OPEN = 4,
    DOSERR_ACCESS_DENIED = 5,
    DOSERR_INVALID_HANDLE = 6,
    DOSERR_INVALID_ACCESS = 12,
    DOSERR_INVALID_DRIVE = 15,
    DOSERR_NO_MORE_FILES = 18,
    DOSERR_WRITE_FAULT = 29,
    DOSERR_READ_FAULT = 30,
    DOSERR_GENERAL_FAILURE = 31,
    DOSERR_LOCK_VIOLATION = 33,
    DOSERR_DISK_FULL = 39,
    DOSERR_FILE_EXISTS = 80,
};

enum : uint8_t { OPEN_READ = 0, OPEN_WRITE = 1, OPEN_READ_WRITE = 2 };
enum : uint8_t { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };
enum : uint8_t {
    ATTR_READ_ONLY = 0x01, ATTR_HIDDEN = 0x02, ATTR_SYSTEM = 0x04,
    ATTR_VOLUME = 0x08, ATTR_DIRECTORY = 0x10, ATTR_ARCHIVE = 0x20,
};

int dos_create(const char* path, uint8_t attr, uint16_t* handle);       // 3Ch: create or truncate
// 5Bh: fails if it exists. The new name is forced to the disk unless flush is false (a file
// whose name need not outlast a power cut: an export, made again at will).
int dos_create_new(const char* path, uint8_t attr, uint16_t* handle, bool flush = true);
// 5Bh for a file that is to be renamed over `replaces`: it starts with that file's owner and
// mode (when it is there), so that a rewrite through a temporary file keeps them.
int dos_create_replacement(const char* path, const char* replaces, uint16_t* handle);
int dos_open(const char* path, uint8_t mode, uint16_t* handle);         // 3Dh
int dos_close(uint16_t handle);                                          // 3Eh
int dos_read(uint16_t handle, void* buf, uint32_t count, uint32_t* got); // 3Fh
// 40h; a count of 0 truncates (or extends) the file at the current position.
int dos_write(uint16_t handle, const void* buf, uint32_t count, uint32_t* written);
// 40h written behind: the host's writing thread writes the bytes while the caller goes on,
// and buf stays untouched by the caller until the next dos_write_wait of the handle. As
// dos_write otherwise: the piece before is waited for first, the file pointer moves on at
// once, a crash point or an injected failure is met here and now, and so is the error of the
// piece before. An error of this piece's own write is given by the next wait, write, commit
// or close of the handle; any other call on the handle, and any call that changes a file,
// waits for the piece first. Only one handle at a time writes behind; another one, or a host
// that gives no thread, has its bytes written at once (a short write is DOSERR_DISK_FULL).
int dos_write_behind(uint16_t handle, const void* buf, uint32_t count);
// Returns when what dos_write_behind handed over is in the file: DOS_OK or its error.
int dos_write_wait(uint16_t handle);
int dos_seek(uint16_t handle, int64_t offset, uint8_t whence, uint32_t* position); // 42h
int dos_delete(const char* path);                                        // 41h
int dos_rename(const char* from, const char* to, bool flush = true);     // 56h; replaces "to"
int dos_commit(uint16_t handle);                                         // 68h: to the disk
// dos_rename and dos_link force the directory's names to the disk unless flush is false:
// then dos_commit_directory does, once, after the last name a writer changes there (a
// failed write when it cannot).
int dos_commit_directory(const char* path);   // the directory that holds path
int dos_get_attributes(const char* path, uint8_t* attr);                 // 43h 00h

// Find first / next (4Eh, 4Fh). The pattern may hold * and ? in its last part.
struct FindData {
    char name[13] = {};      // as the host spells it, when it fits 8.3; else the host name cut
    std::string host_name;   // the host's own name
    uint8_t attr = 0;
    uint32_t size = 0;
    uint16_t time = 0, date = 0;
    // search state
    std::string dir, pattern;
    uint8_t mask = 0;
    size_t next = 0;
};
int dos_find_first(const char* pattern, uint8_t attr_mask, FindData* fd);
int dos_find_next(FindData* fd);

int dos_get_drive();                                  // 19h: 0 = A
int dos_set_drive(int drive);                         // 0Eh
int dos_get_cwd(int drive, std::string* dir);         // 47h: without drive and leading "\"
int dos_chdir(const char* path);                      // 3Bh

// Services this machine adds to DOS for the log database's safety.
int dos_lock(uint16_t handle);                        // whole-file exclusive lock, waits
int dos_unlock(uint16_t handle);
// The same lock if no other open file holds it now: DOS_OK, else DOSERR_LOCK_VIOLATION at once.
int dos_try_lock(uint16_t handle);
int dos_same_file(uint16_t handle, const char* path, bool* same);   // still the file named?
int dos_same_path(const char* a, const char* b, bool* same);        // one file? (false: one missing)
int dos_link(const char* existing, const char* new_name, bool flush = true);   // hard link
int dos_file_size(uint16_t handle, int64_t* size);
// Reads and writes at an offset, leaving the file pointer alone (one call, no seek); a
// write fails as dos_write does when a fault is injected.
int dos_read_at(uint16_t handle, int64_t offset, void* buf, uint32_t count, uint32_t* got);
int dos_write_at(uint16_t handle, int64_t offset, const void* buf, uint32_t count, uint32_t* written);
// Starts writing what was written to the range to the disk, without waiting: the next
// commit then has little left to wait for. Never a promise in itself.
int dos_start_writeback(uint16_t handle, int64_t offset, int64_t count);
// What a pass that writes a large file hands to dos_start_writeback at a time: pieces this
// large make the disk's requests large (a piece per read buffer, some 160 KB, kept the disk
// busier for the same bytes), and small enough that the disk starts within the first
// milliseconds of the pass and the commit at its end waits for little (with 4 MB pieces, a
// file of 8 MB left half of its bytes to that commit).
constexpr int64_t DOS_WRITEBACK_PIECE = int64_t(1) << 20;
// 68h for the data alone: content and size to the disk, not the file's times.
int dos_commit_data(uint16_t handle);

// 60h TRUENAME: the file a path names, as an absolute host path with every symbolic link
// resolved (the file itself, where a link to it is named).
int dos_true_name(const char* path, std::string* out);

// The host path a DOS path names (after the case-insensitive look-up).
std::string host_path(const char* dos_path);

}  // namespace pc
