// The record selection criteria: their editors on menu rows 7 to 13, the selection
// predicate, and the stepping through the selected records that every function uses.
#include <cstring>

#include "logman/logman.h"
#include "pc/keys.h"

namespace logman {
using namespace logdb;
using namespace screen;

namespace {

const char* const EMPTY_PANEL_NUMBER = "           ";   // row 6, columns 50 to 60

bool date_all() {
    return std::strcmp(lm.date_start, "ALL") == 0;
}

// Shows the record in the buffer in the record panel (its number is already there).
void show_record() {
    put_text(lm.inactive ? "N" : "Y", ATTR_NORMAL, 6, 69);
    put_text(tags_available() && is_tagged(lm.current) ? "Y" : "N", ATTR_NORMAL, 6, 76);
    show_field(lm.record.DATE, 8, 9, 40);
    show_field(lm.record.TIME, 8, 11, 40);

    show_note();
    show_field(lm.record.CODE, 6, 15, 40);
}

// The selection ran out: no current record any more.
void run_out() {
    clear_record_panel();
    int32_t total = lm.db.header.total_count;
    if (lm.current < 1)
        lm.current = 0;
    else if (lm.current > total)
        lm.current = total + 1;
    if (lm.quiet)
        return;
    show_number(lm.current, ATTR_BLINK, 6, 50);
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    put_text("No (or no more) records match current Selection Criteria", ATTR_NORMAL, 22, 2);
    put_text("while searching in selected Direction", ATTR_NORMAL, 23, 2);
    press_enter();
    dialogue_restore(saved);
}

}  // namespace

// The record's NOTE on row 13 of the record panel, without its trailing blanks; more than
// 38 characters show as 35 and "...".
void show_note() {
    char note[54];
    std::memcpy(note, lm.record.NOTE, 53);
    note[53] = 0;
    int len = 53;
    while (len > 0 && (note[len - 1] == ' ' || note[len - 1] == 0))
        --len;
    note[len] = 0;
    if (len > 38)
        std::memcpy(note + 35, "...", 4);
    static const char NOTE_BLANKS[] = "                                       ";   // columns 40 to 78
    put_text(NOTE_BLANKS, ATTR_NORMAL, 13, 40);
    put_text(note, ATTR_NORMAL, 13, 40);
}

void update_selection() {
    selection& s = lm.sel;
    s.date_all = date_all();
    if (!s.date_all) {
        s.start_key = date_order_key(lm.date_start);
        s.end_key = date_order_key(lm.date_end);
        s.start_pass_key = date_pass_key_of(s.start_key);
        s.end_pass_key = date_pass_key_of(s.end_key);
    }
    s.code_all = std::strcmp(lm.code, "ALL   ") == 0;
    s.tag = std::strcmp(lm.tag_status, "TAGGED  ") == 0 ? 1 : std::strcmp(lm.tag_status, "UNTAGGED") == 0 ? 2 : 0;
    s.active = std::strcmp(lm.active_status, "ACTIVE  ") == 0 ? 1 : std::strcmp(lm.active_status, "INACTIVE") == 0 ? 2 : 0;
    s.all = s.date_all && s.code_all && s.tag == 0 && s.active == 0;
}

namespace {

// The selection predicate on a record where it lies (in the read-ahead buffer), whose
// inactive state is given: the date is compared without its mark, nothing is changed.
inline bool selected_at(const log_record* r, bool inactive, int32_t n) {
    const selection& s = lm.sel;
    if (s.all)
        return true;
    int tagged = s.tag == 0 ? 0 : tags_available() ? int(is_tagged(n)) : -1;
    return selection_matches(s, lm.code, *r, inactive, tagged);
}

// record_selected on the record buffer: the inactive state taken from its mark, and the
// mark cleared so that DATE holds the plain date text while the record is looked at.
inline bool selected() {
    lm.inactive = (uint8_t(lm.record.DATE[0]) & LOG_INACTIVE_MARK) != 0;
    lm.record.DATE[0] = char(lm.record.DATE[0] & ~LOG_INACTIVE_MARK);
    return selected_at(&lm.record, lm.inactive, lm.current);
}

}  // namespace

bool record_selected() {
    return selected();
}

void set_direction(int direction) {
    lm.direction = direction;
    put_text(direction == FORWARD ? "FORWARD" : "REVERSE", ATTR_NORMAL, 19, 71);
}

void rewind_scan(bool quiet) {
    lm.current = 0;
    set_direction(FORWARD);
    lm.quiet = quiet;
}

namespace {

void show_current_number() {
    put_text(EMPTY_PANEL_NUMBER, ATTR_NORMAL, 6, 50);
    show_number(lm.current, ATTR_NORMAL, 6, 50);
}

int32_t records_present() {
    int32_t present = 0;
    if (log_records_present(&lm.db, &present) != LOGDB_OK) {
        (void)log_close(&lm.db);
        fatal_exit("File I/O error");
    }
    return present;
}

void put_mark_back() {
    if (lm.inactive)
        lm.record.DATE[0] = char(lm.record.DATE[0] | LOG_INACTIVE_MARK);
}

}  // namespace

int next_selected(bool show_any) {
    for (;;) {
        lm.current += lm.direction;
        if (lm.current < 1 || lm.current > lm.db.header.total_count) {
            run_out();
            return 0;
        }
        // The record is looked at where it was read; only one that is brought is copied
        // into the record buffer.
        log_status rc = LOGDB_OK;
        const log_record* at = log_record_at(&lm.db, lm.current, &rc);
        if (!at) {
            if (rc != LOGDB_END)
                (void)read_record_done(lm.current, rc);   // a read error ends the program
            // The header counts more records than the file holds. Going back, the stepping
            // goes on from the last record present; going forward, the records end here,
            // with no record left current that a function could write back.
            if (lm.direction == REVERSE) {
                int32_t present = records_present();
                lm.current = (present < lm.current - 1 ? present : lm.current - 1) + 1;
                continue;
            }
            show_current_number();
            lm.current = lm.db.header.total_count + 1;
            run_out();
            return 0;
        }
        bool inactive = (uint8_t(at->DATE[0]) & LOG_INACTIVE_MARK) != 0;
        if (show_any || selected_at(at, inactive, lm.current)) {
            lm.inactive = inactive;
            if (lm.bulk_scan) {
                lm.brought = at;
                if (lm.bulk_shown++ % BULK_SHOW_EVERY != 0)
                    return 1;
            } else {
                lm.brought = &lm.record;
            }
            lm.record = *at;
            lm.record.DATE[0] = char(lm.record.DATE[0] & ~LOG_INACTIVE_MARK);
            show_current_number();
            show_record();
            put_mark_back();
            return 1;
        }
        if (++lm.passed % PASSED_SHOW_EVERY == 0)
            show_current_number();
        // during a pass the records that follow in the read-ahead buffer are looked at
        // inline, up to the next that is taken here
        if (!show_any && lm.bulk_scan && next_selected_in_buffer())
            return 1;
    }
}

bool begin_pass_run(pass_run* run) {
    const selection& s = lm.sel;
    if (!lm.bulk_scan || lm.direction != FORWARD || s.tag != 0 || lm.current + 1 < lm.db.ahead_first)
        return false;
    int32_t end = lm.db.ahead_first + lm.db.ahead_count - 1;
    if (end > lm.db.header.total_count)
        end = lm.db.header.total_count;
    run->first = lm.current + 1;
    run->count = end - lm.current;
    if (run->count <= 0)
        return false;
    run->at = lm.db.ahead + size_t(run->first - lm.db.ahead_first) * LOG_RECORD_SIZE;
    const int32_t shown = lm.bulk_shown % BULK_SHOW_EVERY;
    run->may_bring = shown == 0 ? 0 : BULK_SHOW_EVERY - shown;
    run->may_pass = PASSED_SHOW_EVERY - 1 - lm.passed % PASSED_SHOW_EVERY;
    // ACTIVE: the mark clear; INACTIVE: set; ALL: either
    run->marks_only = s.all || (s.date_all && s.code_all);
    run->mark_mask = s.active == 0 ? 0 : LOG_INACTIVE_MARK;
    run->mark_want = s.active == 2 ? LOG_INACTIVE_MARK : 0;
    return true;
}

void end_pass_run(const pass_run& run, int32_t looked, int32_t brought, int32_t passed, const log_record* last) {
    lm.current = run.first + looked - 1;
    lm.passed += passed;
    if (brought > 0) {
        lm.bulk_shown += brought;
        lm.brought = last;
        lm.inactive = (uint8_t(last->DATE[0]) & LOG_INACTIVE_MARK) != 0;
    }
}

void begin_bulk_scan() {
    lm.bulk_scan = true;
    lm.bulk_shown = 0;
    lm.brought = &lm.record;
}

void end_bulk_scan() {
    // A pass cut short leaves the record it brought last current: the record buffer gets it
    // (the read-ahead buffer was not read again since).
    if (lm.current >= 1 && lm.current <= lm.db.header.total_count && lm.brought != &lm.record)
        lm.record = *lm.brought;
    lm.bulk_scan = false;
    lm.brought = &lm.record;
}

void show_criterion(const char* value) {
    put_text("                 ", ATTR_NORMAL, lm.menu_row, 15);
    put_text(value, ATTR_REVERSE, lm.menu_row, 15);
    paint_attr(ATTR_REVERSE, lm.menu_row, 1, lm.menu_row, 31);
}

void date_criterion_text(char* out) {
    if (date_all()) {
        std::strcpy(out, "ALL");
        return;
    }
    std::memcpy(out, lm.date_start, 8);
    out[8] = '-';
    std::memcpy(out + 9, lm.date_end, 8);
    out[17] = 0;
}

namespace {

const key_label DATE_LABELS[] = {
    {"     F1     ", "Change Start", 3},
    {"    F2    ", "Change End", 17},
    {"    F3   ", "Full File", 29},
    {"   F4    ", "Last Date", 40},
    {"  F5   ", " Until ", 51},
    {"  F6   ", " Since ", 60},
    {"  ESC   ", "  Done  ", 69},
};

const char* latest_write() {
    return later_date(lm.db.header.last_clock_date, lm.db.header.last_manager_date);
}

void copy_date(char* to, const char* from) {
    std::memcpy(to, from, 8);
    to[8] = 0;
}

}  // namespace

void edit_date_criterion() {
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    for (;;) {
        show_labels(DATE_LABELS, 7);
        uint16_t key = wait_key();
        bool closes = true;
        switch (key) {
        case pc::KEY_F1:
            date_time_entry(lm.date_start, ENTRY_START_DATE);
            break;
        case pc::KEY_F2:
            if (date_time_entry(lm.date_end, ENTRY_END_DATE) && date_all())
                lm.date_start[0] = 0;
            break;
        case pc::KEY_F3:
            std::strcpy(lm.date_start, "ALL");
            break;
        case pc::KEY_F4:
            copy_date(lm.date_start, latest_write());
            copy_date(lm.date_end, latest_write());
            break;
        case pc::KEY_F5:
            if (date_time_entry(lm.date_end, ENTRY_END_DATE))
                lm.date_start[0] = 0;
            break;
        case pc::KEY_F6:
            if (date_time_entry(lm.date_start, ENTRY_START_DATE))
                lm.date_end[0] = 0;
            break;
        case pc::KEY_ESC:
            break;
        default:
            beep();
            closes = false;
            break;
        }
        if (lm.date_start[0] == 0)
            std::strcpy(lm.date_start, "01/01/90");
        if (lm.date_end[0] == 0)
            copy_date(lm.date_end, latest_write());
        update_selection();
        char shown[18];
        date_criterion_text(shown);
        show_criterion(shown);
        if (!date_all() && compare_dates(lm.date_start, lm.date_end) > 0) {
            uint8_t inner[DIALOGUE_BYTES];
            dialogue_save(inner, true);
            beep();
            put_text("ERROR: End date cannot precede begin date", ATTR_NORMAL, 22, 2);
            paint_attr(ATTR_BLINK_REVERSE, lm.menu_row, 15, lm.menu_row, 31);
            press_enter();
            paint_attr(ATTR_REVERSE, lm.menu_row, 15, lm.menu_row, 31);
            dialogue_restore(inner);
            continue;
        }
        if (closes)
            break;
    }
    dialogue_restore(saved);
}

void edit_code_criterion() {
    text_entry(lm.code, 7, ENTRY_CODE);
    update_selection();
    show_criterion(lm.code);
}

namespace {

constexpr int TOGGLE_VALUES = 3;

// SPACE steps through the values, ESC or ENTER closes. A value that is none of them (the
// menus never make one) steps to the first: the lookup stays within the list.
void toggle(char* value, const char* const (&values)[TOGGLE_VALUES]) {
    if (value == lm.tag_status && !tags_available()) {
        tagging_memory_message();
        return;
    }
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    put_text("SPACEBAR toggles options, ESC when done", ATTR_NORMAL, 22, 2);
    for (;;) {
        uint16_t key = wait_key();
        if (key == pc::KEY_ESC || key == pc::KEY_ENTER)
            break;
        if (key != pc::KEY_SPACE) {
            beep();
            continue;
        }
        int i = 0;
        while (i < TOGGLE_VALUES && std::strcmp(values[i], value) != 0)
            ++i;
        std::strcpy(value, values[i < TOGGLE_VALUES ? (i + 1) % TOGGLE_VALUES : 0]);
        update_selection();
        show_criterion(value);
    }
    dialogue_restore(saved);
}

}  // namespace

void toggle_tag_status() {
    static const char* const values[TOGGLE_VALUES] = {"ALL     ", "TAGGED  ", "UNTAGGED"};
    toggle(lm.tag_status, values);
}

void toggle_active_status() {
    static const char* const values[TOGGLE_VALUES] = {"ALL     ", "ACTIVE  ", "INACTIVE"};
    toggle(lm.active_status, values);
}

void toggle_report_format() {
    std::strcpy(lm.report_format,
                std::strcmp(lm.report_format, "COMBINED  ") == 0 ? "INDIVIDUAL" : "COMBINED  ");
    show_criterion(lm.report_format);
}

void toggle_form_stock() {
    std::strcpy(lm.form_stock,
                std::strcmp(lm.form_stock, "CONTINUOUS  ") == 0 ? "SINGLE SHEET" : "CONTINUOUS  ");
    show_criterion(lm.form_stock);
}

}  // namespace logman
