// The log database file: creation, appends under the lock, the log manager's record and
// header operations, and the read-ahead buffer.
#include "logdb/logdb.h"

#include <cstring>

#include "pc/dos_files.h"

namespace logdb {

namespace {

// --- plain file steps ----------------------------------------------------------------------

log_status seek_to(uint16_t h, int64_t offset) {
    uint32_t pos = 0;
    return pc::dos_seek(h, offset, pc::SEEK_FROM_START, &pos) == pc::DOS_OK ? LOGDB_OK : LOGDB_IO;
}

log_status write_at(uint16_t h, int64_t offset, const void* data, uint32_t count) {
    if (seek_to(h, offset) != LOGDB_OK)
        return LOGDB_IO;
    uint32_t written = 0;
    int rc = pc::dos_write(h, data, count, &written);
    return rc == pc::DOS_OK && written == count ? LOGDB_OK : LOGDB_IO;
}

// Reads up to count bytes at offset; *got receives what came.
log_status read_at(uint16_t h, int64_t offset, void* data, uint32_t count, uint32_t* got) {
    *got = 0;
    if (seek_to(h, offset) != LOGDB_OK)
        return LOGDB_IO;
    return pc::dos_read(h, data, count, got) == pc::DOS_OK ? LOGDB_OK : LOGDB_IO;
}

// Cuts the file back (or out) to length bytes: a write of 0 bytes at that position.
log_status truncate_to(uint16_t h, int64_t length) {
    if (seek_to(h, length) != LOGDB_OK)
        return LOGDB_IO;
    uint32_t written = 0;
    char none = 0;
    return pc::dos_write(h, &none, 0, &written) == pc::DOS_OK ? LOGDB_OK : LOGDB_IO;
}

log_status read_header(uint16_t h, log_header* header) {
    uint32_t got = 0;
    if (read_at(h, 0, header, LOG_RECORD_SIZE, &got) != LOGDB_OK)
        return LOGDB_IO;
    return got == LOG_RECORD_SIZE ? LOGDB_OK : LOGDB_SHORT;
}

// The header, taken only when the file is a log database (log_check_header). *size (may be
// null) receives the file's length.
log_status read_checked_header(uint16_t h, log_header* header, int64_t* size = nullptr) {
    int64_t length = 0;
    if (pc::dos_file_size(h, &length) != pc::DOS_OK)
        return LOGDB_IO;
    if (size)
        *size = length;
    if (length < LOG_RECORD_SIZE)
        return LOGDB_SHORT;
    log_header fresh;
    log_status rc = read_header(h, &fresh);
    if (rc == LOGDB_OK)
        rc = log_check_header(&fresh, length);
    if (rc == LOGDB_OK)
        *header = fresh;
    return rc;
}

// Takes the exclusive lock on *h and makes sure the handle still names path: when the file
// was replaced (a zap renamed its new file over the name) the handle is closed and the file
// now named is opened and locked instead. *replaced tells whether that happened.
log_status lock_named_file(uint16_t* h, const char* path, bool* replaced) {
    *replaced = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (pc::dos_lock(*h) != pc::DOS_OK)
            return LOGDB_IO;
        bool same = false;
        if (pc::dos_same_file(*h, path, &same) != pc::DOS_OK)
            return LOGDB_IO;
        if (same)
            return LOGDB_OK;
        // Another file has the name now (or none: then the database is gone and nothing
        // may be written to the old one).
        uint16_t now_named = 0;
        if (pc::dos_open(path, pc::OPEN_READ_WRITE, &now_named) != pc::DOS_OK) {
            pc::dos_unlock(*h);
            return LOGDB_IO;
        }
        pc::dos_unlock(*h);
        pc::dos_close(*h);
        *h = now_named;
        *replaced = true;
    }
    return LOGDB_IO;
}

// What an append does to the header besides writing the records.
struct header_change {
    int32_t total, active, inactive;
    bool manager;          // which date it sets: last_manager_date, else last_clock_date
    const char* date;
};

// With the lock held: appends count records (each LOG_RECORD_SIZE bytes) behind the records
// the header counts, in one write, forces them to the disk, then changes and writes the
// header and forces it. Whatever lay behind the counted records is cut first. All or
// nothing: on failure the file is cut back to the counted records and the old header put
// back. *result receives the header as written.
log_status append_locked(uint16_t h, const uint8_t* records, int count, const header_change& change,
                  log_header* result) {
    int64_t size = 0;
    log_header old;
    log_status rc = read_checked_header(h, &old, &size);
    if (rc != LOGDB_OK)
        return rc;
    if (int64_t(old.total_count) + count > LOG_MAX_RECORDS)
        return LOGDB_FULL;
    int64_t end = (int64_t(old.total_count) + 1) * LOG_RECORD_SIZE;
    if (size > end && truncate_to(h, end) != LOGDB_OK)
        return LOGDB_IO;

    bool failed = write_at(h, end, records, uint32_t(count) * LOG_RECORD_SIZE) != LOGDB_OK ||
                  pc::dos_commit(h) != pc::DOS_OK;
    log_header updated = old;
    if (!failed) {
        updated.total_count += change.total;
        updated.active_count += change.active;
        updated.inactive_count += change.inactive;
        std::memcpy(change.manager ? updated.last_manager_date : updated.last_clock_date,
                    change.date, 8);
        (change.manager ? updated.last_manager_date : updated.last_clock_date)[8] = 0;
        failed = write_at(h, 0, &updated, LOG_RECORD_SIZE) != LOGDB_OK;
        if (!failed)
            failed = pc::dos_commit(h) != pc::DOS_OK;
        if (failed)
            (void)write_at(h, 0, &old, LOG_RECORD_SIZE);   // best effort: the failure is said
    }
    if (failed) {
        (void)truncate_to(h, end);
        pc::dos_commit(h);
        return LOGDB_IO;
    }
    *result = updated;
    return LOGDB_OK;
}

// The few bytes of a file shorter than a header are what a creation that was cut short
// left when they begin as a header does: the file holds no record and may be made anew.
bool torn_creation(uint16_t h, int64_t size) {
    char head[LOG_RECORD_SIZE];
    uint32_t got = 0;
    if (size <= 0 || size >= LOG_RECORD_SIZE || read_at(h, 0, head, uint32_t(size), &got) != LOGDB_OK ||
        got != uint32_t(size))
        return false;
    size_t n = size_t(size) < sizeof LOG_TITLE ? size_t(size) : sizeof LOG_TITLE;
    return std::memcmp(head, LOG_TITLE, n) == 0;
}

}  // namespace

