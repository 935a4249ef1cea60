// The two field entry editors of the dialogue lines: text_entry for free text, codes,
// record numbers and file names, and date_time_entry for one date or one time.
#include <cstring>

#include "logman/logman.h"
#include "pc/keys.h"

namespace logman {
using namespace screen;

namespace {

struct text_kind {
    const char* prompt;
    int column;          // where the field starts on row 22
};

// Indexed by the ENTRY_ kind that text_entry is given, so the order here must follow the values of
// those constants.
const text_kind TEXT_KINDS[] = {
    {"Enter match string (or ESC):", 34},
    {"Enter record number (or ESC):", 34},
    {"Enter note (or ESC):", 23},
    {"Enter code (ESC for no change):", 34},
    {"Enter text (ESC for no more):", 34},
    {"Enter a filename (ESC aborts):", 34},
};

const char* const DATE_TIME_PROMPTS[] = {
    "Enter new time (ESC for no change):",
    "Enter start date (ESC for no change):",
    "Enter end date (ESC for no change):",
    "Enter new date (ESC for no change):",
};

constexpr int DATE_TIME_COLUMN = 39;

// These kinds may hold blanks between words. In the others the cursor can't step right over a
// blank, and deleting closes up the rest even in overwrite mode.
bool free_text(int kind) {
    return kind == ENTRY_MATCH || kind == ENTRY_NOTE || kind == ENTRY_TEXT_LINE;
}

bool blank(char c) {
    return c == ' ' || c == 0;
}

// The position just after the last non-blank character of the field, within 0..last.
int end_of_text(const char* field, int last) {
    // Starts behind the final position and backs over blanks. With last = 5, "AB" and four spaces
    // give 2, while "ABCDEF" gives 6, which is cut to 5 so that the cursor stays on the field.
    int end = last + 1;
    while (end > 0 && blank(field[end - 1]))
        --end;
    return end > last ? last : end;
}

void show_field(const char* field, int width, int column) {
    char shown[64];
    // Zero bytes become spaces, so a partly filled field is still drawn at full width. The width
    // can be at most 63, which leaves room for the ending zero.
    for (int i = 0; i < width; ++i)
        shown[i] = field[i] ? field[i] : ' ';
    shown[width] = 0;
    put_text(shown, ATTR_REVERSE, 22, column);
}

// Closes the gap at pos: the characters after it move one place left and a space fills
// the last position.
void close_gap(char* field, int pos, int last) {
    for (int i = pos; i < last; ++i)
        field[i] = field[i + 1];
    field[last] = ' ';
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

}  // namespace

// Edits a copy and changes buffer only when the entry is accepted, by ENTER or by a character
// typed into the last position. After ESC the caller's text is as it was. The buffer must hold
// size bytes, ending zero included: a code with size 7 has six characters, at positions 0 to 5.
void text_entry(char* buffer, int size, int kind) {
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    const text_kind& k = TEXT_KINDS[kind];
    put_text(k.prompt, ATTR_NORMAL, 22, 2);

    const int width = size - 1;          // characters of the field
    const int last = size - 2;           // the last position the cursor can edit
    char field[64];
    std::memset(field, 0, sizeof field);
    int cursor = 0;
    // A code starting with "ALL " counts as none set, so its field opens blank; ENTER on a blank
    // code puts "ALL" back.
    bool keep = (free_text(kind) && buffer[0] != 0) ||
                (kind == ENTRY_CODE && std::strncmp(buffer, "ALL ", 4) != 0);
    if (keep) {
        int len = int(strnlen(buffer, size_t(width)));
        std::memcpy(field, buffer, size_t(len));
        for (int i = len; i < width; ++i)
            field[i] = ' ';
        // on the last non-blank character, the last position of a field typed full
        cursor = width - 1;
        while (cursor > 0 && blank(field[cursor]))
            --cursor;
    } else if (kind != ENTRY_FILE_NAME) {
        // A file name field keeps its zero bytes instead, so that a name typed straight through
        // ends right after its last character.
        std::memset(field, ' ', size_t(width));
    }

    show_cursor();
    bool enter = false, escape = false;
    while (cursor < width && !enter && !escape) {
        show_field(field, width, k.column);
        set_cursor_pos(22, k.column + cursor, 0);
        put_text(lm.insert_mode ? "INSERT MODE   " : "OVERWRITE MODE", ATTR_REVERSE, 23, 2);
        int end = end_of_text(field, last);

        uint16_t key = wait_key();
        char ch = char(key & 0xFF);
        if (kind == ENTRY_CODE || kind == ENTRY_FILE_NAME)
            ch = upper(ch);

        if (ch >= 0x20 && ch <= 0x7E) {
            bool refused = (ch == ' ' && (kind == ENTRY_CODE || kind == ENTRY_FILE_NAME)) ||
                           (kind == ENTRY_RECORD_NUMBER && (ch < '0' || ch > '9'));
            if (refused) {
                beep();
                continue;
            }
            // Shifts from the right end so that no character is overwritten before it is copied.
            // In a full field the last one drops out: X typed at position 2 of "ABCDEF" gives
            // "ABXCDE".
            if (lm.insert_mode)
                for (int i = last; i > cursor; --i)
                    field[i] = field[i - 1];
            field[cursor++] = ch;
            continue;
        }
        switch (key) {
        case pc::KEY_ESC:
            escape = true;
            break;
        case pc::KEY_BACKSPACE:
            if (cursor == 0) {
                beep();
                break;
            }
            // With the cursor at 2 in "ABCD", this leaves "A CD". Free text in overwrite mode
            // stays so, which keeps the later words in their columns; otherwise the gap closes to
            // "ACD".
            field[--cursor] = ' ';
            if (lm.insert_mode || !free_text(kind))
                close_gap(field, cursor, last);
            break;
        case pc::KEY_DEL:
            field[cursor] = ' ';
            if (lm.insert_mode || !free_text(kind))
                close_gap(field, cursor, last);
            break;
        case pc::KEY_HOME:
            cursor = 0;
            break;
        case pc::KEY_END:
            cursor = end;
            break;
        case pc::KEY_LEFT:
            if (cursor == 0)
                beep();
            else
                --cursor;
            break;
        case pc::KEY_RIGHT: {
            // A file name lets the cursor go to just behind its text, the other kinds at most to
            // the last position. Reaching width would end the loop and accept the entry.
            bool follows = kind == ENTRY_FILE_NAME ? cursor < end : cursor < last;
            if (!follows || (!free_text(kind) && blank(field[cursor])))
                beep();
            else
                ++cursor;
            break;
        }
        case pc::KEY_ENTER:
            // With the cursor behind the digits, a zero here ends the string, so typing 12 hands
            // back "12" without the padding spaces.
            if (kind == ENTRY_RECORD_NUMBER && blank(field[cursor]))
                field[cursor] = 0;
            if (kind == ENTRY_CODE && blank(field[0]))
                std::memcpy(field, "ALL   ", 6);
            enter = true;
            break;
        case pc::KEY_INS:
            // Kept in lm, so the chosen mode still holds at the next text entry.
            lm.insert_mode = !lm.insert_mode;
            break;
        default:
            beep();
            break;
        }
    }
    if (!escape) {
        std::memcpy(buffer, field, size_t(width));
        buffer[width] = 0;
    }
    hide_cursor();
    dialogue_restore(saved);
}

namespace {

// Whether digit d may be typed at position pos of a date or time field.
bool digit_allowed(bool time, int pos, char prev, char d) {
    // Judges a digit by its position and the digit before it. Positions 2 and 5 are separators,
    // which date_time_entry skips before it reads a key. Dates are month, day, year.
    switch (pos) {
    case 0:
        return time ? d <= '2' : d <= '1';
    case 1:
        if (time)
            return prev == '2' ? d <= '3' : (prev == '0' || prev == '1');
        return prev == '1' ? d <= '2' : prev == '0';
    case 3:
        return time ? d <= '5' : d <= '3';
    case 4:
        if (time)
            return true;
        if (prev == '3')
            return d <= '1';
        if (prev == '1' || prev == '2')
            return true;
        // After a leading 0 the day needs 1 to 9, so typing day 00 is refused at its second digit.
        return prev == '0' && d >= '1';
    case 6:
        return time ? d <= '5' : true;     // every year 00-99 can be typed
    default:
        return true;
    }
}

}  // namespace

int date_time_entry(char* buffer, int kind) {
    uint8_t saved[DIALOGUE_BYTES];
    dialogue_save(saved, true);
    const bool time = kind == ENTRY_TIME;
    const char separator = time ? ':' : '/';
    // An empty buffer, or one starting with 'A', holds no value to edit, so the field opens with
    // zeros.
    const bool had_date = buffer[0] != 0 && buffer[0] != 'A';

    char field[9];
    std::memcpy(field, had_date ? buffer : "00:00:00", 8);
    field[8] = 0;
    field[2] = field[5] = separator;

    put_text(DATE_TIME_PROMPTS[kind], ATTR_BRIGHT, 22, 2);
    show_cursor();
    int cursor = 0;
    bool complete = false;
    int result = 1;
    while (cursor < 8 && !complete) {
        // Typing the digit at position 1 moves the cursor to 2, and this takes it on to 3. The
        // last digit moves it to 8, which ends the loop and accepts the entry without ENTER.
        if (cursor == 2 || cursor == 5) {
            field[cursor] = separator;
            ++cursor;
        }
        put_text(field, ATTR_REVERSE, 22, DATE_TIME_COLUMN);
        set_cursor_pos(22, DATE_TIME_COLUMN + cursor, 0);

        uint16_t key = wait_key();
        char ch = char(key & 0xFF);
        if (ch >= '0' && ch <= '9' && digit_allowed(time, cursor, cursor ? field[cursor - 1] : '\0', ch)) {
            field[cursor++] = ch;
            continue;
        }
        if (ch >= '0' && ch <= '9') {
            beep();
            continue;
        }
        switch (key) {
        case pc::KEY_ESC:
            result = 0;
            complete = true;
            break;
        case pc::KEY_ENTER:
            // Without an earlier date ENTER is refused, or the zeros the field opened with could
            // be stored as a date. For a time, 00:00:00 is a proper value.
            if (time || had_date)
                complete = true;
            else
                beep();
            break;
        case pc::KEY_BACKSPACE:
        case pc::KEY_DEL:
        case pc::KEY_LEFT:
            if (cursor > 0) {
                --cursor;
                // From position 3 the cursor goes to 2 and on to 1. BACKSPACE and DEL share this
                // path, so they move left without erasing and the field keeps a digit in every
                // place.
                if (cursor == 2 || cursor == 5)
                    --cursor;
            }
            break;
        case pc::KEY_RIGHT:
            // Stops at the last digit, as a cursor of 8 would end the loop as if the entry were
            // complete.
            if (cursor < 7) {
                ++cursor;
                if (cursor == 2 || cursor == 5)
                    ++cursor;
            }
            break;
        case pc::KEY_HOME:
            cursor = 0;
            break;
        case pc::KEY_END:
            cursor = 7;
            break;
        default:
            beep();
            break;
        }
    }
    if (result == 1) {
        std::memcpy(buffer, field, 8);
        buffer[8] = 0;
    }
    hide_cursor();
    dialogue_restore(saved);
    return result;
}

}  // namespace logman
