// BIOS key codes (scan code high, character low) and the keyboard's two tables: the keys
// that type a character of the US layout (KeyRow), and the keys that do not (NamedKeyRow).
//
// The named keys' rows are the one home of each key's facts: its BIOS codes and the forms a
// terminal sends for it. Those forms are data here (the finals and numbers of the
// sequences, plain bytes), so the terminal's decoder (pc/host/front/key_decoder.cpp) finds
// every key through this table and holds no code of its own, while the machine's side has
// no terminal code at all: parsing sequences, the protocols' modifier encodings and the
// terminal's state stay in the front end.
#pragma once
#include <cstdint>
#include <span>

namespace pc {

enum : uint16_t {
    KEY_ESC = 0x011B,
    KEY_BACKSPACE = 0x0E08,
    KEY_TAB = 0x0F09,
    KEY_SHIFT_TAB = 0x0F00,
    KEY_ENTER = 0x1C0D,
    KEY_SPACE = 0x3920,
    KEY_F1 = 0x3B00, KEY_F2 = 0x3C00, KEY_F3 = 0x3D00, KEY_F4 = 0x3E00, KEY_F5 = 0x3F00,
    KEY_F6 = 0x4000, KEY_F7 = 0x4100, KEY_F8 = 0x4200, KEY_F9 = 0x4300, KEY_F10 = 0x4400,
    KEY_HOME = 0x4700,
    KEY_UP = 0x4800,
    KEY_PGUP = 0x4900,
    KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00,
    KEY_END = 0x4F00,
    KEY_DOWN = 0x5000,
    KEY_PGDN = 0x5100,
    KEY_INS = 0x5200,
    KEY_DEL = 0x5300,
    KEY_CTRL_C = 0x2E03,
    KEY_CTRL_LEFT = 0x7300,
    KEY_CTRL_RIGHT = 0x7400,
    KEY_CTRL_END = 0x7500,
    KEY_CTRL_PGDN = 0x7600,
    KEY_CTRL_HOME = 0x7700,
    KEY_CTRL_PGUP = 0x8400,
};

// Shift-F1..F10 are 5400h-5D00h, Ctrl-F1..F10 5E00h-6700h, Alt-F1..F10 6800h-7100h.
constexpr uint16_t key_f(int n) { return uint16_t((0x3B + n - 1) << 8); }

// The keys that type no character of the US table, and the keypad's keys (told apart from
// the main block's by their scan codes).
enum class NamedKey : uint8_t {
    UP, DOWN, RIGHT, LEFT, HOME, END, PGUP, PGDN, INS, DEL,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    ENTER, ESC, BACKSPACE, TAB, SPACE,
    KP0, KP1, KP2, KP3, KP4, KP5, KP6, KP7, KP8, KP9,
    KP_DOT, KP_MINUS, KP_PLUS, KP_STAR, KP_SLASH, KP_ENTER,
};

// One named key: the codes it gives plain, with Shift, with Ctrl and with Alt (the BIOS
// looks at Alt first, then Ctrl, then Shift; 0: the PC gives no code), and how terminals
// send it (0 where a form does not exist).
struct NamedKeyRow {
    NamedKey key;
    uint16_t plain, shift, ctrl, alt;
    char bytes[2];          // the control bytes of a terminal without any protocol
    char final;             // CSI 1;mods X and SS3 X
    char console_final;     // the Linux console's CSI [ X
    char rxvt;              // rxvt's CSI x with Shift and SS3 x with Ctrl
    char keypad;            // SS3 X in application keypad mode
    char console_keypad;    // the Linux console's own SS3 X for the keypad key
    uint8_t tilde[2];       // CSI n ~
    uint8_t tilde_shift;    // CSI n ~ meaning the key with Shift (the Linux console, rxvt)
    uint16_t kitty[2];      // kitty's key numbers (CSI n u), also xterm's CSI 27;mods;n ~
};
std::span<const NamedKeyRow> named_keys();
const NamedKeyRow& named_key(NamedKey key);
// The named key a control byte without any protocol stands for (0Dh Enter, 7Fh Backspace,
// ...), or null.
const NamedKeyRow* named_key_of_byte(char byte);

// One row of the US keyboard table: the scan code of the key that types `ch` and the codes
// it gives plain, with Shift, with Ctrl and with Alt (0 where the combination gives none).
struct KeyRow {
    uint8_t scan;
    char normal, shifted;
    uint16_t plain_code, shift_code, ctrl_code, alt_code;
};
// The row whose normal or shifted character is ch, or null.
const KeyRow* key_row_for(char ch);
// The character key whose Ctrl code carries the control character ch (01h-1Fh, and 00h for
// Ctrl-2), or null.
const KeyRow* ctrl_row_for(char ch);
// The key code that types the ASCII character ch on a US keyboard (0 if none); the control
// bytes of the named keys give those keys (0Dh and 0Ah Enter, 1Bh Esc, 08h and 7Fh
// Backspace, 09h Tab) and the other control characters their Ctrl codes.
uint16_t ascii_key(char ch);
// The key code of a letter or digit key with Alt held (0 if none).
uint16_t alt_key(char ch);

}  // namespace pc
