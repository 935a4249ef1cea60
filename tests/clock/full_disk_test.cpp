// The clock program on a full disk (a small tmpfs, filled): filing and saving the work file
// fail with "Error writing to file" and their path, and nothing is lost: the database keeps
// its records and its count (no torn record in the slack of its last page), the work file
// keeps the clocks, and once there is room again the same timing is filed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/clock/clock_rig.h"
#include "tests/support/full_disk.h"

namespace clock_test {
namespace {

using testing_support::FullDisk;

constexpr int64_t DISK_BYTES = 256 * 1024;

// A database of 50 records: 4,029 bytes, so the slack of its last page (67 bytes) takes
// part of a record but not a whole one.
std::string fifty_records() {
    log_header h;
    init_log_header(&h, "12/20/26");
    h.total_count = h.active_count = 50;
    h.inactive_count = 0;
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
    for (int i = 0; i < 50; ++i) {
        log_record r;
        std::memset(&r, ' ', sizeof r);
        std::memcpy(r.DATE, "12/20/26", 9);
        std::memcpy(r.TIME, "00:10:00", 9);
        r.NOTE[53] = 0;
        std::memcpy(r.CODE, "OLD   ", 7);
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return bytes;
}

TEST(FullDisk, FileFailsAndTheTimingIsFiledOnceThereIsRoom) {
    ClockRig c;
    FullDisk disk(c.rig.dir.path(), DISK_BYTES);
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    c.fe().keys("1s").key(pc::KEY_ESC).keys("q");   // the work file holds a running clock
    ASSERT_EQ(c.run(), 0);
    c.rig.dir.write("CHRONTBP.L01", fifty_records());
    const std::string db_before = c.rig.dir.read("CHRONTBP.L01");
    const std::string work_before = c.rig.dir.read("CHRONTBP.W01");
    disk.fill();
    ASSERT_EQ(disk.free_bytes(), 0);

    std::string message, path;
    // The filing's mark cannot go into the work file: nothing is filed.
    c.fe().advance_ms(5000).keys("1f").key(pc::KEY_ENTER).call([&] {
        message = c.text(23, 2, 21);
        path = c.text(23, 24, int(std::strlen(clk.work_path)));
    });
    c.fe().key(pc::KEY_ENTER);
    EXPECT_EQ(c.run(), 1);
    EXPECT_EQ(message, "Error writing to file");
    EXPECT_EQ(path, c.shown("CHRONTBP.W01"));
    EXPECT_EQ(c.rig.dir.read("CHRONTBP.L01"), db_before);     // no torn record behind the count
    EXPECT_EQ(c.rig.dir.read("CHRONTBP.W01"), work_before);   // the clock still runs in it
    EXPECT_EQ(uint16_t(c.work().clocks[0].running), 1);

    disk.release();
    c.fe().keys("1f").key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q");
    ASSERT_EQ(c.run(), 0);
    ASSERT_EQ(c.log_size(), 52 * 79);
    EXPECT_EQ(int32_t(c.log_head().total_count), 51);
    EXPECT_EQ(int32_t(c.log_head().active_count), 51);
    EXPECT_STREQ(c.log_rec(50).CODE, "OLD   ");
    EXPECT_STREQ(c.log_rec(51).CODE, "NONE  ");
    EXPECT_GE(std::string(c.log_rec(51).TIME), "00:00:05");
}

// Room for the filing's mark in the work file but none for the record: the old work file
// keeps its page (a second name holds it), so the new one takes the last free page and the
// database's append finds only the 67 bytes of its last page's slack. The torn record is
// cut, the message names the database, the mark stays in the work file; the next start
// finds the records not filed, keeps the clock, and the timing is filed once.
TEST(FullDisk, NoRoomForTheRecordAfterTheMarkFilesItOnceLater) {
    ClockRig c;
    FullDisk disk(c.rig.dir.path(), DISK_BYTES);
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    c.fe().keys("1s").key(pc::KEY_ESC).keys("q");
    ASSERT_EQ(c.run(), 0);
    c.rig.dir.write("CHRONTBP.L01", fifty_records());
    ASSERT_EQ(::link(c.rig.dir.file("CHRONTBP.W01").c_str(), c.rig.dir.file("W01.SAV").c_str()), 0);
    const std::string db_before = c.rig.dir.read("CHRONTBP.L01");
    disk.fill(4096);

    std::string message, path;
    c.fe().advance_ms(5000).keys("1f").key(pc::KEY_ENTER).call([&] {
        message = c.text(23, 2, 21);
        path = c.text(23, 24, int(c.shown("CHRONTBP.L01").size()));
    });
    c.fe().key(pc::KEY_ENTER);
    EXPECT_EQ(c.run(), 1);
    EXPECT_EQ(message, "Error writing to file");
    EXPECT_EQ(path, c.shown("CHRONTBP.L01"));
    EXPECT_EQ(c.rig.dir.read("CHRONTBP.L01"), db_before);     // the torn record cut
    EXPECT_EQ(uint16_t(c.work().clocks[0].running), 1);

    disk.release();
    c.fe().keys("1f").key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q");
    ASSERT_EQ(c.run(), 0);
    c.fe().keys("q");                                          // and once more: nothing new
    ASSERT_EQ(c.run(), 0);
    ASSERT_EQ(c.log_size(), 52 * 79);
    EXPECT_EQ(int32_t(c.log_head().total_count), 51);
    EXPECT_STREQ(c.log_rec(51).CODE, "NONE  ");
    EXPECT_GE(std::string(c.log_rec(51).TIME), "00:00:05");
    EXPECT_EQ(uint16_t(c.work().clocks[0].running), 0);
}

TEST(FullDisk, AWorkFileSaveFailsAndThePreviousFileStays) {
    ClockRig c;
    FullDisk disk(c.rig.dir.path(), DISK_BYTES);
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    c.fe().keys("1cold").key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q");
    ASSERT_EQ(c.run(), 0);
    const std::string before = c.rig.dir.read("CHRONTBP.W01");
    disk.fill();

    std::string message, path;
    c.fe().keys("1cnew").key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q").call([&] {
        message = c.text(23, 2, 21);
        path = c.text(23, 24, int(std::strlen(clk.work_path)));
    });
    c.fe().key(pc::KEY_ENTER);
    EXPECT_EQ(c.run(), 0);
    EXPECT_EQ(message, "Error writing to file");
    EXPECT_EQ(path, c.shown("CHRONTBP.W01"));
    EXPECT_EQ(c.rig.dir.read("CHRONTBP.W01"), before);
    EXPECT_STREQ(c.work().clocks[0].code, "OLD   ");
    EXPECT_FALSE(c.rig.dir.exists("CHRONTBP.$$W"));

    disk.release();
    c.fe().keys("1cnew").key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q");
    ASSERT_EQ(c.run(), 0);
    EXPECT_STREQ(c.work().clocks[0].code, "NEW   ");
}

}  // namespace
}  // namespace clock_test
