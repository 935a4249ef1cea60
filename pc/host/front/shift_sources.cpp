/*
 * Turns what the terminal offers about Shift, Ctrl and Alt into one byte of HELD_* bits.
 * HeldModifiers starts with a console or X server that open() finds, or else the fallback; a
 * modifier key event later switches it to kitty's events. Key and modifier events feed the
 * trackers, while changed() reads the current source and reports only a difference from the last
 * report. next_look() gives the caller the time to ask again when no input arrives.
 */
#include "pc/host/front/shift_sources.h"

#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <climits>
#include <iterator>

#include "pc/front_end.h"

namespace pc::host {
namespace {

// The keymap modifiers of the Linux console and the bit each gives.
struct ConsoleModifier {
    int kg;
    uint8_t held;
};
constexpr ConsoleModifier CONSOLE[] = {
    {KG_SHIFT, HELD_LEFT_SHIFT},  {KG_SHIFTL, HELD_LEFT_SHIFT}, {KG_SHIFTR, HELD_RIGHT_SHIFT},
    {KG_CTRL, HELD_CTRL},         {KG_CTRLL, HELD_CTRL},
    {KG_CTRLR, HELD_CTRL},        {KG_ALT, HELD_ALT},
    {KG_ALTGR, HELD_ALT},
};

}  // namespace

bool ModifierTracker::apply(const KeyEvent& ev) {
    if (ev.kind != KeyEvent::MODIFIER) return false;
    const uint8_t before = held();
    for (size_t i = 0; i < std::size(KITTY_MODIFIERS); ++i) {
        if (KITTY_MODIFIERS[i].number != ev.kitty_code) continue;
        if (ev.release)
            down = uint8_t(down & ~(1u << i));
        else
            down = uint8_t(down | (1u << i));
    }
    // Compares the resulting bits, not the keys: a second key that gives a bit already held
    // changes down but returns false.
    return held() != before;
}

bool ModifierTracker::clear() {
    const uint8_t before = held();
    down = 0;
    return before != 0;
}

uint8_t ModifierTracker::held() const {
    uint8_t h = 0;
    for (size_t i = 0; i < std::size(KITTY_MODIFIERS); ++i)
        if (down & (1u << i)) h |= KITTY_MODIFIERS[i].held;
    return h;
}

// Several keymap modifiers may give the same bit: 0x44 has bits 2 (KG_CTRL) and 6 (KG_CTRLL) set,
// and both yield HELD_CTRL.
uint8_t console_held_bits(uint8_t shift_state) {
    uint8_t h = 0;
    for (const ConsoleModifier& m : CONSOLE)
        if (shift_state & (1u << m.kg)) h |= m.held;
    return h;
}

bool read_console_held(int fd, uint8_t* held) {
    // The one byte carries the subcode in and the shift state back out.
    char arg = TIOCL_GETSHIFTSTATE;
    if (ioctl(fd, TIOCLINUX, &arg) != 0) return false;
    *held = console_held_bits(uint8_t(arg));
    return true;
}

bool read_console_num_lock(int fd, bool* on) {
    char flags = 0;
    if (ioctl(fd, KDGKBLED, &flags) != 0) return false;
    *on = (flags & LED_NUM) != 0;
    return true;
}

bool BriefHold::key(const KeyEvent& ev, int64_t now_us) {
    if (ev.kind != KeyEvent::KEY || ev.release) return false;
    // Taken at now_us, so a hold that has already lapsed counts as nothing held.
    const uint8_t before = held(now_us);
    bits = uint8_t(ev.mods & HELD_MASK);
    until_us = now_us + HOLD_US;
    return held(now_us) != before;
}

// The end is exclusive: a key at 1000000 holds through 1299999, and a wake at exactly 1300000
// already sees the release.
uint8_t BriefHold::held(int64_t now_us) const {
    return now_us < until_us ? bits : 0;
}

int64_t BriefHold::lapses_at(int64_t now_us) const {
    return held(now_us) ? until_us : INT64_MAX;
}

void HeldModifiers::open(int fd, const char* display, const char* window_id) {
    fd_ = fd;
    uint8_t held = 0;
    if (read_console_held(fd_, &held)) {
        source_ = Source::CONSOLE;
        console_held_ = held;
    } else if (x11_.open(display, window_id)) {
        // A terminal that speaks kitty's protocol still takes over later.
        source_ = Source::X11;
    }
}

void HeldModifiers::key(const KeyEvent& ev, int64_t now) {
    if (source_ == Source::FALLBACK) brief_.key(ev, now);
}

void HeldModifiers::modifier(const KeyEvent& ev) {
    source_ = Source::KITTY;
    tracker_.apply(ev);
}

bool HeldModifiers::changed(int64_t now, uint8_t* held_out) {
    uint8_t held = 0;
    switch (source_) {
    case Source::KITTY: held = tracker_.held(); break;
    case Source::CONSOLE:
        // A failed read counts as no keys held, so a modifier cannot stay stuck down.
        if (!read_console_held(fd_, &console_held_)) console_held_ = 0;
        held = console_held_;
        break;
    case Source::X11:
        // One round trip to the server every 20 ms at most, however often we are asked.
        if (now >= x11_next_) {
            // Set before the read, so a failed read also waits out the interval; calls in between
            // reuse x11_held_.
            x11_next_ = now + X11Shift::POLL_US;
            if (!x11_.read(&x11_held_)) x11_held_ = 0;   // another window has the focus
        }
        held = x11_held_;
        break;
    case Source::FALLBACK: held = brief_.held(now); break;
    }
    held &= HELD_MASK;
    // reported_ is shared by all sources, so switching source with the same bits held reports
    // nothing.
    if (held == reported_) return false;
    reported_ = held;
    *held_out = held;
    return true;
}

int64_t HeldModifiers::next_look(int64_t now) const {
    if (source_ == Source::FALLBACK) return brief_.lapses_at(now);
    // The X server tells nobody of a shift key going down: look now and then.
    if (source_ == Source::X11) return std::max(x11_next_, now);
    return INT64_MAX;
}

}  // namespace pc::host
