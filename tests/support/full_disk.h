// A full disk for a test: a small tmpfs mounted over the test's directory in the test
// process's own mount namespace (so nothing of it outlives the process), then filled to the
// last page by a filler file. Needs the right to mount (root); where the machine does not
// give it, ok() is false and why() says what failed, and the test is skipped (the injected
// ENOSPC of the file layer covers the same writers in every run).
//
//   testing_support::FullDisk disk(rig.dir.path(), 256 * 1024);
//   if (!disk.ok()) GTEST_SKIP() << disk.why();
//   rig.dir.write(...);           // the files the test starts from
//   disk.fill();                  // from here every write that needs a new page fails
//   ...
//   disk.release();               // room again, to show the next write goes through
#pragma once
#include <cstdint>
#include <string>

namespace testing_support {

class FullDisk {
public:
    FullDisk(const std::string& dir, int64_t bytes);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool ok() const { return mounted_; }
    const std::string& why() const { return why_; }
    // The filler grows until the file system says ENOSPC, then gives back `leave` bytes
    // (whole pages): what the next writes may take.
    void fill(int64_t leave = 0);
    void release();               // the filler removed: room again
    int64_t free_bytes() const;   // what the file system still has (0 once filled)

private:
    std::string dir_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace testing_support
