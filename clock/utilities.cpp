// Utilities: setting the DOS time and date, the COM: Reentry option and the hotkey, and the
// editor of an eight-character time or date text.
#include <cctype>
#include <cstring>

#include "clock/clock.h"
#include "pc/bda.h"
#include "pc/bios_video.h"
#include "pc/dos_clock.h"
#include "pc/keys.h"
#include "screen/screen.h"

namespace clock_panel {
using namespace logdb;
using namespace screen;

namespace {

// Whether digit d may be typed at position pos of a time or date, given the character
// before it. Every two-digit year is taken (80-99 are 19YY, 00-79 are 20YY).
bool digit_accepted(int kind, int pos, char d, char before) {
    // Positions 2 and 5 hold the separators and are not asked about, because edit_time_text steps
    // over them.
    if (kind == TIME_ENTRY) {
        switch (pos) {
        case 0: return d <= '2';
        // After a 2 the hour goes up to 23: "23" is taken, while the 4 of "24" is refused.
        case 1: return before == '2' ? d <= '3' : (before == '0' || before == '1');
        case 3: case 6: return d <= '5';
        default: return true;   // 4, 7
        }
    }
    switch (pos) {
    case 0: return d <= '1';
    case 1: return before == '1' ? d <= '2' : before == '0';
    case 3: return d <= '3';
    // The day's second digit depends on its first: 30 and 31 after a 3, 10-29 after a 1 or 2, and
    // 01-09 after a 0.
    case 4:
        if (before == '3') return d <= '1';
        if (before == '1' || before == '2') return true;
        return before == '0' && d >= '1';
    default: return true;   // 6, 7
    }
}

// The shift-state word of the BIOS data area as it stands (no service call).
uint16_t shift_state_word() {
    const uint8_t* p = pc::memory(pc::SEG_BDA, pc::BDA_SHIFT_STATE);
    // The low byte comes first. Without access to the memory the result is 0, which reads as no
    // shift key held.
    return p ? uint16_t(p[0] | (p[1] << 8)) : 0;
}

// Expects two digit characters and does not check them: "37" gives 37.
int two_digit(const char* s) {
    return (s[0] - '0') * 10 + (s[1] - '0');
}

struct hotkey_name {
    uint16_t bit;
    // These columns belong to the prompt in define_hotkey, which starts at column 2; changing its
    // wording means changing them too. The bits are the ones hotkey_text names.
    int from, to;   // its columns in the prompt
};
const hotkey_name HOTKEY_NAMES[] = {
    {4, 46, 49}, {8, 52, 54}, {2, 57, 65}, {1, 68, 77},
};

}  // namespace

// Edits in overtype mode on a local copy. It returns 1 with the new text in `text`, which needs 9
// bytes, or 0 after ESC with `text` unchanged. Typing a digit in the last position finishes the
// entry; ENTER finishes a time early, but for a date it only beeps.
int edit_time_text(char* text, int kind) {
    const char sep = kind == TIME_ENTRY ? ':' : '/';
    char work[9];
    // A text that does not start with a digit holds no time or date yet, so editing starts from
    // zeros.
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        std::memcpy(work, text, 8);
    } else {
        std::memcpy(work, "00:00:00", 8);
        work[2] = work[5] = sep;
    }
    work[8] = 0;
    put_text(kind == TIME_ENTRY ? "Enter new time (or ESC for no change):"
                                : "Enter new date (or ESC for no change):",
             ATTR_BRIGHT, 23, 2);
    int pos = 0;
    auto show = [&] {
        put_text(work, ATTR_REVERSE, 23, 41);
        // After the last digit pos is 8; the cursor is held on the last character.
        set_cursor_pos(23, 41 + (pos < 8 ? pos : 7), 0);
    };
    show();
    show_cursor();
    while (pos < 8) {
        if (pos == 2 || pos == 5) {
            work[pos++] = sep;
            show();
        }
        uint16_t key = wait_key();
        char ch = char(key & 0xFF);
        // The index is pos - 1, except at position 0, where it stays 0 rather than reading before
        // the array. A digit refused here falls through to the beep.
        if (ch >= '0' && ch <= '9' && digit_accepted(kind, pos, ch, work[pos - (pos > 0)])) {
            work[pos++] = ch;
        } else if (key == pc::KEY_ESC) {
            hide_cursor();
            return 0;
        } else if (key == pc::KEY_ENTER && kind == TIME_ENTRY) {
            std::memcpy(text, work, 9);
            hide_cursor();
            return 1;
        } else if ((ch == 0x08 || key == pc::KEY_DEL || key == pc::KEY_LEFT) && pos > 0) {
            // Moves back without erasing and skips a separator: from 3 over 2 to 1.
            if (work[--pos] == sep) --pos;
        } else if (key == pc::KEY_RIGHT && pos < 7) {
            if (work[++pos] == sep) ++pos;
        } else if (key == pc::KEY_HOME) {
            pos = 0;
        } else if (key == pc::KEY_END) {
            pos = 7;
        } else {
            beep(1);
        }
        show();
    }
    hide_cursor();
    std::memcpy(text, work, 9);
    return 1;
}

