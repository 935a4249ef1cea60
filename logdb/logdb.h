// The log database "CHRONTBP.L01": the one file of finished timings, shared by the clock
// program (which creates it and appends timings) and the log manager (which reads it,
// rewrites records in place, appends records made by hand and rebuilds it in a zap).
//
// The file is a sequence of 79-byte records: record 0 is the header, records 1 to
// total_count are the log records; record n begins at byte n * 79. Integers are
// little-endian, texts are fixed-width and zero-terminated.
//
// The header is the commit point. New records go at 79 * (total_count + 1), in one write,
// and are forced to the disk before the header that counts them is written and forced in
// its turn; whatever lies behind the records the header counts (the records of an append
// that was cut short, or part of one) is not part of the database: no reader sees it and
// the next append cuts it. So the header always counts the records that are there, after
// a crash at any point as after a failed write.
//
// A file is written only when it is a log database: its header must carry the title and
// counts that the file and the format can hold (log_check_header). Anything else is
// refused, before the first write and whenever the header is read again.
//
// Sharing: a resident clock program may file a timing while the log manager is open. Every
// append and every header update therefore holds the file's exclusive lock, checks after
// locking that the path still names the locked file (a zap may have renamed a new file over
// it) and re-reads the header under the lock before changing its counters.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace logdb {

// --- layout --------------------------------------------------------------------------------

constexpr int LOG_RECORD_SIZE = 79;
constexpr int LOG_ENTRY_SIZE = 70;                 // a log record without its date
constexpr uint16_t LOG_FORMAT_MARK = 101;
constexpr const char LOG_TITLE[] = "CHRONOTAB PERSONAL DATA BASE";
constexpr const char LOG_FILE_NAME[] = "\\CHRONTBP.L01";   // behind the installation directory
constexpr const char NO_DATE[] = "00/00/00";
constexpr uint8_t LOG_INACTIVE_MARK = 0x80;        // bit 7 of a record's first byte
constexpr int32_t LOG_NEARLY_FULL = 2000000;       // more than this warns at start-up
constexpr int32_t LOG_TAG_LIMIT = 300000;          // tags only up to this many records
// The most records a database holds: every record's offset n * 79, and the end of the file,
// stay within a signed 32-bit value, as the file's format addresses them.
constexpr int32_t LOG_MAX_RECORDS = 27183336;
static_assert((int64_t(LOG_MAX_RECORDS) + 1) * 79 <= INT32_MAX &&
              (int64_t(LOG_MAX_RECORDS) + 2) * 79 > INT32_MAX);

static_assert(std::endian::native == std::endian::little, "the file's integers are little-endian");

#pragma pack(push, 1)
// Record 0.
struct log_header {
    char title[29];              // LOG_TITLE and its zero byte
    char last_clock_date[9];     // MM/DD/YY: the clock program's last append
    char last_manager_date[9];   // the log manager's last write; NO_DATE until then
    char last_purge_date[9];     // the last zap; NO_DATE until then
    uint16_t format_mark;        // LOG_FORMAT_MARK; carried over, never read
    int32_t total_count;         // log records in the file
    int32_t active_count;        // of which the inactive mark is clear
    int32_t inactive_count;      // of which the inactive mark is set
    char reserved[9];            // carried over unchanged
};
// Records 1 to total_count. Bytes 9 to 78 are the clock's log entry, byte for byte.
struct log_record {
    char DATE[9];                // MM/DD/YY; bit 7 of DATE[0] is the inactive mark
    char TIME[9];                // elapsed HH:MM:SS
    char NOTE[54];               // 53 characters padded with spaces
    char CODE[7];                // 6 characters padded with spaces; "NONE  " when none
};
// What the clock program keeps for each clock and files behind the date text.
struct log_entry {
    char TIME[9];
    char NOTE[54];
    char CODE[7];
};
#pragma pack(pop)

