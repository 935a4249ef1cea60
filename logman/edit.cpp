// Edit of browse (and of the utility menu after Create Record): the four fields of the
// current record, each written back at once.
#include <cstring>

#include "logman/logman.h"
#include "pc/keys.h"

namespace logman {
using namespace logdb;
using namespace screen;

namespace {

const key_label EDIT_LABELS[] = {
    {"  F1  ", " Date ", 23},
    {"  F2  ", " Time ", 30},
    {"  F3  ", " Note ", 37},
    {"  F4  ", " Code ", 44},
    {"  F10   ", " Create ", 56},
    {" ESC  ", " Done ", 72},
};

// Record numbers run from 1 to total_count, so an empty database, with a count of 0, has no
// current record whatever lm.current holds.
bool have_current() {
    return lm.current >= 1 && lm.current <= lm.db.header.total_count;
}

void edit_date() {
    // The inactive mark is kept in the first byte of the date. It comes off here so that the entry
    // editor and the display work on a plain digit, and its old state is remembered.
    bool was_inactive = (uint8_t(lm.record.DATE[0]) & LOG_INACTIVE_MARK) != 0;
    lm.record.DATE[0] = char(lm.record.DATE[0] & ~LOG_INACTIVE_MARK);
    int entered = date_time_entry(lm.record.DATE, ENTRY_NEW_DATE);
    if (entered)
        show_field(lm.record.DATE, 8, 9, 40);
    // Put back after ESC too, since the mark was cleared in the record itself, and before the
    // write, or saving a new date would drop the mark from the file as well.
    if (was_inactive)
        lm.record.DATE[0] = char(lm.record.DATE[0] | LOG_INACTIVE_MARK);
    if (entered)
        write_current_record(0);
}

void edit_time() {
    if (date_time_entry(lm.record.TIME, ENTRY_TIME)) {
        show_field(lm.record.TIME, 8, 11, 40);
        write_current_record(0);
    }
}

void edit_note() {
    // text_entry doesn't report ESC, so the note is shown and written back even when nothing
    // changed.
    text_entry(lm.record.NOTE, 54, ENTRY_NOTE);
    show_note();
    write_current_record(0);
}

void edit_code() {
    text_entry(lm.record.CODE, 7, ENTRY_CODE);
    show_field(lm.record.CODE, 6, 15, 40);
    write_current_record(0);
}

struct edit_key {
    uint16_t key;
    void (*action)();
};

const edit_key EDIT_KEYS[] = {
    {pc::KEY_F1, edit_date},
    {pc::KEY_F2, edit_time},
    {pc::KEY_F3, edit_note},
    {pc::KEY_F4, edit_code},
};

}  // namespace

void edit_record() {
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    for (;;) {
        put_text("Edit which field?", ATTR_NORMAL, 22, 2);
        show_labels(EDIT_LABELS, 6);
        put_text("or", ATTR_NORMAL, 22, 52);
        uint16_t key = wait_key();
        if (key == pc::KEY_ESC)
            break;
        if (key == pc::KEY_F10) {
            create_record();
            continue;
        }
        bool known = false;
        for (const edit_key& k : EDIT_KEYS)
            if (k.key == key) {
                known = true;
                // Without a current record a field key only beeps, as the actions change lm.record
                // and write it back.
                if (have_current())
                    k.action();
                else
                    beep();
                break;
            }
        if (!known)
            beep();
    }
    dialogue_restore(saved);
}

}  // namespace logman