// --- header helpers --------------------------------------------------------------------------

void init_log_header(log_header* header, const char* today) {
    std::memset(header, 0, sizeof *header);
    std::memcpy(header->title, LOG_TITLE, sizeof LOG_TITLE);
    std::memcpy(header->last_clock_date, today, 8);
    std::memcpy(header->last_manager_date, NO_DATE, sizeof NO_DATE);
    std::memcpy(header->last_purge_date, NO_DATE, sizeof NO_DATE);
    header->format_mark = LOG_FORMAT_MARK;
}

log_status log_check_header(const log_header* header, int64_t size) {
    if (size < LOG_RECORD_SIZE)
        return LOGDB_SHORT;
    if (std::memcmp(header->title, LOG_TITLE, sizeof LOG_TITLE) != 0)
        return LOGDB_FOREIGN;
    int32_t total = header->total_count;
    if (total < 0 || total > LOG_MAX_RECORDS || total > (size - LOG_RECORD_SIZE) / LOG_RECORD_SIZE)
        return LOGDB_FOREIGN;
    if (header->active_count < 0 || header->active_count > total || header->inactive_count < 0 ||
        header->inactive_count > total)
        return LOGDB_FOREIGN;
    return LOGDB_OK;
}

bool record_inactive(const log_record* record) {
    return (uint8_t(record->DATE[0]) & LOG_INACTIVE_MARK) != 0;
}

void set_record_inactive(log_record* record, bool inactive) {
    uint8_t b = uint8_t(record->DATE[0]);
    record->DATE[0] = char(inactive ? (b | LOG_INACTIVE_MARK) : (b & ~LOG_INACTIVE_MARK));
}

// --- the clock program's side ---------------------------------------------------------------

