// The utility menu: Display Totals, Export Data, Inactivate All Selected, Create Record.
#include <cstring>

#include "logman/logman.h"
#include "pc/keys.h"

namespace logman {
using namespace logdb;
using namespace screen;

namespace {

const key_label UTILITY_LABELS[] = {
    {"      F1      ", "Display Totals", 3},
    {"    F2     ", "Export Data", 18},
    {"          F3           ", "Inactivate All Selected", 30},
    {"      F4       ", " Create Record ", 54},
    {" ESC  ", " Done ", 71},
};

}  // namespace

void utility_menu() {
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    show_labels(UTILITY_LABELS, 5);
    for (bool open = true; open;) {
        switch (wait_key()) {
        case pc::KEY_F1:
            display_totals();
            open = false;
            break;
        case pc::KEY_F2:
            export_records();
            open = false;
            break;
        case pc::KEY_F3:
            inactivate_all_selected();
            open = false;
            break;
        case pc::KEY_F4:
            create_record();
            edit_record();
            restore_record_panel();
            break;
        case pc::KEY_ESC:
            open = false;
            break;
        default:
            beep();
            break;
        }
    }
    dialogue_restore(saved);
}

// Inactivate All Selected sets the marks where next_selected read the records; they are
// written back block by block with one header update per block (begin_marking in
// startup.cpp), so that a pass over a large file costs about one pass of reading and one of
// writing what changed, and an ESC leaves the file consistent with what was done.
void inactivate_all_selected() {
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    show_warning();
    put_text("This function INACTIVATES ALL RECORDS MATCHING SELECTION CRITERIA.", ATTR_NORMAL, 22, 10);
    put_text("Press ENTER to continue, ESC to abort.", ATTR_NORMAL, 23, 10);
    for (;;) {
        uint16_t key = wait_key();
        if (key == pc::KEY_ESC) {
            dialogue_restore(saved);
            return;
        }
        if (key == pc::KEY_ENTER)
            break;
        beep();
    }
    show_working();
    rewind_scan(true);
    begin_marking();
    begin_bulk_scan();
    // the record next_selected brings, then the run that follows it in the read-ahead buffer
    int32_t count = 0;
    while (next_in_pass()) {
        ++count;
        if (!lm.inactive)
            mark_current_inactive();
        if (bulk_key_check(count) && key_waiting() && read_key() == pc::KEY_ESC)
            break;
        count += pass_in_buffer([](const log_record*, int32_t n, bool inactive) {
            if (!inactive)
                log_mark_inactive(&lm.db, n);
            return true;
        });
    }
    end_bulk_scan();
    end_marking();
    dialogue_clear();
    dialogue_restore(saved);
    clear_record_panel();
    restore_record_panel();
    rewind_scan(false);
}

void create_record() {
    log_record& r = lm.record;
    std::memset(&r, 0, sizeof r);
    today_date_text(lm.today);
    std::memcpy(r.DATE, lm.today, 9);
    std::memcpy(r.TIME, "00:00:00", 9);
    std::memset(r.NOTE, ' ', 53);
    std::memcpy(r.CODE, "NONE  ", 7);
    append_record();
    if (lm.db.header.total_count > LOG_TAG_LIMIT) {
        if (lm.tag_table)
            free_tag_table();
        tagging_memory_message();
    } else {
        grow_tag_table();
        show_tag_count();
    }
    lm.current = lm.db.header.total_count + 1;
    set_direction(REVERSE);
    next_selected(true);
}

}  // namespace logman
