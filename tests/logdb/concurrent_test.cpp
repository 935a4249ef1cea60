// Two programs writing one log database at the same moment: a resident clock filing timings
// while another clock or the log manager appends too. No record may be lost or torn and the
// header must count them all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "logdb/logdb.h"
#include "tests/support/temp_dir.h"

using namespace logdb;

namespace {

std::string appender(const std::string& path, const char* mode, int count, const char* code,
                     const std::string& state) {
    return std::string("'") + LOGDB_APPENDER + "' '" + path + "' " + mode + " " +
           std::to_string(count) + " " + code + " '" + state + "'";
}

// Runs both command lines at once; true when both ended with code 0.
bool run_together(const std::string& a, const std::string& b) {
    std::string sh = "sh -c \"" + a + " & p1=\\$!; " + b + " & p2=\\$!; wait \\$p1 && wait \\$p2\"";
    return std::system(sh.c_str()) == 0;
}

// Codes of the records in the file, counted; fails on a torn or foreign record.
std::map<std::string, int> count_codes(const std::string& bytes) {
    std::map<std::string, int> seen;
    EXPECT_EQ((bytes.size() - 79) % 79, 0u);
    for (size_t off = 79; off + 79 <= bytes.size(); off += 79) {
        log_record r;
        std::memcpy(&r, bytes.data() + off, 79);
        EXPECT_STREQ(r.DATE, "12/22/26") << "record at " << off;
        EXPECT_STREQ(r.TIME, "00:00:01") << "record at " << off;
        seen[std::string(r.CODE, 6)]++;
    }
    return seen;
}

log_header header_of(const std::string& bytes) {
    log_header h;
    std::memcpy(&h, bytes.data(), 79);
    return h;
}

TEST(LogConcurrent, TwoClocksFilingIntoAMissingDatabase) {
    testing_support::TempDir dir;
    std::string path = dir.file("CHRONTBP.L01");
    const int n = 150;
    ASSERT_TRUE(run_together(appender(path, "clock", n, "AAAAAA", dir.file("s1")),
                             appender(path, "clock", n, "BBBBBB", dir.file("s2"))));
    std::string bytes = dir.read("CHRONTBP.L01");
    ASSERT_EQ(bytes.size(), size_t(79 + 2 * n * 79));
    log_header h = header_of(bytes);
    EXPECT_EQ(int32_t(h.total_count), 2 * n);
    EXPECT_EQ(int32_t(h.active_count), 2 * n);
    auto seen = count_codes(bytes);
    EXPECT_EQ(seen["AAAAAA"], n);
    EXPECT_EQ(seen["BBBBBB"], n);
}

TEST(LogConcurrent, ClockFilingWhileTheLogManagerAppendsAndRewritesItsHeader) {
    testing_support::TempDir dir;
    std::string path = dir.file("CHRONTBP.L01");
    const int n = 150;
    // The clock program makes the database; then both write at once.
    ASSERT_EQ(std::system((appender(path, "clock", 1, "AAAAAA", dir.file("s0"))).c_str()), 0);
    ASSERT_TRUE(run_together(appender(path, "clock", n, "AAAAAA", dir.file("s1")),
                             appender(path, "manager", n, "MMMMMM", dir.file("s2"))));
    std::string bytes = dir.read("CHRONTBP.L01");
    ASSERT_EQ(bytes.size(), size_t(79 + (2 * n + 1) * 79));
    log_header h = header_of(bytes);
    EXPECT_EQ(int32_t(h.total_count), 2 * n + 1);
    EXPECT_EQ(int32_t(h.active_count), 2 * n + 1);
    EXPECT_EQ(int32_t(h.inactive_count), 0);
    auto seen = count_codes(bytes);
    EXPECT_EQ(seen["AAAAAA"], n + 1);
    EXPECT_EQ(seen["MMMMMM"], n);
}

}  // namespace
