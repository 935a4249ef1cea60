/*
 * Translates characters and named keys into BIOS key codes by searching two constant tables. ROWS
 * holds the character keys with their plain, Shift, Ctrl and Alt codes; NAMED holds the other keys
 * and is indexed directly by the NamedKey number, which the static_asserts below protect.
 * ascii_key tries the named keys' control bytes first, then the Ctrl codes, then the printable
 * characters, and this order decides what an ambiguous byte means. A code of 0 in either table
 * means that the combination gives no key, so the searches have to keep 0 from matching as a real
 * value.
 */
#include "pc/keys.h"

#include <cctype>
#include <iterator>

namespace pc {
namespace {

// The printable keys of the main block, left to right by scan code.
constexpr KeyRow ROWS[] = {
    {0x02, '1', '!', 0x0231, 0x0221, 0, 0x7800},
    {0x03, '2', '@', 0x0332, 0x0340, 0x0300, 0x7900},
    {0x04, '3', '#', 0x0433, 0x0423, 0, 0x7A00},
    {0x05, '4', '$', 0x0534, 0x0524, 0, 0x7B00},
    {0x06, '5', '%', 0x0635, 0x0625, 0, 0x7C00},
    {0x07, '6', '^', 0x0736, 0x075E, 0x071E, 0x7D00},
    {0x08, '7', '&', 0x0837, 0x0826, 0, 0x7E00},
    {0x09, '8', '*', 0x0938, 0x092A, 0, 0x7F00},
    {0x0A, '9', '(', 0x0A39, 0x0A28, 0, 0x8000},
    {0x0B, '0', ')', 0x0B30, 0x0B29, 0, 0x8100},
    {0x0C, '-', '_', 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {0x0D, '=', '+', 0x0D3D, 0x0D2B, 0, 0x8300},
    {0x10, 'q', 'Q', 0x1071, 0x1051, 0x1011, 0x1000},
    {0x11, 'w', 'W', 0x1177, 0x1157, 0x1117, 0x1100},
    {0x12, 'e', 'E', 0x1265, 0x1245, 0x1205, 0x1200},
    {0x13, 'r', 'R', 0x1372, 0x1352, 0x1312, 0x1300},
    {0x14, 't', 'T', 0x1474, 0x1454, 0x1414, 0x1400},
    {0x15, 'y', 'Y', 0x1579, 0x1559, 0x1519, 0x1500},
    {0x16, 'u', 'U', 0x1675, 0x1655, 0x1615, 0x1600},
    {0x17, 'i', 'I', 0x1769, 0x1749, 0x1709, 0x1700},
    {0x18, 'o', 'O', 0x186F, 0x184F, 0x180F, 0x1800},
    {0x19, 'p', 'P', 0x1970, 0x1950, 0x1910, 0x1900},
    {0x1A, '[', '{', 0x1A5B, 0x1A7B, 0x1A1B, 0},
    {0x1B, ']', '}', 0x1B5D, 0x1B7D, 0x1B1D, 0},
    {0x1E, 'a', 'A', 0x1E61, 0x1E41, 0x1E01, 0x1E00},
    {0x1F, 's', 'S', 0x1F73, 0x1F53, 0x1F13, 0x1F00},
    {0x20, 'd', 'D', 0x2064, 0x2044, 0x2004, 0x2000},
    {0x21, 'f', 'F', 0x2166, 0x2146, 0x2106, 0x2100},
    {0x22, 'g', 'G', 0x2267, 0x2247, 0x2207, 0x2200},
    {0x23, 'h', 'H', 0x2368, 0x2348, 0x2308, 0x2300},
    {0x24, 'j', 'J', 0x246A, 0x244A, 0x240A, 0x2400},
    {0x25, 'k', 'K', 0x256B, 0x254B, 0x250B, 0x2500},
    {0x26, 'l', 'L', 0x266C, 0x264C, 0x260C, 0x2600},
    {0x27, ';', ':', 0x273B, 0x273A, 0, 0},
    {0x28, '\'', '"', 0x2827, 0x2822, 0, 0},
    {0x29, '`', '~', 0x2960, 0x297E, 0, 0},
    {0x2B, '\\', '|', 0x2B5C, 0x2B7C, 0x2B1C, 0},
    {0x2C, 'z', 'Z', 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
    {0x2D, 'x', 'X', 0x2D78, 0x2D58, 0x2D18, 0x2D00},
    {0x2E, 'c', 'C', 0x2E63, 0x2E43, 0x2E03, 0x2E00},
    {0x2F, 'v', 'V', 0x2F76, 0x2F56, 0x2F16, 0x2F00},
    {0x30, 'b', 'B', 0x3062, 0x3042, 0x3002, 0x3000},
    {0x31, 'n', 'N', 0x316E, 0x314E, 0x310E, 0x3100},
    {0x32, 'm', 'M', 0x326D, 0x324D, 0x320D, 0x3200},
    {0x33, ',', '<', 0x332C, 0x333C, 0, 0},
    {0x34, '.', '>', 0x342E, 0x343E, 0, 0},
    {0x35, '/', '?', 0x352F, 0x353F, 0, 0},
    {0x39, ' ', ' ', 0x3920, 0x3920, 0x3920, 0x3920},
};

// F1-F10 with Shift, Ctrl and Alt: the same key in three later runs of scan codes.
constexpr NamedKeyRow fkey(NamedKey key, int n, char final, char console_final, uint8_t tilde,
                           uint8_t tilde_shift) {
    // The low byte of a function key's code is 0, so each sum moves only the scan code: F1 is
    // 3B00h, with Shift 5400h, with Ctrl 5E00h and with Alt 6800h; F10 with Alt is 4400h + 2D00h =
    // 7100h. The byte and kitty fields stay empty for these keys.
    const uint16_t c = key_f(n);
    return {key, c, uint16_t(c + 0x1900), uint16_t(c + 0x2300), uint16_t(c + 0x2D00), {}, final, console_final,
            0, 0, 0, {tilde, 0}, tilde_shift, {}};
}

using K = NamedKey;
// Ctrl and Alt with the grey cursor keys, F11 and F12 are the enhanced keyboard's codes.
// Keypad keys with Num Lock on: the character with the keypad's scan code; Shift gives the
// cursor function of the key, Ctrl its Ctrl form; Alt with a keypad digit composes a
// character code and gives no key of its own.
//  key          plain   shift   ctrl    alt     bytes  fin  [X  rxvt kp con  tilde  ~S  kitty
constexpr NamedKeyRow NAMED[] = {
    {K::UP,        KEY_UP, KEY_UP, 0x8D00, 0x9800, {}, 'A', 0, 'a', 0, 0, {}, 0, {57419}},
    {K::DOWN,      KEY_DOWN, KEY_DOWN, 0x9100, 0xA000, {}, 'B', 0, 'b', 0, 0, {}, 0, {57420}},
    {K::RIGHT,     KEY_RIGHT, KEY_RIGHT, KEY_CTRL_RIGHT, 0x9D00, {}, 'C', 0, 'c', 0, 0, {}, 0, {57418}},
    {K::LEFT,      KEY_LEFT, KEY_LEFT, KEY_CTRL_LEFT, 0x9B00, {}, 'D', 0, 'd', 0, 0, {}, 0, {57417}},
    {K::HOME,      KEY_HOME, KEY_HOME, KEY_CTRL_HOME, 0x9700, {}, 'H', 0, 0, 0, 0, {1, 7}, 0, {57423}},
    {K::END,       KEY_END, KEY_END, KEY_CTRL_END, 0x9F00, {}, 'F', 0, 0, 0, 0, {4, 8}, 0, {57424}},
    {K::PGUP,      KEY_PGUP, KEY_PGUP, KEY_CTRL_PGUP, 0x9900, {}, 0, 0, 0, 0, 0, {5}, 0, {57421}},
    {K::PGDN,      KEY_PGDN, KEY_PGDN, KEY_CTRL_PGDN, 0xA100, {}, 0, 0, 0, 0, 0, {6}, 0, {57422}},
    {K::INS,       KEY_INS, KEY_INS, 0x9200, 0xA200, {}, 0, 0, 0, 0, 0, {2}, 0, {57425}},
    {K::DEL,       KEY_DEL, KEY_DEL, 0x9300, 0xA300, {}, 0, 0, 0, 0, 0, {3}, 0, {57426}},
    fkey(K::F1, 1, 'P', 'A', 11, 0),
    fkey(K::F2, 2, 'Q', 'B', 12, 0),
    fkey(K::F3, 3, 'R', 'C', 13, 25),
    fkey(K::F4, 4, 'S', 'D', 14, 26),
    fkey(K::F5, 5, 0, 'E', 15, 28),
    fkey(K::F6, 6, 0, 0, 17, 29),
    fkey(K::F7, 7, 0, 0, 18, 31),
    fkey(K::F8, 8, 0, 0, 19, 32),
    fkey(K::F9, 9, 0, 0, 20, 33),
    fkey(K::F10, 10, 0, 0, 21, 34),
    {K::F11,       0x8500, 0x8700, 0x8900, 0x8B00, {}, 0, 0, 0, 0, 0, {23}, 0, {}},
    {K::F12,       0x8600, 0x8800, 0x8A00, 0x8C00, {}, 0, 0, 0, 0, 0, {24}, 0, {}},
    {K::ENTER,     KEY_ENTER, KEY_ENTER, 0x1C0A, 0xA600, {0x0D, 0x0A}, 0, 0, 0, 0, 0, {}, 0, {13}},
    {K::ESC,       KEY_ESC, KEY_ESC, KEY_ESC, 0x0100, {0x1B}, 0, 0, 0, 0, 0, {}, 0, {27}},
    {K::BACKSPACE, KEY_BACKSPACE, KEY_BACKSPACE, 0x0E7F, 0x0E00, {0x7F, 0x08}, 0, 0, 0, 0, 0, {}, 0, {127, 8}},
    {K::TAB,       KEY_TAB, KEY_SHIFT_TAB, 0x9400, 0xA500, {0x09}, 0, 0, 0, 0, 0, {}, 0, {9}},
    {K::SPACE,     KEY_SPACE, KEY_SPACE, KEY_SPACE, KEY_SPACE, {0x20}, 0, 0, 0, 0, 0, {}, 0, {32}},
    {K::KP0,       0x5230, KEY_INS, 0x9200, 0, {}, 0, 0, 0, 'p', 0, {}, 0, {57399}},
    {K::KP1,       0x4F31, KEY_END, KEY_CTRL_END, 0, {}, 0, 0, 0, 'q', 0, {}, 0, {57400}},
    {K::KP2,       0x5032, KEY_DOWN, 0x9100, 0, {}, 0, 0, 0, 'r', 0, {}, 0, {57401}},
    {K::KP3,       0x5133, KEY_PGDN, KEY_CTRL_PGDN, 0, {}, 0, 0, 0, 's', 0, {}, 0, {57402}},
    {K::KP4,       0x4B34, KEY_LEFT, KEY_CTRL_LEFT, 0, {}, 0, 0, 0, 't', 0, {}, 0, {57403}},
    {K::KP5,       0x4C35, 0, 0x8F00, 0, {}, 0, 0, 0, 'u', 0, {}, 0, {57404}},
    {K::KP6,       0x4D36, KEY_RIGHT, KEY_CTRL_RIGHT, 0, {}, 0, 0, 0, 'v', 0, {}, 0, {57405}},
    {K::KP7,       0x4737, KEY_HOME, KEY_CTRL_HOME, 0, {}, 0, 0, 0, 'w', 0, {}, 0, {57406}},
    {K::KP8,       0x4838, KEY_UP, 0x8D00, 0, {}, 0, 0, 0, 'x', 0, {}, 0, {57407}},
    {K::KP9,       0x4939, KEY_PGUP, KEY_CTRL_PGUP, 0, {}, 0, 0, 0, 'y', 0, {}, 0, {57408}},
    {K::KP_DOT,    0x532E, KEY_DEL, 0x9300, 0, {}, 0, 0, 0, 'n', 0, {}, 0, {57409}},
    {K::KP_MINUS,  0x4A2D, 0x4A2D, 0x8E00, 0x4A00, {}, 0, 0, 0, 'm', 'S', {}, 0, {57412}},
    {K::KP_PLUS,   0x4E2B, 0x4E2B, 0x9000, 0x4E00, {}, 0, 0, 0, 'k', 'l', {}, 0, {57413}},
    {K::KP_STAR,   0x372A, 0x372A, 0x9600, 0x3700, {}, 0, 0, 0, 'j', 'R', {}, 0, {57411}},
    {K::KP_SLASH,  0x352F, 0x352F, 0x9500, 0xA400, {}, 0, 0, 0, 'o', 'Q', {}, 0, {57410}},
    {K::KP_ENTER,  KEY_ENTER, KEY_ENTER, 0x1C0A, 0xA600, {}, 0, 0, 0, 'M', 0, {}, 0, {57414}},
};

// Checks at compile time that the table follows the order of the enum, which counts from 0: UP is
// row 0, F1 row 10, KP0 row 27. A row put in the wrong place would otherwise give one key the
// codes of another without any error.
constexpr bool rows_in_order() {
    for (size_t i = 0; i < std::size(NAMED); ++i)
        if (size_t(NAMED[i].key) != i) return false;
    return true;
}
static_assert(rows_in_order(), "a named key's row sits at its number");
// The order check alone would accept a table that lacks its last rows. KP_ENTER is number 42, so
// 43 rows are needed; a key added to the enum after KP_ENTER has to take its place in this test.
static_assert(std::size(NAMED) == size_t(NamedKey::KP_ENTER) + 1, "every named key has a row");

}  // namespace

// The span views a constant table that lives as long as the program, so it and pointers to its
// rows may be kept.
std::span<const NamedKeyRow> named_keys() { return NAMED; }

// A plain index without a range check: the key must be one of the enumerators, not a number cast
// from outside.
const NamedKeyRow& named_key(NamedKey key) { return NAMED[size_t(key)]; }

const NamedKeyRow* named_key_of_byte(char byte) {
    // Unused places in bytes hold 0, so without this test a zero byte would match the first row,
    // UP, and ascii_key would never reach Ctrl-2.
    if (byte == 0) return nullptr;
    // The keypad's Enter has no bytes in its row, so 0Dh and 0Ah find the main Enter key.
    for (const NamedKeyRow& r : NAMED)
        if (r.bytes[0] == byte || r.bytes[1] == byte) return &r;
    return nullptr;
}

const KeyRow* ctrl_row_for(char ch) {
    // Where char is signed, bytes from 80h up are negative and end here. The upper limit keeps out
    // the space, whose Ctrl code 3920h has 20h in its low byte and would match below.
    if (ch < 0 || ch >= 0x20) return nullptr;
    // A row without a Ctrl code holds 0, whose low byte would match ch 0 at the key 1; skipping
    // such rows lets 00h reach the key 2 with its code 0300h. In the same way 03h finds the row of
    // c, with 2E03h.
    for (const KeyRow& r : ROWS)
        if (r.ctrl_code != 0 && (r.ctrl_code & 0xFF) == uint8_t(ch)) return &r;
    return nullptr;
}

const KeyRow* key_row_for(char ch) {
    for (const KeyRow& r : ROWS)
        if (r.normal == ch || r.shifted == ch) return &r;
    return nullptr;
}

uint16_t ascii_key(char ch) {
    // Several control bytes belong to two keys, and the named key wins: 09h is Tab (0F09h) and not
    // Ctrl-I (1709h), 0Dh is Enter (1C0Dh) and not Ctrl-M (320Dh).
    if (const NamedKeyRow* n = named_key_of_byte(ch)) return n->plain;
    if (const KeyRow* r = ctrl_row_for(ch)) return r->ctrl_code;
    const KeyRow* r = key_row_for(ch);
    if (!r) return 0;
    // For a the normal character matches and gives 1E61h; for A only the shifted one does, which
    // gives 1E41h. The space is both characters of its row and counts as plain.
    return r->normal == ch ? r->plain_code : r->shift_code;
}

// A shifted character finds the same key as its plain one, so Q and q both give 1000h, and ! gives
// 7800h just as 1 does. The result is 0 both for a character without a row and for a key without
// an Alt code, such as the semicolon. The cast to unsigned char is needed because tolower is
// undefined for negative values other than EOF.
uint16_t alt_key(char ch) {
    const KeyRow* r = key_row_for(char(std::tolower(static_cast<unsigned char>(ch))));
    return r ? r->alt_code : 0;
}

}  // namespace pc