static_assert(sizeof(log_header) == LOG_RECORD_SIZE);
static_assert(offsetof(log_header, title) == 0);
static_assert(offsetof(log_header, last_clock_date) == 29);
static_assert(offsetof(log_header, last_manager_date) == 38);
static_assert(offsetof(log_header, last_purge_date) == 47);
static_assert(offsetof(log_header, format_mark) == 56);
static_assert(offsetof(log_header, total_count) == 58);
static_assert(offsetof(log_header, active_count) == 62);
static_assert(offsetof(log_header, inactive_count) == 66);
static_assert(offsetof(log_header, reserved) == 70);
static_assert(sizeof(log_record) == LOG_RECORD_SIZE);
static_assert(offsetof(log_record, DATE) == 0);
static_assert(offsetof(log_record, TIME) == 9);
static_assert(offsetof(log_record, NOTE) == 18);
static_assert(offsetof(log_record, CODE) == 72);
static_assert(sizeof(log_entry) == LOG_ENTRY_SIZE);
static_assert(offsetof(log_entry, NOTE) == 9 && offsetof(log_entry, CODE) == 63);

// --- results -------------------------------------------------------------------------------

// What every operation on the database returns; a result is never to be dropped.
enum [[nodiscard]] log_status : int {
    LOGDB_OK = 0,
    LOGDB_END = 1,        // the record lies beyond the physical end of the file
    LOGDB_MISSING = 2,    // the file does not exist
    LOGDB_IO = 3,         // a read, write, seek, lock or open failed
    LOGDB_SHORT = 4,      // the header cannot be read in full (not a database)
    LOGDB_FOREIGN = 5,    // the file is not a log database (log_check_header); never written
    LOGDB_FULL = 6,       // the records would not fit the format (LOG_MAX_RECORDS)
};

// --- dates ---------------------------------------------------------------------------------

// "MM/DD/YY" and a zero byte for a date; the year as its last two digits, "00" when the year
// does not print as four digits.
void format_date_text(char out[9], int year, int month, int day);
// Today's date text from the DOS clock.
void today_date_text(char out[9]);
// The four-digit year of a two-digit one: 80-99 are 19YY, 00-79 are 20YY.
inline int window_year(int yy) {
    return yy >= 80 ? 1900 + yy : 2000 + yy;
}
// A date's eight characters as one word, the first the lowest byte and its inactive mark
// left out, with each of the six digits less '0' and the characters between them (positions
// 2 and 5) as 0: *d. 0 when all six are digits, otherwise the top bit of a byte that is not.
inline uint64_t date_not_digits(const char* date, uint64_t* d) {
    uint64_t w;
    std::memcpy(&w, date, 8);
    w &= ~uint64_t(LOG_INACTIVE_MARK);
    // a digit comes out at most 9; a byte below '0' comes out with its top bit set, and the
    // lowest digit out of range is always seen (nothing borrows or carries into it)
    constexpr uint64_t DIGITS = 0xFFFF00FFFF00FFFFULL;
    const uint64_t less = w - (0x3030303030303030ULL & DIGITS);
    const uint64_t up_to_top = 0x7676007676007676ULL;   // 7Fh less 9 for each digit
    *d = less & DIGITS;
    return (less | (less + up_to_top)) & 0x8080808080808080ULL & DIGITS;
}
// A number that orders date texts by calendar: YY (through the century window), then MM,
// then DD, read from character positions 6, 0 and 3. "00/00/00" orders before every real
// date. Bit 7 of the first character (the inactive mark) is ignored. Characters that are not
// digits count as 0 (date_order_key_general).
int32_t date_order_key_general(const char* date);
// The same, taken inline for the usual date of six digits: a pass over the selection works
// it out for every record. Its eight characters are taken as one word, the first the lowest
// byte.
inline int32_t date_order_key(const char* date) {
    uint64_t d;
    if (date_not_digits(date, &d) != 0)
        return date_order_key_general(date);
    // each pair of digits as tens and units in the lower byte of the pair
    const uint64_t v = d * 10 + (d >> 8);
    const int32_t mm = int32_t(v & 0xFF), dd = int32_t((v >> 24) & 0xFF), yy = int32_t((v >> 48) & 0xFF);
    const int32_t mmdd = mm * 100 + dd;
    if ((yy | mmdd) == 0 && date[2] == '/' && date[5] == '/')
        return -1;                               // "00/00/00", the no-date text
    return window_year(yy) * 10000 + mmdd;
}
// The order of date_order_key as a word a pass compares without working the numbers out:
// the digits of the year (the tens moved through the century window, 80-99 first), of the
// month and of the day, a byte each, the year's tens highest; the lowest bit set for every
// date, so that 0 stays for the no-date text. date_pass_key_of takes date_order_key's
// number (-1 or a year of the window with a month and a day below 100) to the same word.
inline uint64_t date_pass_key_of(int32_t key) {
    if (key < 0)
        return 0;
    const uint64_t y = uint64_t(key / 10000 - 1980), m = uint64_t(key / 100 % 100), d = uint64_t(key % 100);
    return (y / 10) << 56 | (y % 10) << 48 | (m / 10) << 40 | (m % 10) << 32 | (d / 10) << 16 | (d % 10) << 8 | 1;
}
uint64_t date_pass_key_general(const char* date);   // date_pass_key_of(date_order_key(date))
inline uint64_t date_pass_key(const char* date) {
    uint64_t d;
    // digits only, and not all of them 0 (the no-date text, or one that only looks like it)
    const uint64_t not_digits = date_not_digits(date, &d);
    if ((not_digits | uint64_t(d == 0)) != 0) [[unlikely]]
        return date_pass_key_general(date);
    // month, day and year as the bytes from the lowest, turned highest first and the year
    // brought to the top: year's tens, units, month's tens, units, 0, day's tens, units, 0
    const uint64_t turned = __builtin_bswap64(d);
    uint64_t key = (turned >> 16) | (turned << 48);
    // the century window on the year's tens: 8 and 9 first, then 0 to 7
    key += uint64_t(2) << 56;
    if ((key >> 56) >= 10)
        key -= uint64_t(10) << 56;
    return key | 1;
}
// Negative, 0 or positive as a is earlier than, the same day as, or later than b.
int compare_dates(const char* a, const char* b);
// b when b is later than a, otherwise a (a on a tie).
const char* later_date(const char* a, const char* b);

