// The dialogue lines at the bottom of the screen (rows 22 and 23) and the helpers every
// function of the log manager uses on them.
#include <cstring>

#include "logman/logman.h"
#include "pc/bios_timer.h"
#include "pc/keys.h"
#include "pc/speaker.h"

namespace logman {
using namespace screen;

namespace {

void tone(uint32_t hz, int64_t us) {
    uint16_t divisor = uint16_t(1193180 / hz);
    pc::port_out(0x43, 0xB6);                  // channel 2, low then high byte, square wave
    pc::port_out(0x42, uint8_t(divisor));
    pc::port_out(0x42, uint8_t(divisor >> 8));
    pc::port_out(0x61, uint8_t(pc::port_in(0x61) | 0x03));
    pc::bios_wait_us(us);
}

}  // namespace

void beep() {
    tone(1000, 50000);
    tone(650, 50000);
    pc::port_out(0x61, uint8_t(pc::port_in(0x61) & ~0x03));
}

uint16_t wait_key() {
    while (!key_waiting()) {
        show_today();
        follow_header();
        delete_replaced_backup();          // after the screen is shown: the key poll showed it
    }
    return read_key();
}

void press_enter() {
    put_text(" Press ENTER ", ATTR_REVERSE, 23, 65);
    while (wait_key() != pc::KEY_ENTER)
        beep();
}

void dialogue_save(uint8_t* buffer, bool clear) {
    move_screen_block(buffer, DIALOGUE_BYTES, 22, 0, 0);
    if (clear)
        dialogue_clear();
}

void dialogue_restore(const uint8_t* buffer) {
    move_screen_block(const_cast<uint8_t*>(buffer), DIALOGUE_BYTES, 22, 0, 1);
}

void dialogue_clear() {
    clear_window(22, 1, 23, 78);
}

void show_warning() {
    beep();
    put_text("WARNING", ATTR_BLINK, 22, 2);
}

void show_working() {
    dialogue_clear();
    put_text("Working...", ATTR_BLINK, 22, 2);
}

void show_no_matching() {
    dialogue_clear();
    put_text("No matching records available", ATTR_BLINK, 22, 2);
    beep();
    press_enter();
}

void show_labels(const key_label* labels, int count) {
    for (int i = 0; i < count; ++i) {
        put_text(labels[i].name, ATTR_REVERSE, 22, labels[i].column);
        put_text(labels[i].meaning, ATTR_REVERSE, 23, labels[i].column);
    }
}

}  // namespace logman
