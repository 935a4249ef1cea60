// The log manager on a full disk (a small tmpfs, filled): Create Record ends with
// "File I/O error", a zap and an export fail with their own messages, and nothing is lost:
// the database keeps its records and counts, no temporary or half-written export file stays,
// an appended export file keeps what it held. An edit rewrites its record in place and needs
// no room, so it goes through. Once there is room again, each works.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/logman/fixture.h"
#include "tests/support/full_disk.h"

using namespace logman_test;
using testing_support::FullDisk;

namespace {

constexpr int64_t DISK_BYTES = 256 * 1024;

// 50 records make 4,029 bytes: the slack of the last page (67 bytes) takes part of a record
// but not a whole one.
constexpr int RECORDS = 50;

struct FullDiskRig : Rig {
    FullDisk disk{dir.path(), DISK_BYTES};
};

TEST(LogmanFullDisk, CreateRecordEndsTheProgramAndTheDatabaseStays) {
    FullDiskRig rig;
    if (!rig.disk.ok()) GTEST_SKIP() << rig.disk.why();
    rig.database(numbered(RECORDS));
    const std::string before = rig.file();
    rig.disk.fill();
    rig.fe.keys("u").key(pc::KEY_F4);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "File I/O error");
        EXPECT_EQ(rig.attr(22, 2), 0x87);
    });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), 1);
    EXPECT_EQ(rig.file(), before);

    rig.disk.release();
    rig.fe.keys("u").key(pc::KEY_F4);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.file().size(), size_t(RECORDS + 2) * 79);
    EXPECT_EQ(int32_t(rig.header().total_count), RECORDS + 1);
}

TEST(LogmanFullDisk, AnEditNeedsNoRoomAndIsWritten) {
    FullDiskRig rig;
    if (!rig.disk.ok()) GTEST_SKIP() << rig.disk.why();
    rig.database(numbered(RECORDS));
    const std::string before = rig.file();
    rig.disk.fill();
    rig.fe.keys("b").key(pc::KEY_F6).key(pc::KEY_F3).key(pc::KEY_END).keys(" edited").key(pc::KEY_ENTER);
    rig.fe.key(pc::KEY_ESC).key(pc::KEY_ESC).keys("q");
    EXPECT_EQ(rig.run(), 0);
    const std::string after = rig.file();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(std::string(rig.record(1).NOTE), "Record 1 edited" + std::string(38, ' '));
    EXPECT_EQ(after.substr(2 * 79), before.substr(2 * 79));
    EXPECT_EQ(int32_t(rig.header().total_count), RECORDS);
    EXPECT_STREQ(rig.header().last_manager_date, TODAY);
}

TEST(LogmanFullDisk, AZapFailsAndTheDatabaseStays) {
    FullDiskRig rig;
    if (!rig.disk.ok()) GTEST_SKIP() << rig.disk.why();
    std::vector<rec> records = numbered(RECORDS);
    records[1].inactive = records[3].inactive = true;
    rig.database(records);
    const std::string before = rig.file();
    rig.disk.fill();
    rig.fe.keys("z").key(pc::KEY_ENTER);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "File I/O error! An attempt will be made to return files to prior");
        EXPECT_EQ(rig.line(23, 2, 40), "(unzapped) condition.");
    });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.file(), before);
    EXPECT_FALSE(rig.dir.exists("CHRONTBP.$$A"));
    EXPECT_FALSE(rig.dir.exists("CHRONTBP.BAK"));
    EXPECT_EQ(rig.line(3, 0, 60), "Total Records: 50         Active: 48         Inactive: 2");

    rig.disk.release();
    rig.fe.keys("z").key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(int32_t(rig.header().total_count), RECORDS - 2);
    EXPECT_EQ(rig.dir.read("CHRONTBP.BAK"), before);
}

// Export names are relative to the current directory: the test's.
struct InDirectory {
    explicit InDirectory(const std::string& dir) : before(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(before); }
    std::filesystem::path before;
};

TEST(LogmanFullDisk, AnExportFailsAndLeavesNoFileOrTheOldOne) {
    for (bool append : {false, true}) {
        SCOPED_TRACE(append ? "Append" : "a new file");
        FullDiskRig rig;
        if (!rig.disk.ok()) GTEST_SKIP() << rig.disk.why();
        InDirectory here(rig.dir.path());
        rig.database(numbered(1000));          // more than the slack of the old file's page
        const std::string db = rig.file();
        if (append)
            rig.dir.write("OUT.CSV", "OLD LINE\r\n");
        rig.disk.fill();
        rig.fe.keys("u").key(pc::KEY_F2).key(pc::KEY_F1).keys("out.csv").key(pc::KEY_ENTER);
        if (append)
            rig.fe.key(pc::KEY_F2);
        rig.fe.call([&] {
            EXPECT_EQ(rig.line(22, 2), append ? "File I/O error! Restoring the export file to its prior content..."
                                              : "File I/O error! Attempting to delete corrupted export file...");
        });
        rig.fe.key(pc::KEY_ENTER);
        EXPECT_EQ(rig.run(), -1);
        if (append) {
            EXPECT_EQ(rig.dir.read("OUT.CSV"), "OLD LINE\r\n");
        } else {
            EXPECT_FALSE(rig.dir.exists("OUT.CSV"));
        }
        EXPECT_EQ(rig.file(), db);

        rig.disk.release();
        rig.fe.keys("u").key(pc::KEY_F2).key(pc::KEY_F1).keys("out.csv").key(pc::KEY_ENTER);
        if (append)
            rig.fe.key(pc::KEY_F2);
        EXPECT_EQ(rig.run(), -1);
        std::string out = rig.dir.read("OUT.CSV");
        EXPECT_EQ(out.substr(0, append ? 10 : 0), append ? "OLD LINE\r\n" : "");
        EXPECT_NE(out.find("01/01/26,00:00:00,Record 1000,NONE\r\n"), std::string::npos);
    }
}

}  // namespace