void set_system_time() {
    uint8_t saved[160];
    save_dialogue(saved, true);
    char t[9], d[9];
    // The edits work on copies, so ESC leaves the displayed time and date texts alone.
    std::memcpy(t, clk.now_time_text, 9);
    int time_ok = edit_time_text(t, TIME_ENTRY);
    clear_dialogue();
    std::memcpy(d, clk.now_date_text, 9);
    int date_ok = edit_time_text(d, DATE_ENTRY);
    // ESC at one prompt still lets the other entry take effect; only two refusals leave the clock
    // untouched.
    if (!time_ok && !date_ok) {
        restore_dialogue(saved);
        return;
    }
    // Both settings must lie between before_time_change and after_time_change, so that the pair
    // spans the whole jump of the clock.
    before_time_change();
    // The text is month/day/year but the call takes the year first: "03/15/95" passes
    // window_year(95), 3 and 15.
    if (date_ok)
        pc::dos_set_date(uint16_t(window_year(two_digit(d + 6))), uint8_t(two_digit(d)),
                         uint8_t(two_digit(d + 3)));
    if (time_ok)
        pc::dos_set_time(uint8_t(two_digit(t)), uint8_t(two_digit(t + 3)), uint8_t(two_digit(t + 6)), 0);
    after_time_change();
    refresh_screen();
    save_work_file();
    restore_dialogue(saved);
}

void ask_com_reentry() {
    uint8_t saved[160];
    save_dialogue(saved, true);
    paint_attr(ATTR_BLINK, 17, 63, 17, 78);
    put_text("Allow TSR hotkey return to CHRONOTAB if COM: port redirected (Y/N)?", ATTR_NORMAL, 23, 2);
    for (;;) {
        uint16_t key = wait_key();
        char ch = char(std::toupper(key & 0xFF));
        if (ch == 'Y' || ch == 'N') {
            // With 0, popup_entry beeps and refuses to open once a COM port's vector differs from
            // the one recorded at start-up.
            clk.header.com_reentry = ch == 'Y' ? 1 : 0;
            save_work_file();
            break;
        }
        // ESC leaves the setting as it was and writes no file.
        if (key == pc::KEY_ESC)
            break;
        beep(1);
    }
    restore_dialogue(saved);
    // Redraws the value in its normal attribute, which ends the blinking.
    show_options();
}

// Collects shift keys until at least two are chosen and ENTER is the last key read. The keys need
// not be held together, and one once counted stays counted; ESC drops the whole choice.
void define_hotkey() {
    uint8_t saved[160];
    save_dialogue(saved, true);
    paint_attr(ATTR_BLINK, 19, 57, 19, 78);
    put_text("Press 2 or more of these keys, then ENTER:  Ctrl  Alt  LeftShift  RightShift", ATTR_NORMAL, 23, 2);
    uint16_t mask = 0;
    int seen = 0;
    // Kept from pass to pass, so an ENTER pressed after only one shift key still completes the
    // choice when the second arrives.
    uint16_t last_key = 0;
    for (;;) {
        // The loop does not block on a key, so the screen is refreshed on each pass.
        refresh_screen();
        // One look at the machine a pass: the shift state is read as that look left it, so a
        // shift key pressed and let go between two looks still counts.
        bool waiting = key_waiting();
        uint16_t flags = shift_state_word();
        if (waiting) {
            last_key = read_key();
            if (last_key == pc::KEY_ESC) {
                show_options();
                restore_dialogue(saved);
                return;
            }
        }
        for (const hotkey_name& k : HOTKEY_NAMES) {
            // A key held over many passes counts once: Ctrl then Alt gives mask 12 and seen 2.
            if ((flags & k.bit) && !(mask & k.bit)) {
                mask = uint16_t(mask | k.bit);
                ++seen;
                paint_attr(ATTR_REVERSE, 23, k.from, 23, k.to);
            }
        }
        if (seen >= 2 && last_key == pc::KEY_ENTER)
            break;
    }
    // The hooks compare with their own copy, clk.hooks_hotkey, which install_resident sets; a new
    // hotkey therefore works from the next go_resident on.
    clk.header.hotkey_mask = mask;
    show_options();
    save_work_file();
    restore_dialogue(saved);
}

}  // namespace clock_panel
