// The log database file: creation, appends, failures that must leave the file whole, and
// the log manager's record and header operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "logman/logdb/logdb.h"
#include "pc/machine.h"
#include "tests/support/headless_run.h"

namespace {

using testing_support::HeadlessRig;

log_entry make_entry(const char* time, const char* note, const char* code) {
    log_entry e;
    std::memset(&e, ' ', sizeof e);
    std::memcpy(e.TIME, time, 9);
    std::memcpy(e.NOTE, note, std::strlen(note));
    e.NOTE[53] = 0;
    std::memcpy(e.CODE, code, std::strlen(code));
    e.CODE[6] = 0;
    return e;
}

log_record make_record(const char* date, const log_entry& e) {
    log_record r;
    std::memcpy(r.DATE, date, 9);
    std::memcpy(r.TIME, &e, sizeof e);
    return r;
}

struct Db {
    HeadlessRig rig;
    std::string path = rig.dir.path() + LOG_FILE_NAME;   // HVDIR followed by "\CHRONTBP.L01"
    std::string bytes() const { return rig.dir.read("CHRONTBP.L01"); }
    long size() const { return rig.dir.size("CHRONTBP.L01"); }
    log_header header() const {
        log_header h;
        std::string b = bytes();
        EXPECT_GE(b.size(), sizeof h);
        std::memcpy(&h, b.data(), sizeof h);
        return h;
    }
    log_record record(int n) const {
        log_record r;
        std::memcpy(&r, bytes().data() + n * 79, sizeof r);
        return r;
    }
    // Every writer keeps these: the header counts the whole records present, and the file
    // holds nothing but whole records.
    void expect_consistent() const {
        long s = size();
        ASSERT_GE(s, 79);
        EXPECT_EQ((s - 79) % 79, 0) << "a torn record";
        log_header h = header();
        EXPECT_EQ(h.total_count, (s - 79) / 79);
        EXPECT_EQ(h.active_count + h.inactive_count, h.total_count);
    }
    int append(std::initializer_list<log_entry> es, const char* today = "12/22/26") {
        log_entry buf[16];
        int n = 0;
        for (const auto& e : es) buf[n++] = e;
        return log_append_timings(path.c_str(), today, buf, n, nullptr);
    }
};

const log_entry E1 = make_entry("01:02:03", "Writing the report", "RPT");
const log_entry E2 = make_entry("00:10:00", "Phone call", "CALL");
const log_entry E3 = make_entry("23:59:59", "Long one", "");

TEST(LogCreate, OneTimingIntoAMissingDatabaseMakesHeaderAndRecord) {
    Db db;
    ASSERT_EQ(db.append({E1}), LOGDB_OK);
    ASSERT_EQ(db.size(), 158);
    std::string b = db.bytes();
    // The header, byte for byte where the layout fixes it.
    EXPECT_EQ(b.substr(0, 29), std::string("CHRONOTAB PERSONAL DATA BASE\0", 29));
    EXPECT_EQ(b.substr(29, 9), std::string("12/22/26\0", 9));
    EXPECT_EQ(b.substr(38, 9), std::string("00/00/00\0", 9));
    EXPECT_EQ(b.substr(47, 9), std::string("00/00/00\0", 9));
    EXPECT_EQ(b.substr(56, 2), std::string("\x65\x00", 2));
    EXPECT_EQ(b.substr(58, 4), std::string("\x01\0\0\0", 4));   // total
    EXPECT_EQ(b.substr(62, 4), std::string("\x01\0\0\0", 4));   // active
    EXPECT_EQ(b.substr(66, 4), std::string("\0\0\0\0", 4));     // inactive
    // The record: the date text, then the clock's 70-byte entry unchanged.
    EXPECT_EQ(b.substr(79, 9), std::string("12/22/26\0", 9));
    EXPECT_EQ(b.substr(88, 70), std::string(reinterpret_cast<const char*>(&E1), 70));
    EXPECT_EQ(b.substr(97, 18), "Writing the report");
    EXPECT_EQ(b.substr(151, 7), std::string("RPT   \0", 7));
}

TEST(LogCreate, NothingToFileStillCreatesTheHeaderOnly) {
    Db db;
    ASSERT_EQ(db.append({}), LOGDB_OK);
    EXPECT_EQ(db.size(), 79);
    log_header h = db.header();
    EXPECT_EQ(h.total_count, 0);
    EXPECT_EQ(h.active_count, 0);
    EXPECT_EQ(h.inactive_count, 0);
    EXPECT_STREQ(h.last_clock_date, "12/22/26");
    // An existing header is left alone by an empty log.
    std::string before = db.bytes();
    ASSERT_EQ(db.append({}, "01/05/27"), LOGDB_OK);
    EXPECT_EQ(db.bytes(), before);
}

TEST(LogAppend, CountsAddUpAndTheManagersFieldsAreCarriedOver) {
    Db db;
    ASSERT_EQ(db.append({E1}), LOGDB_OK);
    // The log manager's fields as it might have left them.
    std::string b = db.bytes();
    log_header h;
    std::memcpy(&h, b.data(), 79);
    std::memcpy(h.last_manager_date, "11/30/26", 9);
    std::memcpy(h.last_purge_date, "10/01/26", 9);
    std::memcpy(h.reserved, "RSV\x01\x02\x03\x04\x05", 9);
    h.format_mark = 0x1234;
    h.inactive_count = 0;
    b.replace(0, 79, reinterpret_cast<const char*>(&h), 79);
    db.rig.dir.write("CHRONTBP.L01", b);

    ASSERT_EQ(db.append({E2, E3}, "12/23/26"), LOGDB_OK);
    EXPECT_EQ(db.size(), 316);
    log_header after = db.header();
    EXPECT_EQ(after.total_count, 3);
    EXPECT_EQ(after.active_count, 3);
    EXPECT_EQ(after.inactive_count, 0);
    EXPECT_STREQ(after.last_clock_date, "12/23/26");
    EXPECT_EQ(std::memcmp(after.last_manager_date, h.last_manager_date, 9), 0);
    EXPECT_EQ(std::memcmp(after.last_purge_date, h.last_purge_date, 9), 0);
    EXPECT_EQ(std::memcmp(after.reserved, h.reserved, 9), 0);
    EXPECT_EQ(after.format_mark, 0x1234);
    EXPECT_STREQ(db.record(1).DATE, "12/22/26");
    EXPECT_STREQ(db.record(2).DATE, "12/23/26");
    EXPECT_EQ(std::memcmp(db.record(2).TIME, &E2, 70), 0);
    EXPECT_EQ(std::memcmp(db.record(3).TIME, &E3, 70), 0);
    EXPECT_STREQ(db.record(3).CODE, "      ");
}

TEST(LogAppend, TornTailFromACrashIsReplacedByTheNextRecord) {
    Db db;
    ASSERT_EQ(db.append({E1}), LOGDB_OK);
    db.rig.dir.write("CHRONTBP.L01", db.bytes() + std::string(30, 'x'));
    ASSERT_EQ(db.append({E2}), LOGDB_OK);
    db.expect_consistent();
    EXPECT_EQ(db.size(), 237);
    EXPECT_EQ(std::memcmp(db.record(2).TIME, &E2, 70), 0);
}

TEST(LogAppend, NotADatabaseIsNeverWritten) {
    Db db;
    db.rig.dir.write("CHRONTBP.L01", "short");
    EXPECT_NE(db.append({E1}), LOGDB_OK);
    EXPECT_EQ(db.bytes(), "short");
}

// Every write the append makes, failing at once or after part of its bytes, and the commit:
// the file stays exactly as it was and the call reports the failure.
TEST(LogAppend, InjectedFailuresLeaveTheFileAsItWas) {
    struct Case { pc::FileOp op; int nth; int short_bytes; };
    const Case cases[] = {
        {pc::FileOp::WRITE, 1, -1}, {pc::FileOp::WRITE, 1, 0}, {pc::FileOp::WRITE, 1, 40},
        {pc::FileOp::WRITE, 2, 78}, {pc::FileOp::WRITE, 3, 1},    // the third record
        {pc::FileOp::WRITE, 4, -1}, {pc::FileOp::WRITE, 4, 30},   // the header
        {pc::FileOp::COMMIT, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << int(c.op) << " nth " << c.nth << " short " << c.short_bytes);
        Db db;
        ASSERT_EQ(db.append({E1, E2}), LOGDB_OK);
        std::string before = db.bytes();
        db.rig.machine.inject_fault(c.op, c.nth, c.short_bytes);
        int appended = -1;
        log_entry es[3] = {E1, E2, E3};
        EXPECT_EQ(log_append_timings(db.path.c_str(), "12/23/26", es, 3, &appended), LOGDB_IO);
        EXPECT_EQ(appended, 0);
        EXPECT_EQ(db.bytes(), before);
        db.expect_consistent();
        // The next log works normally.
        ASSERT_EQ(db.append({E3}), LOGDB_OK);
        EXPECT_EQ(db.header().total_count, 3);
        db.expect_consistent();
    }
}

TEST(LogCreate, FailedHeaderWriteLeavesNoDatabase) {
    for (int short_bytes : {-1, 20}) {
        Db db;
        db.rig.machine.inject_fault(pc::FileOp::WRITE, 1, short_bytes);
        EXPECT_EQ(db.append({E1}), LOGDB_IO);
        EXPECT_FALSE(db.rig.dir.exists("CHRONTBP.L01"));
    }
}

TEST(LogAppend, MissingDirectoryFails) {
    HeadlessRig rig;
    std::string path = rig.dir.path() + "\\NOWHERE" + LOG_FILE_NAME;
    EXPECT_EQ(log_append_timings(path.c_str(), "12/22/26", &E1, 1, nullptr), LOGDB_IO);
}

// --- the log manager's side ---------------------------------------------------------------

TEST(LogOpen, MissingAndShortFilesAreRefusedAndNothingIsCreated) {
    Db db;
    static log_db d;
    EXPECT_EQ(log_open(&d, db.path.c_str()), LOGDB_MISSING);
    EXPECT_FALSE(db.rig.dir.exists("CHRONTBP.L01"));
    db.rig.dir.write("CHRONTBP.L01", std::string(78, 'a'));
    EXPECT_EQ(log_open(&d, db.path.c_str()), LOGDB_SHORT);
    EXPECT_FALSE(d.open);
}

// A database of `n` records whose record i has the note "record i".
std::string db_bytes(int n) {
    log_header h;
    init_log_header(&h, "12/22/26");
    h.total_count = h.active_count = n;
    std::string b(reinterpret_cast<const char*>(&h), 79);
    for (int i = 1; i <= n; ++i) {
        char note[54];
        std::snprintf(note, sizeof note, "record %d", i);
        log_record r = make_record("12/22/26", make_entry("00:00:01", note, "X"));
        b.append(reinterpret_cast<const char*>(&r), 79);
    }
    return b;
}

void fill(Db& db, int n) { db.rig.dir.write("CHRONTBP.L01", db_bytes(n)); }

int note_number(const log_record& r) {
    int n = -1;
    std::sscanf(r.NOTE, "record %d", &n);
    return n;
}

TEST(LogRead, ForwardAndBackwardPassesReadEveryRecordAndStopAtTheEnds) {
    Db db;
    const int n = 3 * LOG_AHEAD_RECORDS + 17;
    fill(db, n);
    static log_db d;
    ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
    EXPECT_EQ(d.header.total_count, n);
    log_record r;
    for (int i = 1; i <= n; ++i) {
        ASSERT_EQ(log_read_record(&d, i, &r), LOGDB_OK) << i;
        ASSERT_EQ(note_number(r), i);
    }
    EXPECT_EQ(log_read_record(&d, n + 1, &r), LOGDB_END);
    for (int i = n; i >= 1; --i) {
        ASSERT_EQ(log_read_record(&d, i, &r), LOGDB_OK) << i;
        ASSERT_EQ(note_number(r), i);
    }
    EXPECT_EQ(log_read_record(&d, 0, &r), LOGDB_END);
    // Jumps, and a record that a clock appended after the buffer met the end of the file.
    ASSERT_EQ(log_read_record(&d, n - 2, &r), LOGDB_OK);
    EXPECT_EQ(note_number(r), n - 2);
    ASSERT_EQ(log_append_timings(db.path.c_str(), "12/23/26", &E1, 1, nullptr), LOGDB_OK);
    ASSERT_EQ(log_read_record(&d, n + 1, &r), LOGDB_OK);
    EXPECT_EQ(std::memcmp(r.TIME, &E1, 70), 0);
    log_close(&d);
}

TEST(LogRead, HeaderCountingMoreThanTheFileHoldsEndsAtThePhysicalEnd) {
    Db db;
    fill(db, 5);
    std::string b = db.bytes();
    int32_t lie = 9;
    b.replace(58, 4, reinterpret_cast<const char*>(&lie), 4);
    db.rig.dir.write("CHRONTBP.L01", b.substr(0, b.size() - 40));   // record 5 torn
    static log_db d;
    ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
    log_record r;
    EXPECT_EQ(log_read_record(&d, 4, &r), LOGDB_OK);
    EXPECT_EQ(log_read_record(&d, 5, &r), LOGDB_END);
    EXPECT_EQ(log_read_record(&d, 9, &r), LOGDB_END);
    // Only the records present are rewritten: never one past the physical end.
    int32_t present = 0;
    ASSERT_EQ(log_records_present(&d, &present), LOGDB_OK);
    EXPECT_EQ(present, 4);
    log_record two[2] = {r, r};
    EXPECT_EQ(log_write_record(&d, 5, &r), LOGDB_END);
    EXPECT_EQ(log_write_record(&d, 9, &r), LOGDB_END);
    EXPECT_EQ(log_write_records(&d, 4, 2, two), LOGDB_END);
    EXPECT_EQ(log_write_record(&d, 4, &r), LOGDB_OK);   // as it was
    log_close(&d);
    EXPECT_EQ(db.bytes(), b.substr(0, b.size() - 40));
}

TEST(LogWrite, InactivatingChangesOneByteAndCountsTimingsFiledMeanwhile) {
    Db db;
    fill(db, 5);
    static log_db d;
    ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
    log_record r;
    ASSERT_EQ(log_read_record(&d, 2, &r), LOGDB_OK);   // buffered before the change
    std::string before = db.bytes();
    // A resident clock files two timings behind the log manager's back.
    log_entry two[2] = {E1, E2};
    ASSERT_EQ(log_append_timings(db.path.c_str(), "12/23/26", two, 2, nullptr), LOGDB_OK);

    set_record_inactive(&r, true);
    ASSERT_EQ(log_write_record(&d, 2, &r), LOGDB_OK);
    ASSERT_EQ(log_write_header(&d, -1, "12/24/26"), LOGDB_OK);
    std::string after = db.bytes();
    EXPECT_EQ(uint8_t(after[2 * 79]), 0xB1);
    for (size_t i = 79; i < before.size(); ++i)
        if (i != 2 * 79) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    log_header h = db.header();
    EXPECT_EQ(h.total_count, 7);
    EXPECT_EQ(h.active_count, 6);
    EXPECT_EQ(h.inactive_count, 1);
    EXPECT_STREQ(h.last_manager_date, "12/24/26");
    EXPECT_STREQ(h.last_clock_date, "12/23/26");
    EXPECT_EQ(std::memcmp(&d.header, &h, 79), 0);
    db.expect_consistent();
    // The read-ahead buffer shows the new byte; reactivating restores the old one.
    log_record again;
    ASSERT_EQ(log_read_record(&d, 2, &again), LOGDB_OK);
    EXPECT_TRUE(record_inactive(&again));
    set_record_inactive(&again, false);
    ASSERT_EQ(log_write_record(&d, 2, &again), LOGDB_OK);
    ASSERT_EQ(log_write_header(&d, +1, "12/24/26"), LOGDB_OK);
    EXPECT_EQ(db.bytes()[2 * 79], before[2 * 79]);
    EXPECT_EQ(db.header().active_count, 7);
    EXPECT_EQ(db.header().inactive_count, 0);
    log_close(&d);
}

TEST(LogWrite, BlockWriteAndHeaderReread) {
    Db db;
    fill(db, 10);
    static log_db d;
    ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
    log_record r[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(log_read_record(&d, 3 + i, &r[i]), LOGDB_OK);
        set_record_inactive(&r[i], true);
    }
    ASSERT_EQ(log_lock(&d), LOGDB_OK);
    ASSERT_EQ(log_write_records(&d, 3, 4, r), LOGDB_OK);
    ASSERT_EQ(log_write_header(&d, -4, "12/24/26"), LOGDB_OK);   // nested in the lock
    ASSERT_EQ(log_unlock(&d), LOGDB_OK);
    log_record x;
    for (int i = 1; i <= 10; ++i) {
        ASSERT_EQ(log_read_record(&d, i, &x), LOGDB_OK);
        EXPECT_EQ(record_inactive(&x), i >= 3 && i <= 6) << i;
    }
    EXPECT_EQ(db.header().active_count, 6);
    EXPECT_EQ(db.header().inactive_count, 4);
    ASSERT_EQ(log_append_timings(db.path.c_str(), "12/23/26", &E1, 1, nullptr), LOGDB_OK);
    EXPECT_EQ(d.header.total_count, 10);
    ASSERT_EQ(log_read_header(&d), LOGDB_OK);
    EXPECT_EQ(d.header.total_count, 11);
    log_close(&d);
}

TEST(LogWrite, ManagerAppendCountsAndFailuresCutBack) {
    Db db;
    fill(db, 3);
    static log_db d;
    ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
    log_record r = make_record("12/24/26", E2);
    ASSERT_EQ(log_append_record(&d, &r, "12/24/26"), LOGDB_OK);
    EXPECT_EQ(d.header.total_count, 4);
    EXPECT_EQ(d.header.active_count, 4);
    EXPECT_STREQ(d.header.last_manager_date, "12/24/26");
    db.expect_consistent();
    std::string before = db.bytes();
    for (int nth : {1, 2}) {   // the record, then the header
        for (int short_bytes : {-1, 33}) {
            db.rig.machine.inject_fault(pc::FileOp::WRITE, nth, short_bytes);
            EXPECT_EQ(log_append_record(&d, &r, "12/25/26"), LOGDB_IO);
            EXPECT_EQ(db.bytes(), before);
            EXPECT_EQ(d.header.total_count, 4);
        }
    }
    // A failed header write puts the old header back whole.
    db.rig.machine.inject_fault(pc::FileOp::WRITE, 1, 40);
    EXPECT_EQ(log_write_header(&d, -1, "12/25/26"), LOGDB_IO);
    EXPECT_EQ(db.bytes(), before);
    log_close(&d);
}

TEST(LogLock, ADatabaseReplacedByAZapIsFollowed) {
    Db db;
    fill(db, 4);
    static log_db d;
    ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
    // Another program renames a rebuilt file of two records over the name.
    db.rig.dir.write("CHRONTBP.$$A", db_bytes(2));
    ASSERT_EQ(std::rename(db.rig.dir.file("CHRONTBP.$$A").c_str(), db.rig.dir.file("CHRONTBP.L01").c_str()), 0);

    ASSERT_EQ(log_write_header(&d, 0, "12/24/26"), LOGDB_OK);
    EXPECT_EQ(d.header.total_count, 2);
    EXPECT_EQ(db.header().total_count, 2);
    EXPECT_STREQ(db.header().last_manager_date, "12/24/26");
    log_record r;
    EXPECT_EQ(log_read_record(&d, 3, &r), LOGDB_END);
    // The clock's append goes to the file now named, too.
    ASSERT_EQ(db.append({E1}), LOGDB_OK);
    EXPECT_EQ(db.header().total_count, 3);
    db.expect_consistent();
    // A database removed under the log manager: nothing is written to the lost file.
    ASSERT_EQ(std::remove(db.rig.dir.file("CHRONTBP.L01").c_str()), 0);
    EXPECT_EQ(log_write_header(&d, 0, "12/25/26"), LOGDB_IO);
    EXPECT_EQ(log_append_record(&d, &r, "12/25/26"), LOGDB_IO);
    log_close(&d);
}

}  // namespace
