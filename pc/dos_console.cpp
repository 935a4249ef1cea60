/*
 * Provides console output, line input and sequential file reading on top of BIOS and DOS calls.
 * Small helpers each fill the registers for one int 10h service; the output routines ask for the
 * cursor, work out the new position and set it, so no position is remembered here between calls.
 * Line input takes its keys through int 16h and echoes them through the same output routine. File
 * reading is separate: a name is parsed, opened, read byte by byte and closed, with all its state
 * in the caller's ConsoleFile.
 */
#include "pc/dos_console.h"

#include <cstring>
#include <string>

#include "pc/bios_keyboard.h"
#include "pc/bios_video.h"
#include "pc/dos_files.h"
#include "pc/machine.h"

namespace pc {

namespace {

void cursor(int* row, int* column) {
    Regs r;
    r.set_ah(0x03);
    r.set_bh(0);
    int10(r);
    *row = r.dh();
    *column = r.dl();
}

void set_cursor(int row, int column) {
    Regs r;
    r.set_ah(0x02);
    r.set_bh(0);
    r.set_dh(uint8_t(row));
    r.set_dl(uint8_t(column));
    int10(r);
}

// Service 06h with AL = 0 blanks the whole window instead of scrolling it. The corners are
// inclusive: rows 1 to 24 give CX = 0100h and DX = 184Fh.
void blank_rows(int top, int bottom) {
    Regs r;
    r.set_ah(0x06);
    r.set_al(0);
    r.set_bh(CONSOLE_ATTR);
    r.cx = uint16_t(top << 8);
    r.dx = uint16_t((bottom << 8) | 79);
    int10(r);
}

void scroll_up_one() {
    Regs r;
    r.set_ah(0x06);
    r.set_al(1);
    r.set_bh(CONSOLE_ATTR);
    r.cx = 0;
    r.dx = 0x184F;
    int10(r);
}

// Service 09h leaves the cursor where it is, so each caller has to move it afterwards.
void put_cell(uint8_t ch, uint8_t attr) {
    Regs r;
    r.set_ah(0x09);
    r.set_al(ch);
    r.set_bh(0);
    r.set_bl(attr);
    r.cx = 1;
    int10(r);
}

// Changes only the caller's row variable; the cursor itself moves when the caller sets it.
void next_row(int* row) {
    if (*row >= 24) {
        scroll_up_one();
        *row = 24;
    } else {
        ++*row;
    }
}

bool name_char(unsigned char c) {
    if (c <= ' ' || c == 0x7F) return false;
    // strchr would also match the terminator, but a zero byte has already been refused above.
    return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

}  // namespace

// --- output --------------------------------------------------------------------------------

void dos_console_write(uint8_t ch) {
    int row, column;
    cursor(&row, &column);
    switch (ch) {
    case 0x07: {
        // The bell goes out through the teletype service and returns at once, since there is no
        // new position to set.
        Regs r;
        r.set_ah(0x0E);
        r.set_al(0x07);
        int10(r);
        return;
    }
    case 0x08:
        if (column > 0) --column;
        break;
    case 0x09:
        // Blanks up to the next tab stop (every eighth column), as DOS expands a tab.
        do {
            // Each blank needs its own cursor position. From column 5 the loop fills 5, 6 and 7
            // and stops at 8; from column 8 it fills eight cells.
            set_cursor(row, column);
            put_cell(' ', CONSOLE_ATTR);
        } while (++column % 8 != 0);
        // Column 80 is itself a tab stop, so a tab from column 72 or later ends exactly there and
        // wraps.
        if (column >= 80) {
            column = 0;
            next_row(&row);
        }
        break;
    case 0x0A: next_row(&row); break;
    case 0x0D: column = 0; break;
    default:
        put_cell(ch, CONSOLE_ATTR);
        // The wrap happens as soon as column 79 is written, not when the next character arrives.
        if (++column >= 80) {
            column = 0;
            next_row(&row);
        }
        break;
    }
    set_cursor(row, column);
}

void dos_console_write_text(const char* text) {
    for (; *text; ++text) dos_console_write(uint8_t(*text));
}

// --- keys ------------------------------------------------------------------------------------

int dos_console_key_waiting() {
    Regs r;
    r.set_ah(0x01);
    int16(r);
    // Service 01h sets the zero flag when no key is waiting and leaves a waiting key in the queue.
    return r.zero() ? 0 : 1;
}

uint16_t dos_console_read_key() {
    Regs r;
    r.set_ah(0x00);
    int16(r);
    return r.ax;
}

void dos_console_flush_keys() {
    // Dropping keys is no wait for one: the machine must not sleep on these tests.
    for (;;) {
        machine().note_work();
        if (!dos_console_key_waiting()) break;
        dos_console_read_key();
    }
}

// The buffer needs room for max_chars + 1 bytes because of the terminating zero.
int dos_console_read_line(char* buffer, int max_chars) {
    int count = 0;
    buffer[0] = 0;
    for (;;) {
        uint16_t key = dos_console_read_key();
        // The low byte is the character. Function and cursor keys have 0 there, match no branch
        // below and change nothing.
        uint8_t ch = uint8_t(key);
        if (ch == 0x0D) {
            // Only the carriage return is echoed, so the cursor stays on the input row and the
            // caller's next output starts there unless it sends a line feed.
            dos_console_write(0x0D);
            break;
        }
        if (ch == 0x08) {
            if (count > 0) {
                --count;
                // Backspace alone erases nothing, so the character is overwritten with a blank and
                // the cursor stepped back again.
                dos_console_write_text("\b \b");
            }
        } else if (ch == 0x1B) {
            for (; count > 0; --count) dos_console_write_text("\b \b");
        } else if (ch >= 0x20) {
            // A full buffer refuses only further characters; Backspace, ESC and ENTER still work.
            if (count >= max_chars) {
                dos_console_write(0x07);
            } else {
                buffer[count++] = char(ch);
                dos_console_write(ch);
            }
        }
        buffer[count] = 0;
    }
    buffer[count] = 0;
    return count;
}

// --- extended screen -------------------------------------------------------------------------

void console_clear_screen() {
    blank_rows(0, 24);
    set_cursor(0, 0);
}

void console_move_cursor(int row, int column) { set_cursor(row, column); }

void console_read_cursor(int* row, int* column) { cursor(row, column); }

void console_cursor_up(int rows) {
    int row, column;
    cursor(&row, &column);
    row -= rows;
    if (row < 0) row = 0;
    set_cursor(row, column);
}

void console_clear_below() {
    int row, column;
    cursor(&row, &column);
    // On row 24 the window would start below its own end, so nothing is blanked.
    if (row < 24) blank_rows(row + 1, 24);
}

void console_write_reverse(const char* text) {
    int row, column;
    cursor(&row, &column);
    for (; *text; ++text) {
        put_cell(uint8_t(*text), CONSOLE_REVERSE);
        // Unlike normal output this never wraps or scrolls: text that reaches column 79 keeps
        // overwriting that cell.
        if (column < 79) set_cursor(row, ++column);
    }
}

// --- files -----------------------------------------------------------------------------------

int dos_parse_file_name(const char* text, ConsoleFile* file) {
    *file = ConsoleFile{};
    // The structure has just been reset, handle included, so a file still open in it must be
    // closed before parsing. After a refusal it may hold the part parsed so far.
    const char* p = text;
    if (p[0] && p[1] == ':') {
        unsigned char d = static_cast<unsigned char>(p[0]);
        if (d >= 'a' && d <= 'z') d = uint8_t(d - 32);
        if (d < 'A' || d > 'Z') return 1;
        file->drive = uint8_t(d - 'A' + 1);
        p += 2;
    }
    int n = 0;
    for (; *p && *p != '.'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // The ninth character is refused, not cut off, which also keeps name[8] as the terminator.
        if (!name_char(c) || n == 8) return 1;
        file->name[n++] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    if (n == 0) return 1;
    // A trailing dot with nothing after it is accepted and leaves the extension empty; a second
    // dot is refused by name_char.
    if (*p == '.') {
        ++p;
        int e = 0;
        for (; *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (!name_char(c) || e == 3) return 1;
            file->ext[e++] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
    }
    return 0;
}

int dos_file_open(ConsoleFile* file) {
    if (file->name[0] == 0) return DOSERR_FILE_NOT_FOUND;
    std::string path;
    if (file->drive) {
        path += char('A' + file->drive - 1);
        path += ':';
    }
    path += file->name;
    if (file->ext[0]) {
        path += '.';
        path += file->ext;
    }
    uint8_t attr = 0;
    int rc = dos_get_attributes(path.c_str(), &attr);
    // A directory counts as not found. A failed attribute query is not reported here; dos_open
    // decides the error code.
    if (rc == DOS_OK && (attr & ATTR_DIRECTORY)) return DOSERR_FILE_NOT_FOUND;
    rc = dos_open(path.c_str(), OPEN_READ, &file->handle);
    if (rc != DOS_OK) return rc;
    file->open = true;
    file->buffered = file->next = 0;
    file->at_end = false;
    return DOS_OK;
}

int dos_file_read_byte(ConsoleFile* file, uint8_t* byte) {
    if (!file->open || file->at_end) return 0;
    // The buffer is refilled only when used up: with full reads, the 1st and the 513th call go to
    // DOS. An error and an empty read both set at_end, and later calls then return 0 at once.
    if (file->next == file->buffered) {
        uint32_t got = 0;
        if (dos_read(file->handle, file->buffer, sizeof file->buffer, &got) != DOS_OK || got == 0) {
            file->at_end = true;
            return 0;
        }
        file->buffered = got;
        file->next = 0;
    }
    *byte = file->buffer[file->next++];
    // Reading is work: a program that reads between key tests is not idle.
    machine().note_work();
    return 1;
}

int dos_file_close(ConsoleFile* file) {
    if (!file->open) return DOS_OK;
    // Cleared before the close, so a second call returns DOS_OK without using the old handle
    // again.
    file->open = false;
    return dos_close(file->handle);
}

}  // namespace pc
