// The shift keys as the X server sees them, for a terminal without kitty's modifier events:
// XQueryKeymap tells the left Shift and Ctrl keys from the right ones. It counts only while
// the terminal's own window (WINDOWID) has the input focus, so a hotkey typed in another
// window never pops this one up. libX11 is opened at run time (dlopen): nothing links it,
// and without it, a display or WINDOWID the source is simply not there.
//
//   X11Shift x;
//   if (x.open(getenv("DISPLAY"), getenv("WINDOWID"))) ... x.read(&held) about every 20 ms
#pragma once
#include <cstdint>
#include <memory>

namespace pc::host {

class X11Shift {
public:
    // How often a front end should look (the server tells nobody of a key going down).
    static constexpr int64_t POLL_US = 20000;

    X11Shift();
    ~X11Shift();
    X11Shift(const X11Shift&) = delete;
    X11Shift& operator=(const X11Shift&) = delete;

    // display: DISPLAY's value; window_id: WINDOWID's value (decimal, or hex with 0x).
    // False when libX11, the display or the window cannot be had.
    bool open(const char* display, const char* window_id);
    bool is_open() const;
    // The HELD_* bits of the modifier keys down now. False (and *held 0) while another
    // window has the focus, or when the connection has gone.
    bool read(uint8_t* held);

    // Key codes of the modifier keys on this server (0: the server has no such key).
    struct Keycodes {
        uint8_t shift_l = 0, shift_r = 0, control_l = 0, control_r = 0;
        uint8_t alt_l = 0, alt_r = 0, meta_l = 0, meta_r = 0, altgr = 0;
    };
    // The HELD_* bits of an XQueryKeymap answer (32 bytes, bit k%8 of byte k/8 for key k).
    static uint8_t held_bits(const uint8_t keymap[32], const Keycodes& codes);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pc::host
