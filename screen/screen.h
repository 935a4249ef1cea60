// The screen kit: text-screen and keyboard routines shared by the clock program, the log
// manager and the help manager.
//
// Everything is drawn straight into page 0 of the text buffer: 25 rows by 80 columns, two
// bytes a cell (code page 437 character, then attribute), the cell at (row, column) at byte
// offset row * 160 + column * 2. The buffer is at B000h while the video mode byte of the
// BIOS data area (0040h:0049h) is 7, at B800h for every other mode; the byte is read again
// by every call that touches the buffer. Coordinates are row first, counted from 0, and
// nothing is clipped except where a call says so.
//
// The BIOS video service (int 10h) is used only for the mode, the page, the cursor and
// blanking rectangles; the BIOS keyboard service (int 16h) gives the keys.
#pragma once
#include <cstdint>

namespace screen {

// Size of one screen image (a copy of the whole text buffer) and its geometry.
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROW_BYTES = 160;
constexpr int SCREEN_BYTES = 4000;

// The cell attributes the programs draw with: the one set of names for every screen of the
// clock program, the log manager and the help manager.
constexpr int ATTR_NORMAL = 0x07;          // light grey on black
constexpr int ATTR_BRIGHT = 0x0F;          // white on black
constexpr int ATTR_HOTKEY = 0x09;          // a menu's hot letter: bright blue, or underlined on mono
constexpr int ATTR_UNDERLINE = 0x01;       // a file path in an error: blue, or underlined on mono
constexpr int ATTR_REVERSE = 0x70;         // black on light grey
constexpr int ATTR_BLINK = 0x87;           // blinking light grey
constexpr int ATTR_BLINK_REVERSE = 0xF0;   // blinking black on light grey

// Box styles of draw_box.
constexpr int BOX_SINGLE = 0;
constexpr int BOX_DOUBLE = 1;
constexpr int BOX_DOUBLE_HORIZONTAL = 2;
constexpr int BOX_DOUBLE_VERTICAL = 3;

// edit_field flags and results.
constexpr int EDIT_LEAVE_WHEN_FULL = 0x01;
constexpr int EDIT_UPPER_CASE = 0x02;
constexpr int EDIT_ESC = -1;
constexpr int EDIT_ENTER = 0;
constexpr int EDIT_LEFT = 1;
constexpr int EDIT_RIGHT = 2;
constexpr int EDIT_UP = 3;
constexpr int EDIT_DOWN = 4;
constexpr int EDIT_FULL = 5;

// Screen stack depth.
constexpr int SCREEN_STACK_SIZE = 10;

// What push_screen and pop_screen did.
enum [[nodiscard]] stack_result : int {
    STACK_DONE = 0,          // saved, or shown
    STACK_FULL = 1,          // push: SCREEN_STACK_SIZE screens are saved already
    STACK_NO_MEMORY = 2,     // push: no memory for the copy
    STACK_EMPTY = 3,         // pop: nothing saved
};
// What load_screen_image did.
enum [[nodiscard]] image_result : int {
    IMAGE_LOADED = 0,
    IMAGE_CANNOT_OPEN = 1,
    IMAGE_SHORT_READ = 2,
    IMAGE_CLOSE_FAILED = 3,
};

// Video mode, columns and active page as the BIOS reports them; only the low bytes of mode
// and page are used when setting.
struct video_state {
    int16_t mode;
    int16_t columns;
    int16_t page;
};

// The kit's own state: what begin_screen found (read by show_cursor and end_screen) and the
// screen stack (depth -1 when empty; entry 0 is the oldest).
struct screen_kit_state {
    int saved_row;
    int saved_column;
    int saved_start_line;
    int saved_end_line;
    video_state saved_video;
    uint8_t* stack[SCREEN_STACK_SIZE];
    int stack_depth;
};
extern screen_kit_state screen_kit;

// What was on the screen before the program took it over. The program fills it before
// begin_screen (move_screen_block(saved_screen, SCREEN_BYTES, 0, 0, 0)); end_screen puts
// it back.
extern uint8_t saved_screen[SCREEN_BYTES];

// --- video state, cursor and window (int 10h) ---------------------------------------------
void get_video_state(video_state* state);
void set_video_state(const video_state* state);     // mode set (clears the screen), then page
void get_cursor_pos(int* row, int* column, int page);
void set_cursor_pos(int row, int column, int page);
void get_cursor_shape(int* start_line, int* end_line);   // of page 0
void set_cursor_shape(int start_line, int end_line);
void clear_window(int top, int left, int bottom, int right);   // inclusive, blanks with 07h

// --- direct drawing -----------------------------------------------------------------------
void put_text(const char* text, int attr, int row, int column);
void paint_attr(int attr, int top, int left, int bottom, int right);
// Copies the rectangle top..bottom x left..right of the image to the screen, its top-left
// cell at (dest_row, dest_column).
void show_image_region(const uint8_t* image, int top, int left, int bottom, int right,
                       int dest_row, int dest_column);
// Copies count bytes of the text buffer from (row, column) on: direction 0 screen to buffer,
// otherwise buffer to screen. Returns the buffer, or null (nothing copied) when the run
// would leave the 4000-byte screen, the buffer is null, or row or column is off the screen.
void* move_screen_block(void* buffer, int count, int row, int column, int direction);
// Frame characters on the rectangle's border; attributes stay.
void draw_box(int top, int left, int bottom, int right, int style);

// --- screen stack and screen files --------------------------------------------------------
stack_result push_screen();
stack_result pop_screen(int drop);   // drop non-zero frees the entry
image_result load_screen_image(uint8_t* buffer, const char* path);

// --- keyboard (int 16h and the BIOS data area) ----------------------------------------------
uint16_t read_key();             // waits; scan code high, character low
int key_waiting();               // non-zero when a key waits (it stays waiting)
void flush_keys();
uint16_t get_shift_flags();      // the shift-state word at 0040h:0017h
void set_shift_flags(uint16_t flags);

// --- text entry ----------------------------------------------------------------------------
// One line of entry over a field that already shows the default held in buffer (at least
// width bytes). Returns EDIT_ESC, EDIT_ENTER, EDIT_LEFT, EDIT_RIGHT, EDIT_UP, EDIT_DOWN, or
// EDIT_FULL when the field fills with EDIT_LEAVE_WHEN_FULL set. Shows no cursor itself.
int edit_field(char* buffer, int attr, int row, int column, int width, int flags);

// --- cursor and whole-screen sequences ----------------------------------------------------
void hide_cursor();
void show_cursor();
void begin_screen();             // take the screen over (after saving it into saved_screen)
void end_screen();               // give back the mode, cursor and saved_screen

}  // namespace screen
