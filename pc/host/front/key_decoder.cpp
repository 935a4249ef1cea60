#include "pc/host/front/key_decoder.h"

#include <optional>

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
// The named keys' codes and the sequences that send them are rows of the PC's key table
// (pc/keys.cpp); here only the protocols' own numbers that are no key of the PC.

// A named key whose row has `c` in one of its forms (0 never matches).
std::optional<NamedKey> named_by(char NamedKeyRow::*form, char c) {
    if (c == 0) return std::nullopt;
    for (const NamedKeyRow& r : named_keys())
        if (r.*form == c) return r.key;
    return std::nullopt;
}

// kitty's numbers for keypad keys the PC does not have: the character each types.
struct KittyCharacter {
    int number;
    char32_t ch;
};
constexpr KittyCharacter KITTY_CHARACTERS[] = {{57415, '='}, {57416, ','}};
constexpr int KITTY_PUA_FIRST = 57344, KITTY_PUA_LAST = 63743;

// ---------------------------------------------------------------------------------------
// A key before it becomes a BIOS code: a named key or a typed character, with the
// protocol's modifier bits.
struct Key {
    std::optional<NamedKey> named;
    char32_t ch = 0;        // the character (kitty: the unshifted key), when not named
    char32_t shifted = 0;   // kitty alternate keys: the shifted character
    char32_t base = 0;      // kitty alternate keys: the key on a US layout
    char32_t text = 0;      // kitty associated text: what the key typed
    int mods = 0;           // T_* bits
    int event = 1;          // 1 press, 2 repeat, 3 release
    bool num_lock_off = false;   // a keypad key whose digit needs Num Lock, which is off
};

// The code page's upper half (80h-FFh) for a character beyond ASCII, or 0 when it has none
// there (the symbols of 01h-1Fh are no keys).
uint8_t cp437_from_unicode(char32_t cp) {
    if (cp < 0xA0) return 0;
    const uint8_t b = unicode_to_cp437(cp);
    return b >= 0x80 ? b : 0;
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
uint16_t named_code(NamedKey named, int mods, bool num_lock_off) {
    const NamedKeyRow& n = named_key(named);
    if (mods & (T_ALT | T_META)) return n.alt;
    if (mods & T_CTRL) return n.ctrl;
    if (num_lock_off) return mods & T_SHIFT ? n.plain : n.shift;
    if (mods & T_SHIFT) return n.shift;
    return n.plain;
}

bool keypad_digit_key(NamedKey named) {
    return (named >= NamedKey::KP0 && named <= NamedKey::KP9) || named == NamedKey::KP_DOT;
}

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
    uint16_t code = k.named ? named_code(*k.named, k.mods, k.num_lock_off) : character_code(k);
    if (!code) return;
    ev->kind = KeyEvent::KEY;
    ev->bios = code;
    ev->mods = held_bits(k.mods);
    ev->repeat = k.event == 2;
    ev->release = k.event == 3;
}

// The key of one byte below 80h as a terminal sends it without any protocol: a named key's
// control byte, a Ctrl code's control character, or the character.
Key byte_key(uint8_t b) {
    Key k;
    if (const NamedKeyRow* n = named_key_of_byte(char(b))) {
        k.named = n->key;
    } else if (const KeyRow* r = ctrl_row_for(char(b))) {
        k.ch = char32_t(uint8_t(r->normal));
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

void set_named(Parsed* out, NamedKey named) {
    out->is_key = true;
    out->key = Key{};
    out->key.named = named;
}

// CSI 1;mods X and SS3 X with a letter final; true when it is the final of a named key in
// that form.
bool letter_key(const Params& p, char NamedKeyRow::*form, Parsed* out) {
    const std::optional<NamedKey> named = named_by(form, p.final);
    if (!named) return false;
    set_named(out, *named);
    if (p.count > 2) return false;
    if (p.count == 2) {
        if (param(p, 0, 0, 1) != 1 || has_subs(p, 0)) return false;
        if (!take_mods(p, 1, &out->key)) return false;
    } else if (p.count == 1) {
        // Older terminals put the modifier first: CSI 5 A, SS3 2 P.
        if (has_subs(p, 0) || !take_mods(p, 0, &out->key)) return false;
    }
    return true;
}

// The named key of a kitty number (CSI n u; also xterm's CSI 27;mods;n ~).
std::optional<NamedKey> kitty_named(int number) {
    if (number <= 0) return std::nullopt;
    for (const NamedKeyRow& r : named_keys())
        if (r.kitty[0] == number || r.kitty[1] == number) return r.key;
    return std::nullopt;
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
    k.named = kitty_named(number);
    bool found = k.named.has_value();
    for (const KittyCharacter& f : KITTY_CHARACTERS)
        if (!found && f.number == number) {
            k.ch = f.ch;
            found = true;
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
        // The keys of the typewriter block with a control byte (Enter .. Space).
        const std::optional<NamedKey> named = kitty_named(c);
        if (named && *named >= NamedKey::ENTER && *named <= NamedKey::SPACE) k.named = named;
        if (!k.named) {
            if (c <= 0x20 || c > 0x10FFFF) return;
            k.ch = char32_t(c);
        }
        out->is_key = true;
        out->key = k;
        return;
    }
    if (p.count > 2 || number <= 0) return;
    for (const NamedKeyRow& t : named_keys()) {
        const bool shifted = t.tilde_shift == number;
        if (t.tilde[0] != number && t.tilde[1] != number && !shifted) continue;
        set_named(out, t.key);
        out->key.mods = shifted ? T_SHIFT : 0;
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
        set_named(out, NamedKey::TAB);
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
        set_named(out, *named_by(&NamedKeyRow::rxvt, p.final));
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
    if (!letter_key(p, &NamedKeyRow::final, out)) set_kind(out, KeyEvent::IGNORED);
}

void ss3_meaning(const Params& p, int keypad, Parsed* out) {
    set_kind(out, KeyEvent::IGNORED);
    if (p.odd || p.marker || p.sub) return;
    if ((keypad & KEYPAD_LINUX_CONSOLE) && letter_key(p, &NamedKeyRow::console_keypad, out)) return;
    if (letter_key(p, &NamedKeyRow::final, out)) return;
    if (letter_key(p, &NamedKeyRow::keypad, out)) {
        out->key.num_lock_off = (keypad & KEYPAD_NUM_LOCK_OFF) && keypad_digit_key(*out->key.named);
        return;
    }
    if (p.count == 0) {
        if (const std::optional<NamedKey> arrow = named_by(&NamedKeyRow::rxvt, p.final)) {
            // rxvt: Ctrl with the arrows
            set_named(out, *arrow);
            out->key.mods = T_CTRL;
            return;
        }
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
        if (const std::optional<NamedKey> named = named_by(&NamedKeyRow::console_final, f)) {
            set_named(out, *named);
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
