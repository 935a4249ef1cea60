// The main screen: its template, the counters and dates of rows 3 and 4, and the record
// panel (the right box, rows 6 to 19, columns 34 to 78).
#include <cstring>

#include "logman/logman.h"

namespace logman {
using namespace logdb;
using namespace screen;

// The screen image as pairs of bytes, character first and attribute second, row after row.
// build_main_template has to fill it before the display functions below or redraw_menu copy a
// region out of it. They treat it as read-only, so a part of the screen that was overwritten can
// be brought back from it.
uint8_t main_template[SCREEN_BYTES];

namespace {

// Writes only to the template, not to the screen. Row and column count from 0 and are not checked,
// so callers keep them within the screen.
void cell(int row, int column, uint8_t ch, uint8_t attr) {
    main_template[row * SCREEN_ROW_BYTES + column * 2] = ch;
    main_template[row * SCREEN_ROW_BYTES + column * 2 + 1] = attr;
}

void text(int row, int column, const char* s, uint8_t attr = ATTR_NORMAL) {
    for (; *s; ++s, ++column)
        cell(row, column, uint8_t(*s), attr);
}

void run(int row, int column, int count, uint8_t ch, uint8_t attr = ATTR_BRIGHT) {
    for (int i = 0; i < count; ++i)
        cell(row, column + i, ch, attr);
}

// A menu label: its first letter, the hotkey, underscored.
void menu_label(int row, const char* label) {
    // The whole label goes in first. In the other order its first letter would lose the hotkey
    // attribute again.
    text(row, 1, label);
    cell(row, 1, uint8_t(label[0]), ATTR_HOTKEY);
}

}  // namespace

void build_main_template() {
    // Blanks every cell first, because the steps below fill only the cells they name.
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        main_template[i] = ' ';
        main_template[i + 1] = ATTR_NORMAL;
    }
    run(0, 0, 80, 0xCD);
    run(1, 0, 80, ' ', ATTR_REVERSE);
    text(1, 27, "CTLOG DATA BASE MANAGER", ATTR_REVERSE);
    run(2, 0, 80, 0xCD);
    // The positions of the zeros and dates are fixed points for show_counters: the four counters
    // start at columns 15, 34, 55 and 72, the four dates of row 4 at 7, 30, 51 and 72. Changing
    // this wording means changing those columns too.
    text(3, 0, "Total Records: 0          Active: 0          Inactive: 0          Tags: 0");
    text(4, 0, "Today: 00/00/00 Last CHRONTB: 00/00/00 Last CTLOG: 00/00/00 Last Purge: 00/00/00");

    cell(5, 0, 0xDA, ATTR_BRIGHT);
    run(5, 1, 31, 0xC4);
    cell(5, 32, 0xC2, ATTR_BRIGHT);
    run(5, 33, 46, 0xC4);
    cell(5, 79, 0xBF, ATTR_BRIGHT);
    for (int row = 6; row <= 19; ++row) {
        cell(row, 0, 0xB3, ATTR_BRIGHT);
        cell(row, 32, 0xB3, ATTR_BRIGHT);
        cell(row, 79, 0xB3, ATTR_BRIGHT);
    }

    run(6, 2, 3, 0xCD);
    text(6, 6, "RECORD SELECTION CRITERIA", ATTR_BRIGHT);
    text(6, 34, "CURRENT RECORD", ATTR_BRIGHT);
    text(6, 49, "#");
    text(6, 50, " [none]");
    text(6, 61, "Active:", ATTR_BRIGHT);
    text(6, 71, "Tag:", ATTR_BRIGHT);

    menu_label(7, "Date(s)");
    menu_label(8, "Code");
    menu_label(9, "Tag Status");
    menu_label(10, "Active Status");
    // Starting values only; redraw_menu later writes the current settings over them from column
    // 15.
    text(7, 15, "ALL");
    text(8, 15, "ALL");
    text(9, 15, "ALL");
    text(10, 15, "ACTIVE");
    run(11, 2, 15, 0xCD);
    text(11, 18, "PRINT OPTIONS", ATTR_BRIGHT);
    menu_label(12, "Report Format");
    menu_label(13, "Form Stock");
    text(12, 15, "COMBINED");
    text(13, 15, "CONTINUOUS");
    run(14, 2, 19, 0xCD);
    text(14, 22, "FUNCTIONS", ATTR_BRIGHT);
    menu_label(15, "Browse Selected Records");
    menu_label(16, "Print Selected Records");
    menu_label(17, "Utility Functions");
    menu_label(18, "Zap Inactive Records");
    menu_label(19, "Quit Program");

    text(9, 34, "DATE:");
    text(11, 34, "TIME:");
    text(13, 34, "NOTE:");
    text(15, 34, "CODE:");
    text(19, 60, "Direction:", ATTR_BRIGHT);

    cell(20, 0, 0xC0, ATTR_BRIGHT);
    run(20, 1, 31, 0xC4);
    cell(20, 32, 0xC1, ATTR_BRIGHT);
    run(20, 33, 46, 0xC4);
    cell(20, 79, 0xD9, ATTR_BRIGHT);

