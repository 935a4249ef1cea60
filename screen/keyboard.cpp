// Keys through int 16h and the shift-state word of the BIOS data area.
#include "pc/bios_keyboard.h"
#include "pc/bda.h"
#include "pc/bios_video.h"
#include "screen/screen.h"

namespace screen {

uint16_t read_key() {
    pc::Regs r;
    r.set_ah(0x00);
    pc::int16(r);
    return r.ax;
}

int key_waiting() {
    pc::Regs r;
    r.set_ah(0x01);
    pc::int16(r);
    return r.zero() ? 0 : 1;
}

void flush_keys() {
    while (key_waiting())
        read_key();
}

uint16_t get_shift_flags() {
    // Service 12h gives both flag bytes; 02h would give only the low one.
    pc::Regs r;
    r.set_ah(0x12);
    pc::int16(r);
    return r.ax;
}

void set_shift_flags(uint16_t flags) {
    uint8_t* low = pc::memory(pc::SEG_BDA, pc::BDA_SHIFT_STATE);
    uint8_t* high = pc::memory(pc::SEG_BDA, pc::BDA_SHIFT_STATE + 1);
    if (!low || !high)
        return;
    *low = uint8_t(flags);
    *high = uint8_t(flags >> 8);
}

}  // namespace screen
