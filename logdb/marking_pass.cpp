// The pass that sets the inactive mark of many records (Inactivate All): the marks are set
// in the read-ahead buffer where the records were read and written back in runs, so the
// pass costs about one read and one write of the records it changes, under one lock.
#include <bit>
#include <cstring>

#include "logdb/logdb.h"
#include "pc/dos_files.h"

namespace logdb {

namespace {

// A run of marked records goes on over up to this many unmarked ones (5 KB), written again
// as they are: a dense selection makes a few large writes, a sparse one small ones.
constexpr int32_t RUN_GAP = 64;

// The first marked record of the buffer at index from or after it, or -1.
int32_t next_marked(const log_db* db, int32_t from) {
    for (int32_t w = from / 64; w < LOG_AHEAD_RECORDS / 64; ++w) {
        uint64_t bits = db->marked_bits[w];
        if (w == from / 64)
            bits &= ~uint64_t(0) << (from % 64);
        if (bits)
            return w * 64 + std::countr_zero(bits);
    }
    return -1;
}

bool write_records(log_db* db, int32_t first_index, int32_t last_index) {
    uint32_t count = uint32_t(last_index - first_index + 1) * LOG_RECORD_SIZE, written = 0;
    int64_t offset = int64_t(db->ahead_first + first_index) * LOG_RECORD_SIZE;
    return pc::dos_write_at(db->handle, offset, db->ahead + size_t(first_index) * LOG_RECORD_SIZE,
                            count, &written) == pc::DOS_OK && written == count;
}

bool write_header(log_db* db, const log_header* header) {
    uint32_t written = 0;
    return pc::dos_write_at(db->handle, 0, header, LOG_RECORD_SIZE, &written) == pc::DOS_OK &&
           written == uint32_t(LOG_RECORD_SIZE);
}

void forget_marks(log_db* db) {
    db->marked = 0;
    std::memset(db->marked_bits, 0, sizeof db->marked_bits);
}

}  // namespace

log_status log_begin_marking(log_db* db, const char* manager_date) {
    log_status rc = log_lock(db);
    if (rc != LOGDB_OK)
        return rc;
    rc = log_read_header(db);
    // counts that do not add up are taken from the marks first (before any mark is set)
    if (rc == LOGDB_OK && int64_t(db->header.active_count) + db->header.inactive_count != db->header.total_count)
        rc = log_write_header(db, 0, manager_date);
    if (rc != LOGDB_OK) {
        (void)log_unlock(db);   // the failure that matters is rc
        return rc;
    }
    log_forget_ahead(db);
    forget_marks(db);
    db->marking_base = db->header;
    db->marks_written = 0;
    db->writeback_from = db->writeback_to = 0;
    db->marking_announced = false;
    std::memcpy(db->marking_date, manager_date, 8);
    db->marking_date[8] = 0;
    db->marking = true;
    return LOGDB_OK;
}

void log_mark_inactive(log_db* db, int32_t n) {
    int32_t i = n - db->ahead_first;
    if (!db->marking || i < 0 || i >= db->ahead_count)
        return;
    uint8_t& first = db->ahead[size_t(i) * LOG_RECORD_SIZE];
    if (first & LOG_INACTIVE_MARK)
        return;
    first = uint8_t(first | LOG_INACTIVE_MARK);
    db->marked_bits[i / 64] |= uint64_t(1) << (i % 64);
    ++db->marked;
}

namespace {

// The header as the pass found it, with the records marked so far counted.
log_header counted(const log_db* db) {
    log_header h = db->marking_base;
    h.active_count -= db->marks_written;
    h.inactive_count += db->marks_written;
    std::memcpy(h.last_manager_date, db->marking_date, 9);
    return h;
}

}  // namespace

log_status log_write_marks(log_db* db) {
    if (db->marked == 0)
        return LOGDB_OK;
    if (!db->marking_announced) {
        // every active record may lose its mark: the counts fall short of the total until
        // the end of the pass writes them
        log_status rc = log_announce_marks(db, -db->marking_base.active_count, db->marking_date);
        if (rc != LOGDB_OK) {
            for (int32_t i = next_marked(db, 0); i >= 0; i = next_marked(db, i + 1))
                db->ahead[size_t(i) * LOG_RECORD_SIZE] &= uint8_t(~LOG_INACTIVE_MARK);
            forget_marks(db);
            return rc;
        }
        db->marking_announced = true;
    }
    int32_t lo = next_marked(db, 0), hi = lo;
    bool failed = false;
    for (int32_t i = lo; i >= 0 && !failed;) {
        int32_t end = i, next = next_marked(db, i + 1);
        while (next >= 0 && next - end - 1 <= RUN_GAP) {
            end = next;
            next = next_marked(db, next + 1);
        }
        failed = !write_records(db, i, end);
        hi = end;
        i = next;
    }
    if (failed) {
        // Back as it was: the marks out of the buffer, the runs so far written again, and,
        // once the records marked before are on the disk, the header with their counts.
        for (int32_t i = lo; i >= 0; i = next_marked(db, i + 1))
            db->ahead[size_t(i) * LOG_RECORD_SIZE] &= uint8_t(~LOG_INACTIVE_MARK);
        write_records(db, lo, hi);
        log_header h = counted(db);
        if (pc::dos_commit_data(db->handle) == pc::DOS_OK && write_header(db, &h)) {
            db->header = h;
            db->announced = 0;
        }
        forget_marks(db);
        return LOGDB_IO;
    }
    db->marks_written += db->marked;
    // the disk may start on these records now, a piece at a time; log_end_marking waits
    int64_t from = int64_t(db->ahead_first + lo) * LOG_RECORD_SIZE;
    if (db->writeback_to <= db->writeback_from)
        db->writeback_from = from;
    db->writeback_to = int64_t(db->ahead_first + hi + 1) * LOG_RECORD_SIZE;
    if (db->writeback_to - db->writeback_from >= pc::DOS_WRITEBACK_PIECE) {
        pc::dos_start_writeback(db->handle, db->writeback_from, db->writeback_to - db->writeback_from);
        db->writeback_from = db->writeback_to;
    }
    forget_marks(db);
    return LOGDB_OK;
}

log_status log_end_marking(log_db* db) {
    if (!db->marking)
        return LOGDB_OK;
    log_status rc = log_write_marks(db);
    if (rc == LOGDB_OK && db->marking_announced) {
        // The marks to the disk first, then the counts that complete the announced change.
        // Until the disk has those (or when they are not written), its header announces the
        // change, and the next opening takes the same counts from the marks.
        if (pc::dos_commit_data(db->handle) != pc::DOS_OK)
            rc = LOGDB_IO;
        log_header h = counted(db);
        if (rc == LOGDB_OK && !write_header(db, &h))
            rc = LOGDB_IO;
        if (rc == LOGDB_OK)
            db->header = h;
        db->announced = 0;
    }
    db->marking = false;
    log_status urc = log_unlock(db);
    return rc != LOGDB_OK ? rc : urc;
}

}  // namespace logdb