log_status log_append_timings(const char* path, const char* today, const log_entry* entries, int count,
                       int* appended) {
    if (appended)
        *appended = 0;
    uint16_t h = 0;
    bool created = false;
    int rc = pc::dos_open(path, pc::OPEN_READ_WRITE, &h);
    if (rc == pc::DOSERR_FILE_NOT_FOUND) {
        rc = pc::dos_create_new(path, 0, &h);
        if (rc == pc::DOS_OK)
            created = true;
        else if (rc == pc::DOSERR_FILE_EXISTS)   // another program made it just now
            rc = pc::dos_open(path, pc::OPEN_READ_WRITE, &h);
    }
    if (rc != pc::DOS_OK)
        return LOGDB_IO;

    bool replaced = false;
    if (lock_named_file(&h, path, &replaced) != LOGDB_OK) {
        pc::dos_close(h);
        return LOGDB_IO;
    }
    log_status result = LOGDB_OK;
    int64_t size = 0;
    if (pc::dos_file_size(h, &size) != pc::DOS_OK) {
        result = LOGDB_IO;
    } else if (size == 0 || torn_creation(h, size)) {
        // A new file (ours, or one whose maker waits for the lock behind us, or one whose
        // making was cut short): its header.
        log_header header;
        init_log_header(&header, today);
        if ((size > 0 && truncate_to(h, 0) != LOGDB_OK) ||
            write_at(h, 0, &header, LOG_RECORD_SIZE) != LOGDB_OK || pc::dos_commit(h) != pc::DOS_OK) {
            (void)truncate_to(h, 0);
            result = LOGDB_IO;
        }
        size = 0;
    }
    if (result == LOGDB_OK && (count < 0 || count > LOG_MAX_TIMINGS))
        result = LOGDB_IO;
    if (result == LOGDB_OK && count == 0) {
        log_header header;   // nothing to file: still no success over a file that is not ours
        result = read_checked_header(h, &header);
    }
    if (result == LOGDB_OK && count > 0) {
        uint8_t block[LOG_MAX_TIMINGS * LOG_RECORD_SIZE];
        for (int i = 0; i < count; ++i) {
            uint8_t* rec = block + size_t(i) * LOG_RECORD_SIZE;
            std::memcpy(rec, today, 8);
            rec[8] = 0;
            std::memcpy(rec + 9, &entries[i], LOG_ENTRY_SIZE);
        }
        header_change change{count, count, 0, false, today};
        log_header written;
        result = append_locked(h, block, count, change, &written);
        if (result == LOGDB_OK && appended)
            *appended = count;
    }
    pc::dos_unlock(h);
    pc::dos_close(h);
    if (result != LOGDB_OK && created && size == 0) {
        // The file this call made never got its header: leave no empty database behind.
        int64_t now = 0;
        uint16_t check = 0;
        if (pc::dos_open(path, pc::OPEN_READ, &check) == pc::DOS_OK) {
            bool empty = pc::dos_file_size(check, &now) == pc::DOS_OK && now == 0;
            pc::dos_close(check);
            if (empty)
                pc::dos_delete(path);
        }
    }
    return result;
}

// --- the log manager's side ---------------------------------------------------------------