// --- header helpers ------------------------------------------------------------------------

// A new file's header: title, last_clock_date = today, no manager or purge date, the format
// mark, all counts 0, reserved bytes zero.
void init_log_header(log_header* header, const char* today);
bool record_inactive(const log_record* record);
// Whether a header read from a file of `size` bytes belongs to a log database that may be
// written: the title, and counts that are not negative and that the file holds (total_count
// whole records behind the header) and the format can address. LOGDB_OK or LOGDB_FOREIGN;
// LOGDB_SHORT when the file is shorter than a header.
log_status log_check_header(const log_header* header, int64_t size);
void set_record_inactive(log_record* record, bool inactive);

// --- the clock program's side -------------------------------------------------------------

constexpr int LOG_MAX_TIMINGS = 16;   // entries one call may file (the clock has nine)

// Files `count` entries (0 to LOG_MAX_TIMINGS) behind today's date text, creating the database
// with a new header first when it is missing (or when its creation was cut short and left
// part of a header and nothing else). All or nothing: on any failure the file is cut back to
// the records its header counts and the header keeps its counts. Returns LOGDB_OK or the
// failure: LOGDB_FOREIGN, and nothing written, for a file that is not a log database;
// LOGDB_FULL when the records would not fit the format.
// `appended` (may be null) receives the records written, count or 0.
log_status log_append_timings(const char* path, const char* today, const log_entry* entries, int count,
                       int* appended);

// The records the database counts (0 when there is none, or only part of a header):
// LOGDB_OK or LOGDB_MISSING, else the failure. Nothing is written.
log_status log_count_records(const char* path, int32_t* total);
// Whether the database holds `count` records one after another, each the date text (not
// compared when null; the inactive mark is ignored) and its entry, behind record `after`
// (the records counted before they were filed). *found receives the number of the first of
// them, or 0. Nothing is written.
log_status log_find_timings(const char* path, const char* date, const log_entry* entries, int count,
                     int32_t after, int32_t* found);

// --- the log manager's side ---------------------------------------------------------------

// Records read in one go by a pass over the file: 158 KB, a block the kernel's own
// read-ahead keeps up with, in one call without a seek.
constexpr int LOG_AHEAD_RECORDS = 2048;

