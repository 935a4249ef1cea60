// The log database file: creation, appends, failures that must leave the file whole, and
// the log manager's record and header operations.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "logdb/logdb.h"
#include "pc/machine.h"
#include "tests/support/headless_run.h"

using namespace logdb;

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
        EXPECT_EQ(int32_t(h.total_count), (s - 79) / 79);
        EXPECT_EQ(int32_t(h.active_count) + int32_t(h.inactive_count), int32_t(h.total_count));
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
    EXPECT_EQ(int32_t(h.total_count), 0);
    EXPECT_EQ(int32_t(h.active_count), 0);
    EXPECT_EQ(int32_t(h.inactive_count), 0);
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
    EXPECT_EQ(int32_t(after.total_count), 3);
    EXPECT_EQ(int32_t(after.active_count), 3);
    EXPECT_EQ(int32_t(after.inactive_count), 0);
    EXPECT_STREQ(after.last_clock_date, "12/23/26");
    EXPECT_EQ(std::memcmp(after.last_manager_date, h.last_manager_date, 9), 0);
    EXPECT_EQ(std::memcmp(after.last_purge_date, h.last_purge_date, 9), 0);
    EXPECT_EQ(std::memcmp(after.reserved, h.reserved, 9), 0);
    EXPECT_EQ(uint16_t(after.format_mark), 0x1234);
    EXPECT_STREQ(db.record(1).DATE, "12/22/26");
    EXPECT_STREQ(db.record(2).DATE, "12/23/26");
    EXPECT_EQ(std::memcmp(db.record(2).TIME, &E2, 70), 0);
    EXPECT_EQ(std::memcmp(db.record(3).TIME, &E3, 70), 0);
    EXPECT_STREQ(db.record(3).CODE, "      ");
}

// What an append that crashed leaves behind the records the header counts (whole records
// and part of one) is no part of the database: the next append cuts it and puts its own
// records right behind the counted ones, where every reader finds them.
TEST(LogAppend, RecordsTheHeaderDoesNotCountAreCutByTheNextAppend) {
    for (int tail : {30, 2 * 79, 2 * 79 + 30}) {
        SCOPED_TRACE(tail);
        Db db;
        ASSERT_EQ(db.append({E1}), LOGDB_OK);
        db.rig.dir.write("CHRONTBP.L01", db.bytes() + std::string(size_t(tail), 'x'));
        ASSERT_EQ(db.append({E2, E3}), LOGDB_OK);
        db.expect_consistent();
        EXPECT_EQ(db.size(), 4 * 79);
        EXPECT_EQ(std::memcmp(db.record(2).TIME, &E2, 70), 0);
        EXPECT_EQ(std::memcmp(db.record(3).TIME, &E3, 70), 0);
        // The log manager's append does the same.
        db.rig.dir.write("CHRONTBP.L01", db.bytes() + std::string(size_t(tail), 'y'));
        static log_db d;
        ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
        log_record r = make_record("12/24/26", E1);
        ASSERT_EQ(log_append_record(&d, &r, "12/24/26"), LOGDB_OK);
        EXPECT_EQ(int32_t(d.header.total_count), 4);
        EXPECT_EQ(log_close(&d), LOGDB_OK);
        db.expect_consistent();
        EXPECT_STREQ(db.record(4).DATE, "12/24/26");
    }
}

// A creation cut short in its header write leaves the start of a header and nothing else:
// the next log makes the database anew instead of failing for good.
TEST(LogCreate, AHeaderCutShortAtCreationIsMadeAgain) {
    for (size_t cut : {size_t(1), size_t(29), size_t(39), size_t(78)}) {
        SCOPED_TRACE(cut);
        Db db;
        ASSERT_EQ(db.append({}), LOGDB_OK);
        db.rig.dir.write("CHRONTBP.L01", db.bytes().substr(0, cut));
        ASSERT_EQ(db.append({E1}, "12/23/26"), LOGDB_OK);
        EXPECT_EQ(db.size(), 158);
        db.expect_consistent();
        EXPECT_STREQ(db.header().last_clock_date, "12/23/26");
    }
}

