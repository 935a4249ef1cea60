// The main menu and the three sub-menus of the dialogue line.
#include <cctype>

#include "clock/clock.h"
#include "pc/keys.h"
#include "screen/screen.h"

namespace clock_panel {
using namespace screen;

namespace {

// --- the function menu --------------------------------------------------------------------

void run_function(int row) {
    // Rows 4 to 12 are the nine clocks. They share one sub-menu, and clock_item finds its clock as
    // clk.menu_row - 4, so clk.menu_row must already hold this row.
    if (row >= 4 && row <= 12) {
        clock_submenu();
        return;
    }
    switch (row) {
    case 13: alarm_function(); break;
    case 15: all_clocks_submenu(); break;
    case 16: run_commands(clk.manager_command); break;
    case 17: utilities_submenu(); break;
    case 18: run_commands(""); break;
    case 19:
        save_work_file();
        go_resident();
        break;
    // Quitting asks first only in the foreground with an alarm set. A refusal leaves the switch
    // and returns to the menu loop; otherwise the program ends.
    case 20:
        if (clk.run_state == FOREGROUND && alarm_set() && !ask_alarm_quit())
            break;
        terminate(0);
    default: break;
    }
}

// The bar walks rows 4 to 20 as a ring. Row 14 carries no function, so 13 steps to 15, and 20
// wraps to 4.
int next_row(int row) {
    return row == 20 ? 4 : row == 13 ? 15 : row + 1;
}

// The same ring backwards: 15 steps to 13, and 4 wraps to 20.
int previous_row(int row) {
    return row == 4 ? 20 : row == 15 ? 13 : row - 1;
}

// Negative values cannot collide with a screen row in menu_key::row.
enum : int { MOVE_NEXT = -1, MOVE_PREVIOUS = -2, RUN_CURRENT = -3 };

// Keys of the main menu by their whole code: the row they select (or a move), and whether
// the row's function runs at once.
struct menu_key {
    uint16_t key;
    int row;
    bool run;
};
// Codes are compared whole, scan code in the high byte and character in the low one, so each
// letter needs two entries: 0x1E41 for A and 0x1E61 for a both select row 13.
const menu_key MAIN_KEYS[] = {
    {pc::KEY_ENTER, RUN_CURRENT, true},
    {pc::KEY_DOWN, MOVE_NEXT, false},
    {pc::KEY_SPACE, MOVE_NEXT, false},
    {pc::KEY_UP, MOVE_PREVIOUS, false},
    {pc::KEY_HOME, 4, false},
    {pc::KEY_PGUP, 4, false},
    {pc::KEY_END, 20, false},
    {pc::KEY_PGDN, 20, false},
    {0x0231, 4, true}, {0x0332, 5, true}, {0x0433, 6, true}, {0x0534, 7, true},
    {0x0635, 8, true}, {0x0736, 9, true}, {0x0837, 10, true}, {0x0938, 11, true},
    {0x0A39, 12, true},
    {0x1E41, 13, true}, {0x1E61, 13, true},
    {0x2247, 15, true}, {0x2267, 15, true},
    {0x2044, 16, true}, {0x2064, 16, true},
    {0x1655, 17, true}, {0x1675, 17, true},
    {0x184F, 18, true}, {0x186F, 18, true},
    {0x1454, 19, true}, {0x1474, 19, true},
    {0x1051, 20, true}, {0x1071, 20, true},
};

// --- sub-menus -------------------------------------------------------------------------------

struct submenu_item {
    // Must be upper case, because run_submenu compares it with the key after toupper.
    char letter;
    // The screen column is also the item's identity: it is kept in clk.submenu_choice and is the
    // case label in the carry_out functions. Moving an item means changing the menu text, this
    // table and the switch together.
    int column;
    bool leaves;     // the sub-menu is left after the item was carried out
};
struct submenu {
    const char* text;
    const submenu_item* items;
    int count;
    int width;       // of the highlight
    void (*carry_out)(int column);
};

void clock_item(int column) {
    int i = clk.menu_row - 4;
    clock_record& c = clk.clocks[i];
    switch (column) {
    case 12: again_clock(i); break;
    case 19: unique_clock(i); break;
    // The note and code are remembered before log_clocks, which ends by resetting the clock and
    // would wipe them.
    case 26:
        if (confirm_reset()) {
            remember_note_and_code(c);
            log_clocks(i);
        }
        break;
    case 33:
        // Only a stopped clock is started: start_clock overwrites start_time, so a running clock
        // would lose the time since its last start.
        if (c.running == 0) start_clock(i);
        break;
    case 40:
        if (c.running == 1) pause_clock(i);
        break;
    case 47:
        if (confirm_reset()) {
            remember_note_and_code(c);
            reset_clock(i);
        }
        break;
    case 54: edit_line(c.note, EDIT_NOTE); break;
    case 61: edit_line(c.code, EDIT_CODE); break;
    default: break;
    }
}

// Unlike the single-clock items, FILE and RESET here do not remember a note and code, so AGAIN
// still gives back those of the last clock filed or reset alone.
void all_item(int column) {
    switch (column) {
    case 26:
        if (confirm_reset()) log_clocks(-1);
        break;
    case 33: start_all(); break;
    case 40: pause_all(); break;
    case 47:
        if (confirm_reset())
            for (int i = 0; i < CLOCK_COUNT; ++i) reset_clock(i);
        break;
    default: break;
    }
}

void utilities_item(int column) {
    switch (column) {
    case 5: set_system_time(); break;
    case 19: ask_com_reentry(); break;
    case 33: define_hotkey(); break;
    default: break;
    }
}

const submenu_item CLOCK_ITEMS[] = {
    {'A', 12, false}, {'U', 19, false}, {'F', 26, false}, {'S', 33, false},
    {'P', 40, false}, {'R', 47, false}, {'N', 54, false}, {'C', 61, false},
};
// FILE and RESET close the sub-menu whatever the answer to the reset question, since leaves is
// tested after carry_out returns.
const submenu_item ALL_ITEMS[] = {
    {'F', 26, true}, {'S', 33, false}, {'P', 40, false}, {'R', 47, true},
};
const submenu_item UTILITY_ITEMS[] = {
    {'S', 5, true}, {'C', 19, false}, {'H', 33, false},
};
// The text is drawn from column 2, so an item's column is its index in the string plus 2: AGAIN
// starts at index 10 and has column 12.
const submenu CLOCK_MENU = {
    "  Select: AGAIN  UNIQUE FILE   START  PAUSE  RESET  NOTE   CODE", CLOCK_ITEMS, 8, 6, clock_item};
const submenu ALL_MENU = {
    "ALL clocks (ESC quits): FILE   START  PAUSE  RESET", ALL_ITEMS, 4, 5, all_item};
const submenu UTILITY_MENU = {
    "   SYSTEM TIME   COM: REENTRY  HOTKEY", UTILITY_ITEMS, 3, 12, utilities_item};

int item_index(const submenu& m, int column) {
    for (int i = 0; i < m.count; ++i)
        if (m.items[i].column == column) return i;
    return -1;
}

void draw_submenu(const submenu& m) {
    clear_dialogue();
    put_text(m.text, ATTR_BRIGHT, 23, 2);
    // The hot letters are painted before the bar, which then covers the letter of the chosen item.
    // With width 6 and choice 12 the bar spans columns 12 to 17.
    for (int i = 0; i < m.count; ++i)
        paint_attr(ATTR_HOTKEY, 23, m.items[i].column, 23, m.items[i].column);
    int c = clk.submenu_choice;
    paint_attr(ATTR_REVERSE, 23, c, 23, c + m.width - 1);
}

// The loop shared by the three sub-menus; the choice has been corrected on entry.
void run_submenu(const submenu& m) {
    // Holds what the line showed before the sub-menu. It is put back on ESC and after an item that
    // leaves.
    uint8_t saved[160];
    save_dialogue(saved, false);
    draw_submenu(m);
    for (;;) {
        uint16_t key = wait_key();
        int index = item_index(m, clk.submenu_choice);
        int chosen = -1;
        if (key == pc::KEY_ESC) {
            restore_dialogue(saved);
            return;
        }
        if (key == pc::KEY_ENTER) {
            chosen = index;
        } else if (key == pc::KEY_HOME || key == pc::KEY_END || key == pc::KEY_LEFT ||
                   key == pc::KEY_RIGHT) {
            // The arrows wrap round at both ends, and a move only redraws: nothing is carried out
            // until ENTER or a letter.
            if (key == pc::KEY_HOME) index = 0;
            else if (key == pc::KEY_END) index = m.count - 1;
            else if (key == pc::KEY_LEFT) index = index == 0 ? m.count - 1 : index - 1;
            else index = index == m.count - 1 ? 0 : index + 1;
            clk.submenu_choice = m.items[index].column;
            draw_submenu(m);
            continue;
        } else {
            // Only the character byte counts here, so both cases of a letter work. A key without a
            // character gives 0, matches no item and beeps.
            char ch = char(std::toupper(key & 0xFF));
            for (int i = 0; i < m.count; ++i)
                if (ch != 0 && m.items[i].letter == ch) chosen = i;
            if (chosen < 0) {
                beep(1);
                continue;
            }
        }
        // The choice is stored and drawn before the item runs. Items that borrow the line through
        // confirm_reset or edit_line save it and put it back, so the sub-menu is there again for
        // the next key.
        clk.submenu_choice = m.items[chosen].column;
        draw_submenu(m);
        m.carry_out(m.items[chosen].column);
        if (m.items[chosen].leaves) {
            restore_dialogue(saved);
            return;
        }
    }
}

}  // namespace

// The three sub-menus share clk.submenu_choice, and run_submenu needs it to be a column of its own
// menu, or ENTER would index items with -1. The other menus' columns from 12 up all exist here
// too, so only a smaller one, such as 5 from SYSTEM TIME, is replaced, by START.
void clock_submenu() {
    if (clk.submenu_choice < 12)
        clk.submenu_choice = 33;
    run_submenu(CLOCK_MENU);
}

// A column this menu lacks, such as 12 left by AGAIN, becomes PAUSE at 40; 26, 33, 40 and 47 are
// kept.
void all_clocks_submenu() {
    if (item_index(ALL_MENU, clk.submenu_choice) < 0)
        clk.submenu_choice = 40;
    run_submenu(ALL_MENU);
}

void utilities_submenu() {
    if (item_index(UTILITY_MENU, clk.submenu_choice) < 0)
        clk.submenu_choice = 5;
    run_submenu(UTILITY_MENU);
}

[[noreturn]] void main_menu() {
    if (clk.run_state != FOREGROUND)
        draw_main_screen(true);
    for (;;) {
        uint16_t key = wait_key();
        const menu_key* found = nullptr;
        for (const menu_key& k : MAIN_KEYS)
            if (k.key == key) found = &k;
        if (!found) {
            beep(1);
            continue;
        }
        // clk.menu_row is updated before the highlight moves and the function runs, because
        // clock_item and edit_line read the row from there.
        if (found->row == MOVE_NEXT) clk.menu_row = next_row(clk.menu_row);
        else if (found->row == MOVE_PREVIOUS) clk.menu_row = previous_row(clk.menu_row);
        else if (found->row != RUN_CURRENT) clk.menu_row = found->row;
        move_highlight();
        if (found->run)
            run_function(clk.menu_row);
    }
}

}  // namespace clock_panel
