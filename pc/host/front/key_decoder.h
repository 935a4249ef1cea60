// Terminal input bytes -> key, modifier and reply events. Pure: no I/O, no clock, no state
// between calls; the caller keeps the unread bytes and says when the lone-Esc delay ran out.
//
// Understood: legacy VT/xterm input (CSI and SS3 cursor, editing and function keys with a
// ";mods" parameter, CSI n ~, xterm's CSI 27;mod;code ~, CSI code;mod u, rxvt's $ ^ @
// finals, the Linux console's CSI [ A..E), Alt as an ESC prefix, Ctrl letters as control
// bytes, DEL and BS as Backspace, UTF-8 text; and the kitty keyboard protocol,
// CSI code[:shifted[:base]] ; mods[:event] ; text u, with its functional key numbers
// (keypad keys 57399.., modifier keys 57441..). Replies the front end asks for (kitty flags,
// device attributes, cursor position) and focus reports come back as their own kinds.
//
// Every key maps to the 16-bit code a PC BIOS gives for it (scan code high, character low),
// found through the PC's key table (pc/keys.h), which also holds the forms each key comes in.
// A sequence the PC has no code for, garbage, and sequences cut off by the timeout decode to
// IGNORED and are dropped; they never come out as some other key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/front_end.h"

namespace pc::host {

struct KeyEvent {
    enum Kind : uint8_t {
        KEY,                      // a key (press, or repeat/release when flagged)
        MODIFIER,                 // a modifier key's own event (kitty 57441.. codes)
        REPLY_KITTY_FLAGS,        // CSI ? flags u: value = the flags
        REPLY_DEVICE_ATTRIBUTES,  // CSI ? ... c: value = the first parameter
        REPLY_CURSOR_POSITION,    // CSI row ; col R: value = row, value2 = column
        FOCUS_IN,                 // CSI I
        FOCUS_OUT,                // CSI O
        IGNORED,                  // understood or not, nothing for the machine
    } kind = IGNORED;
    uint16_t bios = 0;      // KEY: the BIOS key code (scan high, char low); never 0 for KEY
    uint8_t mods = 0;       // KEY: modifiers the sequence carried, HELD_* bits (Shift as HELD_LEFT_SHIFT)
    bool release = false;   // kitty event type 3; a release is not a keystroke
    bool repeat = false;    // kitty event type 2
    uint8_t modifier = 0;   // MODIFIER: the HELD_* bit of the modifier key
    uint16_t kitty_code = 0;// MODIFIER: the kitty key number (57441 LEFT_SHIFT ...)
    int value = 0;          // REPLY_*: the flags, or row; value2 the column
    int value2 = 0;
};

// Decodes one event from the front of `in`; returns the bytes it used (> 0), or 0 when `in`
// is empty or only the start of a sequence and more may come. esc_timeout: no byte came
// within the lone-Esc delay, so a pending prefix is resolved (a lone ESC is the Esc key; a
// cut-off sequence is dropped as IGNORED, never a wrong key); with it the result is 0 only
// for an empty `in`.
//
// cursor_report_expected: the front end has asked for the cursor position and waits for the
// reply. CSI 1;m R is both modified F3 (xterm, kitty) and a report of a cursor in row 1;
// while a report is awaited every CSI row;col R is a report, otherwise CSI 1;m R is F3.
// A report never has sub-parameters, so kitty's CSI 1;1:3 R is always an F3 release.
//
// keypad: what the terminal's own state says of the keypad keys that come as ESC O p..y in
// application keypad mode (KEYPAD_* bits). They are taken as the keys with Num Lock on
// unless KEYPAD_NUM_LOCK_OFF says otherwise (the Linux console sends them whatever the Num
// Lock state; xterm and its kin send the cursor keys' forms when it is off). With
// KEYPAD_LINUX_CONSOLE, ESC O l, S, R and Q are the console's keypad +, -, * and /.
enum : int { KEYPAD_NUM_LOCK_OFF = 1, KEYPAD_LINUX_CONSOLE = 2 };
size_t decode_key(std::string_view in, bool esc_timeout, KeyEvent* ev,
                  bool cursor_report_expected = false, int keypad = 0);

// The kitty key numbers of the modifier keys.
enum : uint16_t {
    KITTY_CAPS_LOCK = 57358,
    KITTY_NUM_LOCK = 57360,
    KITTY_LEFT_SHIFT = 57441,
    KITTY_LEFT_CONTROL = 57442,
    KITTY_LEFT_ALT = 57443,
    KITTY_RIGHT_SHIFT = 57447,
    KITTY_RIGHT_CONTROL = 57448,
    KITTY_RIGHT_ALT = 57449,
};

// The kitty modifier keys and the shift-state bit each stands for; the decoder names the key
// of a modifier event by it, and the shift sources track entry i as bit i.
struct KittyModifier {
    uint16_t number;
    uint8_t held;
};
inline constexpr KittyModifier KITTY_MODIFIERS[] = {
    {KITTY_LEFT_SHIFT, HELD_LEFT_SHIFT}, {KITTY_RIGHT_SHIFT, HELD_RIGHT_SHIFT},
    {KITTY_LEFT_CONTROL, HELD_CTRL},     {KITTY_RIGHT_CONTROL, HELD_CTRL},
    {KITTY_LEFT_ALT, HELD_ALT},          {KITTY_RIGHT_ALT, HELD_ALT},
};

}  // namespace pc::host
