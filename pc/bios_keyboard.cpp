#include "pc/bios_keyboard.h"

#include "pc/bda.h"
#include "pc/machine.h"
#include "pc/vectors.h"

namespace pc {

const InputEvent& keyboard_port() { return machine().keyboard_latch; }

void bios_keyboard_interrupt(Regs&) {
    Machine& m = machine();
    const InputEvent& ev = m.keyboard_latch;
    if (ev.kind == InputEvent::SHIFT) {
        uint16_t word = m.bda_word(BDA_SHIFT_STATE);
        word = uint16_t((word & ~uint16_t(HELD_MASK)) | (ev.held & HELD_MASK));
        m.set_bda_word(BDA_SHIFT_STATE, word);
        if (m.key_forward) m.key_forward(ev);
        return;
    }
    if (ev.kind != InputEvent::KEY) return;
    if (m.key_forward && m.key_forward(ev)) return;
    if (ev.key == 0x5200) {   // Ins flips the insert toggle
        m.set_bda_word(BDA_SHIFT_STATE, uint16_t(m.bda_word(BDA_SHIFT_STATE) ^ TOGGLE_INSERT));
    }
    if (!m.push_key(ev.key)) m.front_end().bell();   // the buffer is full
}

void bios_keyboard_service(Regs& r) {
    Machine& m = machine();
    switch (r.ah()) {
    case 0x00:
    case 0x10:   // wait for a key and take it
        while (m.key_buffer_empty()) m.pump(Machine::Pump::WAIT);
        r.ax = m.pop_key();
        break;
    case 0x01:
    case 0x11:   // is a key waiting? (zero flag clear when one is)
        if (m.key_buffer_empty()) m.pump(Machine::Pump::POLL);
        if (m.key_buffer_empty()) {
            r.set_zero(true);
        } else {
            r.set_zero(false);
            r.ax = m.peek_key();
        }
        break;
    case 0x02:   // shift flags, low byte
        m.pump(Machine::Pump::POLL);
        r.set_al(m.bda[BDA_SHIFT_STATE]);
        break;
    case 0x12:   // shift flags, the whole word
        m.pump(Machine::Pump::POLL);
        r.ax = m.bda_word(BDA_SHIFT_STATE);
        break;
    case 0x05:   // store a key in the buffer
        r.set_al(m.push_key(r.cx) ? 0 : 1);
        break;
    default: break;
    }
}

void int16(Regs& r) { raise_interrupt(VEC_KEYBOARD_SERVICE, r); }

}  // namespace pc
