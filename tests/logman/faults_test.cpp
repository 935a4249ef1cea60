// Injected write failures while the log manager changes the file: it ends with "File I/O
// error", and the file it leaves holds whole records that its header counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/logman/fixture.h"

using namespace logman_test;

namespace {

// The header's counts against the file's records.
void expect_consistent(const Rig& rig) {
    std::string bytes = rig.file();
    ASSERT_EQ((bytes.size() - 79) % 79, 0u);
    log_header h = rig.header();
    int32_t records = int32_t((bytes.size() - 79) / 79), active = 0;
    for (size_t off = 79; off < bytes.size(); off += 79)
        active += (uint8_t(bytes[off]) & 0x80) == 0;
    EXPECT_EQ(int32_t(h.total_count), records);
    EXPECT_EQ(int32_t(h.active_count), active);
    EXPECT_EQ(int32_t(h.inactive_count), records - active);
}

struct fault_case {
    const char* what;
    pc::FileOp op;
    int nth;
    int short_bytes;
};

const fault_case FAULTS[] = {
    {"the record write fails", pc::FileOp::WRITE, 1, -1},
    {"the record write is cut short", pc::FileOp::WRITE, 1, 40},
    {"the header write fails", pc::FileOp::WRITE, 2, -1},
    {"the header write is cut short", pc::FileOp::WRITE, 2, 30},
    {"the flush to the disk fails", pc::FileOp::COMMIT, 1, -1},
};

void expect_fatal(Rig& rig) {
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(22, 2), "File I/O error");
    EXPECT_EQ(rig.attr(22, 2), 0x87);
}

TEST(LogmanFaults, InactivatingOneRecord) {
    // the header announcing the change comes first, then the record and the header
    const fault_case faults[] = {
        {"the announcing header write fails", pc::FileOp::WRITE, 1, -1},
        {"the announcing header write is cut short", pc::FileOp::WRITE, 1, 30},
        {"the announcing header's flush fails", pc::FileOp::COMMIT, 1, -1},
        {"the record write fails", pc::FileOp::WRITE, 2, -1},
        {"the record write is cut short", pc::FileOp::WRITE, 2, 40},
        {"the header write fails", pc::FileOp::WRITE, 3, -1},
        {"the header write is cut short", pc::FileOp::WRITE, 3, 30},
        {"the header's flush fails", pc::FileOp::COMMIT, 2, -1},
    };
    for (const fault_case& f : faults) {
        SCOPED_TRACE(f.what);
        Rig rig;
        rig.database(std::vector<rec>(5, rec{"01/01/26"}));
        rig.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F7);
        rig.fe.call([&] { rig.machine.inject_fault(f.op, f.nth, f.short_bytes); });
        rig.fe.key(pc::KEY_ENTER);
        expect_fatal(rig);
        expect_consistent(rig);
    }
}

TEST(LogmanFaults, CreatingARecord) {
    for (const fault_case& f : FAULTS) {
        SCOPED_TRACE(f.what);
        Rig rig;
        rig.database(std::vector<rec>(5, rec{"01/01/26"}));
        rig.fe.keys("u");
        rig.fe.call([&] { rig.machine.inject_fault(f.op, f.nth, f.short_bytes); });
        rig.fe.key(pc::KEY_F4);
        expect_fatal(rig);
        expect_consistent(rig);
    }
}

