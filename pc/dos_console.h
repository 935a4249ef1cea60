// Console-level DOS services: the character console (output with the usual meaning of
// carriage return, line feed, backspace, tab and bell; keys without echo; a buffered line with
// the console's own editing), the extended-screen operations of an ANSI console driver, the
// standard printer device, and files opened by drive and 8.3 name in the current directory
// of that drive and read sequentially (the file control block services).
//
// Everything works at the cursor of page 0 of the one text screen, through int 10h and
// int 16h, so it runs the same on the terminal and on the headless front end.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint8_t CONSOLE_ATTR = 0x07;
constexpr uint8_t CONSOLE_REVERSE = 0x70;

// --- output (21h 02h) --------------------------------------------------------------------
// Printable characters are written with attribute 07h and move the cursor on, wrapping at
// column 80 and scrolling the screen up at the bottom; 0Dh goes to column 0, 0Ah one row
// down (scrolling at the bottom), 08h one column left (never past column 0; nothing is
// erased), 09h writes blanks up to the next multiple of eight columns, 07h sounds the bell.
void dos_console_write(uint8_t ch);
void dos_console_write_text(const char* text);

// --- keys ------------------------------------------------------------------------------------
int dos_console_key_waiting();           // 0Bh: non-zero when a key waits (it stays waiting)
// 08h: waits for a key and takes it without echo. The whole BIOS key code is returned: a
// key that types no character (function and cursor keys) has 0 in its low byte.
uint16_t dos_console_read_key();
void dos_console_flush_keys();           // 0Ch: every waiting key is dropped
// 0Ah: reads a line of at most max_chars characters into buffer (zero-terminated) with the
// console's editing: typed characters are echoed, Backspace takes the last one back, ESC
// takes back the whole line, a character that does not fit sounds the bell, keys without a
// character are ignored; ENTER ends the line and is echoed as a carriage return. Returns
// the number of characters.
int dos_console_read_line(char* buffer, int max_chars);

// --- extended screen (the ANSI console driver) ---------------------------------------------
void console_clear_screen();             // blank with 07h, cursor to row 0, column 0
void console_move_cursor(int row, int column);
void console_read_cursor(int* row, int* column);
void console_cursor_up(int rows);        // stays on row 0 at the top
// Blanks every row below the cursor's row with 07h (nothing when the cursor is on row 24);
// the cursor stays.
void console_clear_below();
// Writes each character with attribute 70h at the cursor and moves the cursor one column
// right after each (it stays in column 79 at the right edge).
void console_write_reverse(const char* text);

// --- files by drive and 8.3 name (the file control block services) --------------------------
struct ConsoleFile {
    uint8_t drive = 0;            // 0 the current drive, 1 A:, 2 B:, ...
    char name[9] = {};            // blank-free, upper case as parsed
    char ext[4] = {};
    bool open = false;
    uint16_t handle = 0;
    uint8_t buffer[512] = {};
    uint32_t buffered = 0, next = 0;
    bool at_end = false;
};

// 29h: parses an optional drive ("B:") and a name of up to eight characters with an
// extension of up to three from text. Returns 0, or 1 when there is no name or it holds a
// wildcard or a character DOS does not allow in a name.
int dos_parse_file_name(const char* text, ConsoleFile* file);
// 0Fh: opens the parsed file for reading in the current directory of its drive. 0 or a DOS
// error code.
int dos_file_open(ConsoleFile* file);
// 14h: the next byte of the file; 1 when one was read, 0 at the end of the file (or after a
// read error).
int dos_file_read_byte(ConsoleFile* file, uint8_t* byte);
int dos_file_close(ConsoleFile* file);   // 10h

}  // namespace pc
