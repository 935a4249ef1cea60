/*
 * Mounts a size-limited tmpfs over a directory and uses up its space through one file, .filler.
 * The constructor either sets mounted_ or leaves the reason in why_. Neither fill() nor release()
 * looks at mounted_, so ok() must be tested first: without the mount the filler would grow on the
 * underlying disk.
 */
#include "tests/support/full_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace testing_support {
namespace {

// The process's own mount namespace, once; its mounts do not reach the machine's.
bool private_namespace(std::string* why) {
    // Kept for the whole process: later disks reuse the namespace or get the same failure text.
    static int done = 0;   // 0 not tried, 1 in one, -1 failed
    static std::string failure;
    if (done == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            failure = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
            done = -1;
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            failure = std::string("mount --make-rprivate /: ") + std::strerror(errno);
            done = -1;
        } else {
            done = 1;
        }
    }
    if (done < 0) *why = failure;
    return done > 0;
}

}  // namespace

FullDisk::FullDisk(const std::string& dir, int64_t bytes) : dir_(dir) {
    if (!private_namespace(&why_)) return;
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why_ = "mount -t tmpfs: " + std::string(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

FullDisk::~FullDisk() {
    // MNT_DETACH lets the unmount go through even while files in it are still open.
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

void FullDisk::fill(int64_t leave) {
    std::string filler = dir_ + "/.filler";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::vector<char> page(4096, 'f');
    // Single bytes follow the 4096-byte writes to use up what a short write left.
    for (size_t chunk : {size_t(4096), size_t(1)})
        while (::write(fd, page.data(), chunk) == ssize_t(chunk)) {
        }
    // Only whole pages come back: with 4096-byte pages, a size of 262144 and leave 5000 cut to
    // 257144, freeing one page.
    if (leave > 0) {
        off_t size = ::lseek(fd, 0, SEEK_END);
        if (::ftruncate(fd, size > leave ? size - leave : 0) != 0) {
        }
    }
    ::close(fd);
}

void FullDisk::release() { ::unlink((dir_ + "/.filler").c_str()); }

int64_t FullDisk::free_bytes() const {
    struct statvfs st;
    if (::statvfs(dir_.c_str(), &st) != 0) return -1;
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

}  // namespace testing_support