struct log_db {
    bool open;
    uint16_t handle;
    char path[80];
    // The header copy. It is only ever taken from a file that log_check_header accepts, so
    // 0 <= total_count <= LOG_MAX_RECORDS: total_count + 1 and every record's offset stay
    // within range for the callers that step past the last record.
    log_header header;
    int lock_depth;               // log_lock nests
    int32_t announced;            // the change of marks log_announce_marks wrote, not yet counted
    // read-ahead: records ahead_first .. ahead_first + ahead_count - 1 as in the file
    int32_t ahead_first;
    int32_t ahead_count;
    uint8_t ahead[LOG_AHEAD_RECORDS * LOG_RECORD_SIZE];
    // A marking pass (log_begin_marking): the marks set in the buffer since it was read,
    // which are written back before the buffer is read again.
    bool marking;
    bool marking_announced;       // the change is announced in the file's header
    int32_t marked;
    uint64_t marked_bits[LOG_AHEAD_RECORDS / 64];
    int32_t marks_written;        // records the pass has marked in the file so far
    int64_t writeback_from;       // the bytes written from here to writeback_to wait for the
    int64_t writeback_to;         // disk to be started on them (a DOS_WRITEBACK_PIECE's worth)
    log_header marking_base;      // the header as the pass found it
    char marking_date[9];
};

// Opens an existing database for reading and writing and reads its header into the copy;
// counts that do not add up (log_announce_marks) are taken from the records and written.
// Never creates the file: LOGDB_MISSING when it does not exist, LOGDB_SHORT when the header
// is incomplete, LOGDB_FOREIGN when the file is not a log database (log_check_header),
// LOGDB_IO for any other failure; the file is closed again on failure.
log_status log_open(log_db* db, const char* path);
// What the file at path is, read only: LOGDB_OK for a log database, LOGDB_FOREIGN,
// LOGDB_SHORT, LOGDB_MISSING or LOGDB_IO. Nothing is written.
log_status log_check_file(const char* path);
log_status log_close(log_db* db);
// Closes and opens the file again (after the header is written, after a zap) and re-reads
// the header copy.
log_status log_reopen(log_db* db);

// Record n (1 to the records present) in the read-ahead buffer, read into it when it is not
// there, so that a pass over the file in either direction costs one read per
// LOG_AHEAD_RECORDS records: a pointer that holds until the buffer is read again, or null
// with *rc LOGDB_END when n is below 1 or the file holds no whole record n, LOGDB_IO when
// the read failed. A record in the buffer is taken inline; log_record_at_filling reads the
// buffer full around n first.
const log_record* log_record_at_filling(log_db* db, int32_t n, log_status* rc);
inline const log_record* log_record_at(log_db* db, int32_t n, log_status* rc) {
    int32_t i = n - db->ahead_first;
    if (n < 1 || i < 0 || i >= db->ahead_count)
        return log_record_at_filling(db, n, rc);
    return reinterpret_cast<const log_record*>(db->ahead + size_t(i) * LOG_RECORD_SIZE);
}
// The same, copied out: LOGDB_OK, LOGDB_END or LOGDB_IO.
inline log_status log_read_record(log_db* db, int32_t n, log_record* out) {
    log_status rc = LOGDB_OK;
    const log_record* r = log_record_at(db, n, &rc);
    if (!r)
        return rc;
    std::memcpy(out, r, LOG_RECORD_SIZE);
    return LOGDB_OK;
}
// A pass that marks records inactive where they were read (Inactivate All): the marks are
// set in the read-ahead buffer and written back, in runs, before the buffer is read again.
// The lock is held from log_begin_marking to log_end_marking. Before the first run is
// written the change is announced in the header and forced to the disk (log_announce_marks,
// with every active record as one that may lose its mark, and the pass's manager date), so
// a pass cut short at any point, by a killed program or a power cut, leaves counts that do
// not add up, which the next opening takes from the marks. The end forces the marks to the
// disk and only then writes the counts that complete the change, so the disk never holds
// counts that add up over marks it does not hold. Those counts are not forced in their
// turn: until the disk has them, its header announces the change with the same date, and
// the next opening takes from the marks (which are on the disk) the header the pass wrote.
// The disk starts on the runs while the pass goes on, DOS_WRITEBACK_PIECE at a time.
//
// log_begin_marking takes the lock and reads the header again (timings filed before the
// pass are counted); the records are read afresh under the lock. manager_date is the date
// text the header gets when a record was marked. A pass that marks nothing writes nothing.
log_status log_begin_marking(log_db* db, const char* manager_date);
// Sets the inactive mark of record n, which log_record_at has just brought (it is in the
// buffer); a record already inactive is left alone.
void log_mark_inactive(log_db* db, int32_t n);
// Writes the buffer's marked runs. On failure the buffer's marks are taken back, its runs
// written again as they were, the file forced to the disk and the header written with the
// counts of the records marked before: LOGDB_IO, with every record whole and the file as its
// header counts it (where the forcing fails too, the header still announces the change and
// the next opening takes the counts from the marks).
log_status log_write_marks(log_db* db);
// Writes what is left, forces the file's data to the disk, writes the header's counts and
// lets the lock go. When the forcing fails the counts are not written: LOGDB_IO, and the
// header announces the change.
log_status log_end_marking(log_db* db);