namespace {

bool counts_add_up(const log_header& h) {
    return int64_t(h.active_count) + h.inactive_count == h.total_count;
}

// The active and inactive counts of *header taken from the marks of the records it counts,
// read through the read-ahead buffer (which is then forgotten).
log_status count_marks(log_db* db, log_header* header) {
    int32_t total = header->total_count, inactive = 0;
    db->ahead_count = 0;
    for (int32_t n = 1; n <= total;) {
        int32_t want = total - n + 1 < LOG_AHEAD_RECORDS ? total - n + 1 : LOG_AHEAD_RECORDS;
        uint32_t got = 0;
        if (read_at(db->handle, int64_t(n) * LOG_RECORD_SIZE, db->ahead, uint32_t(want) * LOG_RECORD_SIZE,
                    &got) != LOGDB_OK || got != uint32_t(want) * LOG_RECORD_SIZE)
            return LOGDB_IO;
        for (int32_t i = 0; i < want; ++i)
            inactive += (db->ahead[size_t(i) * LOG_RECORD_SIZE] & LOG_INACTIVE_MARK) != 0;
        n += want;
    }
    header->inactive_count = inactive;
    header->active_count = total - inactive;
    return LOGDB_OK;
}

// Writes *header at offset 0 and forces it to the disk; a failed write puts *old back. The
// header is rewritten in place (the file's length stays), so the data sync is the whole of
// it: the file's times are not worth a journal commit.
log_status put_header_forced(log_db* db, const log_header* header, const log_header* old) {
    log_status rc = write_at(db->handle, 0, header, LOG_RECORD_SIZE);
    if (rc == LOGDB_OK)
        rc = pc::dos_commit_data(db->handle) == pc::DOS_OK ? LOGDB_OK : LOGDB_IO;
    if (rc != LOGDB_OK)
        (void)write_at(db->handle, 0, old, LOG_RECORD_SIZE);   // no torn header
    return rc;
}

// Under the lock: the header from the file, with counts that do not add up taken from the
// marks and written back.
log_status take_header(log_db* db, log_header* out) {
    log_status rc = read_checked_header(db->handle, out);
    if (rc != LOGDB_OK || counts_add_up(*out))
        return rc;
    log_header old = *out;
    rc = count_marks(db, out);
    return rc == LOGDB_OK ? put_header_forced(db, out, &old) : rc;
}

}  // namespace

log_status log_open(log_db* db, const char* path) {
    db->open = false;
    db->lock_depth = 0;
    db->ahead_first = 0;
    db->ahead_count = 0;
    db->marking = false;
    db->marked = 0;
    size_t len = std::strlen(path);
    if (len >= sizeof db->path)
        return LOGDB_IO;
    if (path != db->path)
        std::memcpy(db->path, path, len + 1);
    int opened = pc::dos_open(db->path, pc::OPEN_READ_WRITE, &db->handle);
    if (opened == pc::DOSERR_FILE_NOT_FOUND || opened == pc::DOSERR_PATH_NOT_FOUND)
        return LOGDB_MISSING;
    if (opened != pc::DOS_OK)
        return LOGDB_IO;
    log_status rc = read_checked_header(db->handle, &db->header);
    if (rc != LOGDB_OK) {
        pc::dos_close(db->handle);
        return rc;
    }
    db->open = true;
    db->announced = 0;
    if (!counts_add_up(db->header)) {
        rc = log_lock(db);
        if (rc == LOGDB_OK) {
            rc = take_header(db, &db->header);
            log_status urc = log_unlock(db);
            rc = rc != LOGDB_OK ? rc : urc;
        }
        if (rc != LOGDB_OK) {
            (void)log_close(db);   // the failure that matters is rc
            return rc;
        }
    }
    return LOGDB_OK;
}

log_status log_check_file(const char* path) {
    uint16_t h = 0;
    int opened = pc::dos_open(path, pc::OPEN_READ, &h);
    if (opened == pc::DOSERR_FILE_NOT_FOUND || opened == pc::DOSERR_PATH_NOT_FOUND)
        return LOGDB_MISSING;
    if (opened != pc::DOS_OK)
        return LOGDB_IO;
    log_header header;
    log_status rc = read_checked_header(h, &header);
    pc::dos_close(h);
    return rc;
}

log_status log_close(log_db* db) {
    if (!db->open)
        return LOGDB_OK;
    db->open = false;
    db->lock_depth = 0;
    db->ahead_count = 0;
    db->marking = false;
    db->marked = 0;
    return pc::dos_close(db->handle) == pc::DOS_OK ? LOGDB_OK : LOGDB_IO;
}

log_status log_reopen(log_db* db) {
    log_status rc = log_close(db);
    log_status orc = log_open(db, db->path);
    return orc != LOGDB_OK ? orc : rc;
}

void log_forget_ahead(log_db* db) {
    db->ahead_count = 0;
}

