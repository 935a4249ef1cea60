#include "pc/host/front/key_decoder.h"

#include "pc/front_end.h"
#include "pc/cp437.h"
#include "pc/keys.h"

namespace pc::host {
namespace {

constexpr char ESC = 0x1B;

// Modifier bits of the terminal protocols: the parameter is 1 + these.
enum : int {
    T_SHIFT = 1, T_ALT = 2, T_CTRL = 4, T_SUPER = 8, T_HYPER = 16, T_META = 32,
    T_CAPS = 64, T_NUM = 128,
};

// ---------------------------------------------------------------------------------------
// Keys that are not characters: the code each gives plain, with Shift, with Ctrl and with
// Alt (the BIOS looks at Alt first, then Ctrl, then Shift). 0: the PC gives no code.
// Ctrl and Alt with the grey cursor keys, F11 and F12 are the enhanced keyboard's codes.

enum Named : int {
    N_UP, N_DOWN, N_RIGHT, N_LEFT, N_HOME, N_END, N_PGUP, N_PGDN, N_INS, N_DEL,
    N_F1, N_F2, N_F3, N_F4, N_F5, N_F6, N_F7, N_F8, N_F9, N_F10, N_F11, N_F12,
    N_ENTER, N_ESC, N_BACKSPACE, N_TAB, N_SPACE,
    N_KP0, N_KP1, N_KP2, N_KP3, N_KP4, N_KP5, N_KP6, N_KP7, N_KP8, N_KP9,
    N_KP_DOT, N_KP_MINUS, N_KP_PLUS, N_KP_STAR, N_KP_SLASH, N_KP_ENTER,
    N_COUNT,
    N_NONE = -1,
};

struct NamedCodes {
    uint16_t plain, shift, ctrl, alt;
};

constexpr NamedCodes fkey(int n) {
    return {key_f(n), uint16_t(key_f(n) + 0x1900), uint16_t(key_f(n) + 0x2300),
            uint16_t(key_f(n) + 0x2D00)};
}

// Keypad keys with NumLock on: the character with the keypad's scan code; Shift gives the
// cursor function of the key, Ctrl its Ctrl form; Alt with a keypad digit composes a
// character code and gives no key of its own.
constexpr NamedCodes NAMED[N_COUNT] = {
    {KEY_UP, KEY_UP, 0x8D00, 0x9800},
    {KEY_DOWN, KEY_DOWN, 0x9100, 0xA000},
    {KEY_RIGHT, KEY_RIGHT, KEY_CTRL_RIGHT, 0x9D00},
    {KEY_LEFT, KEY_LEFT, KEY_CTRL_LEFT, 0x9B00},
    {KEY_HOME, KEY_HOME, KEY_CTRL_HOME, 0x9700},
    {KEY_END, KEY_END, KEY_CTRL_END, 0x9F00},
    {KEY_PGUP, KEY_PGUP, KEY_CTRL_PGUP, 0x9900},
    {KEY_PGDN, KEY_PGDN, KEY_CTRL_PGDN, 0xA100},
    {KEY_INS, KEY_INS, 0x9200, 0xA200},
    {KEY_DEL, KEY_DEL, 0x9300, 0xA300},
    fkey(1), fkey(2), fkey(3), fkey(4), fkey(5), fkey(6), fkey(7), fkey(8), fkey(9), fkey(10),
    {0x8500, 0x8700, 0x8900, 0x8B00},
    {0x8600, 0x8800, 0x8A00, 0x8C00},
    {KEY_ENTER, KEY_ENTER, 0x1C0A, 0xA600},
    {KEY_ESC, KEY_ESC, KEY_ESC, 0x0100},
    {KEY_BACKSPACE, KEY_BACKSPACE, 0x0E7F, 0x0E00},
    {KEY_TAB, KEY_SHIFT_TAB, 0x9400, 0xA500},
    {KEY_SPACE, KEY_SPACE, KEY_SPACE, KEY_SPACE},
    {0x5230, KEY_INS, 0x9200, 0},
    {0x4F31, KEY_END, KEY_CTRL_END, 0},
    {0x5032, KEY_DOWN, 0x9100, 0},
    {0x5133, KEY_PGDN, KEY_CTRL_PGDN, 0},
    {0x4B34, KEY_LEFT, KEY_CTRL_LEFT, 0},
    {0x4C35, 0, 0x8F00, 0},
    {0x4D36, KEY_RIGHT, KEY_CTRL_RIGHT, 0},
    {0x4737, KEY_HOME, KEY_CTRL_HOME, 0},
    {0x4838, KEY_UP, 0x8D00, 0},
    {0x4939, KEY_PGUP, KEY_CTRL_PGUP, 0},
    {0x532E, KEY_DEL, 0x9300, 0},
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {0x372A, 0x372A, 0x9600, 0x3700},
    {0x352F, 0x352F, 0x9500, 0xA400},
    {KEY_ENTER, KEY_ENTER, 0x1C0A, 0xA600},
};

// Final letters of CSI 1;mods X and SS3 X.
struct LetterKey {
    char final;
    int named;
};
constexpr LetterKey LETTER_KEYS[] = {
    {'A', N_UP}, {'B', N_DOWN}, {'C', N_RIGHT}, {'D', N_LEFT}, {'H', N_HOME}, {'F', N_END},
    {'P', N_F1}, {'Q', N_F2}, {'R', N_F3}, {'S', N_F4},
};

// SS3 keypad keys of application keypad mode.
constexpr LetterKey SS3_KEYPAD[] = {
    {'p', N_KP0}, {'q', N_KP1}, {'r', N_KP2}, {'s', N_KP3}, {'t', N_KP4}, {'u', N_KP5},
    {'v', N_KP6}, {'w', N_KP7}, {'x', N_KP8}, {'y', N_KP9}, {'n', N_KP_DOT},
    {'m', N_KP_MINUS}, {'k', N_KP_PLUS}, {'j', N_KP_STAR}, {'o', N_KP_SLASH},
    {'M', N_KP_ENTER},
};

// The Linux console's own letters for keypad keys in application mode (its F1-F4 come as
// CSI [ A..D, so these do not collide there).
constexpr LetterKey CONSOLE_KEYPAD[] = {
    {'l', N_KP_PLUS}, {'S', N_KP_MINUS}, {'R', N_KP_STAR}, {'Q', N_KP_SLASH},
};

// CSI n ~. The Linux console and rxvt send Shift-F3..F10 as n = 25..34.
struct TildeKey {
    int number;
    int named;
    int forced;   // modifier bits the number itself implies
};
constexpr TildeKey TILDE_KEYS[] = {
    {1, N_HOME, 0}, {2, N_INS, 0}, {3, N_DEL, 0}, {4, N_END, 0}, {5, N_PGUP, 0},
    {6, N_PGDN, 0}, {7, N_HOME, 0}, {8, N_END, 0},
    {11, N_F1, 0}, {12, N_F2, 0}, {13, N_F3, 0}, {14, N_F4, 0}, {15, N_F5, 0},
    {17, N_F6, 0}, {18, N_F7, 0}, {19, N_F8, 0}, {20, N_F9, 0}, {21, N_F10, 0},
    {23, N_F11, 0}, {24, N_F12, 0},
    {25, N_F3, T_SHIFT}, {26, N_F4, T_SHIFT}, {28, N_F5, T_SHIFT}, {29, N_F6, T_SHIFT},
    {31, N_F7, T_SHIFT}, {32, N_F8, T_SHIFT}, {33, N_F9, T_SHIFT}, {34, N_F10, T_SHIFT},
};

// kitty's numbers for keys without a character (57344.. is the Private Use Area).
struct KittyKey {
    int number;
    int named;
    char32_t ch;   // or the character the key types
};
constexpr KittyKey KITTY_KEYS[] = {
    {27, N_ESC, 0}, {13, N_ENTER, 0}, {9, N_TAB, 0}, {127, N_BACKSPACE, 0},
    {8, N_BACKSPACE, 0}, {32, N_SPACE, 0},
    {57399, N_KP0, 0}, {57400, N_KP1, 0}, {57401, N_KP2, 0}, {57402, N_KP3, 0},
    {57403, N_KP4, 0}, {57404, N_KP5, 0}, {57405, N_KP6, 0}, {57406, N_KP7, 0},
    {57407, N_KP8, 0}, {57408, N_KP9, 0}, {57409, N_KP_DOT, 0}, {57410, N_KP_SLASH, 0},
    {57411, N_KP_STAR, 0}, {57412, N_KP_MINUS, 0}, {57413, N_KP_PLUS, 0},
    {57414, N_KP_ENTER, 0}, {57415, N_NONE, '='}, {57416, N_NONE, ','},
    {57417, N_LEFT, 0}, {57418, N_RIGHT, 0}, {57419, N_UP, 0}, {57420, N_DOWN, 0},
    {57421, N_PGUP, 0}, {57422, N_PGDN, 0}, {57423, N_HOME, 0}, {57424, N_END, 0},
    {57425, N_INS, 0}, {57426, N_DEL, 0},
};
constexpr int KITTY_PUA_FIRST = 57344, KITTY_PUA_LAST = 63743;

// kitty modifier keys and the shift-state bit each stands for.
struct KittyModifier {
    uint16_t number;
    uint8_t held;
};
constexpr KittyModifier KITTY_MODIFIERS[] = {
    {KITTY_LEFT_SHIFT, HELD_LEFT_SHIFT}, {KITTY_LEFT_CONTROL, HELD_CTRL},
    {KITTY_LEFT_ALT, HELD_ALT}, {KITTY_RIGHT_SHIFT, HELD_RIGHT_SHIFT},
    {KITTY_RIGHT_CONTROL, HELD_CTRL}, {KITTY_RIGHT_ALT, HELD_ALT},
};

// ---------------------------------------------------------------------------------------
// A key before it becomes a BIOS code: a named key or a typed character, with the
// protocol's modifier bits.
struct Key {
    int named = N_NONE;
    char32_t ch = 0;        // the character (kitty: the unshifted key), when not named
    char32_t shifted = 0;   // kitty alternate keys: the shifted character
    char32_t base = 0;      // kitty alternate keys: the key on a US layout
    char32_t text = 0;      // kitty associated text: what the key typed
    int mods = 0;           // T_* bits
    int event = 1;          // 1 press, 2 repeat, 3 release
    bool num_lock_off = false;   // a keypad key whose digit needs Num Lock, which is off
};

uint8_t cp437_from_unicode(char32_t cp) {
    if (cp < 0xA0) return 0;
    for (int b = 0x80; b < 0x100; ++b)
        if (cp437_to_unicode(uint8_t(b)) == cp) return uint8_t(b);
    return 0;
}

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char32_t swap_case(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    return c;
}

const KeyRow* ascii_row(char32_t c) {
    if (c <= 0x20 || c >= 0x7F) return nullptr;
    return key_row_for(char(c));
}

// The code of a typed character with its modifiers, or 0.
uint16_t character_code(const Key& k) {
    const bool alt = k.mods & (T_ALT | T_META), ctrl = k.mods & T_CTRL;
    const bool shift = k.mods & T_SHIFT, caps = k.mods & T_CAPS;
    if (alt || ctrl) {
        const KeyRow* row = ascii_row(k.ch);
        if (!row) row = ascii_row(k.base);   // another layout: the key's place on a US one
        if (!row) return 0;
        return alt ? row->alt_code : row->ctrl_code;
    }
    char32_t c = k.ch;
    if (k.text) {
        c = k.text;
    } else {
        if (shift) {
            if (k.shifted) {
                c = k.shifted;
            } else if (const KeyRow* row = ascii_row(c)) {
                if (c == char32_t(uint8_t(row->normal))) c = char32_t(uint8_t(row->shifted));
            }
        }
        if (caps && is_ascii_letter(c)) c = swap_case(c);
    }
    if (c > 0x20 && c < 0x7F) return ascii_key(char(c));
    if (c == 0x20) return KEY_SPACE;
    return cp437_from_unicode(c);
}

// With Num Lock off a keypad key gives its cursor function plain and its digit with Shift:
// the two columns change places.
uint16_t named_code(int named, int mods, bool num_lock_off) {
    const NamedCodes& n = NAMED[named];
    if (mods & (T_ALT | T_META)) return n.alt;
    if (mods & T_CTRL) return n.ctrl;
    if (num_lock_off) return mods & T_SHIFT ? n.plain : n.shift;
    if (mods & T_SHIFT) return n.shift;
    return n.plain;
}

bool keypad_digit_key(int named) { return (named >= N_KP0 && named <= N_KP9) || named == N_KP_DOT; }

uint8_t held_bits(int mods) {
    uint8_t h = 0;
    if (mods & T_SHIFT) h |= HELD_LEFT_SHIFT;
    if (mods & T_CTRL) h |= HELD_CTRL;
    if (mods & (T_ALT | T_META)) h |= HELD_ALT;
    return h;
}

// Fills ev from k: a KEY when the PC has a code for it, else IGNORED.
void finish_key(const Key& k, KeyEvent* ev) {
    *ev = KeyEvent{};
    ev->kind = KeyEvent::IGNORED;
    if (k.event < 1 || k.event > 3) return;
    if (k.mods & (T_SUPER | T_HYPER)) return;   // the PC has no such key; never guess
    uint16_t code = k.named != N_NONE ? named_code(k.named, k.mods, k.num_lock_off) : character_code(k);
    if (!code) return;
    ev->kind = KeyEvent::KEY;
    ev->bios = code;
    ev->mods = held_bits(k.mods);
    ev->repeat = k.event == 2;
    ev->release = k.event == 3;
}

// The key of one byte below 80h as a terminal sends it without any protocol.
Key byte_key(uint8_t b) {
    Key k;
    switch (b) {
    case 0x00: k.ch = '2'; k.mods = T_CTRL; return k;    // Ctrl-@ (Ctrl-2, Ctrl-Space)
    case 0x08: case 0x7F: k.named = N_BACKSPACE; return k;
    case 0x09: k.named = N_TAB; return k;
    case 0x0A: case 0x0D: k.named = N_ENTER; return k;
    case 0x1B: k.named = N_ESC; return k;
    case 0x1C: k.ch = '\\'; k.mods = T_CTRL; return k;
    case 0x1D: k.ch = ']'; k.mods = T_CTRL; return k;
    case 0x1E: k.ch = '6'; k.mods = T_CTRL; return k;
    case 0x1F: k.ch = '-'; k.mods = T_CTRL; return k;
    case 0x20: k.named = N_SPACE; return k;
    default: break;
    }
    if (b < 0x1B) {
        k.ch = char32_t('a' + b - 1);
        k.mods = T_CTRL;
    } else {
        k.ch = b;
    }
    return k;
}

// ---------------------------------------------------------------------------------------
// UTF-8

enum Utf8 { U_OK, U_MORE, U_BAD };

// Decodes the character at in[pos]; *len is its length (U_OK) or the bytes to drop (U_BAD).
Utf8 utf8_at(std::string_view in, size_t pos, char32_t* cp, size_t* len) {
    const uint8_t b = uint8_t(in[pos]);
    size_t n;
    char32_t c, min;
    if (b < 0x80) { *cp = b; *len = 1; return U_OK; }
    if (b >= 0xC2 && b <= 0xDF) { n = 2; c = b & 0x1F; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 3; c = b & 0x0F; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 4; c = b & 0x07; min = 0x10000; }
    else { *len = 1; return U_BAD; }
    for (size_t i = 1; i < n; ++i) {
        if (pos + i >= in.size()) return U_MORE;
        const uint8_t t = uint8_t(in[pos + i]);
        if ((t & 0xC0) != 0x80) { *len = i; return U_BAD; }
        c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) { *len = n; return U_BAD; }
    *cp = c;
    *len = n;
    return U_OK;
}

// ---------------------------------------------------------------------------------------
// Control sequences: parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh, a final byte
// 40h-7Eh. Anything else inside breaks the sequence.

constexpr int MAX_PARAMS = 4, MAX_SUBS = 3;
constexpr size_t MAX_SEQUENCE = 128;   // longer is garbage
constexpr int NUMBER_LIMIT = 10000000;

struct Params {
    char marker = 0;        // '<' '=' '>' '?' right after the introducer
    int count = 0;          // parameters present (0 when there are no parameter bytes)
    int v[MAX_PARAMS][MAX_SUBS];
    bool sub = false;       // some parameter has sub-parameters
    bool odd = false;       // stray marker bytes or intermediates: nothing we know
    char final = 0;
};

int param(const Params& p, int i, int s, int absent) {
    if (i >= p.count || i >= MAX_PARAMS) return absent;
    return p.v[i][s] < 0 ? absent : p.v[i][s];
}

bool has_subs(const Params& p, int i) {
    return i < p.count && i < MAX_PARAMS && p.v[i][1] >= 0;
}

enum Scan { S_DONE, S_MORE, S_BROKEN };

// Scans from in[pos] to the final byte; *end is the index after the final byte (S_DONE) or
// the index of the byte that broke the sequence (S_BROKEN).
Scan scan_sequence(std::string_view in, size_t pos, bool markers, bool rxvt_dollar, Params* p,
                   size_t* end) {
    for (auto& row : p->v)
        for (int& x : row) x = -1;
    int pi = 0, si = 0;
    bool in_params = true;
    const size_t start = pos;
    if (markers && pos < in.size() && in[pos] >= '<' && in[pos] <= '?') p->marker = in[pos++];
    for (;; ++pos) {
        if (pos >= in.size()) return S_MORE;
        if (pos - start >= MAX_SEQUENCE) { *end = pos; return S_BROKEN; }
        const uint8_t c = uint8_t(in[pos]);
        if (c >= 0x30 && c <= 0x3F) {
            if (!in_params) { *end = pos; return S_BROKEN; }
            if (p->count == 0) p->count = 1;
            if (c <= '9') {
                if (pi < MAX_PARAMS && si < MAX_SUBS) {
                    int& x = p->v[pi][si];
                    x = x < 0 ? c - '0' : (x >= NUMBER_LIMIT ? x : x * 10 + (c - '0'));
                }
            } else if (c == ';') {
                ++pi;
                si = 0;
                ++p->count;
            } else if (c == ':') {
                ++si;
                p->sub = true;
            } else {
                p->odd = true;
            }
        } else if (c == '$' && rxvt_dollar && p->marker == 0) {
            p->final = '$';   // rxvt: Shift with CSI n $
            *end = pos + 1;
            return S_DONE;
        } else if (c >= 0x20 && c <= 0x2F) {
            in_params = false;
            p->odd = true;
        } else if (c >= 0x40 && c <= 0x7E) {
            p->final = char(c);
            *end = pos + 1;
            return S_DONE;
        } else {
            *end = pos;
            return S_BROKEN;
        }
    }
}

// The modifier parameter and event type of a key sequence (parameter i), into k.
bool take_mods(const Params& p, int i, Key* k) {
    const int m = param(p, i, 0, 1);
    if (m < 1 || m > 256) return false;
    k->mods |= m - 1;
    k->event = param(p, i, 1, 1);
    return true;
}

// The outcome of one sequence: a key still to be mapped, or a finished event.
struct Parsed {
    bool is_key = false;
    Key key;
    KeyEvent event;
};

void set_kind(Parsed* out, KeyEvent::Kind kind) {
    out->is_key = false;
    out->event = KeyEvent{};
    out->event.kind = kind;
}

void set_named(Parsed* out, int named) {
    out->is_key = true;
    out->key = Key{};
    out->key.named = named;
}

// CSI 1;mods X and SS3 X with a letter final; true when it is one of the letter keys.
bool letter_key(const Params& p, const LetterKey* table, size_t n, Parsed* out) {
    for (size_t i = 0; i < n; ++i) {
        if (table[i].final != p.final) continue;
        set_named(out, table[i].named);
        if (p.count > 2) break;
        if (p.count == 2) {
            if (param(p, 0, 0, 1) != 1 || has_subs(p, 0)) break;
            if (!take_mods(p, 1, &out->key)) break;
        } else if (p.count == 1) {
            // Older terminals put the modifier first: CSI 5 A, SS3 2 P.
            if (has_subs(p, 0) || !take_mods(p, 0, &out->key)) break;
        }
        return true;
    }
    return false;
}

void kitty_key(const Params& p, Parsed* out) {
    set_kind(out, KeyEvent::IGNORED);
    const int number = param(p, 0, 0, -1);
    if (number < 0 || p.count > 3) return;
    Key k;
    if (!take_mods(p, 1, &k)) return;
    for (const KittyModifier& m : KITTY_MODIFIERS) {
        if (m.number != number) continue;
        if (k.event < 1 || k.event > 3) return;
        out->event.kind = KeyEvent::MODIFIER;
        out->event.modifier = m.held;
        out->event.kitty_code = m.number;
        out->event.release = k.event == 3;
        out->event.repeat = k.event == 2;
        return;
    }
    bool found = false;
    for (const KittyKey& f : KITTY_KEYS) {
        if (f.number != number) continue;
        k.named = f.named;
        k.ch = f.ch;
        found = true;
        break;
    }
    if (!found) {
        if (number >= KITTY_PUA_FIRST && number <= KITTY_PUA_LAST) return;   // F13.., media, locks
        if (number < 0x20 || number > 0x10FFFF) return;
        k.ch = char32_t(number);
        k.shifted = char32_t(param(p, 0, 1, 0));
        k.base = char32_t(param(p, 0, 2, 0));
        k.text = char32_t(param(p, 2, 0, 0));
        if (k.text < 0x20) k.text = 0;
    }
    out->is_key = true;
    out->key = k;
}

void tilde_key(const Params& p, Parsed* out) {
    set_kind(out, KeyEvent::IGNORED);
    const int number = param(p, 0, 0, -1);
    if (has_subs(p, 0)) return;
    if (number == 27) {
        // xterm's modifyOtherKeys: CSI 27 ; mods ; character ~
        if (p.count != 3 || has_subs(p, 2)) return;
        Key k;
        if (!take_mods(p, 1, &k)) return;
        const int c = param(p, 2, 0, -1);
        for (const KittyKey& f : KITTY_KEYS)
            if (f.number == c && f.named >= N_ENTER && f.named <= N_SPACE) k.named = f.named;
        if (k.named == N_NONE) {
            if (c <= 0x20 || c > 0x10FFFF) return;
            k.ch = char32_t(c);
        }
        out->is_key = true;
        out->key = k;
        return;
    }
    if (p.count > 2) return;
    for (const TildeKey& t : TILDE_KEYS) {
        if (t.number != number) continue;
        set_named(out, t.named);
        out->key.mods = t.forced;
        if (p.count == 2 && !take_mods(p, 1, &out->key)) break;
        if (p.final == '$') out->key.mods |= T_SHIFT;
        if (p.final == '^') out->key.mods |= T_CTRL;
        if (p.final == '@') out->key.mods |= T_CTRL | T_SHIFT;
        if (p.final != '~' && p.count == 2) break;
        return;
    }
    set_kind(out, KeyEvent::IGNORED);
}

// Interprets a complete CSI sequence.
void csi_meaning(const Params& p, bool cursor_report_expected, Parsed* out) {
    set_kind(out, KeyEvent::IGNORED);
    if (p.odd) return;
    if (p.marker == '?') {
        if (p.sub) return;
        if (p.final == 'u') {
            out->event.kind = KeyEvent::REPLY_KITTY_FLAGS;
            out->event.value = param(p, 0, 0, 0);
        } else if (p.final == 'c') {
            out->event.kind = KeyEvent::REPLY_DEVICE_ATTRIBUTES;
            out->event.value = param(p, 0, 0, 0);
        }
        return;
    }
    if (p.marker) return;   // mouse reports, secondary attributes, ...
    switch (p.final) {
    case 'u': kitty_key(p, out); return;
    case '~': case '$': case '^': case '@': tilde_key(p, out); return;
    case 'I': case 'O':
        if (p.count == 0) set_kind(out, p.final == 'I' ? KeyEvent::FOCUS_IN : KeyEvent::FOCUS_OUT);
        return;
    case 'Z': {
        // Shift-Tab, CSI 1;mods Z with more modifiers
        set_named(out, N_TAB);
        const bool ok = p.count <= 2 && !has_subs(p, 0) && param(p, 0, 0, 1) == 1 &&
                        (p.count < 2 || take_mods(p, 1, &out->key));
        if (!ok)
            set_kind(out, KeyEvent::IGNORED);
        else
            out->key.mods |= T_SHIFT;
        return;
    }
    case 'a': case 'b': case 'c': case 'd':
        // rxvt: Shift with the arrows
        if (p.count != 0) return;
        set_named(out, p.final == 'a' ? N_UP : p.final == 'b' ? N_DOWN
                       : p.final == 'c' ? N_RIGHT : N_LEFT);
        out->key.mods = T_SHIFT;
        return;
    case 'R':
        if (p.count == 2 && !p.sub) {
            const int row = param(p, 0, 0, 1), col = param(p, 1, 0, 1);
            if (cursor_report_expected || row != 1) {
                out->event.kind = KeyEvent::REPLY_CURSOR_POSITION;
                out->event.value = row;
                out->event.value2 = col;
                return;
            }
        }
        break;
    default:
        break;
    }
    if (!letter_key(p, LETTER_KEYS, sizeof LETTER_KEYS / sizeof LETTER_KEYS[0], out))
        set_kind(out, KeyEvent::IGNORED);
}

void ss3_meaning(const Params& p, int keypad, Parsed* out) {
    set_kind(out, KeyEvent::IGNORED);
    if (p.odd || p.marker || p.sub) return;
    if ((keypad & KEYPAD_LINUX_CONSOLE) &&
        letter_key(p, CONSOLE_KEYPAD, sizeof CONSOLE_KEYPAD / sizeof CONSOLE_KEYPAD[0], out))
        return;
    if (letter_key(p, LETTER_KEYS, sizeof LETTER_KEYS / sizeof LETTER_KEYS[0], out)) return;
    if (letter_key(p, SS3_KEYPAD, sizeof SS3_KEYPAD / sizeof SS3_KEYPAD[0], out)) {
        out->key.num_lock_off = (keypad & KEYPAD_NUM_LOCK_OFF) && keypad_digit_key(out->key.named);
        return;
    }
    if (p.count == 0 && p.final >= 'a' && p.final <= 'd') {
        // rxvt: Ctrl with the arrows
        set_named(out, p.final == 'a' ? N_UP : p.final == 'b' ? N_DOWN
                       : p.final == 'c' ? N_RIGHT : N_LEFT);
        out->key.mods = T_CTRL;
        return;
    }
    set_kind(out, KeyEvent::IGNORED);
}

// A sequence that starts at in[pos] with ESC [ or ESC O. Returns its length, 0 if more
// bytes are needed; a broken sequence is IGNORED up to the byte that broke it.
size_t parse_escape_sequence(std::string_view in, size_t pos, bool cursor_report_expected,
                             int keypad, Parsed* out) {
    const bool csi = in[pos + 1] == '[';
    size_t body = pos + 2, end = 0;
    if (csi && body < in.size() && in[body] == '[') {
        // The Linux console's F1-F5: CSI [ A .. CSI [ E
        if (body + 1 >= in.size()) return 0;
        const char f = in[body + 1];
        if (f >= 'A' && f <= 'E') {
            set_named(out, N_F1 + (f - 'A'));
            return body + 2 - pos;
        }
        set_kind(out, KeyEvent::IGNORED);
        return (f >= 0x40 && f <= 0x7E ? body + 2 : body + 1) - pos;
    }
    Params p;
    const Scan s = scan_sequence(in, body, csi, csi, &p, &end);
    if (s == S_MORE) return 0;
    if (s == S_BROKEN) {
        set_kind(out, KeyEvent::IGNORED);
        return end - pos;
    }
    if (csi && p.final == 'M' && p.count == 0 && !p.marker) {
        // An X10 mouse report: three raw bytes follow.
        if (end + 3 > in.size()) return 0;
        set_kind(out, KeyEvent::IGNORED);
        return end + 3 - pos;
    }
    if (csi)
        csi_meaning(p, cursor_report_expected, out);
    else
        ss3_meaning(p, keypad, out);
    return end - pos;
}

bool starts_sequence(char c) { return c == '[' || c == 'O'; }

// ESC O followed by a byte no SS3 sequence has: Alt with a capital O.
bool alt_capital_o(std::string_view in, size_t pos) {
    if (in[pos + 1] != 'O' || in.size() <= pos + 2) return false;
    const uint8_t c = uint8_t(in[pos + 2]);
    return c < 0x30 || c > 0x7E;
}

size_t ignore(KeyEvent* ev, size_t n) {
    *ev = KeyEvent{};
    ev->kind = KeyEvent::IGNORED;
    return n;
}

size_t emit(const Parsed& p, KeyEvent* ev, size_t n) {
    if (p.is_key)
        finish_key(p.key, ev);
    else
        *ev = p.event;
    return n;
}

// The text key at in[pos] (Alt: it came after an ESC); returns the bytes used from in[0].
size_t decode_text(std::string_view in, size_t pos, bool alt, bool esc_timeout, KeyEvent* ev) {
    const uint8_t b = uint8_t(in[pos]);
    if (b < 0x80) {
        Key k = byte_key(b);
        if (alt) k.mods |= T_ALT;
        finish_key(k, ev);
        return pos + 1;
    }
    char32_t cp = 0;
    size_t len = 0;
    switch (utf8_at(in, pos, &cp, &len)) {
    case U_MORE: return esc_timeout ? ignore(ev, in.size()) : 0;
    case U_BAD: return ignore(ev, pos + len);
    case U_OK: break;
    }
    Key k;
    k.ch = cp;
    if (alt) k.mods = T_ALT;
    finish_key(k, ev);
    return pos + len;
}

}  // namespace

size_t decode_key(std::string_view in, bool esc_timeout, KeyEvent* ev,
                  bool cursor_report_expected, int keypad) {
    *ev = KeyEvent{};
    ev->kind = KeyEvent::IGNORED;
    if (in.empty()) return 0;
    if (in[0] != ESC) return decode_text(in, 0, false, esc_timeout, ev);

    if (in.size() == 1) {
        if (!esc_timeout) return 0;
        finish_key(byte_key(0x1B), ev);
        return 1;
    }
    Parsed p;
    if (starts_sequence(in[1])) {
        if (alt_capital_o(in, 0)) return decode_text(in, 1, true, esc_timeout, ev);
        const size_t n = parse_escape_sequence(in, 0, cursor_report_expected, keypad, &p);
        if (n == 0) return esc_timeout ? ignore(ev, in.size()) : 0;
        return emit(p, ev, n);
    }
    if (in[1] == ESC) {
        // ESC ESC [ ... is Alt with a key sequence; otherwise the first ESC is the Esc key.
        if (in.size() == 2) {
            if (!esc_timeout) return 0;
            finish_key(byte_key(0x1B), ev);
            return 1;
        }
        if (!starts_sequence(in[2]) || alt_capital_o(in, 1)) {
            finish_key(byte_key(0x1B), ev);
            return 1;
        }
        const size_t n = parse_escape_sequence(in, 1, cursor_report_expected, keypad, &p);
        if (n == 0) return esc_timeout ? ignore(ev, in.size()) : 0;
        if (!p.is_key) {
            if (p.event.kind == KeyEvent::IGNORED) return ignore(ev, n + 1);
            finish_key(byte_key(0x1B), ev);   // Esc, then a reply
            return 1;
        }
        p.key.mods |= T_ALT;
        return emit(p, ev, n + 1);
    }
    return decode_text(in, 1, true, esc_timeout, ev);
}

}  // namespace pc::host
