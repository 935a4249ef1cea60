// Whether a filing of the clock program reached the database: read-only looks at the header
// and at the records behind the ones it counted before the filing.
#include <algorithm>
#include <cstring>

#include "logdb/logdb.h"
#include "pc/dos_files.h"

namespace logdb {

namespace {

// Opens the database for reading and takes its header when it is one. LOGDB_MISSING when
// there is no file; a file shorter than a header (a creation cut short) counts as empty.
log_status open_for_looking(const char* path, uint16_t* h, log_header* header, int32_t* total) {
    *total = 0;
    int opened = pc::dos_open(path, pc::OPEN_READ, h);
    if (opened == pc::DOSERR_FILE_NOT_FOUND || opened == pc::DOSERR_PATH_NOT_FOUND)
        return LOGDB_MISSING;
    if (opened != pc::DOS_OK)
        return LOGDB_IO;
    int64_t size = 0;
    uint32_t got = 0;
    if (pc::dos_file_size(*h, &size) != pc::DOS_OK ||
        (size >= LOG_RECORD_SIZE && pc::dos_read(*h, header, LOG_RECORD_SIZE, &got) != pc::DOS_OK)) {
        pc::dos_close(*h);
        return LOGDB_IO;
    }
    if (size < LOG_RECORD_SIZE)
        return LOGDB_OK;
    log_status rc = got == uint32_t(LOG_RECORD_SIZE) ? log_check_header(header, size) : LOGDB_SHORT;
    if (rc != LOGDB_OK) {
        pc::dos_close(*h);
        return rc;
    }
    *total = header->total_count;
    return LOGDB_OK;
}

bool same_record(const uint8_t* record, const char* date, const log_entry& entry) {
    if (date) {
        // The log manager may have set the inactive mark since.
        if ((record[0] & 0x7F) != uint8_t(date[0]) || std::memcmp(record + 1, date + 1, 7) != 0)
            return false;
    }
    return std::memcmp(record + 9, &entry, LOG_ENTRY_SIZE) == 0;
}

}  // namespace

log_status log_count_records(const char* path, int32_t* total) {
    uint16_t h = 0;
    log_header header;
    log_status rc = open_for_looking(path, &h, &header, total);
    if (rc == LOGDB_OK)
        pc::dos_close(h);
    return rc;
}

log_status log_find_timings(const char* path, const char* date, const log_entry* entries, int count,
                     int32_t after, int32_t* found) {
    *found = 0;
    if (count < 1 || count > LOG_MAX_TIMINGS)
        return LOGDB_IO;
    uint16_t h = 0;
    log_header header;
    int32_t total = 0;
    log_status rc = open_for_looking(path, &h, &header, &total);
    if (rc == LOGDB_MISSING)
        return LOGDB_OK;   // no database: nothing was filed
    if (rc != LOGDB_OK)
        return rc;
    // The records went in behind the `after` the database counted then (later, when the log
    // manager added some meanwhile; earlier only when a zap took records out since).
    int32_t first = std::max<int32_t>(1, std::min<int32_t>(after + 1, total - count + 1));
    // Blocks of records with the last count - 1 of one block read again at the start of the
    // next, so that every run of count records is seen whole once.
    constexpr int BLOCK = 256;
    static uint8_t block[(BLOCK + LOG_MAX_TIMINGS) * LOG_RECORD_SIZE];
    for (int32_t start = first; start + count - 1 <= total && rc == LOGDB_OK && !*found;) {
        int32_t n = std::min<int32_t>(BLOCK + count - 1, total - start + 1);
        uint32_t pos = 0, got = 0;
        uint32_t bytes = uint32_t(n) * LOG_RECORD_SIZE;
        if (pc::dos_seek(h, int64_t(start) * LOG_RECORD_SIZE, pc::SEEK_FROM_START, &pos) != pc::DOS_OK ||
            pc::dos_read(h, block, bytes, &got) != pc::DOS_OK || got != bytes) {
            rc = LOGDB_IO;
            break;
        }
        for (int32_t i = 0; i + count <= n && !*found; ++i) {
            int j = 0;
            while (j < count && same_record(block + size_t(i + j) * LOG_RECORD_SIZE, date, entries[j]))
                ++j;
            if (j == count)
                *found = start + i;
        }
        start += n - (count - 1);
    }
    pc::dos_close(h);
    return rc;
}

}  // namespace logdb
