// The processor registers as an interrupt service sees them.
#pragma once
#include <cstdint>

namespace pc {

// Only the 16-bit words are stored; the byte registers are computed from them, so AH and AL can't
// disagree with AX. A service gets its arguments and returns its results in the same object,
// passed by reference.
struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, bp = 0;
    uint16_t ds = 0, es = 0;
    uint16_t flags = 0;   // bit 0 carry, bit 6 zero

    uint8_t ah() const { return uint8_t(ax >> 8); }
    uint8_t al() const { return uint8_t(ax); }
    uint8_t bh() const { return uint8_t(bx >> 8); }
    uint8_t bl() const { return uint8_t(bx); }
    uint8_t ch() const { return uint8_t(cx >> 8); }
    uint8_t cl() const { return uint8_t(cx); }
    uint8_t dh() const { return uint8_t(dx >> 8); }
    uint8_t dl() const { return uint8_t(dx); }
    // Each byte setter masks out its own half and keeps the other: with AX = 1234h, set_ah(0x90)
    // gives 9034h.
    void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
    void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
    void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
    void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
    void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
    void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
    void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }

    static constexpr uint16_t CARRY = 0x0001;
    static constexpr uint16_t ZERO = 0x0040;
    bool carry() const { return flags & CARRY; }
    bool zero() const { return flags & ZERO; }
    // Changes the one bit and leaves the other flags alone: flags 0041h with carry cleared becomes
    // 0040h, zero still set.
    void set_carry(bool on) { flags = uint16_t(on ? flags | CARRY : flags & ~CARRY); }
    void set_zero(bool on) { flags = uint16_t(on ? flags | ZERO : flags & ~ZERO); }
};

// A far address: segment in the high word, offset in the low word.
constexpr uint32_t far_ptr(uint16_t segment, uint16_t offset) { return (uint32_t(segment) << 16) | offset; }
// Undoes far_ptr: F000FF53h splits into segment F000h here and offset FF53h below.
constexpr uint16_t far_segment(uint32_t p) { return uint16_t(p >> 16); }
constexpr uint16_t far_offset(uint32_t p) { return uint16_t(p); }

}  // namespace pc
