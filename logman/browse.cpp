// Browse Selected Records: the selected records one at a time in the record panel, with
// moving, Jump, Active and the keys that lead to search, edit, tags and printing.
#include <cstdlib>

#include "logman/logman.h"
#include "pc/keys.h"

namespace logman {
using namespace logdb;
using namespace screen;

namespace {

// Drawn by browse() with a fixed count of 11, so adding or removing a label means changing that
// count too. The labels are display only; the keys act through BROWSE_KEYS.
const key_label BROWSE_LABELS[] = {
    {"  F1   ", "Forward", 2},
    {"  F2   ", "Reverse", 10},
    {"  F3  ", " Jump ", 18},
    {"  F4  ", "Search", 25},
    {" F5  ", "Again", 32},
    {"  F6  ", " Edit ", 38},
    {"  F7  ", "Active", 45},
    {" F8  ", " Tag ", 52},
    {"   F9   ", "Mass Tag", 58},
    {" F10 ", "Print", 67},
    {"ESC ", "Done", 74},
};

// False once a scan has run out, because current then rests at 0 or at total_count + 1.
bool have_current() {
    return lm.current >= 1 && lm.current <= lm.db.header.total_count;
}

void forward() {
    set_direction(FORWARD);
    next_selected(false);
}

void reverse() {
    set_direction(REVERSE);
    next_selected(false);
}

// Goes on in whichever direction was set last, unlike forward() and reverse(), which set it.
void step() {
    next_selected(false);
}

// next_selected() adds the direction before it looks, so starting from 0 makes record 1 the first
// one tested.
void first() {
    lm.current = 0;
    forward();
}

// Starts one past the end for the same reason: with 200 records, current is 201 and steps back to
// 200.
void last() {
    lm.current = lm.db.header.total_count + 1;
    reverse();
}

void search() {
    search_again(true);
}

void again() {
    search_again(false);
}

struct browse_key {
    uint16_t key;
    void (*action)();
};

// Keys are matched in browse(), which beeps for one not listed here; ESC is handled there before
// the lookup.
const browse_key BROWSE_KEYS[] = {
    {pc::KEY_F1, forward},
    {pc::KEY_F2, reverse},
    {pc::KEY_F3, jump},
    {pc::KEY_F4, search},
    {pc::KEY_F5, again},
    {pc::KEY_F6, edit_record},
    {pc::KEY_F7, toggle_active},
    {pc::KEY_F8, tag_current},
    {pc::KEY_F9, mass_tag},
    {pc::KEY_F10, print_current_record},
    {pc::KEY_ENTER, step},
    {pc::KEY_SPACE, step},
    {pc::KEY_RIGHT, forward},
    {pc::KEY_DOWN, forward},
    {pc::KEY_PGDN, forward},
    {pc::KEY_LEFT, reverse},
    {pc::KEY_UP, reverse},
    {pc::KEY_PGUP, reverse},
    {pc::KEY_HOME, first},
    {pc::KEY_END, last},
};

}  // namespace

void browse() {
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    clear_record_panel();
    // Quiet, so that an empty selection gives only the message of show_no_matching() and not also
    // the one of run_out().
    rewind_scan(true);
    if (!next_selected(false)) {
        show_no_matching();
        lm.quiet = false;
        dialogue_restore(saved);
        return;
    }
    lm.quiet = false;
    for (;;) {
        show_labels(BROWSE_LABELS, 11);
        uint16_t key = wait_key();
        if (key == pc::KEY_ESC)
            break;
        bool known = false;
        for (const browse_key& k : BROWSE_KEYS)
            if (k.key == key) {
                k.action();
                known = true;
                break;
            }
        if (!known)
            beep();
    }
    dialogue_restore(saved);
}

void jump() {
    char number[11] = {};
    text_entry(number, 11, ENTRY_RECORD_NUMBER);
    // An empty entry starts with the terminating 0, so it also returns here, with record and
    // direction unchanged.
    if (number[0] < '0' || number[0] > '9')
        return;
    // Ten digits such as 9999999999 do not fit an int32_t, so the value is narrowed only after it
    // is known to lie within total.
    long long wanted = std::strtoll(number, nullptr, 10);
    int kept_direction = lm.direction;
    int32_t kept = lm.current;
    lm.quiet = true;
    int32_t total = lm.db.header.total_count;
    int found;
    if (wanted <= 1) {
        rewind_scan(true);
        found = next_selected(false);
    } else if (wanted > total) {
        // A number past the end looks for the last selected record, and the direction stays
        // REVERSE when one is found.
        lm.current = total + 1;
        set_direction(REVERSE);
        found = next_selected(false);
    } else {
        int32_t n = int32_t(wanted);
        // One short of the target, so that the target itself is tested first: for 50, current is
        // 49 going forward and 51 in reverse.
        lm.current = lm.direction == FORWARD ? n - 1 : n + 1;
        found = next_selected(false);
    }
    lm.quiet = false;
    if (found)
        return;
    beep();
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    put_text("No records from the one requested to end of file in current Direction", ATTR_NORMAL, 22, 2);
    put_text("match Selection Criteria", ATTR_NORMAL, 23, 2);
    press_enter();
    // The record that was current is shown again, or, when it has left the selection
    // meanwhile, the next selected one after it; that one is then the current record, so
    // that what is shown is what an edit writes. When none is left, there is no current
    // record (and the jump's message has said so already).
    set_direction(FORWARD);
    // If no record was current, none becomes so: a kept 0 gives -1, steps to 0 and runs out.
    lm.current = kept - 1;
    lm.quiet = true;
    next_selected(false);
    lm.quiet = false;
    set_direction(kept_direction);
    dialogue_restore(saved);
}

void toggle_active() {
    if (!have_current()) {
        beep();
        return;
    }
    if (lm.inactive) {
        // The mark is one bit of the first DATE character, so only that bit changes; lm.inactive
        // must change with it.
        lm.record.DATE[0] = char(lm.record.DATE[0] & ~LOG_INACTIVE_MARK);
        lm.inactive = false;
        put_text("Y", ATTR_NORMAL, 6, 69);
        write_current_record(+1);
    } else {
        uint8_t saved[DIALOGUE_BYTES];
        dialogue_save(saved, true);
        put_text("Press ENTER to REMOVE RECORD FROM ACTIVE STATUS, or ESC to abort", ATTR_NORMAL, 22, 2);
        uint16_t key;
        do
            key = wait_key();
        while (key != pc::KEY_ESC && key != pc::KEY_ENTER);
        dialogue_restore(saved);
        // Leaves before the mark is set, so nothing is written and the same record stays current.
        if (key == pc::KEY_ESC)
            return;
        lm.record.DATE[0] = char(lm.record.DATE[0] | LOG_INACTIVE_MARK);
        lm.inactive = true;
        write_current_record(-1);
    }
    // After either change the scan moves on in the current direction, so a second F7 acts on the
    // next selected record, not on this one.
    next_selected(false);
}

}  // namespace logman