    cell(21, 0, 0xDA, ATTR_BRIGHT);
    run(21, 1, 32, 0xC4);
    text(21, 33, " DIALOGUE ", ATTR_NORMAL);
    run(21, 43, 36, 0xC4);
    cell(21, 79, 0xBF, ATTR_BRIGHT);
    for (int row = 22; row <= 23; ++row) {
        cell(row, 0, 0xB3, ATTR_BRIGHT);
        cell(row, 79, 0xB3, ATTR_BRIGHT);
    }
    const char* help = "Either press an underscored character or use cursor keys to move highlight";
    text(22, 2, help);
    // The word is written a second time over itself to change its attribute. Its column comes from
    // its place in the sentence: "underscored" starts at offset 16, so at column 18, and still
    // matches if the text before it changes.
    text(22, 2 + int(std::strstr(help, "underscored") - help), "underscored", ATTR_HOTKEY);
    text(22, 2 + int(std::strstr(help, "highlight") - help), "highlight", ATTR_REVERSE);
    text(23, 2, "and press ENTER.  Select RECORD CRITERIA and PRINT OPTIONS before FUNCTIONS.");
    cell(24, 0, 0xC0, ATTR_BRIGHT);
    run(24, 1, 78, 0xC4);
    cell(24, 79, 0xD9, ATTR_BRIGHT);
}

// Copies the whole template, so counters and criteria show their built-in values until
// show_counters and redraw_menu write the current ones. The version text and the highlight are not
// in the template and must follow the copy.
void show_main_screen() {
    show_image_region(main_template, 0, 0, 24, 79, 0, 0);
    put_text(VERSION_TEXT, ATTR_REVERSE, 1, 1);
    paint_attr(ATTR_REVERSE, lm.menu_row, 1, lm.menu_row, 31);
}

// Writes value as decimal text and returns its length without the terminator. The longest result,
// -2147483648, takes 11 characters, so out needs 12 bytes.
int number_text(int32_t value, char* out) {
    char digits[12];
    int n = 0;
    // Negating as unsigned keeps the lowest int32_t value valid; its positive counterpart does not
    // fit a signed 32-bit number.
    uint32_t v = value < 0 ? uint32_t(0) - uint32_t(value) : uint32_t(value);
    // Digits come out lowest first, and the loop runs at least once so that 0 gives "0". For -305
    // it stores 5, 0, 3, which the later loop reverses behind the sign.
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    int len = 0;
    if (value < 0)
        out[len++] = '-';
    while (n)
        out[len++] = digits[--n];
    out[len] = 0;
    return len;
}

void show_number(int32_t value, int attr, int row, int column) {
    char text[12];
    number_text(value, text);
    put_text(text, attr, row, column);
}

// Shows a fixed-width field that need not end in a zero byte. Exactly width bytes are read, and
// width may be 63 at most to leave room for the terminator.
void show_field(const char* field, int width, int row, int column) {
    char text[64];
    std::memcpy(text, field, size_t(width));
    text[width] = 0;
    put_text(text, ATTR_NORMAL, row, column);
}

void show_today() {
    today_date_text(lm.today);
    put_text(lm.today, ATTR_NORMAL, 4, 7);
}

void show_counters() {
    // Puts the template's rows back first, since a shorter number would leave old digits behind:
    // 99 written over 100 would read 990.
    show_image_region(main_template, 3, 0, 4, 79, 3, 0);
    show_today();
    const log_header& h = lm.db.header;
    show_number(h.total_count, ATTR_NORMAL, 3, 15);
    show_number(h.active_count, ATTR_NORMAL, 3, 34);
    show_number(h.inactive_count, ATTR_NORMAL, 3, 55);
    char date[9];
    std::memcpy(date, h.last_clock_date, 8);
    // One terminator serves all three dates, as each copy fills only bytes 0 to 7.
    date[8] = 0;
    put_text(date, ATTR_NORMAL, 4, 30);
    std::memcpy(date, h.last_manager_date, 8);
    put_text(date, ATTR_NORMAL, 4, 51);
    std::memcpy(date, h.last_purge_date, 8);
    put_text(date, ATTR_NORMAL, 4, 72);
    show_number(lm.tag_count, ATTR_NORMAL, 3, 72);
}

// Blanks the values but keeps the labels: column 39 is just after "DATE:" and its neighbours, and
// the three small windows on row 6 lie behind "#", "Active:" and "Tag:".
void clear_record_panel() {
    clear_window(8, 39, 18, 78);
    clear_window(6, 50, 6, 60);
    clear_window(6, 69, 6, 69);
    clear_window(6, 76, 6, 76);
}

// Unlike clear_record_panel, this also brings back the labels and the "[none]" text.
void restore_record_panel() {
    show_image_region(main_template, 6, 34, 19, 78, 6, 34);
}

}  // namespace logman