TEST(LogmanFaults, InactivatingAllInBlocks) {
    // 20,000 records are ten blocks of the read-ahead buffer. The writes: the header that
    // announces the change (and its sync), each block's records, the data sync, then the
    // closing header: when the records may not be on the disk, no header counts them.
    struct block_fault {
        fault_case fault;
        int32_t inactive;       // what the file then counts
        bool reopened;          // counts that fall short, taken from the marks at the next start
        fault_case also = {"", pc::FileOp::RENAME, 0, -1};   // a second fault (nth 0: none)
    };
    const block_fault block_faults[] = {
        {{"the announcing header fails", pc::FileOp::WRITE, 1, -1}, 0, false},
        {{"the announcing header's sync fails", pc::FileOp::COMMIT, 1, -1}, 0, false},
        {{"the second block fails", pc::FileOp::WRITE, 3, -1}, LOG_AHEAD_RECORDS, false},
        {{"the second block is cut short", pc::FileOp::WRITE, 3, 5000}, LOG_AHEAD_RECORDS, false},
        // the first block's marks are not known to be on the disk: no header counts them
        {{"the second block fails, and so does the sync of the first", pc::FileOp::WRITE, 3, -1},
         LOG_AHEAD_RECORDS, true, {"", pc::FileOp::COMMIT, 2, -1}},
        {{"the closing header fails", pc::FileOp::WRITE, 12, -1}, 20000, true},
        {{"the closing data sync fails", pc::FileOp::COMMIT, 2, -1}, 20000, true},
    };
    // the header the pass writes when nothing fails
    Rig done;
    done.database(std::vector<rec>(20000, rec{"01/01/26"}));
    done.fe.keys("u").key(pc::KEY_F3).key(pc::KEY_ENTER);
    (void)done.run();
    const log_header passed = done.header();
    ASSERT_EQ(int32_t(passed.inactive_count), 20000);
    for (const block_fault& b : block_faults) {
        const fault_case& f = b.fault;
        SCOPED_TRACE(f.what);
        Rig rig;
        rig.database(std::vector<rec>(20000, rec{"01/01/26"}));
        rig.fe.keys("u").key(pc::KEY_F3);
        rig.fe.call([&] {
            rig.machine.inject_fault(f.op, f.nth, f.short_bytes);
            rig.machine.inject_fault(b.also.op, b.also.nth, b.also.short_bytes);
        });
        rig.fe.key(pc::KEY_ENTER);
        expect_fatal(rig);
        if (b.reopened) {
            log_header h = rig.header();
            EXPECT_LT(int64_t(int32_t(h.active_count)) + int32_t(h.inactive_count), int32_t(h.total_count));
            static log_db db;
            ASSERT_EQ(log_open(&db, rig.dir.file("CHRONTBP.L01").c_str()), LOGDB_OK);
            (void)log_close(&db);
            // the announcement carried the pass's date: where the closing header is lost
            // (its page not on the disk at a power cut) the recount writes that header
            h = rig.header();
            EXPECT_STREQ(h.last_manager_date, passed.last_manager_date);
            if (b.inactive == 20000) {
                EXPECT_EQ(std::memcmp(&h, &passed, sizeof h), 0) << "the header the pass wrote";
            }
        }
        expect_consistent(rig);
        EXPECT_EQ(int32_t(rig.header().inactive_count), b.inactive);
    }
}

TEST(LogmanFaults, InactivatingASparseSelection) {
    // records 1 and 200 of 200 carry code X: two runs of writes; the second one fails, and
    // the first is put back with it
    std::vector<rec> records(200, rec{"01/01/26"});
    records[0].code = records[199].code = "X";
    Rig rig;
    rig.database(records);
    std::string before = rig.file();
    rig.fe.keys("c").keys("x").key(pc::KEY_ENTER);
    rig.fe.keys("u").key(pc::KEY_F3);
    rig.fe.call([&] { rig.machine.inject_fault(pc::FileOp::WRITE, 3); });   // after the header, the first run
    rig.fe.key(pc::KEY_ENTER);
    expect_fatal(rig);
    expect_consistent(rig);
    EXPECT_EQ(rig.file().substr(79), before.substr(79));

    // without the failure both are inactive and nothing else changed
    Rig ok;
    ok.database(records);
    ok.fe.keys("c").keys("x").key(pc::KEY_ENTER);
    ok.fe.keys("u").key(pc::KEY_F3).key(pc::KEY_ENTER);
    EXPECT_EQ(ok.run(), -1);
    expect_consistent(ok);
    std::string after = ok.file();
    for (size_t i = 79; i < after.size(); ++i) {
        bool marked = i == 79 || i == 200 * 79;
        ASSERT_EQ(uint8_t(after[i]), uint8_t(before[i]) | (marked ? 0x80 : 0)) << i;
    }
    EXPECT_EQ(int32_t(ok.header().inactive_count), 2);
}

}  // namespace
