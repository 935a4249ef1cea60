/*
 * Keeps the interrupt table of the machine and calls the routines in it. Raising an interrupt
 * looks up the slot and passes the registers to its handler through chain. The user vectors also
 * have their address in a registry under the state directory, which get_vector prefers to the
 * table when it can be read.
 */
#include "pc/vectors.h"

#include "pc/bios_keyboard.h"
#include "pc/bios_timer.h"
#include "pc/bios_video.h"
#include "pc/host/os/host_os.h"
#include "pc/printer.h"

namespace pc {
namespace {

bool is_user_vector(uint8_t n) { return n >= VEC_USER_FIRST && n <= VEC_USER_LAST; }

// An empty path means there is no registry, and the user vectors then live in the machine's table
// alone.
std::string registry_path(const Machine& m) {
    return m.config().state_dir.empty() ? std::string() : m.config().state_dir + "/user_vectors";
}

void iret(Regs&) {}

// The BIOS disk service: carries out the platform's file I/O it was raised for.
void bios_disk_service(Regs&) {
    Machine& m = machine();
    if (void (*op)(void*) = m.disk_op) {
        // Cleared before the call, so each operation runs once and a further raise without a new
        // one does nothing.
        m.disk_op = nullptr;
        op(m.disk_ctx);
    }
}

}  // namespace

Vector get_vector(uint8_t n) {
    Machine& m = machine();
    if (is_user_vector(n)) {
        std::string path = registry_path(m);
        if (!path.empty()) {
            uint32_t values[8] = {};
            if (host::user_vectors_read(path, values) == 0) {
                // The registry holds addresses only, so the handler comes from this machine's
                // table. Vector 62h takes values[2]; an address of 0 marks a free slot and drops
                // the handler as well.
                Vector v = m.vectors[n];
                v.address = values[n - VEC_USER_FIRST];
                if (v.address == 0) v.handler = nullptr;
                return v;
            }
        }
    }
    return m.vectors[n];
}

void set_vector(uint8_t n, const Vector& v) {
    Machine& m = machine();
    m.vectors[n] = v;
    if (is_user_vector(n)) {
        std::string path = registry_path(m);
        if (!path.empty()) host::user_vector_write(path, n - VEC_USER_FIRST, v.address);
    }
}

void chain(const Vector& v, Regs& r) {
    // A vector without a handler, such as an unset user vector, is passed over and the registers
    // stay unchanged.
    if (v.handler) v.handler(r);
}

// Reads the table directly, so the registry plays no part in which routine runs.
void raise_interrupt(uint8_t n, Regs& r) { chain(machine().vectors[n], r); }

void raise_interrupt(uint8_t n) {
    Regs r;
    raise_interrupt(n, r);
}

// A plain flag, not a count: one enable ends any number of disables.
void disable_interrupts() { machine().interrupts_enabled = false; }
void enable_interrupts() { machine().interrupts_enabled = true; }

void install_default_vectors(Machine& m) {
    // The BIOS's and DOS's own routines, at the addresses a PC shows for them.
    for (int n = 0; n < 256; ++n) m.vectors[n] = Vector{far_ptr(0xF000, 0xFF53), iret};
    // Must follow the fill above, which would otherwise leave the user slots with a nonzero
    // address instead of free.
    for (int n = VEC_USER_FIRST; n <= VEC_USER_LAST; ++n) m.vectors[n] = Vector{};
    m.vectors[VEC_TIMER] = Vector{far_ptr(0xF000, 0xFEA5), bios_timer_interrupt};
    m.vectors[VEC_KEYBOARD] = Vector{far_ptr(0xF000, 0xE987), bios_keyboard_interrupt};
    m.vectors[VEC_VIDEO] = Vector{far_ptr(0xF000, 0xF065), bios_video_service};
    m.vectors[VEC_DISK] = Vector{far_ptr(0xF000, 0xEC59), bios_disk_service};
    m.vectors[VEC_SYSTEM] = Vector{far_ptr(0xF000, 0xF859), bios_system_service};
    m.vectors[VEC_KEYBOARD_SERVICE] = Vector{far_ptr(0xF000, 0xE82E), bios_keyboard_service};
    m.vectors[VEC_PRINTER] = Vector{far_ptr(0xF000, 0xEFD2), bios_printer_service};
    m.vectors[VEC_COM2] = Vector{far_ptr(0xF000, 0xEF57), iret};
    m.vectors[VEC_COM1] = Vector{far_ptr(0xF000, 0xEF57), iret};
    m.vectors[VEC_DOS_IDLE] = Vector{far_ptr(0x0070, 0x0756), iret};
}

}  // namespace pc
