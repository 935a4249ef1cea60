// Zap Inactive Records: the rebuilt database, its backup, the messages, and what is left
// after a failure at any write, flush or name change, or with a clock filing meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "logman/reports.h"
#include "tests/logman/fixture.h"


using namespace logman_test;

namespace {

const std::vector<rec> FIVE = {
    {"01/01/26", "00:10:00", "One"},
    off("01/02/26", "00:20:00", "Two"),
    {"01/03/26", "00:30:00", "Three"},
    off("01/04/26", "00:40:00", "Four"),
    {"01/05/26", "00:50:00", "Five"},
};

std::string record_bytes(const rec& r) {
    log_record lr = make_record(r);
    return std::string(reinterpret_cast<const char*>(&lr), 79);
}

// What a zap of FIVE writes: the old header with today's purge date and 3/3/0, then the old
// records 1, 3 and 5.
std::string five_zapped(const std::string& old) {
    log_header h;
    std::memcpy(&h, old.data(), 79);
    std::memcpy(h.last_purge_date, TODAY, 9);
    h.total_count = 3;
    h.active_count = 3;
    h.inactive_count = 0;
    return std::string(reinterpret_cast<const char*>(&h), 79) + record_bytes(FIVE[0]) +
           record_bytes(FIVE[2]) + record_bytes(FIVE[4]);
}

// z, then ENTER at the warning.
void zap(Rig& rig) {
    rig.fe.keys("z");
    rig.fe.call([&] {
        EXPECT_EQ(rig.text(22, 2, 7), "WARNING");
        EXPECT_EQ(rig.line(22, 10), "This function PERMANENTLY REMOVES all inactive records and clears");
        EXPECT_EQ(rig.line(23, 10), "tags. Press ENTER to continue, ESC to abort.");
    });
    rig.fe.key(pc::KEY_ENTER);
}

TEST(ReportsZap, FiveRecordsTwoInactiveBecomeThree) {
    Rig rig;
    rig.database(FIVE, {"12/20/26", "12/21/26", "00/00/00"});
    std::string old = rig.file();
    zap(rig);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(3), "Total Records: 3          Active: 3          Inactive: 0          Tags: 0");
        EXPECT_EQ(rig.text(4, 72, 8), TODAY);           // Last Purge
        EXPECT_EQ(rig.panel_number(), "[none]");
    });
    // the database in use is the new one: its second record is the old third
    rig.fe.keys("b").key(pc::KEY_F1);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_number(), "2");
    EXPECT_EQ(rig.panel_note(), "Three");

    EXPECT_EQ(rig.file(), five_zapped(old));
    EXPECT_EQ(rig.dir.read("CHRONTBP.BAK"), old);
    EXPECT_FALSE(rig.dir.exists("CHRONTBP.$$A"));
}

TEST(ReportsZap, AnExistingBackupIsReplaced) {
    Rig rig;
    rig.database(FIVE);
    rig.dir.write("CHRONTBP.BAK", "an older backup");
    std::string old = rig.file();
    zap(rig);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.dir.read("CHRONTBP.BAK"), old);
    EXPECT_EQ(rig.file(), five_zapped(old));
}

TEST(ReportsZap, NoInactiveRecordsOnlyReports) {
    Rig rig;
    rig.database({{"01/01/26"}, {"01/02/26"}});
    std::string old = rig.file();
    rig.fe.keys("z");
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "No inactive records to remove");
        EXPECT_EQ(rig.text(23, 65, 13), " Press ENTER ");
    });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.beeps(), 1);
    EXPECT_EQ(rig.file(), old);
    EXPECT_FALSE(rig.dir.exists("CHRONTBP.BAK"));
    EXPECT_EQ(rig.text(22, 2, 6), "Either");           // the dialogue lines are back
}

TEST(ReportsZap, EscAtTheWarningChangesNothing) {
    Rig rig;
    rig.database(FIVE);
    std::string old = rig.file();
    rig.fe.keys("z").keys("x").key(pc::KEY_ESC);      // x beeps, ESC leaves
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.beeps(), 2);                         // the warning's and x's
    EXPECT_EQ(rig.file(), old);
    EXPECT_FALSE(rig.dir.exists("CHRONTBP.BAK"));
    EXPECT_FALSE(rig.dir.exists("CHRONTBP.$$A"));
    EXPECT_EQ(rig.text(22, 2, 6), "Either");
}

