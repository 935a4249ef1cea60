// The interrupt vector table. Programs hook a vector by storing their own routine and
// keeping the old one to chain to. The user vectors 60h-67h are machine-wide: they are kept
// in a small registry shared by every process of the user, so one program can see the mark
// another has left there; a slot whose owner process has died reads as 0.
#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace pc {

enum : uint8_t {
    VEC_TIMER = 0x08,
    VEC_KEYBOARD = 0x09,
    VEC_COM2 = 0x0B,
    VEC_COM1 = 0x0C,
    VEC_VIDEO = 0x10,
    VEC_DISK = 0x13,
    VEC_SYSTEM = 0x15,
    VEC_KEYBOARD_SERVICE = 0x16,
    VEC_PRINTER = 0x17,
    VEC_DOS_IDLE = 0x28,
    VEC_USER_FIRST = 0x60,
    VEC_USER_LAST = 0x67,
};

Vector get_vector(uint8_t n);                  // DOS 35h
void set_vector(uint8_t n, const Vector& v);   // DOS 25h
// Calls a routine as an interrupt, as a hook calls the handler it replaced.
void chain(const Vector& v, Regs& r);
// Raises interrupt n through the table.
void raise_interrupt(uint8_t n, Regs& r);
void raise_interrupt(uint8_t n);
// cli / sti: while disabled the machine raises no hardware interrupt.
void disable_interrupts();
void enable_interrupts();

void install_default_vectors(Machine& m);

}  // namespace pc
