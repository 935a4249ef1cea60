#include "pc/speaker.h"

#include "pc/machine.h"

namespace pc {
namespace {

constexpr int64_t BELL_GAP_US = 200000;

void update_tone(Machine& m) {
    // The speaker sounds while the gate (bit 0) and the data bit (bit 1) are both set.
    bool on = (m.port61 & 3) == 3 && m.pit2_divisor != 0;
    if (on == m.tone_on) return;
    m.tone_on = on;
    int64_t now = m.now_us();
    uint32_t hz = on ? 1193180u / m.pit2_divisor : 0;
    m.speaker_log.push_back(Machine::Tone{now, on, hz});
    if (on && now - m.last_bell_us >= BELL_GAP_US) {
        m.last_bell_us = now;
        m.front_end().bell();
    }
}

}  // namespace

void port_out(uint16_t port, uint8_t value) {
    Machine& m = machine();
    switch (port) {
    case 0x43:   // timer control: a new count for channel 2 starts with its low byte
        if ((value & 0xC0) == 0x80) m.pit2_low_next = true;
        break;
    case 0x42:
        if (m.pit2_low_next) {
            m.pit2_divisor = uint16_t((m.pit2_divisor & 0xFF00) | value);
            m.pit2_low_next = false;
            break;
        }
        m.pit2_divisor = uint16_t((m.pit2_divisor & 0x00FF) | (value << 8));
        m.pit2_low_next = true;
        if (m.tone_on) {   // a new pitch while sounding: the old tone ends here
            m.tone_on = false;
            m.speaker_log.push_back(Machine::Tone{m.now_us(), false, 0});
        }
        update_tone(m);
        break;
    case 0x61:
        m.port61 = value;
        update_tone(m);
        break;
    default: break;
    }
}

uint8_t port_in(uint16_t port) {
    Machine& m = machine();
    if (port == 0x61) return m.port61;
    return 0xFF;
}

}  // namespace pc
