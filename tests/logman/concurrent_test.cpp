// The log manager and a clock program filing timings into the same database meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "tests/logman/fixture.h"

using namespace logman_test;

namespace {

// What the file holds: its records' codes counted, and the active ones.
struct contents {
    std::map<std::string, int> codes;
    int records = 0;
    int active = 0;
};

[[maybe_unused]] contents read_contents(const std::string& bytes) {
    contents c;
    EXPECT_EQ((bytes.size() - 79) % 79, 0u);
    for (size_t off = 79; off + 79 <= bytes.size(); off += 79) {
        log_record r;
        std::memcpy(&r, bytes.data() + off, 79);
        c.codes[std::string(r.CODE, 6)]++;
        ++c.records;
        c.active += (uint8_t(r.DATE[0]) & 0x80) == 0;
    }
    return c;
}

// Files timings from this process, as a resident clock program would, through its own handle.
void file_timings(Rig& rig, int count, const char* code) {
    for (int i = 0; i < count; ++i) {
        log_entry e;
        std::memset(&e, ' ', sizeof e);
        std::memcpy(e.TIME, "00:00:01", 9);
        e.NOTE[53] = 0;
        std::memcpy(e.CODE, code, 6);
        e.CODE[6] = 0;
        std::string path = rig.dir.path() + "\\CHRONTBP.L01";
        ASSERT_EQ(log_append_timings(path.c_str(), TODAY, &e, 1, nullptr), LOGDB_OK);
    }
}

TEST(LogmanConcurrent, CountersFollowTimingsFiledWhileTheMenuWaits) {
    Rig rig;
    rig.database(std::vector<rec>(10, rec{"01/01/26"}));
    rig.fe.call([&] {
        EXPECT_EQ(lm.tag_bytes, 2);
        file_timings(rig, 6, "CLOCK ");
    });
    rig.fe.advance_ms(1000);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(3, 0, 60), "Total Records: 16         Active: 16         Inactive: 0");
        EXPECT_STREQ(lm.db.header.last_clock_date, TODAY);
        EXPECT_EQ(rig.text(4, 30, 8), TODAY);
        EXPECT_EQ(lm.tag_bytes, 3);              // the tag table grew with the file
    });
    // the new records are reachable, and tags work on them
    rig.fe.keys("b").key(pc::KEY_END).key(pc::KEY_F8);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_TRUE(is_tagged(16));
    EXPECT_EQ(rig.line(3, 66), "Tags: 1");
    EXPECT_EQ(rig.panel_number(), "15");
}

TEST(LogmanConcurrent, WritesCountTimingsFiledMeanwhile) {
    // timings filed between the start and an inactivation are counted in the header the
    // log manager writes, not lost under its old copy
    Rig rig;
    rig.database(std::vector<rec>(5, rec{"01/01/26"}));
    rig.fe.keys("b");
    rig.fe.call([&] { file_timings(rig, 3, "CLOCK "); });
    rig.fe.key(pc::KEY_F7).key(pc::KEY_ENTER);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(3, 0, 60), "Total Records: 8          Active: 7          Inactive: 1");
    });
    rig.fe.key(pc::KEY_END);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_number(), "8");
    log_header h = rig.header();
    EXPECT_EQ(int32_t(h.total_count), 8);
    EXPECT_EQ(int32_t(h.active_count), 7);
    EXPECT_EQ(int32_t(h.inactive_count), 1);
}

#ifdef LOGDB_APPENDER
TEST(LogmanConcurrent, SecondProcessAppendsWhileTheManagerEditsInactivatesAndCreates) {
    Rig rig;
    rig.database(std::vector<rec>(20, rec{"01/01/26", "00:00:01", "original", "ORIG"}));
    std::string path = rig.dir.file("CHRONTBP.L01");
    std::string done = rig.dir.file("appender.done");
    const int background = 300;
    std::string cmd = "( '" + std::string(LOGDB_APPENDER) + "' '" + path + "' clock " +
                      std::to_string(background) + " BACKGR '" + rig.dir.file("s1") + "'; echo $? > '" +
                      done + "' ) >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto pause = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(15)); };

    rig.fe.keys("b");
    rig.fe.call(pause);
    rig.fe.key(pc::KEY_F6).key(pc::KEY_F3).key(pc::KEY_HOME).keys("edited").key(pc::KEY_ENTER);   // edit 1
    rig.fe.call(pause);
    rig.fe.key(pc::KEY_F10);                                                     // create
    rig.fe.call(pause);
    rig.fe.key(pc::KEY_F2).keys("010126");                                       // its time
    rig.fe.key(pc::KEY_ESC);
    rig.fe.call(pause);
    rig.fe.key(pc::KEY_HOME).key(pc::KEY_F1).key(pc::KEY_F7).key(pc::KEY_ENTER); // inactivate 2
    rig.fe.call(pause);
    rig.fe.key(pc::KEY_ESC);
    rig.fe.keys("d").key(pc::KEY_F3);
    rig.fe.keys("u").key(pc::KEY_F3).key(pc::KEY_ENTER);                         // inactivate all
    rig.fe.call([&] {
        // let the background appender finish, then file a few more from here
        for (int i = 0; i < 3000 && !rig.dir.exists("appender.done"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(rig.dir.exists("appender.done"));
        EXPECT_EQ(rig.dir.read("appender.done"), "0\n");
        file_timings(rig, 4, "AFTER ");
    });
    rig.fe.advance_ms(1000);
    rig.fe.keys("u").key(pc::KEY_F4).key(pc::KEY_ESC).key(pc::KEY_ESC);          // create again
    rig.fe.keys("q");
    EXPECT_EQ(rig.run(), 0);

    std::string bytes = rig.file();
    contents c = read_contents(bytes);
    log_header h = rig.header();
    EXPECT_EQ(int32_t(h.total_count), c.records);
    EXPECT_EQ(size_t(int32_t(h.total_count) + 1) * 79, bytes.size());
    EXPECT_EQ(int32_t(h.active_count), c.active);
    EXPECT_EQ(int32_t(h.inactive_count), c.records - c.active);
    EXPECT_EQ(c.codes["BACKGR"], background);
    EXPECT_EQ(c.codes["AFTER "], 4);
    EXPECT_EQ(c.codes["ORIG  "], 20);
    EXPECT_EQ(c.codes["NONE  "], 2);
    EXPECT_EQ(c.records, 20 + background + 4 + 2);
    EXPECT_EQ(std::string(rig.record(1).NOTE, 8), "editedal");
    // the records there before Inactivate All ran are inactive; the four filed after it and
    // the record created last are active
    for (int n = 1; n <= h.total_count; ++n) {
        log_record r = rig.record(n);
        bool inactive = (uint8_t(r.DATE[0]) & 0x80) != 0;
        std::string code(r.CODE, 6);
        if (code == "ORIG  ") {
            EXPECT_TRUE(inactive) << n;
        }
        if (code == "AFTER " || n == h.total_count) {
            EXPECT_FALSE(inactive) << n;
        }
    }
    EXPECT_EQ(std::string(rig.record(int32_t(h.total_count)).CODE), "NONE  ");
}
#endif

}  // namespace
