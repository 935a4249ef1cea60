// Start-up of the log manager, its fatal exit, and its side of the log database: the
// record buffer, the header copy and every write, each under the file's lock with the
// header re-read so that timings filed meanwhile by a resident clock program are counted.
#include <cstring>
#include <type_traits>

#include "logman/logman.h"
#include "pc/bios_timer.h"
#include "pc/dos_process.h"

namespace logman {
using namespace logdb;
using namespace screen;

logman_state lm;

namespace {

// A write that failed because the name now holds a file that is not a log database (put
// there while the program ran) says so.
void fatal_io() {
    (void)log_close(&lm.db);
    fatal_exit(log_check_file(lm.db_path) == LOGDB_FOREIGN ? NOT_A_DATABASE : "File I/O error");
}

void reset_state() {
    free_tag_table();
    static_assert(std::is_trivially_copyable_v<logman_state>);
    std::memset(&lm, 0, sizeof lm);
    lm.brought = &lm.record;
    lm.direction = FORWARD;
    lm.menu_row = FIRST_MENU_ROW;
    std::strcpy(lm.date_start, "ALL");
    std::strcpy(lm.code, "ALL   ");
    std::strcpy(lm.tag_status, "ALL     ");
    std::strcpy(lm.active_status, "ACTIVE  ");
    std::strcpy(lm.report_format, "COMBINED  ");
    std::strcpy(lm.form_stock, "CONTINUOUS  ");
    std::strcpy(lm.today, NO_DATE);
    update_selection();
}

// After the header copy was taken from the file: the tag table follows the records that
// came, and the counters are redrawn.
void header_changed() {
    grow_tag_table();
    show_counters();
}

}  // namespace

void fatal_exit(const char* message) {
    dialogue_clear();
    put_text(message, ATTR_BLINK, 22, 2);
    beep();
    press_enter();
    delete_replaced_backup();
    end_screen();
    (void)log_close(&lm.db);
    free_tag_table();
    pc::dos_terminate(1);
}

void nearly_full_check() {
    int32_t total = lm.db.header.total_count;
    if (total >= 0 && total <= LOG_NEARLY_FULL)
        return;
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    show_warning();
    put_text("Data base NEARLY FULL. Use ZAP function promptly to avoid", ATTR_NORMAL, 22, 10);
    put_text("potential corruption of file.", ATTR_NORMAL, 23, 10);
    press_enter();
    dialogue_restore(saved);
}

void open_log_database() {
    std::strcpy(lm.db_path, lm.hvdir);
    std::strcat(lm.db_path, LOG_FILE_NAME);
    log_status rc = log_open(&lm.db, lm.db_path);
    if (rc == LOGDB_FOREIGN)
        fatal_exit(NOT_A_DATABASE);   // left as it is: nothing is written to it
    if (rc != LOGDB_OK)
        fatal_io();
    lm.current = 0;
    make_tag_table();
    nearly_full_check();
    show_counters();
}

log_status read_record_done(int32_t, log_status rc) {
    if (rc == LOGDB_END)
        return LOGDB_END;
    if (rc != LOGDB_OK)
        fatal_io();
    return LOGDB_OK;
}

namespace {

// Every change ends with the data on the disk and the file closed and opened again, so the
// next command starts from what the disk holds.
void finish_write() {
    if (log_commit(&lm.db) != LOGDB_OK || log_reopen(&lm.db) != LOGDB_OK)
        fatal_io();
}

// With the lock held: the header re-read from the file, changed by delta, stamped with
// today and written; the tag table and the counters follow what the file now counts.
// False when the header could not be written (logdb then leaves the old one in place).
bool put_header(int delta) {
    today_date_text(lm.today);
    int32_t before = lm.db.header.total_count;
    if (log_write_header(&lm.db, delta, lm.today) != LOGDB_OK)
        return false;
    if (lm.db.header.total_count != before)
        grow_tag_table();
    show_counters();
    return true;
}

}  // namespace

void write_header(int delta) {
    if (log_lock(&lm.db) != LOGDB_OK || !put_header(delta))
        fatal_io();
    (void)log_unlock(&lm.db);
    finish_write();
}

// A record and its header change go together: when either write fails, the record is put
// back as it was before the program ends, so the counts still match the marks in the file.
void write_current_record(int delta) {
    log_record old;
    bool have_old = log_read_record(&lm.db, lm.current, &old) == LOGDB_OK;
    if (log_lock(&lm.db) != LOGDB_OK || log_announce_marks(&lm.db, delta) != LOGDB_OK)
        fatal_io();
    if (log_write_record(&lm.db, lm.current, &lm.record) != LOGDB_OK || !put_header(delta)) {
        if (have_old)
            (void)log_write_record(&lm.db, lm.current, &old);
        (void)log_write_header(&lm.db, 0, lm.today);   // counts as the marks are now
        fatal_io();
    }
    (void)log_unlock(&lm.db);
    finish_write();
}

void append_record() {
    today_date_text(lm.today);
    if (log_append_record(&lm.db, &lm.record, lm.today) != LOGDB_OK)
        fatal_io();
    show_counters();
    finish_write();
}

void follow_header() {
    if (!lm.db.open || lm.in_header_poll)
        return;
    // a look about four times a second is enough for counters that a person reads
    uint32_t tick = pc::bios_tick_count();
    if (tick - lm.header_poll_tick < 4 && tick >= lm.header_poll_tick)
        return;
    lm.header_poll_tick = tick;
    log_header before = lm.db.header;
    // read without the lock, so a header caught while another program writes it is
    // taken only when it adds up; the next look gets it whole
    bool whole = log_read_header(&lm.db) == LOGDB_OK && lm.db.header.total_count >= 0 &&
                 int64_t(lm.db.header.active_count) + lm.db.header.inactive_count == lm.db.header.total_count &&
                 std::memcmp(lm.db.header.title, LOG_TITLE, sizeof LOG_TITLE) == 0;
    if (!whole) {
        lm.db.header = before;
        return;
    }
    if (std::memcmp(&before, &lm.db.header, sizeof before) == 0)
        return;
    lm.in_header_poll = true;
    header_changed();
    lm.in_header_poll = false;
}

void begin_marking() {
    today_date_text(lm.today);
    if (log_begin_marking(&lm.db, lm.today) != LOGDB_OK)
        fatal_io();
}

void mark_current_inactive() {
    log_mark_inactive(&lm.db, lm.current);
    lm.record.DATE[0] = char(lm.record.DATE[0] | LOG_INACTIVE_MARK);
    lm.inactive = true;
}

void end_marking() {
    int32_t before = lm.db.header.total_count;
    // the pass forced its records to the disk and wrote the header that counts them before
    // it let the lock go
    if (log_end_marking(&lm.db) != LOGDB_OK || log_reopen(&lm.db) != LOGDB_OK)
        fatal_io();
    if (lm.db.header.total_count != before)
        grow_tag_table();
    show_counters();
}

int ctlogp_main(int, char**) {
    reset_state();
    build_main_template();

    move_screen_block(saved_screen, SCREEN_BYTES, 0, 0, 0);
    begin_screen();
    show_main_screen();
    show_today();

    const char* hvdir = pc::dos_getenv("HVDIR");
    if (!hvdir || !hvdir[0])
        fatal_exit("Product improperly installed");
    if (std::strlen(hvdir) > size_t(HVDIR_LIMIT))
        fatal_exit("Environment variable too long");
    std::strcpy(lm.hvdir, hvdir);

    open_log_database();
    main_loop();
    return 0;
}

}  // namespace logman
