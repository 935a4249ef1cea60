// kit_probe: a small program made only for the end-to-end tests and the idle benchmark.
// It draws with the screen kit (a box of each style, the arrows 18h and 19h, the shade B1h
// and the attributes in use everywhere), then shows the code of every key it reads, the
// shift-state word and the key count, and ends on ESC.
//
//   kit_probe            ends with exit code 0 by returning from its entry function
//   kit_probe /T         also redraws the time of day once a second (the idle benchmark)
//   kit_probe /S         the blinking samples drawn steady (87h as 07h, F0h as 70h)
//   kit_probe /X         ends through exit(3)      kit_probe /A   ends through abort()
//   kit_probe /Q         ends through DOS terminate with code 5
//
// Screen rows the tests read: 16 "Shift: hhhh", 18 "Keys: n", 19 "Key #n: hhhh",
// 20 the last eight codes, 22 "Time: hh:mm:ss" (with /T).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/dos_clock.h"
#include "pc/dos_process.h"
#include "pc/host/front/run_terminal.h"
#include "screen/screen.h"

using namespace screen;

namespace {

char ending = 0;        // 'X', 'A', 'Q' or 0
bool ticking = false;
bool steady = false;

void put_hex(uint16_t value, int attr, int row, int column) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned(value));
    put_text(text, attr, row, column);
}

void draw_probe_screen() {
    clear_window(0, 0, 24, 79);
    put_text("Screen kit probe", ATTR_BRIGHT, 0, 2);
    // One box of each style, side by side; inside the first the arrows and the shade.
    for (int style = 0; style < 4; ++style) draw_box(2, 2 + style * 12, 6, 12 + style * 12, style);
    paint_attr(ATTR_NORMAL, 2, 2, 6, 49);
    const char arrows[] = {char(0x18), ' ', char(0x19), 0};
    put_text(arrows, ATTR_NORMAL, 3, 4);
    const char shade[] = {char(0xB1), char(0xB1), char(0xB1), char(0xB1), char(0xB1), 0};
    put_text(shade, ATTR_NORMAL, 4, 4);

    struct Sample {
        int attr;
        const char* label;
    };
    const Sample samples[] = {
        {0x07, "07 normal"}, {0x0F, "0F bright"}, {0x09, "09 hotkey"},
        {0x70, "70 reverse"}, {0x87, "87 blink"}, {0xF0, "F0 blink reverse"},
    };
    for (int i = 0; i < 6; ++i) put_text(samples[i].label, steady ? samples[i].attr & 0x7F : samples[i].attr, 8 + i, 4);

    put_text("Shift:", ATTR_NORMAL, 16, 2);
    put_text("Keys: 0", ATTR_NORMAL, 18, 2);
    put_text("ESC ends", ATTR_REVERSE, 24, 2);
}

void show_key(int count, uint16_t key, uint16_t* history) {
    char text[40];
    std::snprintf(text, sizeof text, "Keys: %d", count);
    put_text(text, ATTR_NORMAL, 18, 2);
    std::snprintf(text, sizeof text, "Key #%d: %04X   ", count, unsigned(key));
    put_text(text, ATTR_BRIGHT, 19, 2);
    for (int i = 7; i > 0; --i) history[i] = history[i - 1];
    history[0] = key;
    for (int i = 0; i < 8; ++i) put_hex(history[i], ATTR_NORMAL, 20, 2 + i * 5);
}

void show_time(int* last_second) {
    const pc::DosTime t = pc::dos_get_time();
    if (t.second == *last_second) return;
    *last_second = t.second;
    char text[24];
    std::snprintf(text, sizeof text, "Time: %02d:%02d:%02d", t.hour, t.minute, t.second);
    put_text(text, ATTR_NORMAL, 22, 2);
}

int kit_probe_main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '/' && a[0] != '-') continue;
        for (const char* p = a + 1; *p; ++p) {
            const char c = char(*p & ~0x20);
            if (c == 'T') ticking = true;
            if (c == 'S') steady = true;
            if (c == 'X' || c == 'A' || c == 'Q') ending = c;
        }
    }
    move_screen_block(saved_screen, SCREEN_BYTES, 0, 0, 0);
    begin_screen();
    draw_probe_screen();

    uint16_t history[8] = {};
    int count = 0, last_second = -1;
    int last_shift = -1;
    for (;;) {
        const int shift = get_shift_flags();
        if (shift != last_shift) {
            last_shift = shift;
            put_hex(uint16_t(shift), ATTR_NORMAL, 16, 9);
        }
        if (ticking) show_time(&last_second);
        if (!key_waiting()) continue;
        const uint16_t key = read_key();
        show_key(++count, key, history);
        if (key == 0x011B) break;
    }
    end_screen();
    if (ending == 'X') std::exit(3);
    if (ending == 'A') std::abort();
    if (ending == 'Q') pc::dos_terminate(5);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::host::run_on_terminal(kit_probe_main, argc, argv); }
