// int 16h and the default keyboard interrupt (09h): the 15-key buffer and the shift-state
// word at 0040h:0017h.
#pragma once
#include <cstdint>

#include "pc/regs.h"

namespace pc {

// Shift-state word bits (low byte).
enum : uint16_t {
    SHIFT_RIGHT = 0x0001,
    SHIFT_LEFT = 0x0002,
    SHIFT_CTRL = 0x0004,
    SHIFT_ALT = 0x0008,
    TOGGLE_SCROLL = 0x0010,
    TOGGLE_NUM = 0x0020,
    TOGGLE_CAPS = 0x0040,
    TOGGLE_INSERT = 0x0080,
};

void bios_keyboard_service(Regs& r);     // behind vector 16h
void bios_keyboard_interrupt(Regs& r);   // the BIOS's own handler of vector 09h
void int16(Regs& r);

// The event the keyboard interrupt is being raised for (what a hook's chained BIOS handler
// reads from the keyboard port).
const struct InputEvent& keyboard_port();

}  // namespace pc
