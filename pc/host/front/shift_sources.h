// Where the shift-state word's held bits (HELD_*) come from when the terminal is the
// keyboard: kitty's modifier key events, the Linux console's own shift state, or, failing
// both, the modifiers that ordinary key events carry, held for a moment.
#pragma once
#include <cstdint>

#include "pc/host/front/key_decoder.h"

namespace pc::host {

// Modifier keys held, from kitty's press and release events of the modifier keys. Each
// physical key is tracked by its kitty number, so releasing one Ctrl while the other is
// still down keeps Ctrl held. The modifier bits carried on a modifier key's own event are
// not looked at (terminals disagree on whether they include the key itself).
struct ModifierTracker {
    // Takes a MODIFIER event (other kinds are left alone); true when held() changed.
    bool apply(const KeyEvent& ev);
    // Forgets every key, e.g. when the window loses the focus and releases go elsewhere;
    // true when held() changed.
    bool clear();
    uint8_t held() const;

    uint8_t down = 0;   // one bit per entry of the modifier key table
};

// The HELD_* bits for the byte TIOCLINUX subcode 6 returns (bit n set: keymap modifier n,
// KG_SHIFT 0, KG_ALTGR 1, KG_CTRL 2, KG_ALT 3, KG_SHIFTL 4, KG_SHIFTR 5, KG_CTRLL 6,
// KG_CTRLR 7). A keymap that does not tell the Shift keys apart gives plain KG_SHIFT,
// which counts as the left Shift; AltGr, the right Alt key of most keymaps, counts as Alt.
uint8_t console_held_bits(uint8_t shift_state);

// Reads the Linux console's shift state through the tty fd; false when fd is not a Linux
// virtual console (then nothing is stored).
bool read_console_held(int fd, uint8_t* held);

// Reads the Linux console's Num Lock state through the tty fd; false when fd is not a Linux
// virtual console (then nothing is stored).
bool read_console_num_lock(int fd, bool* on);

// The fallback: a key event that carried modifiers (Ctrl+Shift+A, Shift-F1) shows them as
// held for HOLD_US, or until the next key event, whose own modifiers replace them. Replacing
// rather than adding keeps two separate keys (Ctrl-A, then a capital B) from ever looking
// like one combination.
struct BriefHold {
    static constexpr int64_t HOLD_US = 300000;

    // A key event at now_us; MODIFIER events, releases and other kinds are left alone.
    // True when held(now_us) changed.
    bool key(const KeyEvent& ev, int64_t now_us);
    uint8_t held(int64_t now_us) const;
    // When the bits held now lapse (INT64_MAX when nothing is held): the front end wakes
    // then to report the release.
    int64_t lapses_at(int64_t now_us) const;

    uint8_t bits = 0;
    int64_t until_us = 0;
};

}  // namespace pc::host
