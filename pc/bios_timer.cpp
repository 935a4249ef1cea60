#include "pc/bios_timer.h"

#include <algorithm>

#include "pc/bda.h"
#include "pc/machine.h"
#include "pc/vectors.h"

namespace pc {

uint32_t ticks_of_day(int64_t us_of_day) {
    if (us_of_day < 0) return 0;
    // 1193180 / 65536 ticks a second, counted in whole ticks.
    __int128 t = (__int128)us_of_day * 1193180 / ((__int128)65536 * 1000000);
    return uint32_t(std::min<__int128>(t, TICKS_PER_DAY - 1));
}

int64_t tick_start_us(uint32_t tick) {
    // The first microsecond whose tick count is `tick`.
    __int128 us = ((__int128)tick * 65536 * 1000000 + 1193180 - 1) / 1193180;
    return int64_t(us);
}

void bios_timer_interrupt(Regs&) {
    // The machine has already counted the tick into 0040h:006Ch before raising 08h.
}

void bios_system_service(Regs& r) {
    if (r.ah() == 0x86) {
        bios_wait_us((int64_t(r.cx) << 16) | r.dx);
        r.set_carry(false);
    }
}

void bios_wait_us(int64_t us) {
    Machine& m = machine();
    m.flush_frame();
    // On the steady base: a wait lasts as long across a daylight-saving change.
    FrontEnd& fe = m.front_end();
    int64_t until = fe.utc_us() + us;
    while (fe.utc_us() < until) {
        m.pump(Machine::Pump::SERVICE);
        fe.sleep_us(std::min<int64_t>(until - fe.utc_us(), 10000));
    }
    m.pump(Machine::Pump::SERVICE);
}

uint32_t bios_tick_count() {
    Machine& m = machine();
    m.pump(Machine::Pump::POLL);
    return m.bda_dword(BDA_TICK_COUNT);
}

}  // namespace pc
