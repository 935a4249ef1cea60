// Filing timings: the clocks' log entries go to the log database, then the clocks reset.
//
// The database and the work file are two files, so a filing that appends records is done in
// three steps that a crash or a full disk cannot split into a lost or a doubled timing:
//   1. the work file is saved with the clocks as they are and a mark of the filing (its
//      clocks, how many records, the records the database counted before, their date);
//   2. the records are appended: the database's header that counts them is the commit point;
//   3. the clocks are reset and the work file saved again, without the mark.
// A start-up that finds the mark looks in the database: when the records are there the
// filing was committed and its clocks are reset; otherwise they are still to be filed.
#include <cstring>

#include "clock/clock.h"
#include "pc/keys.h"
#include "screen/screen.h"

namespace clock_panel {
using namespace logdb;
using namespace screen;

namespace {

uint16_t pack_date(const char* date) {
    auto two = [&](int at) {
        char a = date[at], b = date[at + 1];
        return (a >= '0' && a <= '9' && b >= '0' && b <= '9') ? (a - '0') * 10 + (b - '0') : -1;
    };
    int mm = two(0), dd = two(3), yy = two(6);
    if (mm < 1 || mm > 12 || dd < 1 || dd > 31 || yy < 0)
        return 0;   // not a date text: the records are then found by their entries alone
    return uint16_t((yy * 16 + mm) * 32 + dd);
}

bool unpack_date(uint16_t packed, char out[9]) {
    int dd = packed % 32, mm = packed / 32 % 16, yy = packed / 512;
    if (packed == 0 || mm < 1 || mm > 12 || dd < 1 || yy > 99)
        return false;
    format_date_text(out, 2000 + yy, mm, dd);
    return true;
}

// The entries of the clocks in [first, last] that are not OFF, in order.
int entries_of(int first, int last, log_entry* entries) {
    int k = 0;
    for (int i = first; i <= last; ++i)
        if (!clock_off(clk.clocks[i]))
            std::memcpy(&entries[k++], clk.clocks[i].time_text, sizeof(log_entry));
    return k;
}

void report_file_error(const char* message, const char* path) {
    clear_dialogue();
    put_text(message, ATTR_BLINK, 23, 2);
    put_path(path, ATTR_UNDERLINE, 23, 24, 64);
    put_text(" Press ENTER ", ATTR_REVERSE, 23, 65);
    wait_enter(true);
}

// A file of the database's name that is not a log database is left as it is.
[[noreturn]] void refuse_log(log_status rc) {
    if (rc == LOGDB_FOREIGN)
        report_file_error("Not a CHRONOTAB file", clk.log_path);
    else
        report_write_error(clk.log_path);
    terminate(1);
}

}  // namespace

void report_write_error(const char* path) {
    report_file_error("Error writing to file", path);
}

void log_clocks(int index) {
    uint8_t saved[160];
    save_dialogue(saved, true);
    put_text("Writing:", ATTR_NORMAL, 23, 2);
    put_path(clk.log_path, ATTR_BRIGHT, 23, 11, 78);

    int first = index < 0 ? 0 : index;
    int last = index < 0 ? CLOCK_COUNT - 1 : index;
    log_entry entries[CLOCK_COUNT];
    int k = entries_of(first, last, entries);
    char date[9];
    if (clk.now_date_text[0])
        std::memcpy(date, clk.now_date_text, sizeof date);
    else
        today_date_text(date);   // nothing shown yet
    if (k > 0) {
        // First the mark of the filing goes to the disk, before any record does.
        int32_t counted = 0;
        log_status rc = log_count_records(clk.log_path, &counted);
        if (rc != LOGDB_OK && rc != LOGDB_MISSING)
            refuse_log(rc);
        clk.filing.flags |= MARK_FILING;
        clk.filing.filing_range = uint8_t(index < 0 ? FILING_ALL : index);
        clk.filing.filing_count = uint8_t(k);
        clk.filing.filing_after = counted;
        clk.filing.filing_date = pack_date(date);
        if (!write_work_file()) {
            clk.filing.flags &= uint8_t(~MARK_FILING);
            report_write_error(clk.work_path);
            terminate(1);
        }
    }
    // Then the records, all or nothing: a failed log leaves the database as it was.
    log_status rc = log_append_timings(clk.log_path, date, entries, k, nullptr);
    clk.filing.flags &= uint8_t(~MARK_FILING);
    if (rc != LOGDB_OK)
        refuse_log(rc);
    // Last the clocks are reset and the work file saved without the mark.
    for (int i = first; i <= last; ++i)
        reset_clock(i);
    if (!save_work_file())
        terminate(1);
    restore_dialogue(saved);
}

void settle_filing(const work_marks& marks) {
    int first = marks.filing_range == FILING_ALL ? 0 : marks.filing_range;
    int last = marks.filing_range == FILING_ALL ? CLOCK_COUNT - 1 : marks.filing_range;
    if (first < 0 || last >= CLOCK_COUNT)
        return;
    log_entry entries[CLOCK_COUNT];
    int k = entries_of(first, last, entries);
    if (k == 0 || k != marks.filing_count)
        return;   // not the clocks of that filing: they stay as they are
    char date[9];
    bool dated = unpack_date(marks.filing_date, date);
    int32_t found = 0;
    // A database that cannot be read leaves the clocks running: a timing filed twice can be
    // taken out, a lost one cannot be had back.
    if (log_find_timings(clk.log_path, dated ? date : nullptr, entries, k, marks.filing_after, &found) !=
            LOGDB_OK ||
        found == 0)
        return;
    for (int i = first; i <= last; ++i)
        reset_clock(i);
}

}  // namespace clock_panel