// Files under the database's name that are not a log database: neither program writes them,
// and both say why.
TEST(LogCheck, AFileThatIsNotALogDatabaseIsNeverWritten) {
    auto header_with = [](int32_t total, int32_t active, int32_t inactive, int records) {
        log_header h;
        init_log_header(&h, "12/22/26");
        h.total_count = total;
        h.active_count = active;
        h.inactive_count = inactive;
        return std::string(reinterpret_cast<const char*>(&h), 79) + std::string(size_t(records) * 79, 'r');
    };
    std::string noise(1000, 0);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    std::string bad_title = header_with(1, 1, 0, 1);
    bad_title[3] = 'x';
    std::string late_title = header_with(1, 1, 0, 1);
    late_title[25] = 'x';                      // "CHRONOTAB PERSONAL DATA BxSE"
    struct Case { const char* what; std::string bytes; int open_rc; };
    const Case cases[] = {
        {"random bytes", noise, LOGDB_FOREIGN},
        {"a text file", std::string(200, 'a') + "\n", LOGDB_FOREIGN},
        {"a short file that is not the start of a header", "short", LOGDB_SHORT},
        {"another title", bad_title, LOGDB_FOREIGN},
        {"a title that differs only near its end", late_title, LOGDB_FOREIGN},
        {"an active count above the total", header_with(2, 3, 0, 2), LOGDB_FOREIGN},
        {"more records counted than the file holds", header_with(3, 3, 0, 2), LOGDB_FOREIGN},
        {"a negative total", header_with(-1, 0, 0, 1), LOGDB_FOREIGN},
        {"a negative active count", header_with(2, -1, 3, 2), LOGDB_FOREIGN},
        {"an inactive count above the total", header_with(2, 0, 3, 2), LOGDB_FOREIGN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db db;
        db.rig.dir.write("CHRONTBP.L01", c.bytes);
        EXPECT_EQ(db.append({E1}), c.open_rc);
        static log_db d;
        EXPECT_EQ(log_open(&d, db.path.c_str()), c.open_rc);
        EXPECT_FALSE(d.open);
        EXPECT_EQ(db.bytes(), c.bytes);
    }
}

// The format addresses records with signed 32-bit offsets: a database that would grow past
// them is refused, and one of 4 GiB or more is never cut to its length modulo 2^32.
TEST(LogCheck, RecordsBeyondTheFormatsRangeAreRefused) {
    Db db;
    ASSERT_EQ(db.append({}), LOGDB_OK);
    log_header h = db.header();
    h.total_count = h.active_count = LOG_MAX_RECORDS;
    db.rig.dir.write("CHRONTBP.L01", std::string(reinterpret_cast<const char*>(&h), 79));
    std::string file = db.rig.dir.file("CHRONTBP.L01");
    int64_t full = (int64_t(LOG_MAX_RECORDS) + 1) * 79;
    std::filesystem::resize_file(file, uintmax_t(full));   // sparse: the records are zero bytes
    EXPECT_EQ(db.append({E1}), LOGDB_FULL);
    EXPECT_EQ(int64_t(std::filesystem::file_size(file)), full);
    // A count past the range does not fit the format, however long the file.
    h.total_count = h.active_count = LOG_MAX_RECORDS + 1;
    db.rig.dir.write("CHRONTBP.L01", std::string(reinterpret_cast<const char*>(&h), 79));
    std::filesystem::resize_file(file, uintmax_t(full + 79));
    EXPECT_EQ(db.append({E1}), LOGDB_FOREIGN);
    // A file of more than 4 GiB whose header counts two records: what lies behind them is
    // an uncommitted tail, and the append goes behind record 2, not at the length mod 2^32.
    std::filesystem::remove(file);
    ASSERT_EQ(db.append({E1, E2}), LOGDB_OK);
    std::filesystem::resize_file(file, (uintmax_t(1) << 32) + 100);
    ASSERT_EQ(db.append({E3}), LOGDB_OK);
    EXPECT_EQ(std::filesystem::file_size(file), 4u * 79);
    EXPECT_EQ(int32_t(db.header().total_count), 3);
    EXPECT_EQ(std::memcmp(db.record(3).TIME, &E3, 70), 0);
}

// A link to a log database is followed by both programs; a link to any other file is refused
// like the file itself.
TEST(LogCheck, ASymlinkToADatabaseWorksAndOneToAnotherFileIsRefused) {
    Db db;
    ASSERT_EQ(db.append({E1}), LOGDB_OK);
    std::string link = db.rig.dir.file("CHRONTBP.L01"), target = db.rig.dir.file("real.db");
    std::filesystem::rename(link, target);
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(db.append({E2}), LOGDB_OK);
    static log_db d;
    ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
    log_record r = make_record("12/24/26", E3);
    ASSERT_EQ(log_append_record(&d, &r, "12/24/26"), LOGDB_OK);
    EXPECT_EQ(log_close(&d), LOGDB_OK);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(int32_t(db.header().total_count), 3);
    db.expect_consistent();

    std::string text(100, 't');
    db.rig.dir.write("notes.txt", text);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(db.rig.dir.file("notes.txt"), link);
    EXPECT_EQ(db.append({E1}), LOGDB_FOREIGN);
    EXPECT_EQ(log_open(&d, db.path.c_str()), LOGDB_FOREIGN);
    EXPECT_EQ(db.rig.dir.read("notes.txt"), text);
}

// Every write the append makes, failing at once or after part of its bytes, and the commit:
// the file stays exactly as it was and the call reports the failure.
TEST(LogAppend, InjectedFailuresLeaveTheFileAsItWas) {
    struct Case { pc::FileOp op; int nth; int short_bytes; };
    const Case cases[] = {
        // the three records, written in one go
        {pc::FileOp::WRITE, 1, -1}, {pc::FileOp::WRITE, 1, 0}, {pc::FileOp::WRITE, 1, 40},
        {pc::FileOp::WRITE, 1, 2 * 79 + 1},
        {pc::FileOp::WRITE, 2, -1}, {pc::FileOp::WRITE, 2, 30},   // the header
        {pc::FileOp::COMMIT, 1, -1}, {pc::FileOp::COMMIT, 2, -1}, // records, then header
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
        EXPECT_EQ(int32_t(db.header().total_count), 3);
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
    EXPECT_EQ(int32_t(d.header.total_count), n);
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
    EXPECT_EQ(log_close(&d), LOGDB_OK);
}

// Behind the records the header copy counts nothing is rewritten: an uncommitted tail (or
// records a clock filed since the copy was taken) stays as it is.
TEST(LogWrite, OnlyCountedRecordsAreRewritten) {
    Db db;
    fill(db, 5);
    std::string b = db.bytes();
    int32_t four = 4;
    b.replace(58, 4, reinterpret_cast<const char*>(&four), 4);
    b.replace(62, 4, reinterpret_cast<const char*>(&four), 4);
    db.rig.dir.write("CHRONTBP.L01", b + std::string(40, 't'));
    static log_db d;
    ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
    log_record r;
    ASSERT_EQ(log_read_record(&d, 4, &r), LOGDB_OK);
    log_record two[2] = {r, r};
    EXPECT_EQ(log_write_record(&d, 5, &r), LOGDB_END);
    EXPECT_EQ(log_write_record(&d, 9, &r), LOGDB_END);
    EXPECT_EQ(log_write_records(&d, 4, 2, two), LOGDB_END);
    EXPECT_EQ(log_write_record(&d, 4, &r), LOGDB_OK);   // as it was
    EXPECT_EQ(log_close(&d), LOGDB_OK);
    EXPECT_EQ(db.bytes(), b + std::string(40, 't'));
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
    EXPECT_EQ(int32_t(h.total_count), 7);
    EXPECT_EQ(int32_t(h.active_count), 6);
    EXPECT_EQ(int32_t(h.inactive_count), 1);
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
    EXPECT_EQ(int32_t(db.header().active_count), 7);
    EXPECT_EQ(int32_t(db.header().inactive_count), 0);
    EXPECT_EQ(log_close(&d), LOGDB_OK);
}

// Counts that a run cut short between its record writes and its header left off the marks:
// an announced change (the counts fall short of the total) is taken from the marks when the
// file is opened; counts that add up but cannot take a change are taken from them then.
TEST(LogWrite, CountsOffTheMarksAreTakenFromTheRecords) {
    Db db;
    fill(db, 5);
    std::string b = db.bytes();
    b[2 * 79] = char(uint8_t(b[2 * 79]) | 0x80);    // record 2 marked
    b[4 * 79] = char(uint8_t(b[4 * 79]) | 0x80);    // record 4 marked
    int32_t announced[3] = {5, 3, 0};               // total, active lowered, inactive not raised
    std::memcpy(&b[58], announced, 12);
    db.rig.dir.write("CHRONTBP.L01", b);
    static log_db d;
    ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
    EXPECT_EQ(int32_t(d.header.active_count), 3);
    EXPECT_EQ(int32_t(d.header.inactive_count), 2);
    EXPECT_EQ(int32_t(db.header().inactive_count), 2);        // written back
    EXPECT_EQ(log_close(&d), LOGDB_OK);

    // The clock files behind such counts and carries their shortfall: still found.
    std::memcpy(&b[58], announced, 12);
    db.rig.dir.write("CHRONTBP.L01", b);
    ASSERT_EQ(db.append({E1}), LOGDB_OK);
    ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
    EXPECT_EQ(int32_t(d.header.total_count), 6);
    EXPECT_EQ(int32_t(d.header.active_count), 4);
    EXPECT_EQ(int32_t(d.header.inactive_count), 2);
    EXPECT_EQ(log_close(&d), LOGDB_OK);

    int32_t stale[3] = {5, 5, 0};                    // an older writer's counts
    std::memcpy(&b[58], stale, 12);
    db.rig.dir.write("CHRONTBP.L01", b);
    ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
    log_record r;
    ASSERT_EQ(log_read_record(&d, 2, &r), LOGDB_OK);
    set_record_inactive(&r, false);
    ASSERT_EQ(log_announce_marks(&d, +1), LOGDB_OK);
    ASSERT_EQ(log_write_record(&d, 2, &r), LOGDB_OK);
    ASSERT_EQ(log_write_header(&d, +1, "12/24/26"), LOGDB_OK);
    EXPECT_EQ(int32_t(db.header().active_count), 4);          // record 4 is still inactive
    EXPECT_EQ(int32_t(db.header().inactive_count), 1);
    EXPECT_EQ(log_close(&d), LOGDB_OK);
    db.expect_consistent();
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
    EXPECT_EQ(int32_t(db.header().active_count), 6);
    EXPECT_EQ(int32_t(db.header().inactive_count), 4);
    ASSERT_EQ(log_append_timings(db.path.c_str(), "12/23/26", &E1, 1, nullptr), LOGDB_OK);
    EXPECT_EQ(int32_t(d.header.total_count), 10);
    ASSERT_EQ(log_read_header(&d), LOGDB_OK);
    EXPECT_EQ(int32_t(d.header.total_count), 11);
    EXPECT_EQ(log_close(&d), LOGDB_OK);
}

TEST(LogWrite, ManagerAppendCountsAndFailuresCutBack) {
    Db db;
    fill(db, 3);
    static log_db d;
    ASSERT_EQ(log_open(&d, db.path.c_str()), LOGDB_OK);
    log_record r = make_record("12/24/26", E2);
    ASSERT_EQ(log_append_record(&d, &r, "12/24/26"), LOGDB_OK);
    EXPECT_EQ(int32_t(d.header.total_count), 4);
    EXPECT_EQ(int32_t(d.header.active_count), 4);
    EXPECT_STREQ(d.header.last_manager_date, "12/24/26");
    db.expect_consistent();
    std::string before = db.bytes();
    for (int nth : {1, 2}) {   // the record, then the header
        for (int short_bytes : {-1, 33}) {
            db.rig.machine.inject_fault(pc::FileOp::WRITE, nth, short_bytes);
            EXPECT_EQ(log_append_record(&d, &r, "12/25/26"), LOGDB_IO);
            EXPECT_EQ(db.bytes(), before);
            EXPECT_EQ(int32_t(d.header.total_count), 4);
        }
    }
    // A failed header write puts the old header back whole.
    db.rig.machine.inject_fault(pc::FileOp::WRITE, 1, 40);
    EXPECT_EQ(log_write_header(&d, -1, "12/25/26"), LOGDB_IO);
    EXPECT_EQ(db.bytes(), before);
    EXPECT_EQ(log_close(&d), LOGDB_OK);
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
    EXPECT_EQ(int32_t(d.header.total_count), 2);
    EXPECT_EQ(int32_t(db.header().total_count), 2);
    EXPECT_STREQ(db.header().last_manager_date, "12/24/26");
    log_record r;
    EXPECT_EQ(log_read_record(&d, 3, &r), LOGDB_END);
    // The clock's append goes to the file now named, too.
    ASSERT_EQ(db.append({E1}), LOGDB_OK);
    EXPECT_EQ(int32_t(db.header().total_count), 3);
    db.expect_consistent();
    // A database removed under the log manager: nothing is written to the lost file.
    ASSERT_EQ(std::remove(db.rig.dir.file("CHRONTBP.L01").c_str()), 0);
    EXPECT_EQ(log_write_header(&d, 0, "12/25/26"), LOGDB_IO);
    EXPECT_EQ(log_append_record(&d, &r, "12/25/26"), LOGDB_IO);
    EXPECT_EQ(log_close(&d), LOGDB_OK);
}

}  // namespace
