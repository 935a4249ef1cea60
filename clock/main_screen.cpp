// The main screen: its template, drawing it, the option box and the menu highlight.
#include <cstring>

#include "clock/clock.h"
#include "screen/screen.h"

namespace clock_panel {
using namespace screen;

namespace {

// Code page 437 characters of the template.
constexpr uint8_t LINE_H = 0xC4, LINE_V = 0xB3;
constexpr uint8_t TOP_LEFT = 0xDA, TOP_RIGHT = 0xBF, BOTTOM_LEFT = 0xC0, BOTTOM_RIGHT = 0xD9;
constexpr uint8_t TEE_LEFT = 0xC3, TEE_RIGHT = 0xB4;
constexpr uint8_t SHADE = 0xB1, ARROW_UP = 0x18, ARROW_DOWN = 0x19;

// The image keeps two bytes a cell, character then attribute, so a row is 160 bytes: row 23,
// column 2 starts at byte 3684. Nothing is clipped here; callers stay within rows 0-24 and columns
// 0-79.
void cell(uint8_t* img, int row, int col, uint8_t ch, uint8_t attr) {
    img[row * 160 + col * 2] = ch;
    img[row * 160 + col * 2 + 1] = attr;
}

// Text is not wrapped or cut at column 79: a longer one would run into the next row.
void text(uint8_t* img, int row, int col, const char* s, uint8_t attr) {
    for (; *s; ++s, ++col)
        cell(img, row, col, uint8_t(*s), attr);
}

// Both end columns are included, and only attribute bytes change, so characters already placed
// stay.
void attrs(uint8_t* img, int row, int from, int to, uint8_t attr) {
    for (int c = from; c <= to; ++c)
        img[row * 160 + c * 2 + 1] = attr;
}

// A horizontal line from column `from` to `to` with its two end characters.
void hline(uint8_t* img, int row, int from, int to, uint8_t left, uint8_t right, uint8_t attr) {
    cell(img, row, from, left, attr);
    // The loop leaves out both ends, which hold the corner or tee characters.
    for (int c = from + 1; c < to; ++c)
        cell(img, row, c, LINE_H, attr);
    cell(img, row, to, right, attr);
}

// A menu name with its underscored character at `hot` (an index into the name).
void menu_name(uint8_t* img, int row, const char* name, int hot) {
    text(img, row, 0, name, ATTR_NORMAL);
    // This must follow the text call, which gives the whole name, hot character included, the
    // normal attribute.
    attrs(img, row, hot, hot, ATTR_HOTKEY);
}

struct menu_row_text {
    int row;
    const char* name;
    // The name starts at column 0, so this index is also the screen column of the underscored
    // character.
    int hot;
    const char* description;
};
// The longest descriptions here have 34 characters and fill columns 11-44; a longer one could
// reach the option box, whose border is at column 47.
const menu_row_text FUNCTION_ROWS[] = {
    {15, "Globals", 0, "Manage status of all active clocks"},
    {16, "Data Base", 0, "Run CTLOG Data Base Manager"},
    {17, "Utilities", 0, "Change system time and set Options"},
    {18, "OS Gateway", 0, "Run external command"},
    {19, "TSR", 0, "EXIT, program retained in memory"},
    {20, "Quit", 0, "EXIT"},
};

}  // namespace

// Fills all 4000 bytes of `img`, later writes covering earlier ones. chrontbp_main calls it before
// the first draw_main_screen, which copies the result to the screen; move_highlight copies from it
// as well.
void build_main_template(uint8_t* img) {
    for (int i = 0; i < 2000; ++i) {
        img[i * 2] = ' ';
        img[i * 2 + 1] = ATTR_NORMAL;
    }
    attrs(img, 0, 0, 79, ATTR_REVERSE);
    text(img, 0, 30, "CHRONOTAB PERSONAL", ATTR_REVERSE);
    attrs(img, 1, 0, 79, ATTR_BRIGHT);
    text(img, 1, 0, "Current Time", ATTR_BRIGHT);
    text(img, 1, 59, "Elapsed Time", ATTR_BRIGHT);
    attrs(img, 2, 0, 79, ATTR_REVERSE);
    text(img, 2, 0, "Function", ATTR_REVERSE);
    text(img, 2, 11, "Time", ATTR_REVERSE);
    text(img, 2, 20, "Note", ATTR_REVERSE);
    text(img, 2, 74, "Code", ATTR_REVERSE);
    for (int i = 0; i < CLOCK_COUNT; ++i) {
        char name[8] = "Clock 1";
        // The number is a single character: i = 2 gives "Clock 3" on row 6. A tenth clock would
        // have no digit and would land on the Alarm row, 13.
        name[6] = char('1' + i);
        menu_name(img, 4 + i, name, 6);
        text(img, 4 + i, 11, "OFF", ATTR_NORMAL);
        text(img, 4 + i, 74, "NONE", ATTR_NORMAL);
    }
    menu_name(img, 13, "Alarm", 0);
    text(img, 13, 11, "OFF", ATTR_NORMAL);
    for (int c = 74; c <= 79; ++c)
        cell(img, 13, c, SHADE, ATTR_BRIGHT);
    for (const menu_row_text& m : FUNCTION_ROWS) {
        menu_name(img, m.row, m.name, m.hot);
        text(img, m.row, 11, m.description, ATTR_NORMAL);
    }
    // The option box.
    text(img, 15, 51, " UTILITY OPTION SETTINGS ", ATTR_REVERSE);
    hline(img, 16, 47, 79, TOP_LEFT, TOP_RIGHT, ATTR_BRIGHT);
    cell(img, 17, 47, LINE_V, ATTR_BRIGHT);
    cell(img, 17, 79, LINE_V, ATTR_BRIGHT);
    // The label ends at column 61; show_options writes the value from column 63, so the two must
    // be moved together.
    text(img, 17, 49, "COM: Reentry:", ATTR_NORMAL);
    hline(img, 18, 47, 79, TEE_LEFT, TEE_RIGHT, ATTR_BRIGHT);
    cell(img, 19, 47, LINE_V, ATTR_BRIGHT);
    cell(img, 19, 79, LINE_V, ATTR_BRIGHT);
    // Likewise, the hotkey's value goes in columns 57-78 of this row.
    text(img, 19, 49, "Hotkey:", ATTR_NORMAL);
    hline(img, 20, 47, 79, BOTTOM_LEFT, BOTTOM_RIGHT, ATTR_BRIGHT);
    // The dialogue box with its hint line.
    hline(img, 22, 0, 79, TOP_LEFT, TOP_RIGHT, ATTR_BRIGHT);
    // The title replaces part of the line just drawn, so it has to come after it.
    text(img, 22, 34, " DIALOGUE ", ATTR_BRIGHT);
    cell(img, 23, 0, LINE_V, ATTR_BRIGHT);
    cell(img, 23, 79, LINE_V, ATTR_BRIGHT);
    text(img, 23, 2, "Select FUNCTION with", ATTR_BRIGHT);
    text(img, 23, 23, " \x18 ", ATTR_REVERSE);
    text(img, 23, 26, "/", ATTR_BRIGHT);
    text(img, 23, 27, " \x19 ", ATTR_REVERSE);
    text(img, 23, 30, " and press ", ATTR_NORMAL);
    text(img, 23, 41, " ENTER ", ATTR_REVERSE);
    text(img, 23, 48, ", or use ", ATTR_BRIGHT);
    text(img, 23, 57, "underscored", ATTR_HOTKEY);
    text(img, 23, 68, " character ", ATTR_BRIGHT);
    hline(img, 24, 0, 79, BOTTOM_LEFT, BOTTOM_RIGHT, ATTR_BRIGHT);
    // The arrows in the hint are written as escapes inside string literals, which cannot use the
    // constants; this check keeps the two in step.
    static_assert(ARROW_UP == '\x18' && ARROW_DOWN == '\x19');
}

// Each name is added with a leading "+", and the first "+" is skipped at the end: mask 12 gives
// "Ctrl+Alt". A mask without any of the four bits gives an empty text. All four names need 23
// bytes in `out`, terminator included.
void hotkey_text(char* out, uint16_t mask) {
    char text[40] = "";
    if (mask & 4) std::strcat(text, "+Ctrl");
    if (mask & 8) std::strcat(text, "+Alt");
    if (mask & 2) std::strcat(text, "+LShift");
    if (mask & 1) std::strcat(text, "+RShift");
    std::strcpy(out, text[0] ? text + 1 : "");
}

void show_options() {
    // "Restricted" is padded to the 12 characters of "Unrestricted" so that it fully covers the
    // longer word.
    put_text(clk.header.com_reentry == 1 ? "Unrestricted" : "Restricted  ", ATTR_BRIGHT, 17, 63);
    char hotkey[40];
    hotkey_text(hotkey, clk.header.hotkey_mask);
    // Hotkey texts differ in length, so the field is cleared first. Its 22 columns just hold all
    // four names.
    clear_window(19, 57, 19, 78);
    if (hotkey[0])
        put_text(hotkey, ATTR_BRIGHT, 19, 57);
}

// Replaces the descriptions of OS Gateway (row 18) and Data Base (row 16), stopping short of the
// option box.
void show_unavailable_marks() {
    clear_window(18, 11, 18, 45);
    clear_window(16, 11, 16, 45);
    put_text("[Function currently unavailable]", ATTR_NORMAL, 18, 11);
    put_text("[Function currently unavailable]", ATTR_NORMAL, 16, 11);
}

void draw_main_screen(bool save_dos_screen) {
    // This has to happen before the template is drawn, or the panel itself would be what is saved.
    if (save_dos_screen) {
        move_screen_block(saved_screen, SCREEN_BYTES, 0, 0, 0);
        begin_screen();
    }
    // The template covers the whole screen, so everything that varies is drawn after it.
    show_image_region(clk.main_template, 0, 0, 24, 79, 0, 0);
    put_text(VERSION_TEXT, ATTR_REVERSE, 0, 1);
    show_options();
    // The marks appear only outside foreground running, while the DOS busy flag is set. The
    // pointer to that flag is filled in by install_resident, hence the test before it is read.
    if (clk.run_state != FOREGROUND && clk.indos && *clk.indos && clk.unavailable_shown)
        show_unavailable_marks();
    // No day of the month is 255, so the day counts as not yet shown on the fresh screen.
    clk.shown_day = 255;
    paint_attr(ATTR_REVERSE, clk.menu_row, 0, clk.menu_row, 9);
}

// Copying columns 0-9 of the menu rows back from the template removes the old highlight wherever
// it was and brings back the underscored characters. Times and notes, from column 11 on, are
// untouched. The caller sets clk.menu_row first.
void move_highlight() {
    show_image_region(clk.main_template, 3, 0, 21, 9, 3, 0);
    paint_attr(ATTR_REVERSE, clk.menu_row, 0, clk.menu_row, 9);
}

void set_own_video_mode() {
    video_state mode = screen_kit.saved_video;
    // The monochrome modes 7 and 15 lead to text mode 7, any other to mode 3. Only the local copy
    // changes, so the saved video state stays as it was.
    mode.mode = (mode.mode == 7 || mode.mode == 15) ? 7 : 3;
    mode.page = 0;
    set_video_state(&mode);
}

}  // namespace clock_panel