const log_record* log_record_at_filling(log_db* db, int32_t n, log_status* rc) {
    *rc = LOGDB_END;
    if (n < 1)
        return nullptr;
    *rc = LOGDB_IO;
    if (!db->open)
        return nullptr;
    if (n < db->ahead_first || n >= db->ahead_first + db->ahead_count) {
        // Stepping backwards fills the buffer with the records before n; otherwise with n
        // and those after it.
        int32_t first = n;
        if (db->ahead_count > 0 && n == db->ahead_first - 1)
            first = n - LOG_AHEAD_RECORDS + 1 < 1 ? 1 : n - LOG_AHEAD_RECORDS + 1;
        // the marks set in the buffer go to the file before it is read again
        if (db->marked > 0 && log_write_marks(db) != LOGDB_OK)
            return nullptr;
        uint32_t got = 0;
        db->ahead_count = 0;
        if (pc::dos_read_at(db->handle, int64_t(first) * LOG_RECORD_SIZE, db->ahead, sizeof db->ahead, &got) != pc::DOS_OK)
            return nullptr;
        db->ahead_first = first;
        db->ahead_count = int32_t(got / LOG_RECORD_SIZE);
        if (n >= db->ahead_first + db->ahead_count) {
            *rc = LOGDB_END;
            return nullptr;
        }
    }
    *rc = LOGDB_OK;
    return reinterpret_cast<const log_record*>(db->ahead + size_t(n - db->ahead_first) * LOG_RECORD_SIZE);
}

log_status log_lock(log_db* db) {
    if (!db->open)
        return LOGDB_IO;
    if (db->lock_depth > 0) {
        ++db->lock_depth;
        return LOGDB_OK;
    }
    bool replaced = false;
    if (lock_named_file(&db->handle, db->path, &replaced) != LOGDB_OK) {
        if (replaced)
            db->ahead_count = 0;
        return LOGDB_IO;
    }
    db->lock_depth = 1;
    if (replaced) {
        db->ahead_count = 0;
        log_status rc = read_checked_header(db->handle, &db->header);
        if (rc != LOGDB_OK) {
            (void)log_unlock(db);   // the failure that matters is rc
            return rc;
        }
    }
    return LOGDB_OK;
}

log_status log_unlock(log_db* db) {
    if (!db->open || db->lock_depth == 0)
        return LOGDB_OK;
    if (--db->lock_depth > 0)
        return LOGDB_OK;
    return pc::dos_unlock(db->handle) == pc::DOS_OK ? LOGDB_OK : LOGDB_IO;
}

log_status log_write_records(log_db* db, int32_t first, int32_t count, const log_record* records) {
    if (!db->open || first < 1 || count < 0)
        return LOGDB_IO;
    if (count == 0)
        return LOGDB_OK;
    int32_t present = 0;
    log_status rc = log_records_present(db, &present);
    if (rc != LOGDB_OK)
        return rc;
    if (present > db->header.total_count)
        present = db->header.total_count;   // behind the counted records nothing is rewritten
    if (first > present || count > present - first + 1)
        return LOGDB_END;
    rc = write_at(db->handle, int64_t(first) * LOG_RECORD_SIZE, records,
                  uint32_t(count) * LOG_RECORD_SIZE);
    // Keep the read-ahead buffer as the file is: copy what overlaps it, or forget it when
    // the file may now hold part of the write.
    int32_t lo = first > db->ahead_first ? first : db->ahead_first;
    int32_t hi_a = db->ahead_first + db->ahead_count, hi_w = first + count;
    int32_t hi = hi_a < hi_w ? hi_a : hi_w;
    if (lo < hi) {
        if (rc == LOGDB_OK)
            std::memcpy(db->ahead + size_t(lo - db->ahead_first) * LOG_RECORD_SIZE,
                        records + (lo - first), size_t(hi - lo) * LOG_RECORD_SIZE);
        else
            db->ahead_count = 0;
    }
    return rc;
}

log_status log_records_present(log_db* db, int32_t* count) {
    *count = 0;
    int64_t size = 0;
    if (log_file_size(db, &size) != LOGDB_OK)
        return LOGDB_IO;
    int64_t whole = size >= LOG_RECORD_SIZE ? (size - LOG_RECORD_SIZE) / LOG_RECORD_SIZE : 0;
    *count = int32_t(whole < LOG_MAX_RECORDS ? whole : LOG_MAX_RECORDS);
    return LOGDB_OK;
}

log_status log_write_record(log_db* db, int32_t n, const log_record* record) {
    return log_write_records(db, n, 1, record);
}

log_status log_read_header(log_db* db) {
    if (!db->open)
        return LOGDB_IO;
    return read_checked_header(db->handle, &db->header);
}

