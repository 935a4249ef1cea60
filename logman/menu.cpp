// The main menu: the highlight bar on rows 7 to 19, the hotkeys, and the action of each row.
#include "logman/logman.h"
#include "pc/dos_process.h"
#include "pc/keys.h"

namespace logman {
using namespace screen;

namespace {

// Leaves the program from inside the menu action, since main_loop itself has no exit. The log is
// closed and the tag table freed before the process ends with exit code 0.
[[noreturn]] void quit_program() {
    delete_replaced_backup();
    end_screen();
    (void)log_close(&lm.db);
    free_tag_table();
    pc::dos_terminate(0);
}

void browse_from_menu() {
    browse();
    restore_record_panel();
    rewind_scan(false);
}

struct menu_item {
    int row;
    // The high byte is the scan code and the low byte the character: 0x2044 is key 0x20 with "D",
    // 0x2064 the same key with "d". Both are listed so that either case works.
    uint16_t upper, lower;       // the hotkey with the letter key's scan code
    void (*action)();
};

// Rows must match the labels in build_main_template. Rows 11 and 14 are headings and have no
// entry; a new row also affects next_row, previous_row and redraw_menu.
const menu_item MENU[] = {
    {7, 0x2044, 0x2064, edit_date_criterion},       // D
    {8, 0x2E43, 0x2E63, edit_code_criterion},       // C
    {9, 0x1454, 0x1474, toggle_tag_status},         // T
    {10, 0x1E41, 0x1E61, toggle_active_status},     // A
    {12, 0x1352, 0x1372, toggle_report_format},     // R
    {13, 0x2146, 0x2166, toggle_form_stock},        // F
    {15, 0x3042, 0x3062, browse_from_menu},         // B
    {16, 0x1950, 0x1970, print_selected_records},   // P
    {17, 0x1655, 0x1675, utility_menu},             // U
    {18, 0x2C5A, 0x2C7A, zap_inactive_records},     // Z
    {19, 0x1051, 0x1071, quit_program},             // Q
};

void perform(int row) {
    for (const menu_item& item : MENU)
        if (item.row == row) {
            item.action();
            return;
        }
}

// Steps over the headings, 10 to 12 and 13 to 15, and wraps from the last row to the first.
// previous_row mirrors it.
int next_row(int row) {
    if (row == LAST_MENU_ROW)
        return FIRST_MENU_ROW;
    if (row == 10 || row == 13)
        return row + 2;
    return row + 1;
}

int previous_row(int row) {
    if (row == FIRST_MENU_ROW)
        return LAST_MENU_ROW;
    if (row == 12 || row == 15)
        return row - 2;
    return row - 1;
}

void move_to(int row) {
    lm.menu_row = row;
    redraw_menu();
}

}  // namespace

// Copying the labels and blanking the values also wipes the old highlight, so the bar is painted
// last, at the row now in lm.menu_row.
void redraw_menu() {
    show_image_region(main_template, 7, 1, 13, 14, 7, 1);
    show_image_region(main_template, 15, 1, 19, 31, 15, 1);
    const int value_rows[] = {7, 8, 9, 10, 12, 13};
    for (int row : value_rows)
        put_text("                 ", ATTR_NORMAL, row, 15);
    // Room for 17 characters and the terminator, the width of columns 15 to 31.
    char dates[18];
    date_criterion_text(dates);
    put_text(dates, ATTR_NORMAL, 7, 15);
    put_text(lm.code, ATTR_NORMAL, 8, 15);
    put_text(lm.tag_status, ATTR_NORMAL, 9, 15);
    put_text(lm.active_status, ATTR_NORMAL, 10, 15);
    put_text(lm.report_format, ATTR_NORMAL, 12, 15);
    put_text(lm.form_stock, ATTR_NORMAL, 13, 15);
    paint_attr(ATTR_REVERSE, lm.menu_row, 1, lm.menu_row, 31);
}

void main_loop() {
    for (;;) {
        uint16_t key = wait_key();
        // Each handled key continues with the next wait; only the default case reaches the hotkey
        // search below.
        switch (key) {
        case pc::KEY_ENTER:
            perform(lm.menu_row);
            continue;
        case pc::KEY_SPACE:
        case pc::KEY_DOWN:
            move_to(next_row(lm.menu_row));
            continue;
        case pc::KEY_UP:
            move_to(previous_row(lm.menu_row));
            continue;
        case pc::KEY_HOME:
        case pc::KEY_PGUP:
            move_to(FIRST_MENU_ROW);
            continue;
        case pc::KEY_END:
        case pc::KEY_PGDN:
            move_to(LAST_MENU_ROW);
            continue;
        default:
            break;
        }
        bool hotkey = false;
        for (const menu_item& item : MENU)
            if (key == item.upper || key == item.lower) {
                // The highlight moves before the action runs, so the chosen row is already marked
                // while it works.
                move_to(item.row);
                item.action();
                hotkey = true;
                break;
            }
        if (!hotkey)
            beep();
    }
}

}  // namespace logman
