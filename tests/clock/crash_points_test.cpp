// The clock program killed before, in the middle of and after every mutating file call of a
// FILE of all clocks: the log database always holds the records it held, and either all of
// the new timings or none, counted by its header; the next log goes right behind them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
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


// --- FILE and a second FILE after the crash: each timing filed once --------------------------

// Clocks 2 and 5 running and clock 7 paused, each with a note of its own, and a database
// of one older timing.
std::string three_timings_work() {
    work_file_image w = default_work();
    for (int i : {1, 4, 6}) {
        clock_record& r = w.clocks[i];
        r.running = i == 6 ? 0 : 1;
        r.start_time = 1000;
        r.accumulated = 60;
        std::memcpy(r.time_text, "00:01:00", 9);
        std::memcpy(r.note, ("Timing " + std::to_string(i + 1)).c_str(), 8);
    }
    return std::string(reinterpret_cast<const char*>(&w), sizeof w);
}


// After the crash the user starts the program again and files all clocks (option F): the
// database then holds the older timing and each of the three once, and the work file is
// whole with every clock OFF.
void file_again_and_check(const ClockRig& crashed) {
    ClockRig again;
    for (const char* name : {"CHRONTBP.W01", "CHRONTBP.L01"})
        if (crashed.rig.dir.exists(name))
            again.rig.dir.write(name, crashed.rig.dir.read(name));
    ASSERT_EQ(again.run({"CHRONTBP", "/FQ"}), 0);
    LogState log = read_log_state(again.rig.dir.file("CHRONTBP.L01"));
    EXPECT_TRUE(log.counts_match());
    std::map<std::string, int> seen;
    for (const std::string& r : log.records)
        ++seen[r.substr(18, 8)];
    EXPECT_EQ(log.records.size(), 4u);
    EXPECT_EQ(seen["Older   "], 1);
    for (const char* note : {"Timing 2", "Timing 5", "Timing 7"})
        EXPECT_EQ(seen[note], 1) << note;
    ASSERT_EQ(again.rig.dir.size("CHRONTBP.W01"), 799);
    for (const clock_record& r : again.work().clocks)
        EXPECT_EQ(r.time_text[0], 'O');
}

void file_crash_and_file_again(const std::vector<std::string>& args, const std::function<void(ClockRig&)>& script) {
    ClockRig c;
    script(c);
    auto result = testing_support::run_crash_points(
        c.rig.machine,
        [&] {
            c.rig.dir.write("CHRONTBP.W01", three_timings_work());
            c.rig.dir.write("CHRONTBP.L01", one_older_timing());
            std::filesystem::remove(c.rig.dir.file("CHRONTBP.$$W"));
        },
        [&] { c.run(args); },
        [&](const CrashPoint&) {
            // Whatever the crash left, the work file is a whole one.
            EXPECT_EQ(c.rig.dir.size("CHRONTBP.W01"), 799);
            file_again_and_check(c);
        });
    EXPECT_GT(result.points, 10);
    std::printf("[ crash points ] %d, over %d mutating file calls, each followed by a second FILE\n",
                result.points, result.calls);
}

TEST(ClockCrashPoints, FileAllFromTheMenuThenFileAgain) {
    file_crash_and_file_again({"CHRONTBP"}, [](ClockRig& c) {
        c.fe().advance_ms(5000).keys("gf").key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q");
    });
}

TEST(ClockCrashPoints, OptionFThenFileAgain) {
    file_crash_and_file_again({"CHRONTBP", "/FQ"}, [](ClockRig&) {});
}

// The work file's save alone (Quit after a new note): after a crash anywhere in it the file
// is the old one or the new one, whole.
TEST(ClockCrashPoints, AWorkFileSaveLeavesTheOldFileOrTheNew) {
    ClockRig c;
    c.fe().keys("1cnew").key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q");
    const std::string before = three_timings_work();
    auto result = testing_support::run_crash_points(
        c.rig.machine, [&] { c.rig.dir.write("CHRONTBP.W01", before); }, [&] { c.run(); },
        [&](const CrashPoint&) {
            std::string after = c.rig.dir.read("CHRONTBP.W01");
            ASSERT_EQ(after.size(), 799u);
            work_file_image w;
            std::memcpy(&w, after.data(), sizeof w);
            std::string code(w.clocks[0].code, 6);
            EXPECT_TRUE(after.substr(16) == before.substr(16) || code == "NEW   ") << code;
        });
    EXPECT_GT(result.points, 3);
    std::printf("[ crash points ] %d, over %d mutating file calls of a work-file save\n", result.points,
                result.calls);
}

}  // namespace
}  // namespace clock_test