TEST(ReportsZap, TagsAreCleared) {
    Rig rig;
    rig.database(FIVE);
    rig.fe.keys("b").key(pc::KEY_F8).key(pc::KEY_F8).key(pc::KEY_ESC);   // tags 1 and 3
    rig.fe.call([&] { EXPECT_EQ(rig.line(3, 66), "Tags: 2"); });
    zap(rig);
    rig.fe.keys("b");
    rig.fe.call([&] { EXPECT_EQ(rig.text(6, 76, 1), "N"); });   // record 1 untagged
    rig.fe.key(pc::KEY_ESC);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(3, 66), "Tags: 0");
}

TEST(ReportsZap, TemporaryNameTakenByADirectory) {
    Rig rig;
    rig.database(FIVE);
    std::string old = rig.file();
    ASSERT_EQ(std::system(("mkdir '" + rig.dir.file("CHRONTBP.$$A") + "'").c_str()), 0);
    zap(rig);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "File I/O error! An attempt will be made to return files to prior");
        EXPECT_EQ(rig.line(23, 2, 60), "(unzapped) condition.");
    });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.file(), old);
    EXPECT_FALSE(rig.dir.exists("CHRONTBP.BAK"));
    EXPECT_EQ(rig.line(3), "Total Records: 5          Active: 3          Inactive: 2          Tags: 0");
    EXPECT_EQ(rig.text(4, 72, 8), "00/00/00");
}

// A database reached through a symbolic link: the zap rebuilds the file the link names, in
// its own directory, and the link stays a link.
TEST(ReportsZap, ASymlinkedDatabaseIsRebuiltBesideItsTarget) {
    Rig rig;
    rig.database(FIVE);
    std::string old = rig.file();
    std::filesystem::create_directory(rig.dir.file("elsewhere"));
    std::string target = rig.dir.file("elsewhere/real.db");
    std::filesystem::rename(rig.dir.file("CHRONTBP.L01"), target);
    std::filesystem::create_symlink(target, rig.dir.file("CHRONTBP.L01"));
    zap(rig);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_TRUE(std::filesystem::is_symlink(rig.dir.file("CHRONTBP.L01")));
    EXPECT_EQ(std::filesystem::read_symlink(rig.dir.file("CHRONTBP.L01")), target);
    EXPECT_EQ(rig.file(), five_zapped(old));
    EXPECT_EQ(rig.dir.read("CHRONTBP.BAK"), old);
    EXPECT_FALSE(std::filesystem::exists(rig.dir.file("elsewhere/CHRONTBP.$$A")));
    EXPECT_FALSE(std::filesystem::exists(rig.dir.file("CHRONTBP.$$A")));
    EXPECT_EQ(rig.line(3), "Total Records: 3          Active: 3          Inactive: 0          Tags: 0");
}

// After a failure the database under its name is whole and holds every active record: either
// the old file untouched, or the new one with the old one as the backup.
void expect_whole(const Rig& rig, const std::string& old, const std::string& what) {
    std::string now = rig.file();
    ASSERT_GE(now.size(), 79u) << what;
    ASSERT_EQ((now.size() - 79) % 79, 0u) << what;
    if (now == old)
        return;
    EXPECT_EQ(now, five_zapped(old)) << what;
    EXPECT_EQ(rig.dir.read("CHRONTBP.BAK"), old) << what;
}

TEST(ReportsZap, AFailureAtAnyFileOperationLeavesAWholeDatabase) {
    struct fault_case {
        pc::FileOp op;
        const char* name;
        int short_bytes;
    };
    const fault_case cases[] = {
        {pc::FileOp::WRITE, "write", -1}, {pc::FileOp::WRITE, "short write", 40},
        {pc::FileOp::COMMIT, "flush", -1}, {pc::FileOp::RENAME, "rename", -1},
        {pc::FileOp::LINK, "link", -1},     {pc::FileOp::CLOSE, "close", -1},
        {pc::FileOp::CREATE, "create", -1}, {pc::FileOp::DELETE, "delete", -1},
    };
    int failures = 0, zapped = 0;
    for (const fault_case& c : cases) {
        for (int nth = 1; nth <= 6; ++nth) {
            std::string what = std::string(c.name) + " #" + std::to_string(nth);
            Rig rig;
            rig.database(FIVE);
            rig.dir.write("CHRONTBP.BAK", "an older backup");
            std::string old = rig.file();
            rig.fe.keys("z");
            rig.fe.call([&] { rig.machine.inject_fault(c.op, nth, c.short_bytes); });
            rig.fe.key(pc::KEY_ENTER);
            bool failed = false;
            rig.fe.call([&] { failed = rig.text(22, 2, 15) == "File I/O error!"; });
            rig.fe.key(pc::KEY_ENTER);
            rig.run();
            expect_whole(rig, old, what);
            // the counters shown are those of the file in use
            log_header h = rig.header();
            EXPECT_EQ(rig.text(3, 15, int(std::to_string(int32_t(h.total_count)).size())),
                      std::to_string(h.total_count)) << what;
            failures += failed;
            zapped += rig.file() != old;
        }
    }
    // the injections did hit: some runs failed and were undone, others got through
    EXPECT_GT(failures, 10);
    EXPECT_GT(zapped, 10);
}

