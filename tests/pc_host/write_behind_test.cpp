// The writing thread: pieces land in order where they were meant to go, an error its write
// meets comes out at the next wait, and once a wait (or the end) has returned the thread no
// longer touches the file or the bytes it was given.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "pc/host/os/write_behind.h"
#include "tests/support/temp_dir.h"

namespace {

using pc::host::WriteBehind;

int open_new(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600); }

TEST(WriteBehind, PiecesLandInOrderAtTheirPlaces) {
    testing_support::TempDir dir;
    int fd = open_new(dir.file("out"));
    ASSERT_GE(fd, 0);
    WriteBehind* w = pc::host::write_behind_start();
    ASSERT_NE(w, nullptr);
    // Two buffers taken in turn, as the export does: each is filled again only after the
    // hand-over of the other, which waits for the piece before. Each pair of pieces is
    // handed over the later place first.
    const size_t piece = 256 * 1024;
    const int pieces = 12;
    std::vector<char> halves[2] = {std::vector<char>(piece), std::vector<char>(piece)};
    std::string expected(piece * pieces, '?');
    for (int i = 0; i < pieces; ++i) {
        std::vector<char>& b = halves[i % 2];
        for (size_t j = 0; j < piece; ++j)
            b[j] = char('a' + (i + j / 4096) % 26);
        size_t place = size_t(i ^ 1) * piece;
        pc::host::write_behind_hand_over(w, fd, int64_t(place), b.data(), piece);
        expected.replace(place, piece, b.data(), piece);
    }
    size_t written = 0;
    EXPECT_EQ(pc::host::write_behind_wait(w, &written), 0);
    EXPECT_EQ(written, piece);
    pc::host::write_behind_stop(w);
    ::close(fd);
    EXPECT_TRUE(dir.read("out") == expected);
}

TEST(WriteBehind, AnErrorComesAtTheNextWaitOnce) {
    testing_support::TempDir dir;
    dir.write("read-only", "abc");
    struct Case { const char* what; std::string path; int flags; int err; };
    const Case cases[] = {
        {"a full device", "/dev/full", O_WRONLY, ENOSPC},
        {"a descriptor open for reading", dir.file("read-only"), O_RDONLY, EBADF},
    };
    const std::string good = dir.file("good");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int bad = ::open(c.path.c_str(), c.flags);
        ASSERT_GE(bad, 0);
        int fd = open_new(good);
        WriteBehind* w = pc::host::write_behind_start();
        ASSERT_NE(w, nullptr);
        std::vector<char> bytes(64 * 1024, 'x');
        pc::host::write_behind_hand_over(w, bad, 0, bytes.data(), bytes.size());
        size_t written = 1;
        EXPECT_EQ(pc::host::write_behind_wait(w, &written), c.err);
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(pc::host::write_behind_wait(w, &written), 0);   // given once
        // a failed piece, then a good one before the next wait: the failure is not lost
        pc::host::write_behind_hand_over(w, bad, 0, bytes.data(), bytes.size());
        pc::host::write_behind_hand_over(w, fd, 0, bytes.data(), bytes.size());
        EXPECT_EQ(pc::host::write_behind_wait(w, &written), c.err);
        EXPECT_EQ(written, bytes.size());
        pc::host::write_behind_stop(w);
        ::close(bad);
        ::close(fd);
        EXPECT_EQ(dir.size("good"), long(bytes.size()));
        EXPECT_EQ(dir.read("read-only"), "abc");
    }
}

TEST(WriteBehind, NothingIsWrittenAfterAWaitOrTheEndReturned) {
    // A piece long enough to be still on its way when a wait that did not wait returns: what
    // the caller does with the buffer and the descriptor afterwards never reaches the file.
    const size_t size = 32u << 20;
    for (bool by_stop : {false, true}) {
        SCOPED_TRACE(by_stop ? "the end" : "a wait");
        testing_support::TempDir dir;
        int fd = open_new(dir.file("out"));
        WriteBehind* w = pc::host::write_behind_start();
        ASSERT_NE(w, nullptr);
        std::vector<char> bytes(size, 'a');
        pc::host::write_behind_hand_over(w, fd, 0, bytes.data(), size);
        if (by_stop) {
            pc::host::write_behind_stop(w);
        } else {
            size_t written = 0;
            EXPECT_EQ(pc::host::write_behind_wait(w, &written), 0);
            EXPECT_EQ(written, size);
        }
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(size_t(st.st_size), size);
        std::fill(bytes.begin(), bytes.end(), 'b');
        ::close(fd);
        int other = open_new(dir.file("other"));   // likely the descriptor's number again
        ::usleep(20000);
        if (!by_stop)
            pc::host::write_behind_stop(w);
        ::close(other);
        EXPECT_EQ(dir.size("other"), 0);
        EXPECT_TRUE(dir.read("out") == std::string(size, 'a'));
    }
}

}  // namespace
