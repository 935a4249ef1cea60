// BIOS key codes (scan code high, character low) and the US keyboard table.
#pragma once
#include <cstdint>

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

// One row of the US keyboard table: the scan code of the key that types `ch` and the codes
// it gives plain, with Shift, with Ctrl and with Alt (0 where the combination gives none).
struct KeyRow {
    uint8_t scan;
    char normal, shifted;
    uint16_t plain_code, shift_code, ctrl_code, alt_code;
};
// The row whose normal or shifted character is ch, or null.
const KeyRow* key_row_for(char ch);
// The key code that types the ASCII character ch on a US keyboard (0 if none); control
// characters 01h-1Ah give the Ctrl-letter codes, 0Dh ENTER, 1Bh ESC, 08h Backspace.
uint16_t ascii_key(char ch);
// The key code of a letter or digit key with Alt held (0 if none).
uint16_t alt_key(char ch);

}  // namespace pc