// Forgets the read-ahead buffer (after the file changed behind it).
void log_forget_ahead(log_db* db);

// Takes the exclusive lock, waiting for it, and makes sure the handle still names the file
// at db->path: when a zap replaced it the new file is opened and locked instead, and the
// header copy is read from it. Nested calls only count.
log_status log_lock(log_db* db);
log_status log_unlock(log_db* db);

// Rewrites record n in place; the read-ahead buffer follows. Only a record the header copy
// counts and the file holds is rewritten: LOGDB_END, and nothing written, for any other.
log_status log_write_record(log_db* db, int32_t n, const log_record* record);
// Rewrites count consecutive records from first on in one write; LOGDB_END, and nothing
// written, when the file does not hold all of them.
log_status log_write_records(log_db* db, int32_t first, int32_t count, const log_record* records);
// The whole records the file holds behind its header, whatever the header counts.
log_status log_records_present(log_db* db, int32_t* count);
// Reads the header copy from the file again (nothing is written). A header that is not a
// log database's (LOGDB_FOREIGN) is not taken: the copy stays as it was.
log_status log_read_header(log_db* db);
// Counts drift when a run ends between rewriting records whose marks change and writing the
// header that counts them. So before such records are rewritten, log_announce_marks writes
// the header with the count that loses them already lowered and the other not yet raised:
// until log_write_header completes the change, active_count + inactive_count falls short of
// total_count. That cheap test, made whenever the log manager takes the header, tells a
// change cut short; the counts are then taken from the records' marks (one pass) and
// written back. A delta of 0 announces nothing. manager_date (when not null) is written as
// last_manager_date with the announcement: a change whose completing header is not forced
// to the disk then leaves, after a power cut, the date that header would have written.
log_status log_announce_marks(log_db* db, int delta, const char* manager_date = nullptr);
// Under the lock: re-reads the header from the file (so that timings filed meanwhile by the
// clock program are counted), applies the change of active status (delta records became
// active again: active_count + delta, inactive_count - delta; negative when records became
// inactive; what log_announce_marks wrote is completed), sets last_manager_date and writes
// the header back and forces it to the disk. Counts that do not add up, or that the delta
// would take out of their range, are taken from the records' marks instead. The copy then
// holds what was written.
log_status log_write_header(log_db* db, int delta, const char* manager_date);
// Under the lock: appends one record behind the records the header counts and counts it
// (active or inactive as its mark says) with last_manager_date set. On failure the file is
// cut back and the header left alone. The new record's number is db->header.total_count.
log_status log_append_record(log_db* db, const log_record* record, const char* manager_date);
// The same for count records in one write and one header update: all of them or none.
log_status log_append_records(log_db* db, const log_record* records, int32_t count, const char* manager_date);
// Writes the header copy as it is (the zap's new file, under the zap's own lock).
log_status log_put_header(log_db* db);
// Forces what was written to the disk.
log_status log_commit(log_db* db);
// The file's length in bytes.
log_status log_file_size(log_db* db, int64_t* size);

}  // namespace logdb
