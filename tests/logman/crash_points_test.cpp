// The log manager killed before, in the middle of and after every mutating file call of each
// of its writers: afterwards the database is whole, its counts equal its records and their
// marks (once the next run has opened it), and no record is lost, doubled, hidden or torn.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/logman/fixture.h"
#include "tests/support/crash_points.h"
#include "tests/support/log_state.h"

using namespace logman_test;
using testing_support::CrashPoint;
using testing_support::LogState;
using testing_support::read_log_state;

namespace {

const std::vector<rec> SIX = {
    {"01/02/26", "01:00:00", "one", "A"},   {"01/03/26", "02:00:00", "two", "B"},
    off("01/04/26", "03:00:00", "three", "A"), {"01/05/26", "04:00:00", "four", "B"},
    {"01/06/26", "05:00:00", "five", "A"},  off("01/07/26", "06:00:00", "six", "B"),
};

// What the next run of the log manager sees: the file opened as it opens it (counts that do
// not add up are taken from the marks), then one record appended, which must land right
// behind the counted records.
LogState reopen_and_append(Rig& rig) {
    std::string path = rig.dir.path() + LOG_FILE_NAME;
    static log_db db;
    EXPECT_EQ(log_open(&db, path.c_str()), LOGDB_OK);
    LogState opened = read_log_state(rig.dir.file("CHRONTBP.L01"));
    EXPECT_TRUE(opened.counts_match()) << "counts " << int32_t(opened.header.total_count) << "/"
                                       << opened.header.active_count << "/" << opened.header.inactive_count;
    log_record marker = make_record({"12/31/26", "00:00:01", "marker", "MARK"});
    EXPECT_EQ(log_append_record(&db, &marker, TODAY), LOGDB_OK);
    (void)log_close(&db);
    LogState after = read_log_state(rig.dir.file("CHRONTBP.L01"));
    EXPECT_TRUE(after.counts_match());
    EXPECT_EQ(after.records.size(), opened.records.size() + 1);
    EXPECT_EQ(after.size, int64_t(after.records.size() + 1) * 79) << "nothing behind the records";
    if (!after.records.empty()) {
        EXPECT_EQ(after.records.back(), std::string(reinterpret_cast<const char*>(&marker), 79));
    }
    return opened;
}

std::vector<std::string> records_of(const std::vector<rec>& recs) {
    std::vector<std::string> out;
    for (const rec& r : recs) {
        log_record lr = make_record(r);
        out.emplace_back(reinterpret_cast<const char*>(&lr), 79);
    }
    return out;
}

// Runs the scripted action at every crash point; `check` compares the records the next run
// sees with those before (`old`) and after an uncrashed run (`done`).
void crash_everywhere(const std::vector<rec>& start, const std::function<void(Rig&)>& script,
                      const std::function<void(const std::vector<std::string>& seen,
                                               const std::vector<std::string>& old,
                                               const std::vector<std::string>& done)>& check) {
    std::filesystem::path cwd = std::filesystem::current_path();   // export names are relative to it
    Rig reference;
    std::filesystem::current_path(reference.dir.path());
    reference.database(start);
    script(reference);
    reference.run();
    std::vector<std::string> done = read_log_state(reference.dir.file("CHRONTBP.L01")).records;
    std::vector<std::string> old = records_of(start);
    ASSERT_NE(done, old) << "the action changes the database";

    Rig rig;
    std::filesystem::current_path(rig.dir.path());
    script(rig);
    auto result = testing_support::run_crash_points(
        rig.machine,
        [&] {
            for (const char* name : {"CHRONTBP.L01", "CHRONTBP.BAK", "CHRONTBP.$$A", "OUT.TXT"})
                std::filesystem::remove(rig.dir.file(name));
            rig.database(start);
        },
        [&] { rig.run(); },
        [&](const CrashPoint&) {
            LogState seen = reopen_and_append(rig);
            for (const std::string& r : seen.records)
                ASSERT_EQ(r.size(), 79u) << "a torn record";
            check(seen.records, old, done);
        });
    std::filesystem::current_path(cwd);
    EXPECT_GT(result.points, 0);
    std::printf("[ crash points ] %d, over %d mutating file calls\n", result.points, result.calls);
}

// Record by record, each is as before or as after: no other change.
void each_old_or_done(const std::vector<std::string>& seen, const std::vector<std::string>& old,
                      const std::vector<std::string>& done) {
    ASSERT_EQ(seen.size(), old.size());
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i] == old[i] || seen[i] == done[i]) << "record " << i + 1;
}

void old_or_done(const std::vector<std::string>& seen, const std::vector<std::string>& old,
                 const std::vector<std::string>& done) {
    EXPECT_TRUE(seen == old || seen == done);
}

TEST(LogmanCrashPoints, InactivatingOneRecord) {
    crash_everywhere(SIX, [](Rig& r) { r.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F7).key(pc::KEY_ENTER); },
                     old_or_done);
}

TEST(LogmanCrashPoints, ReactivatingOneRecord) {
    crash_everywhere(SIX, [](Rig& r) {
        active_status_inactive(r);
        r.fe.keys("b").key(pc::KEY_F7);
    }, old_or_done);
}

TEST(LogmanCrashPoints, InactivatingAllSelected) {
    crash_everywhere(SIX, [](Rig& r) { r.fe.keys("u").key(pc::KEY_F3).key(pc::KEY_ENTER); }, each_old_or_done);
}

// Marks written in two runs, one per buffer the pass reads.
TEST(LogmanCrashPoints, InactivatingAllSelectedInTwoRuns) {
    std::vector<rec> many(size_t(LOG_AHEAD_RECORDS) + 3, rec{"01/02/26"});
    crash_everywhere(many, [](Rig& r) { r.fe.keys("u").key(pc::KEY_F3).key(pc::KEY_ENTER); }, each_old_or_done);
}

TEST(LogmanCrashPoints, EditingANote) {
    crash_everywhere(SIX, [](Rig& r) {
        r.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F6).key(pc::KEY_F3).keys(" edited").key(pc::KEY_ENTER);
    }, old_or_done);
}

TEST(LogmanCrashPoints, CreatingARecord) {
    crash_everywhere(SIX, [](Rig& r) { r.fe.keys("u").key(pc::KEY_F4); }, old_or_done);
}

// The zap leaves the old database, or the new one with the old one as the backup; either
// way every active record is there once.
TEST(LogmanCrashPoints, Zap) {
    crash_everywhere(SIX, [](Rig& r) { r.fe.keys("z").key(pc::KEY_ENTER); },
                     [](const std::vector<std::string>& seen, const std::vector<std::string>& old,
                        const std::vector<std::string>& done) {
                         ASSERT_TRUE(seen == old || seen == done);
                         std::vector<std::string> active;
                         for (const std::string& r : old)
                             if (!(uint8_t(r[0]) & LOG_INACTIVE_MARK))
                                 active.push_back(r);
                         EXPECT_EQ(done, active);
                     });
}

// Export only reads the database.
TEST(LogmanCrashPoints, Export) {
    crash_everywhere(SIX, [](Rig& r) {
        r.fe.keys("u").key(pc::KEY_F2).key(pc::KEY_F1).keys("OUT.TXT").key(pc::KEY_ENTER);
        // an action that changes the database afterwards, so the reference run differs
        r.fe.keys("u").key(pc::KEY_F4);
    }, old_or_done);
}

}  // namespace
