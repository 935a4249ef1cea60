// The clock program killed before, in the middle of and after every mutating file call of a
// FILE of all clocks: the log database always holds the records it held, and either all of
// the new timings or none, counted by its header; the next log goes right behind them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/clock/clock_rig.h"
#include "tests/support/crash_points.h"
#include "tests/support/log_state.h"

namespace clock_test {
namespace {

using testing_support::CrashPoint;
using testing_support::LogState;
using testing_support::read_log_state;

// Three running clocks, and a database of one record (or none at all).
void running_clocks(ClockRig& setup) {
    setup.fe().keys("1s").advance_ms(2000).key(pc::KEY_ESC);
    setup.fe().keys("2s").advance_ms(3000).key(pc::KEY_ESC);
    setup.fe().keys("1f").key(pc::KEY_ENTER).keys("s").key(pc::KEY_ESC);
    setup.fe().keys("3s").advance_ms(4000).key(pc::KEY_ESC).keys("q");
    ASSERT_EQ(setup.run(), 0);
}

void file_all_everywhere(bool with_database) {
    ClockRig setup;
    running_clocks(setup);
    std::string work = setup.rig.dir.read("CHRONTBP.W01");
    std::string database = setup.rig.dir.read("CHRONTBP.L01");
    auto script = [](ClockRig& c) { c.fe().advance_ms(5000).keys("gf").key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q"); };

    ClockRig reference;
    auto prepare = [&](ClockRig& c) {
        std::filesystem::remove(c.rig.dir.file("CHRONTBP.L01"));
        c.rig.dir.write("CHRONTBP.W01", work);
        if (with_database)
            c.rig.dir.write("CHRONTBP.L01", database);
    };
    prepare(reference);
    script(reference);
    ASSERT_EQ(reference.run(), 0);
    std::vector<std::string> old = read_log_state(setup.rig.dir.file("CHRONTBP.L01")).records;
    if (!with_database)
        old.clear();
    std::vector<std::string> done = read_log_state(reference.rig.dir.file("CHRONTBP.L01")).records;
    ASSERT_EQ(done.size(), old.size() + 3);

    ClockRig c;
    script(c);
    std::string path = c.rig.dir.path() + LOG_FILE_NAME;
    auto result = testing_support::run_crash_points(
        c.rig.machine, [&] { prepare(c); }, [&] { c.run(); },
        [&](const CrashPoint&) {
            LogState seen = read_log_state(c.rig.dir.file("CHRONTBP.L01"));
            if (seen.exists && seen.check == LOGDB_OK) {
                EXPECT_TRUE(seen.counts_match());
                EXPECT_TRUE(seen.records == old || seen.records == done) << seen.records.size() << " records";
            } else {
                // only a database that was still being made may be missing or part of a header
                EXPECT_FALSE(with_database);
                EXPECT_TRUE(!seen.exists || seen.size < 79) << "size " << seen.size;
            }
            // The next log works and goes behind the counted records.
            log_entry marker;
            std::memset(&marker, ' ', sizeof marker);
            std::memcpy(marker.TIME, "00:00:01", 9);
            marker.NOTE[53] = 0;
            std::memcpy(marker.CODE, "MARK  ", 7);
            ASSERT_EQ(log_append_timings(path.c_str(), "12/23/26", &marker, 1, nullptr), LOGDB_OK);
            LogState next = read_log_state(c.rig.dir.file("CHRONTBP.L01"));
            EXPECT_TRUE(next.counts_match());
            ASSERT_EQ(next.records.size(), (seen.check == LOGDB_OK ? seen.records.size() : 0) + 1);
            EXPECT_EQ(next.size, int64_t(next.records.size() + 1) * 79);
            EXPECT_EQ(next.records.back().substr(72, 6), "MARK  ");
        });
    EXPECT_GT(result.points, 0);
    std::printf("[ crash points ] %d, over %d mutating file calls\n", result.points, result.calls);
}

TEST(ClockCrashPoints, FileAllIntoADatabase) { file_all_everywhere(true); }
TEST(ClockCrashPoints, FileAllCreatingTheDatabase) { file_all_everywhere(false); }

}  // namespace
}  // namespace clock_test