log_status log_announce_marks(log_db* db, int delta, const char* manager_date) {
    if (delta == 0)
        return LOGDB_OK;
    log_status rc = log_lock(db);
    if (rc != LOGDB_OK)
        return rc;
    log_header fresh;
    rc = take_header(db, &fresh);
    // The records about to change still carry the marks they lose, so the count that loses
    // them holds them; one that does not was left off the marks by an older writer.
    auto fits = [&] { return delta < 0 ? -delta <= fresh.active_count : delta <= fresh.inactive_count; };
    if (rc == LOGDB_OK && !fits()) {
        rc = count_marks(db, &fresh);
        if (rc == LOGDB_OK && !fits())
            rc = LOGDB_IO;
    }
    if (rc == LOGDB_OK) {
        log_header old = fresh;
        if (delta < 0)
            fresh.active_count += delta;
        else
            fresh.inactive_count -= delta;
        if (manager_date) {
            std::memcpy(fresh.last_manager_date, manager_date, 8);
            fresh.last_manager_date[8] = 0;
        }
        rc = put_header_forced(db, &fresh, &old);
        if (rc == LOGDB_OK) {
            db->header = fresh;
            db->announced = delta;
        }
    }
    log_status urc = log_unlock(db);
    return rc != LOGDB_OK ? rc : urc;
}

log_status log_write_header(log_db* db, int delta, const char* manager_date) {
    log_status rc = log_lock(db);
    if (rc != LOGDB_OK)
        return rc;
    log_header fresh;
    rc = read_checked_header(db->handle, &fresh);
    if (rc == LOGDB_OK) {
        log_header old = fresh;
        bool applied = false;
        if (db->announced != 0 && db->announced == delta) {
            // the losing count was lowered when the change was announced
            if (delta > 0)
                fresh.active_count += delta;
            else
                fresh.inactive_count -= delta;
            applied = true;
        } else if (counts_add_up(fresh) &&
                   (delta > 0 ? delta <= fresh.inactive_count : -delta <= fresh.active_count)) {
            fresh.active_count += delta;
            fresh.inactive_count -= delta;
            applied = true;
        }
        db->announced = 0;
        // Counts that do not add up, or that could not take the change, are taken from the
        // marks, which show it already.
        if (!applied || !counts_add_up(fresh))
            rc = count_marks(db, &fresh);
        std::memcpy(fresh.last_manager_date, manager_date, 8);
        fresh.last_manager_date[8] = 0;
        if (rc == LOGDB_OK)
            rc = put_header_forced(db, &fresh, &old);
        if (rc == LOGDB_OK)
            db->header = fresh;
    }
    log_status urc = log_unlock(db);
    return rc != LOGDB_OK ? rc : urc;
}

log_status log_append_record(log_db* db, const log_record* record, const char* manager_date) {
    return log_append_records(db, record, 1, manager_date);
}

log_status log_append_records(log_db* db, const log_record* records, int32_t count, const char* manager_date) {
    int32_t inactive = 0;
    for (int32_t i = 0; i < count; ++i)
        inactive += record_inactive(&records[i]) ? 1 : 0;
    log_status rc = log_lock(db);
    if (rc != LOGDB_OK)
        return rc;
    header_change change{count, count - inactive, inactive, true, manager_date};
    log_header written;
    rc = append_locked(db->handle, reinterpret_cast<const uint8_t*>(records), count, change, &written);
    if (rc == LOGDB_OK)
        db->header = written;
    log_status urc = log_unlock(db);
    return rc != LOGDB_OK ? rc : urc;
}

log_status log_put_header(log_db* db) {
    if (!db->open)
        return LOGDB_IO;
    return write_at(db->handle, 0, &db->header, LOG_RECORD_SIZE);
}

log_status log_commit(log_db* db) {
    if (!db->open)
        return LOGDB_IO;
    return pc::dos_commit(db->handle) == pc::DOS_OK ? LOGDB_OK : LOGDB_IO;
}

log_status log_file_size(log_db* db, int64_t* size) {
    if (!db->open)
        return LOGDB_IO;
    return pc::dos_file_size(db->handle, size) == pc::DOS_OK ? LOGDB_OK : LOGDB_IO;
}

}  // namespace logdb
