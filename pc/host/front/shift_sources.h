// Where the shift-state word's held bits (HELD_*) come from when the terminal is the
// keyboard: kitty's modifier key events, the Linux console's own shift state, or, failing
// both, the modifiers that ordinary key events carry, held for a moment.
#pragma once
#include <cstdint>

#include "pc/host/front/key_decoder.h"
#include "pc/host/front/x11_shift.h"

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

// The terminal's held modifiers from the best source it has: kitty's modifier key events
// (believed wherever they come from, and taken once the terminal says it speaks kitty's
// protocol), else the Linux console's shift state, else the X server's keymap while our
// window has the focus (it tells left from right), else the brief hold of the modifiers
// ordinary keys carry.
class HeldModifiers {
public:
    enum class Source : uint8_t { FALLBACK, CONSOLE, X11, KITTY };

    // Looks for the console behind fd, else an X server with our window (DISPLAY, WINDOWID).
    void open(int fd, const char* display, const char* window_id);
    Source source() const { return source_; }
    void use_kitty() { source_ = Source::KITTY; }

    // A key event: the fallback learns the modifiers it carried.
    void key(const KeyEvent& ev, int64_t now);
    // A modifier key's own event (kitty's): from now on kitty is the source.
    void modifier(const KeyEvent& ev);
    // Releases go elsewhere from now on (the focus left, the program was stopped): every
    // modifier key counts as up. True when that changed what is held.
    bool released_elsewhere() { return tracker_.clear(); }
    // Stopped and going on: nothing seen before holds any more.
    void forget() {
        tracker_.clear();
        brief_ = BriefHold{};
    }
    // Modifier keys down under kitty's flags, whose release is still to come.
    bool keys_down() const { return tracker_.down != 0; }

    // Reads the source (the X server at most once per X11Shift::POLL_US); true, with the
    // HELD_* bits in *held, when they differ from what was reported last.
    bool changed(int64_t now, uint8_t* held);
    // When to look again without any input (INT64_MAX: no need): the fallback's hold lapses,
    // the X server is polled.
    int64_t next_look(int64_t now) const;

private:
    int fd_ = -1;
    Source source_ = Source::FALLBACK;
    ModifierTracker tracker_;
    BriefHold brief_;
    uint8_t console_held_ = 0;
    X11Shift x11_;
    int64_t x11_next_ = 0;        // when the X server's keymap is looked at next
    uint8_t x11_held_ = 0;
    uint8_t reported_ = 0;
};

}  // namespace pc::host