TEST(ReportsZap, TheReplacedBackupGoesOnceTheMenuWaitsAndComesBackWhenTheZapFails) {
    // the backup a zap replaces is deleted after the zap, while the menu waits for a key
    {
        Rig rig;
        rig.database(FIVE);
        rig.dir.write("CHRONTBP.BAK", "an older backup");
        const std::string old = rig.file();
        rig.fe.keys("z").key(pc::KEY_ENTER);
        rig.fe.call([&] { EXPECT_EQ(rig.text(22, 2, 6), "Either"); });
        rig.fe.advance_ms(100);
        rig.fe.call([&] { EXPECT_FALSE(rig.dir.exists("CHRONTBP.$$B")); });
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(rig.file(), five_zapped(old));
        EXPECT_EQ(rig.dir.read("CHRONTBP.BAK"), old);
        EXPECT_FALSE(rig.dir.exists("CHRONTBP.$$B"));
    }
    // a Q typed ahead ends the program before the menu waited: the end deletes it
    {
        Rig rig;
        rig.database(FIVE);
        rig.dir.write("CHRONTBP.BAK", "an older backup");
        rig.fe.keys("z").key(pc::KEY_ENTER).type_ahead(pc::ascii_key('q'));
        EXPECT_EQ(rig.run(), 0);
        EXPECT_NE(rig.dir.read("CHRONTBP.BAK"), "an older backup");
        EXPECT_FALSE(rig.dir.exists("CHRONTBP.$$B"));
    }
    // a zap that fails keeps the older backup under its name, also once it went aside
    const std::pair<pc::FileOp, int> faults[] = {
        {pc::FileOp::RENAME, 1},   // the rename that puts the older backup aside
        {pc::FileOp::RENAME, 2},   // the new file's over the database
        {pc::FileOp::COMMIT, 1},   // the new file's sync, once the backup is named
        {pc::FileOp::COMMIT, 2},   // the backup's names to the disk, before the rename
    };
    for (const auto& fault : faults) {
        const pc::FileOp op = fault.first;
        const int nth = fault.second;
        const std::string what = (op == pc::FileOp::RENAME ? "rename #" : "commit #") + std::to_string(nth);
        Rig rig;
        rig.database(FIVE);
        rig.dir.write("CHRONTBP.BAK", "an older backup");
        const std::string old = rig.file();
        rig.fe.keys("z");
        rig.fe.call([&] { rig.machine.inject_fault(op, nth); });
        rig.fe.key(pc::KEY_ENTER);
        rig.fe.call([&] { EXPECT_EQ(rig.text(22, 2, 15), "File I/O error!") << what; });
        rig.fe.key(pc::KEY_ENTER);
        rig.run();
        EXPECT_EQ(rig.file(), old) << what;
        EXPECT_EQ(rig.dir.read("CHRONTBP.BAK"), "an older backup") << what;
        EXPECT_FALSE(rig.dir.exists("CHRONTBP.$$B")) << what;
        EXPECT_FALSE(rig.dir.exists("CHRONTBP.$$A")) << what;
    }
}

TEST(ReportsZap, TheBackupIsACopyWhereNoLinkCanBeMade) {
    Rig rig;
    rig.database(FIVE);
    std::string old = rig.file();
    rig.fe.keys("z");
    rig.fe.call([&] { rig.machine.inject_fault(pc::FileOp::LINK, 1); });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.file(), five_zapped(old));
    EXPECT_EQ(rig.dir.read("CHRONTBP.BAK"), old);
}

