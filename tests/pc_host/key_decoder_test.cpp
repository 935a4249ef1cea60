// Terminal bytes -> BIOS key codes, replies and modifier events.
#include "pc/host/front/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/front_end.h"
#include "pc/keys.h"
#include "tests/pc_host/key_decoder_check.h"

namespace pc::host {
namespace {

struct KeyCase {
    const char* name;
    std::string bytes;
    uint16_t bios;
    bool timeout = false;   // only a lone-Esc timeout ends it
};

// Every form a terminal sends, legacy (VT/xterm/rxvt/Linux console) and kitty.
const std::vector<KeyCase>& key_cases() {
    static const std::vector<KeyCase> cases = {
        {"up csi", "\x1b[A", KEY_UP}, {"up ss3", "\x1bOA", KEY_UP},
        {"up kitty press", "\x1b[1;1:1A", KEY_UP},
        {"down csi", "\x1b[B", KEY_DOWN}, {"down ss3", "\x1bOB", KEY_DOWN},
        {"right csi", "\x1b[C", KEY_RIGHT}, {"right ss3", "\x1bOC", KEY_RIGHT},
        {"left csi", "\x1b[D", KEY_LEFT}, {"left ss3", "\x1bOD", KEY_LEFT},
        {"shift up", "\x1b[1;2A", KEY_UP}, {"rxvt shift up", "\x1b[a", KEY_UP},
        {"ctrl left", "\x1b[1;5D", KEY_CTRL_LEFT}, {"ctrl right", "\x1b[1;5C", KEY_CTRL_RIGHT},
        {"rxvt ctrl left", "\x1bOd", KEY_CTRL_LEFT}, {"old ctrl right", "\x1b[5C", KEY_CTRL_RIGHT},
        {"ctrl up", "\x1b[1;5A", 0x8D00}, {"alt up", "\x1b[1;3A", 0x9800},
        {"alt up esc prefix", "\x1b\x1b[A", 0x9800},

        {"f1 ss3", "\x1bOP", KEY_F1}, {"f2 ss3", "\x1bOQ", KEY_F2},
        {"f3 ss3", "\x1bOR", KEY_F3}, {"f4 ss3", "\x1bOS", KEY_F4},
        {"f1 kitty", "\x1b[P", KEY_F1}, {"f2 kitty", "\x1b[Q", KEY_F2},
        {"f3 kitty", "\x1b[R", KEY_F3}, {"f4 kitty", "\x1b[S", KEY_F4},
        {"f1 tilde", "\x1b[11~", KEY_F1}, {"f2 tilde", "\x1b[12~", KEY_F2},
        {"f3 tilde", "\x1b[13~", KEY_F3}, {"f4 tilde", "\x1b[14~", KEY_F4},
        {"f1 console", "\x1b[[A", KEY_F1}, {"f5 console", "\x1b[[E", KEY_F5},
        {"f5", "\x1b[15~", KEY_F5}, {"f6", "\x1b[17~", KEY_F6}, {"f7", "\x1b[18~", KEY_F7},
        {"f8", "\x1b[19~", KEY_F8}, {"f9", "\x1b[20~", KEY_F9}, {"f10", "\x1b[21~", KEY_F10},
        {"f11", "\x1b[23~", 0x8500}, {"f12", "\x1b[24~", 0x8600},
        {"shift f1", "\x1b[1;2P", 0x5400}, {"ctrl f1", "\x1b[1;5P", 0x5E00},
        {"alt f1", "\x1b[1;3P", 0x6800}, {"shift f3", "\x1b[1;2R", 0x5600},
        {"shift f5", "\x1b[15;2~", 0x5800}, {"ctrl f10", "\x1b[21;5~", 0x6700},
        {"alt f10", "\x1b[21;3~", 0x7100}, {"shift f10 console", "\x1b[34~", 0x5D00},
        {"ctrl f2 rxvt", "\x1b[12^", 0x5F00}, {"ctrl f1 kitty event", "\x1b[1;5:1P", 0x5E00},

        {"home csi", "\x1b[H", KEY_HOME}, {"home ss3", "\x1bOH", KEY_HOME},
        {"home 1~", "\x1b[1~", KEY_HOME}, {"home 7~", "\x1b[7~", KEY_HOME},
        {"end csi", "\x1b[F", KEY_END}, {"end ss3", "\x1bOF", KEY_END},
        {"end 4~", "\x1b[4~", KEY_END}, {"end 8~", "\x1b[8~", KEY_END},
        {"pgup", "\x1b[5~", KEY_PGUP}, {"pgdn", "\x1b[6~", KEY_PGDN},
        {"ins", "\x1b[2~", KEY_INS}, {"del", "\x1b[3~", KEY_DEL},
        {"ctrl home", "\x1b[1;5H", KEY_CTRL_HOME}, {"ctrl end", "\x1b[1;5F", KEY_CTRL_END},
        {"ctrl pgup", "\x1b[5;5~", KEY_CTRL_PGUP}, {"ctrl pgdn", "\x1b[6;5~", KEY_CTRL_PGDN},
        {"ctrl ins", "\x1b[2;5~", 0x9200}, {"ctrl del", "\x1b[3;5~", 0x9300},
        {"rxvt ctrl home", "\x1b[7^", KEY_CTRL_HOME}, {"rxvt shift del", "\x1b[3$", KEY_DEL},

        {"enter cr", "\r", KEY_ENTER}, {"enter lf", "\n", KEY_ENTER},
        {"enter kitty", "\x1b[13u", KEY_ENTER}, {"ctrl enter kitty", "\x1b[13;5u", 0x1C0A},
        {"ctrl enter xterm", "\x1b[27;5;13~", 0x1C0A},
        {"keypad enter kitty", "\x1b[57414u", KEY_ENTER}, {"keypad enter ss3", "\x1bOM", KEY_ENTER},
        {"esc", "\x1b", KEY_ESC, true}, {"esc kitty", "\x1b[27u", KEY_ESC},
        {"alt esc kitty", "\x1b[27;3u", 0x0100},
        {"backspace del", "\x7f", KEY_BACKSPACE}, {"backspace bs", "\x08", KEY_BACKSPACE},
        {"backspace kitty", "\x1b[127u", KEY_BACKSPACE}, {"alt backspace", "\x1b\x7f", 0x0E00},
        {"tab", "\t", KEY_TAB}, {"tab kitty", "\x1b[9u", KEY_TAB},
        {"shift tab", "\x1b[Z", KEY_SHIFT_TAB}, {"shift tab kitty", "\x1b[9;2u", KEY_SHIFT_TAB},
        {"space", " ", KEY_SPACE}, {"space kitty", "\x1b[32u", KEY_SPACE},
        {"shift space kitty", "\x1b[32;2u", KEY_SPACE},

        {"ctrl c byte", "\x03", KEY_CTRL_C}, {"ctrl c kitty", "\x1b[99;5u", KEY_CTRL_C},
        {"ctrl c xterm", "\x1b[27;5;99~", KEY_CTRL_C},
        {"ctrl c cyrillic layout", "\x1b[1089::99;5u", KEY_CTRL_C},
        {"ctrl shift a kitty", "\x1b[97;6u", 0x1E01}, {"ctrl a", "\x01", 0x1E01},
        {"ctrl z", "\x1a", 0x2C1A}, {"ctrl backslash", "\x1c", 0x2B1C},
        {"ctrl at", std::string("\0", 1), 0x0300}, {"ctrl 6", "\x1e", 0x071E},

        {"a", "a", 0x1E61}, {"A", "A", 0x1E41}, {"z", "z", 0x2C7A}, {"Z", "Z", 0x2C5A},
        {"q", "q", 0x1071}, {"Q", "Q", 0x1051}, {"g", "g", 0x2267}, {"G", "G", 0x2247},
        {"a kitty", "\x1b[97u", 0x1E61}, {"A kitty", "\x1b[97;2u", 0x1E41},
        {"A kitty alternates", "\x1b[97:65;2u", 0x1E41}, {"A kitty text", "\x1b[97;2;65u", 0x1E41},
        {"A caps lock", "\x1b[97;65u", 0x1E41}, {"a caps lock and shift", "\x1b[97;66u", 0x1E61},
        {"A xterm", "\x1b[27;2;65~", 0x1E41}, {"a kitty press event", "\x1b[97;1:1u", 0x1E61},
        {"alt a", "\x1b" "a", 0x1E00}, {"alt A", "\x1b" "A", 0x1E00}, {"alt x", "\x1bx", 0x2D00},
        {"alt a kitty", "\x1b[97;3u", 0x1E00}, {"alt a xterm", "\x1b[27;3;97~", 0x1E00},
        {"ctrl alt a", "\x1b\x01", 0x1E00},

        {"digit 1", "1", 0x0231}, {"digit 0", "0", 0x0B30}, {"digit 9", "9", 0x0A39},
        {"bang", "!", 0x0221}, {"digit 1 kitty", "\x1b[49u", 0x0231},
        {"bang kitty", "\x1b[49;2u", 0x0221}, {"alt 1", "\x1b" "1", 0x7800},
        {"alt 0 kitty", "\x1b[48;3u", 0x8100},
        {"keypad 0", "\x1b[57399u", 0x5230}, {"keypad 1", "\x1b[57400u", 0x4F31},
        {"keypad 3", "\x1b[57402u", 0x5133}, {"keypad 5", "\x1b[57404u", 0x4C35},
        {"keypad 7", "\x1b[57406u", 0x4737}, {"keypad 9", "\x1b[57408u", 0x4939},
        {"keypad 1 numlock bit", "\x1b[57400;129u", 0x4F31},
        {"keypad dot", "\x1b[57409u", 0x532E}, {"keypad minus", "\x1b[57412u", 0x4A2D},
        {"keypad plus", "\x1b[57413u", 0x4E2B}, {"keypad star", "\x1b[57411u", 0x372A},
        {"keypad 7 ss3", "\x1bOw", 0x4737}, {"keypad 0 ss3", "\x1bOp", 0x5230},
        {"keypad home kitty", "\x1b[57423u", KEY_HOME}, {"keypad up kitty", "\x1b[57419u", KEY_UP},

        {"e acute", "\xc3\xa9", 0x0082}, {"C cedilla", "\xc3\x87", 0x0080},
        {"light shade", "\xe2\x96\x91", 0x00B0}, {"e acute kitty", "\x1b[233u", 0x0082},
        {"pound", "\xc2\xa3", 0x009C},
    };
    return cases;
}

// Decodes the whole of `bytes`, the way the front end does: more bytes first, then the
// timeout once nothing more comes.
std::vector<KeyEvent> decode_all(std::string_view bytes, bool cursor_report_expected = false) {
    std::vector<KeyEvent> out;
    while (!bytes.empty()) {
        KeyEvent ev;
        size_t n = decode_key(bytes, false, &ev, cursor_report_expected);
        if (n == 0) n = decode_key(bytes, true, &ev, cursor_report_expected);
        if (n == 0 || n > bytes.size()) {
            ADD_FAILURE() << "no progress";
            break;
        }
        out.push_back(ev);
        bytes.remove_prefix(n);
    }
    return out;
}

std::string hex(std::string_view s) {
    std::string h;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        h += buf;
    }
    return h;
}

TEST(KeyDecoder, EverySequenceGivesItsBiosCodeAndUsesOnlyItsBytes) {
    for (const KeyCase& c : key_cases()) {
        SCOPED_TRACE(c.name);
        KeyEvent ev;
        EXPECT_EQ(decode_key(c.bytes, false, &ev), c.timeout ? 0u : c.bytes.size());
        EXPECT_EQ(decode_key(c.bytes, true, &ev), c.bytes.size());
        EXPECT_EQ(ev.kind, KeyEvent::KEY);
        EXPECT_EQ(ev.bios, c.bios) << std::hex << ev.bios << " from " << hex(c.bytes);
        EXPECT_FALSE(ev.release);
        if (c.timeout) continue;
        // The key that follows in the same read is left for the next call.
        const std::string two = c.bytes + "x";
        EXPECT_EQ(decode_key(two, false, &ev), c.bytes.size());
        EXPECT_EQ(ev.bios, c.bios);
    }
}

// The application keypad's ESC O forms by what the terminal says of the keypad: Num Lock off
// swaps a key's digit and cursor function (the Linux console sends the same bytes either
// way), and the console's own letters for + - * / are its keypad keys, not F2-F4.
// One key table serves the decoder and the machine's own typing (ascii_key): every byte a
// terminal sends without a protocol is the key that types that character.
TEST(KeyDecoder, EveryPlainByteIsTheKeyThatTypesIt) {
    for (int b = 0; b < 0x80; ++b) {
        SCOPED_TRACE(b);
        KeyEvent ev;
        ASSERT_EQ(decode_key(std::string(1, char(b)), true, &ev), 1u);
        ASSERT_EQ(ev.kind, KeyEvent::KEY);
        EXPECT_EQ(ev.bios, ascii_key(char(b)));
    }
}

// A character of the code page's upper half typed as UTF-8 is that byte, the code a PC
// keyboard gives with Alt and the keypad.
TEST(KeyDecoder, EveryUpperHalfGlyphTypedIsItsByte) {
    for (int b = 0x80; b < 0x100; ++b) {
        SCOPED_TRACE(b);
        char utf8[4];
        const int n = pc::utf8_encode(pc::cp437_to_unicode(uint8_t(b)), utf8);
        KeyEvent ev;
        ASSERT_EQ(decode_key(std::string(utf8, size_t(n)), true, &ev), size_t(n));
        ASSERT_EQ(ev.kind, KeyEvent::KEY);
        EXPECT_EQ(ev.bios, b);
    }
}

// The decoder finds a key by the first row that has a form: two keys with one form would
// make the second unreachable.
TEST(KeyDecoder, NoTwoNamedKeysShareATerminalForm) {
    std::set<std::string> seen;
    auto note = [&](const char* form, int value) {
        if (value == 0) return;
        EXPECT_TRUE(seen.insert(std::string(form) + std::to_string(value)).second) << form << " " << value;
    };
    for (const NamedKeyRow& r : named_keys()) {
        note("final", r.final);
        note("console_final", r.console_final);
        note("rxvt", r.rxvt);
        note("keypad", r.keypad);
        note("console_keypad", r.console_keypad);
        for (int n : r.tilde) note("tilde", n);
        note("tilde", r.tilde_shift);
        for (int n : r.kitty) note("kitty", n);
        for (char b : r.bytes) note("byte", b);
    }
}

TEST(KeyDecoder, ApplicationKeypadFollowsNumLockAndTheConsole) {
    struct {
        const char* name;
        std::string bytes;
        int keypad;
        uint16_t bios;
    } cases[] = {
        {"keypad 1 num lock on", "\x1bOq", 0, 0x4F31},
        {"keypad 1 num lock off", "\x1bOq", KEYPAD_NUM_LOCK_OFF, KEY_END},
        {"keypad 8 num lock off", "\x1bOx", KEYPAD_NUM_LOCK_OFF, KEY_UP},
        {"keypad 0 num lock off", "\x1bOp", KEYPAD_NUM_LOCK_OFF, KEY_INS},
        {"keypad dot num lock off", "\x1bOn", KEYPAD_NUM_LOCK_OFF, KEY_DEL},
        {"shift keypad 1 num lock off", "\x1bO2q", KEYPAD_NUM_LOCK_OFF, 0x4F31},
        {"keypad minus num lock off", "\x1bOm", KEYPAD_NUM_LOCK_OFF, 0x4A2D},
        {"keypad enter num lock off", "\x1bOM", KEYPAD_NUM_LOCK_OFF, KEY_ENTER},
        {"cursor up num lock off", "\x1bOA", KEYPAD_NUM_LOCK_OFF, KEY_UP},
        {"console keypad plus", "\x1bOl", KEYPAD_LINUX_CONSOLE, 0x4E2B},
        {"console keypad minus", "\x1bOS", KEYPAD_LINUX_CONSOLE, 0x4A2D},
        {"console keypad star", "\x1bOR", KEYPAD_LINUX_CONSOLE, 0x372A},
        {"console keypad slash", "\x1bOQ", KEYPAD_LINUX_CONSOLE, 0x352F},
        {"elsewhere SS3 S is F4", "\x1bOS", 0, KEY_F4},
        {"console F4", "\x1b[[D", KEYPAD_LINUX_CONSOLE, KEY_F4},
        {"kitty keypad 1 ignores the flag", "\x1b[57400u", KEYPAD_NUM_LOCK_OFF, 0x4F31},
    };
    for (const auto& c : cases) {
        KeyEvent ev;
        EXPECT_EQ(decode_key(c.bytes, false, &ev, false, c.keypad), c.bytes.size()) << c.name;
        EXPECT_EQ(ev.kind, KeyEvent::KEY) << c.name;
        EXPECT_EQ(ev.bios, c.bios) << c.name << ": " << std::hex << ev.bios;
        EXPECT_EQ(ev.mods, c.bytes == "\x1bO2q" ? HELD_LEFT_SHIFT : 0) << c.name;
    }
}

TEST(KeyDecoder, EveryCutOffPrefixWaitsAndIsNeverAKey) {
    for (const KeyCase& c : key_cases()) {
        for (size_t len = 1; len < c.bytes.size(); ++len) {
            const std::string prefix = c.bytes.substr(0, len);
            SCOPED_TRACE(std::string(c.name) + ": " + hex(prefix));
            KeyEvent ev;
            EXPECT_EQ(decode_key(prefix, false, &ev), 0u);
            // Cut off for good: dropped, except that ESC bytes alone are Esc presses.
            const bool only_esc = prefix.find_first_not_of('\x1b') == std::string::npos;
            for (const KeyEvent& e : decode_all(prefix)) {
                if (only_esc)
                    EXPECT_EQ(e.bios, KEY_ESC);
                else
                    EXPECT_EQ(e.kind, KeyEvent::IGNORED) << std::hex << e.bios;
            }
        }
    }
}

TEST(KeyDecoder, AStreamFedOneByteAtATimeGivesEveryKeyInOrder) {
    std::string stream;
    std::vector<uint16_t> expected;
    for (const KeyCase& c : key_cases()) {
        if (c.timeout) continue;
        stream += c.bytes;
        expected.push_back(c.bios);
    }
    std::string pending;
    std::vector<uint16_t> got;
    for (char b : stream) {
        pending += b;
        KeyEvent ev;
        while (size_t n = decode_key(pending, false, &ev)) {
            ASSERT_EQ(ev.kind, KeyEvent::KEY) << hex(pending.substr(0, n));
            got.push_back(ev.bios);
            pending.erase(0, n);
        }
    }
    EXPECT_TRUE(pending.empty()) << hex(pending);
    EXPECT_EQ(got, expected);
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeoutThenAltOrEscEsc) {
    KeyEvent ev;
    EXPECT_EQ(decode_key("\x1b", false, &ev), 0u);
    // Esc pressed twice: the first is Esc at once, the second waits.
    EXPECT_EQ(decode_key("\x1b\x1b" "a", false, &ev), 1u);
    EXPECT_EQ(ev.bios, KEY_ESC);
    EXPECT_EQ(decode_key("\x1b\x1b", false, &ev), 0u);
    EXPECT_EQ(decode_key("\x1b\x1b", true, &ev), 1u);
    EXPECT_EQ(ev.bios, KEY_ESC);
    // Esc, then a reply in the same read: the Esc is not lost and the reply follows.
    const std::vector<KeyEvent> evs = decode_all("\x1b\x1b[?1u");
    ASSERT_EQ(evs.size(), 2u);
    EXPECT_EQ(evs[0].bios, KEY_ESC);
    EXPECT_EQ(evs[1].kind, KeyEvent::REPLY_KITTY_FLAGS);
}

TEST(KeyDecoder, ModifiersCarriedByTheSequence) {
    struct Case {
        const char* bytes;
        uint8_t mods;
    } cases[] = {
        {"\x1b[97;6u", HELD_CTRL | HELD_LEFT_SHIFT}, {"\x1b[1;2P", HELD_LEFT_SHIFT},
        {"\x1b[1;7A", HELD_CTRL | HELD_ALT},       {"\x1b" "a", HELD_ALT},
        {"\x03", HELD_CTRL},                        {"A", 0},
        {"\x1b[97;65u", 0},                         {"\r", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        KeyEvent ev;
        ASSERT_GT(decode_key(c.bytes, true, &ev), 0u);
        EXPECT_EQ(ev.kind, KeyEvent::KEY);
        EXPECT_EQ(ev.mods, c.mods);
    }
}

TEST(KeyDecoder, KittyEventTypes) {
    KeyEvent ev;
    decode_key("\x1b[97;1:3u", false, &ev);
    EXPECT_EQ(ev.kind, KeyEvent::KEY);
    EXPECT_EQ(ev.bios, 0x1E61);
    EXPECT_TRUE(ev.release);
    decode_key("\x1b[1;1:2B", false, &ev);
    EXPECT_EQ(ev.bios, KEY_DOWN);
    EXPECT_TRUE(ev.repeat);
    EXPECT_FALSE(ev.release);
    decode_key("\x1b[15;1:3~", false, &ev);
    EXPECT_EQ(ev.bios, KEY_F5);
    EXPECT_TRUE(ev.release);
    decode_key("\x1b[97;1:4u", false, &ev);   // no such event type
    EXPECT_EQ(ev.kind, KeyEvent::IGNORED);
}

TEST(KeyDecoder, ModifierKeyEvents) {
    struct Case {
        const char* bytes;
        uint16_t kitty;
        uint8_t held;
        bool release;
    } cases[] = {
        {"\x1b[57441u", KITTY_LEFT_SHIFT, HELD_LEFT_SHIFT, false},
        {"\x1b[57441;2u", KITTY_LEFT_SHIFT, HELD_LEFT_SHIFT, false},
        {"\x1b[57441;2:3u", KITTY_LEFT_SHIFT, HELD_LEFT_SHIFT, true},
        {"\x1b[57447;1:3u", KITTY_RIGHT_SHIFT, HELD_RIGHT_SHIFT, true},
        {"\x1b[57442;5u", KITTY_LEFT_CONTROL, HELD_CTRL, false},
        {"\x1b[57448u", KITTY_RIGHT_CONTROL, HELD_CTRL, false},
        {"\x1b[57443;3u", KITTY_LEFT_ALT, HELD_ALT, false},
        {"\x1b[57449;1:3u", KITTY_RIGHT_ALT, HELD_ALT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        KeyEvent ev;
        ASSERT_EQ(decode_key(c.bytes, false, &ev), std::string_view(c.bytes).size());
        EXPECT_EQ(ev.kind, KeyEvent::MODIFIER);
        EXPECT_EQ(ev.kitty_code, c.kitty);
        EXPECT_EQ(ev.modifier, c.held);
        EXPECT_EQ(ev.release, c.release);
    }
    // Super, Caps Lock and Num Lock are no shift-state keys of ours.
    for (const char* s : {"\x1b[57444u", "\x1b[57358u", "\x1b[57360;129u"}) {
        KeyEvent ev;
        decode_key(s, false, &ev);
        EXPECT_EQ(ev.kind, KeyEvent::IGNORED) << hex(s);
    }
}

TEST(KeyDecoder, RepliesAndFocus) {
    KeyEvent ev;
    decode_key("\x1b[?11u", false, &ev);
    EXPECT_EQ(ev.kind, KeyEvent::REPLY_KITTY_FLAGS);
    EXPECT_EQ(ev.value, 11);
    decode_key("\x1b[?62;22;52c", false, &ev);
    EXPECT_EQ(ev.kind, KeyEvent::REPLY_DEVICE_ATTRIBUTES);
    EXPECT_EQ(ev.value, 62);
    decode_key("\x1b[24;80R", false, &ev);
    EXPECT_EQ(ev.kind, KeyEvent::REPLY_CURSOR_POSITION);
    EXPECT_EQ(ev.value, 24);
    EXPECT_EQ(ev.value2, 80);
    decode_key("\x1b[I", false, &ev);
    EXPECT_EQ(ev.kind, KeyEvent::FOCUS_IN);
    decode_key("\x1b[O", false, &ev);
    EXPECT_EQ(ev.kind, KeyEvent::FOCUS_OUT);
    decode_key("\x1b[>1;4000;0c", false, &ev);   // secondary attributes: not asked for
    EXPECT_EQ(ev.kind, KeyEvent::IGNORED);
}

TEST(KeyDecoder, F3AndCursorReportsAreToldApart) {
    struct Case {
        const char* bytes;
        bool expected;       // a cursor report is awaited
        KeyEvent::Kind kind;
        int a, b;            // the key code, or row and column
    } cases[] = {
        {"\x1b[R", false, KeyEvent::KEY, KEY_F3, 0},
        {"\x1b[R", true, KeyEvent::KEY, KEY_F3, 0},
        {"\x1b[1;2R", false, KeyEvent::KEY, 0x5600, 0},
        {"\x1b[1;2R", true, KeyEvent::REPLY_CURSOR_POSITION, 1, 2},
        {"\x1b[1;1:3R", true, KeyEvent::KEY, KEY_F3, 0},   // kitty's F3 release
        {"\x1b[7;2R", false, KeyEvent::REPLY_CURSOR_POSITION, 7, 2},
        {"\x1b[25;80R", true, KeyEvent::REPLY_CURSOR_POSITION, 25, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes) + (c.expected ? " awaited" : ""));
        KeyEvent ev;
        EXPECT_EQ(decode_key(c.bytes, false, &ev, c.expected), std::string_view(c.bytes).size());
        EXPECT_EQ(ev.kind, c.kind);
        if (c.kind == KeyEvent::KEY) {
            EXPECT_EQ(ev.bios, c.a);
        } else {
            EXPECT_EQ(ev.value, c.a);
            EXPECT_EQ(ev.value2, c.b);
        }
    }
}

// Input the PC has no key for, or that is no key at all: dropped whole, and what follows
// still decodes.
TEST(KeyDecoder, WhatThePcCannotTypeIsDroppedWhole) {
    const char* cases[] = {
        "\x1b[57376u",       // F13
        "\x1b[57428u",       // media play
        "\x1b[97;9u",        // Super+a
        "\x1b[49;5u",        // Ctrl+1
        "\x1b[57406;3u",     // Alt with a keypad digit composes a code, no key
        "\x1b;",             // Alt-;
        "\xe2\x82\xac",      // the euro sign
        "\xe2\x86\x90",      // an arrow: a glyph of the control range, never a control key
        "\x1b[200~",         // paste start
        "\x1b[5;5A",         // no such cursor key form
        "\x1b[1;5;3A",       // nor this one
        "\x1b[<0;10;5M",     // an SGR mouse report
        "\x1b[M !!",         // an X10 mouse report
        "\x1b[?2026;2$y",    // a mode report
        "\x1b[[Z",           // console form, unknown key
        "\x1b[1 q",          // intermediates
        "\x1bOX",            // keypad = in application mode
    };
    for (const char* s : cases) {
        SCOPED_TRACE(hex(s));
        const std::string bytes = std::string(s) + "q";
        const std::vector<KeyEvent> evs = decode_all(bytes);
        ASSERT_EQ(evs.size(), 2u);
        EXPECT_EQ(evs[0].kind, KeyEvent::IGNORED) << std::hex << evs[0].bios;
        EXPECT_EQ(evs[1].bios, 0x1071);
    }
}

TEST(KeyDecoder, BrokenSequencesAreDroppedUpToTheByteThatBrokeThem) {
    struct Case {
        std::string bytes;
        std::vector<uint16_t> keys;   // the keys after the dropped part
    } cases[] = {
        {"\x1b[1;5\x01", {0x1E01}},               // a control byte inside
        {"\x1b[12\x1b[A", {KEY_UP}},              // the next sequence starts
        {"\x1b[\xc3\xa9", {0x0082}},              // text inside
        {"\x1bO\x1b[B", {0x1800, KEY_DOWN}},       // Alt-O, then Down
        {"\x1b\x1bO\x1b[B", {KEY_ESC, 0x1800, KEY_DOWN}},
        {"\xff" "a", {0x1E61}},                   // not UTF-8
        {"\xc3(", {0x0A28}},                      // a lead byte without its continuation
        {"\xed\xa0\x80" "b", {0x3062}},           // an encoded surrogate
        {"\xc0\xaf" "c", {0x2E63}},               // an overlong encoding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        std::vector<uint16_t> keys;
        for (const KeyEvent& ev : decode_all(c.bytes))
            if (ev.kind == KeyEvent::KEY) keys.push_back(ev.bios);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(KeyDecoder, OverlongSequenceIsDroppedWithoutWaitingForever) {
    std::string bytes = "\x1b[";
    bytes += std::string(1000, '1');
    KeyEvent ev;
    const size_t n = decode_key(bytes, false, &ev);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, bytes.size());
    EXPECT_EQ(ev.kind, KeyEvent::IGNORED);
}

// Random bytes, weighted towards the bytes of escape sequences: no crash, every call makes
// progress within its input, every key has a code, and the bytes arriving one at a time
// decode exactly as in one read.
TEST(KeyDecoder, RandomBytesNeverCrashStallOrDependOnHowTheyArrive) {
    std::mt19937 rng(20240611);
    const std::string alphabet("\x1b\x1b\x1b[[O;;::~uRABCPQ?>$^0123456789\x7f\r\xc3\xa9\xe2\x96", 36);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1), any(0, 255),
        coin(0, 3), length(1, 40);
    for (int round = 0; round < 20000; ++round) {
        std::string buf;
        for (int i = length(rng); i > 0; --i)
            buf += coin(rng) ? alphabet[size_t(pick(rng))] : char(any(rng));
        std::string why;
        ASSERT_TRUE(decoder_check(buf, round & 1, &why)) << why << ": " << hex(buf);
    }
}

}  // namespace
}  // namespace pc::host
