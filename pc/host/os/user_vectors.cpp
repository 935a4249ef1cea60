// The machine-wide user vectors 60h-67h: a small text file of eight lines "value pid",
// read and written under an exclusive lock. A slot whose owner process has died reads as 0,
// so a resident program that was killed leaves no stale mark behind.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/host/os/host_os.h"

namespace pc::host {
namespace {

// A free slot has both fields at 0.
struct Slot {
    uint32_t value = 0;
    int pid = 0;
};

// On 0 the caller owns *fd, open and exclusively locked, and closing it releases the lock. On an
// errno *fd is untouched and nothing is left open.
int open_locked(const std::string& registry, int* fd) {
    size_t cut = registry.find_last_of('/');
    // A path such as /x has its only slash at 0, which would leave an empty directory name.
    if (cut != std::string::npos && cut > 0) make_dirs(registry.substr(0, cut));
    int f = ::open(registry.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (f < 0) return errno;
    while (::flock(f, LOCK_EX) != 0) {
        if (errno != EINTR) { int e = errno; ::close(f); return e; }
    }
    *fd = f;
    return 0;
}

// Fills only the slots that have a live owner and leaves the others as they came, so the caller
// passes fresh ones. An empty or short file leaves the missing slots at 0.
void load(int fd, Slot slots[8]) {
    std::string text;
    char buf[512];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    size_t pos = 0;
    for (int i = 0; i < 8 && pos < text.size(); ++i) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        unsigned long v = 0;
        int pid = 0;
        // A line that fails a test still uses up its index, so the lines after it keep their
        // slots.
        if (std::sscanf(line.c_str(), "%lx %d", &v, &pid) == 2 && v != 0 && process_alive(pid)) {
            slots[i].value = uint32_t(v);
            slots[i].pid = pid;
        }
        if (end == std::string::npos) break;
        pos = end + 1;
    }
}

}  // namespace

int user_vectors_read(const std::string& registry, uint32_t values[8]) {
    int fd = -1;
    if (int err = open_locked(registry, &fd)) return err;
    Slot slots[8];
    load(fd, slots);
    ::close(fd);
    for (int i = 0; i < 8; ++i) values[i] = slots[i].value;
    return 0;
}

// One lock covers both the read and the rewrite, so two writers cannot lose each other's slots.
// Slots of dead owners go back to the file as 0.
int user_vector_write(const std::string& registry, int slot, uint32_t value) {
    if (slot < 0 || slot > 7) return EINVAL;
    int fd = -1;
    if (int err = open_locked(registry, &fd)) return err;
    Slot slots[8];
    load(fd, slots);
    slots[slot].value = value;
    slots[slot].pid = value ? process_id() : 0;
    std::string text;
    for (const Slot& s : slots) {
        char line[40];
        std::snprintf(line, sizeof line, "%08lx %d\n", static_cast<unsigned long>(s.value), s.pid);
        text += line;
    }
    int err = 0;
    if (::ftruncate(fd, 0) != 0) err = errno;
    size_t n = 0;
    // load left the offset at the old end; writing from there after the truncation would put zero
    // bytes before the text.
    if (!err) { ::lseek(fd, 0, SEEK_SET); err = file_write(fd, text.data(), text.size(), &n); }
    ::close(fd);
    return err;
}

}  // namespace pc::host