// The zapped database and its backup (a second name, or a copy where no link can be made)
// keep the database's mode and, as root, its owner and group.
TEST(ReportsZap, TheNewFileAndItsBackupKeepTheModeAndOwner) {
    for (bool link : {true, false}) {
        SCOPED_TRACE(link ? "linked backup" : "copied backup");
        Rig rig;
        rig.database(FIVE);
        const std::string old = rig.file();
        const std::string path = rig.dir.file("CHRONTBP.L01");
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
        }
        rig.fe.keys("z");
        if (!link)
            rig.fe.call([&] { rig.machine.inject_fault(pc::FileOp::LINK, 1); });
        rig.fe.key(pc::KEY_ENTER);
        EXPECT_EQ(rig.run(), -1);
        ASSERT_EQ(rig.file(), five_zapped(old));
        for (const char* name : {"CHRONTBP.L01", "CHRONTBP.BAK"}) {
            SCOPED_TRACE(name);
            struct stat st;
            ASSERT_EQ(::stat(rig.dir.file(name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            if (root) {
                EXPECT_EQ(st.st_uid, 4321u);
                EXPECT_EQ(st.st_gid, 4322u);
            }
        }
    }
}

// The second writer: the tests' log appender (tests/logdb), named by the build or found
// beside this test's executable.
std::string appender_program() {
#ifdef LOGDB_APPENDER
    return LOGDB_APPENDER;
#else
    std::error_code ec;
    auto beside = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "logdb_appender";
    return !ec && std::filesystem::exists(beside) ? beside.string() : std::string();
#endif
}

TEST(ReportsZap, ATimingFiledDuringTheZapIsKept) {
    const std::string program = appender_program();
    if (program.empty())
        GTEST_SKIP() << "the log appender (target logdb_appender) is not built: no second writer";
    // 40,000 records, every second one inactive, while a second process files 300 timings
    std::vector<rec> records;
    records.reserve(40000);
    for (int i = 0; i < 40000; ++i)
        records.push_back(i % 2 ? off("01/01/26") : rec{"01/01/26"});
    Rig rig;
    rig.database(records);
    const long start_size = rig.dir.size("CHRONTBP.L01");
    const int timings = 300;
    std::string command = "'" + program + "' '" + rig.dir.file("CHRONTBP.L01") +
                          "' clock " + std::to_string(timings) + " AAAAAA '" +
                          rig.dir.file("appender-state") + "'";
    int appender_rc = -1;
    std::thread appender([&] { appender_rc = std::system(command.c_str()); });
    // the zap starts once the first timing is in
    for (int i = 0; i < 5000 && rig.dir.size("CHRONTBP.L01") == start_size; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    zap(rig);
    rig.run();
    appender.join();
    ASSERT_EQ(appender_rc, 0);

    std::string now = rig.file();
    log_header h = rig.header();
    ASSERT_EQ(int64_t(now.size()), 79 + int64_t(int32_t(h.total_count)) * 79);
    EXPECT_EQ(int32_t(h.total_count), 20000 + timings);
    EXPECT_EQ(int32_t(h.active_count), int32_t(h.total_count));
    EXPECT_EQ(int32_t(h.inactive_count), 0);
    int filed = 0;
    for (size_t off = 79; off < now.size(); off += 79)
        filed += now.compare(off + 72, 6, "AAAAAA") == 0;
    EXPECT_EQ(filed, timings);
    // what was filed before the zap is in the backup too
    std::string backup = rig.dir.read("CHRONTBP.BAK");
    int before = 0;
    for (size_t off = 79; off < backup.size(); off += 79)
        before += backup.compare(off + 72, 6, "AAAAAA") == 0;
    EXPECT_GT(before, 0);
    EXPECT_LT(before, timings);          // and the zap ran while the timings were being filed
}

TEST(ReportsZap, AFailedZapDoesNotHoldUpAClockWhileItsMessageWaits) {
    const std::string program = appender_program();
    if (program.empty())
        GTEST_SKIP() << "the log appender (target logdb_appender) is not built: no second writer";
    for (pc::FileOp op : {pc::FileOp::WRITE, pc::FileOp::RENAME}) {
        Rig rig;
        rig.database(FIVE);
        rig.fe.keys("z");
        rig.fe.call([&] { rig.machine.inject_fault(op, 1); });
        rig.fe.key(pc::KEY_ENTER);
        int rc = -1;
        rig.fe.call([&] {
            ASSERT_EQ(rig.text(22, 2, 15), "File I/O error!");
            // a timing filed now gets the lock at once (a wait would end in timeout's 124)
            rc = std::system(("timeout 10 '" + program + "' '" + rig.dir.file("CHRONTBP.L01") +
                              "' clock 1 AAAAAA '" + rig.dir.file("appender-state") + "'").c_str());
        });
        rig.fe.key(pc::KEY_ENTER).advance_ms(500);   // the menu's wait follows the header
        rig.run();
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(int32_t(rig.header().total_count), 6);
        EXPECT_EQ(rig.line(3, 0, 17), "Total Records: 6");
    }
}

}  // namespace
