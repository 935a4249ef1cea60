// The decoder's invariants on arbitrary input, shared by the test's random loop and the
// stand-alone fuzz driver.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "pc/front_end.h"
#include "pc/host/front/key_decoder.h"

namespace pc::host {

inline bool same_event(const KeyEvent& a, const KeyEvent& b) {
    return a.kind == b.kind && a.bios == b.bios && a.mods == b.mods && a.release == b.release &&
           a.repeat == b.repeat && a.modifier == b.modifier && a.kitty_code == b.kitty_code &&
           a.value == b.value && a.value2 == b.value2;
}

// Decodes all of `bytes` as one read (the timeout only once nothing else is left); false
// with *why set when a call makes no progress, overruns its input or yields an impossible
// event.
inline bool decode_checked(std::string_view bytes, bool cursor_report_expected,
                           std::vector<KeyEvent>* out, std::string* why) {
    while (!bytes.empty()) {
        KeyEvent ev;
        size_t n = decode_key(bytes, false, &ev, cursor_report_expected);
        if (n == 0) n = decode_key(bytes, true, &ev, cursor_report_expected);
        if (n == 0) return *why = "no progress with the timeout", false;
        if (n > bytes.size()) return *why = "used more bytes than it was given", false;
        if (ev.kind == KeyEvent::KEY && ev.bios == 0) return *why = "a key without a code", false;
        if (ev.kind == KeyEvent::KEY && (ev.mods & ~HELD_MASK))
            return *why = "modifier bits outside the shift-state bits", false;
        if (ev.kind == KeyEvent::MODIFIER && !(ev.modifier & HELD_MASK))
            return *why = "a modifier event for no shift-state bit", false;
        out->push_back(ev);
        bytes.remove_prefix(n);
    }
    return true;
}

// Every invariant on one input, including that the bytes arriving one at a time decode
// exactly as they do in one read: an event is decided only once its bytes settle it.
inline bool decoder_check(std::string_view bytes, bool cursor_report_expected, std::string* why) {
    std::vector<KeyEvent> whole;
    if (!decode_checked(bytes, cursor_report_expected, &whole, why)) return false;
    std::vector<KeyEvent> trickled;
    std::string pending;
    for (char b : bytes) {
        pending += b;
        KeyEvent ev;
        while (size_t n = decode_key(pending, false, &ev, cursor_report_expected)) {
            if (n > pending.size()) return *why = "used more bytes than it was given", false;
            trickled.push_back(ev);
            pending.erase(0, n);
        }
    }
    if (!decode_checked(pending, cursor_report_expected, &trickled, why)) return false;
    if (whole.size() != trickled.size()) return *why = "byte-at-a-time gives other events", false;
    for (size_t i = 0; i < whole.size(); ++i)
        if (!same_event(whole[i], trickled[i])) return *why = "byte-at-a-time gives other events", false;
    return true;
}

}  // namespace pc::host
