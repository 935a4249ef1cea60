// The dialogue line (row 23) and its helpers: waiting for keys, the beep, the reset
// question and the one-line editor of notes, codes and commands.
#include <cctype>
#include <cstring>

#include "clock/clock.h"
#include "pc/bios_timer.h"
#include "pc/keys.h"
#include "pc/speaker.h"
#include "screen/screen.h"

namespace clock_panel {
using namespace screen;

// Polling through refresh_screen keeps the times moving while a caller waits. It also means that
// the screen may be redrawn, or the alarm rung, during the wait.
uint16_t wait_key() {
    while (!key_waiting())
        refresh_screen();
    return read_key();
}

// Other keys are swallowed without a beep. Without refresh the screen is left untouched during the
// wait.
void wait_enter(bool refresh) {
    for (;;) {
        if (refresh)
            while (!key_waiting())
                refresh_screen();
        if (read_key() == pc::KEY_ENTER)
            return;
    }
}

// The timer takes a 16-bit divisor: 1000 Hz gives 1193, or 0x04A9, sent as A9 and then 04. Below
// 19 Hz the divisor no longer fits, and 0 would divide by zero.
void speaker_tone(uint32_t hz) {
    uint32_t divisor = 1193181 / hz;
    pc::port_out(0x43, 0xB6);   // channel 2, low then high byte, square wave
    pc::port_out(0x42, uint8_t(divisor));
    pc::port_out(0x42, uint8_t(divisor >> 8));
    // Bits 0 and 1 connect the timer to the speaker; the port is read first so that its other bits
    // keep their values.
    pc::port_out(0x61, uint8_t(pc::port_in(0x61) | 0x03));
}

void speaker_off() {
    pc::port_out(0x61, uint8_t(pc::port_in(0x61) & ~0x03));
}

// Each beep is 50 ms at 1000 Hz and 50 ms at 650 Hz, and the caller is held up for all of it.
void beep(int n) {
    for (int i = 0; i < n; ++i) {
        speaker_tone(1000);
        pc::bios_wait_us(50000);
        speaker_tone(650);
        pc::bios_wait_us(50000);
    }
    speaker_off();
}

void clear_dialogue() {
    clear_window(23, 1, 23, 78);
}

void put_path(const char* path, uint8_t attr, int row, int column, int last_column) {
    // The path as the user gave the installation directory: one named with "/" (a Linux
    // HVDIR) shows "/" at the joint with the file name too, not the DOS "\".
    size_t dir = std::strlen(clk.install_dir);
    // The joint is the backslash right after the directory: with install_dir "/a/b", the path
    // "/a/b\F" is shown as "/a/b/F".
    bool joint = dir > 0 && std::strncmp(path, clk.install_dir, dir) == 0 && path[dir] == '\\' &&
                 std::strchr(clk.install_dir, '/') && !std::strchr(clk.install_dir, '\\');
    char shown[81];
    int n = 0;
    // last_column is inclusive: columns 24 to 64 leave room for 41 characters, and the rest is cut
    // off.
    while (path[n] && n < last_column - column + 1 && n < 80) {
        shown[n] = joint && size_t(n) == dir ? '/' : path[n];
        ++n;
    }
    shown[n] = 0;
    put_text(shown, attr, row, column);
}

// The buffer must hold 160 bytes, the 80 cells of the row with a character and an attribute each.
// Callers keep it on their own stack, so saves can nest.
void save_dialogue(uint8_t* buffer, bool clear) {
    move_screen_block(buffer, 160, 23, 0, 0);
    if (clear)
        clear_dialogue();
}

void restore_dialogue(const uint8_t* buffer) {
    move_screen_block(const_cast<uint8_t*>(buffer), 160, 23, 0, 1);
}

bool confirm_reset() {
    uint8_t saved[160];
    save_dialogue(saved, true);
    put_text("This function RESETS CLOCKS. Press ENTER to proceed, ESC to abort.", ATTR_NORMAL, 23, 2);
    bool yes = false;
    for (;;) {
        uint16_t key = wait_key();
        if (key == pc::KEY_ENTER) { yes = true; break; }
        if (key == pc::KEY_ESC) break;
        beep(1);
    }
    restore_dialogue(saved);
    return yes;
}

namespace {

struct edit_kind {
    const char* prompt;
    int column;
    // At most 53, since entry and shown in edit_line have 54 bytes with the zero.
    int length;
    // Off for commands: run_commands has cleared the screen by then, and a refresh would write the
    // clock rows over it.
    bool refresh;
};
// Indexed by the kind argument, so the order must follow the values of the EDIT_ constants.
const edit_kind EDIT_KINDS[] = {
    {"Enter command (ESC for none):", 34, 45, false},
    {"Enter note (or ESC):", 23, 53, true},
    {"Enter code (ESC for no change):", 34, 6, true},
};

}  // namespace

// The destination needs length + 1 bytes. ESC leaves it unchanged, which is why run_commands
// empties its entry before asking again.
void edit_line(char* destination, int kind) {
    const edit_kind& k = EDIT_KINDS[kind];
    uint8_t saved[160];
    save_dialogue(saved, true);
    put_text(k.prompt, ATTR_NORMAL, 23, 2);
    char entry[54];
    std::memset(entry, ' ', k.length);
    entry[k.length] = 0;
    int pos = 0;
    put_text(entry, ATTR_REVERSE, 23, k.column);
    set_cursor_pos(23, k.column, 0);
    show_cursor();
    bool enter = false;
    // Filling the field ends the edit as ENTER does: the sixth character of a code is accepted at
    // once.
    while (pos < k.length && !enter) {
        uint16_t key = k.refresh ? wait_key() : read_key();
        char ch = char(key & 0xFF);
        if (kind == EDIT_CODE)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (key == pc::KEY_ESC) {
            hide_cursor();
            restore_dialogue(saved);
            return;
        }
        if (key == pc::KEY_ENTER) {
            // A command is cut at the cursor, while notes and codes keep their trailing spaces.
            // ENTER on an empty code stores NONE_CODE.
            if (kind == EDIT_COMMAND)
                entry[pos] = 0;
            else if (kind == EDIT_CODE && pos == 0)
                std::memcpy(entry, NONE_CODE, sizeof NONE_CODE);
            enter = true;
        } else if (ch >= 0x20 && ch <= 0x7E) {
            if (kind == EDIT_CODE && ch == ' ')
                beep(1);
            else
                entry[pos++] = ch;
        } else if ((ch == 0x08 || key == pc::KEY_DEL) && pos > 0) {
            entry[--pos] = ' ';
        } else {
            beep(1);
        }
        // The display copy turns zero bytes into spaces, so the whole reverse field is drawn even
        // after a command was cut short.
        char shown[54];
        std::memcpy(shown, entry, k.length + 1);
        for (int i = 0; i < k.length; ++i)
            if (!shown[i]) shown[i] = ' ';
        put_text(shown, ATTR_REVERSE, 23, k.column);
        set_cursor_pos(23, k.column + (pos < k.length ? pos : k.length - 1), 0);
    }
    std::memcpy(destination, entry, k.length);
    destination[k.length] = 0;
    hide_cursor();
    restore_dialogue(saved);
    // The old field is blanked on the clock's row; the next refresh_screen writes the new text
    // there.
    if (kind == EDIT_NOTE)
        clear_window(clk.menu_row, 20, clk.menu_row, 72);
    else if (kind == EDIT_CODE)
        clear_window(clk.menu_row, 74, clk.menu_row, 79);
}

}  // namespace clock_panel
