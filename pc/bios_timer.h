// The timer tick: 1193180 / 65536 ticks a second, counted from midnight, wrapping at
// 1,573,040 (the BIOS's day), plus the AT BIOS wait service (int 15h 86h).
#pragma once
#include <cstdint>

#include "pc/regs.h"

namespace pc {

constexpr uint32_t TICKS_PER_DAY = 1573040;

// Ticks since midnight for a time of day in microseconds.
uint32_t ticks_of_day(int64_t us_of_day);
// The machine time (microseconds of the DOS clock) at which a tick number of a day begins.
int64_t tick_start_us(uint32_t tick);

void bios_timer_interrupt(Regs& r);    // the BIOS's own handler of vector 08h
void bios_system_service(Regs& r);     // behind vector 15h: 86h wait

// Waits the given microseconds (int 15h 86h); interrupts and input go on meanwhile.
void bios_wait_us(int64_t us);
// The tick count of the BIOS data area, after pumping the machine.
uint32_t bios_tick_count();

}  // namespace pc
