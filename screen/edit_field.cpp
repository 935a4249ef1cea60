// One line of text entry over a field that already shows its default value.
#include "pc/keys.h"
#include "screen/kit_internal.h"
#include "screen/screen.h"

namespace screen {

int edit_field(char* buffer, int attr, int row, int column, int width, int flags) {
    const int last = column + width - 1;   // reserved for the terminating zero
    const int row_offset = row * SCREEN_ROW_BYTES;
    int current = column;
    bool first = true;
    set_cursor_pos(row, current, 0);

    for (;;) {
        uint16_t key = read_key();
        switch (key) {
        case pc::KEY_ESC: return EDIT_ESC;
        case pc::KEY_ENTER: return EDIT_ENTER;
        case pc::KEY_LEFT: return EDIT_LEFT;
        case pc::KEY_RIGHT: return EDIT_RIGHT;
        case pc::KEY_UP: return EDIT_UP;
        case pc::KEY_DOWN: return EDIT_DOWN;
        case pc::KEY_BACKSPACE:
            // The buffer keeps its length: the erased position becomes a space.
            if (current > column) {
                --current;
                set_cursor_pos(row, current, 0);
                screen_put_cell(row_offset + current * 2, ' ', uint8_t(attr));
                buffer[current - column] = ' ';
            }
            continue;
        default: break;
        }

        if (current >= last)
            continue;   // full: a field of width w holds w - 1 characters
        uint8_t ch = uint8_t(key);
        // Keys without a character (function, cursor and page keys other than the ending
        // ones above) are ignored rather than stored as a zero byte.
        if (ch == 0)
            continue;
        if ((flags & EDIT_UPPER_CASE) && ch >= 'a' && ch <= 'z')
            ch = uint8_t(ch - 'a' + 'A');

        screen_put_cell(row_offset + current * 2, ch, uint8_t(attr));
        buffer[current - column] = char(ch);
        ++current;
        set_cursor_pos(row, current, 0);

        if (first) {
            // The first character typed replaces the default: blank the rest of the field.
            first = false;
            for (int i = 1; i <= width - 2; ++i) {
                screen_put_cell(row_offset + (column + i) * 2, ' ', uint8_t(attr));
                buffer[i] = ' ';
            }
            buffer[width - 1] = '\0';
        }
        if (current >= last && (flags & EDIT_LEAVE_WHEN_FULL))
            return EDIT_FULL;
    }
}

}  // namespace screen
