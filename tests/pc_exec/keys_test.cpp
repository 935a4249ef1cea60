// Keys of the parent's keyboard as the child gets them: legacy forms, whatever the user's
// terminal sent (kitty protocol or not), following the child's own modes.
#include <gtest/gtest.h>

#include <string>

#include "pc/front_end.h"
#include "pc/host/front/pty_child.h"

namespace {

// A key event as a pair: the BIOS word, scan code in the high byte and character in the low one,
// and the bytes the terminal sent. Without bytes, encode_key has only the BIOS word to go by.
pc::InputEvent key(uint16_t bios, std::string bytes = {}) {
    return pc::InputEvent{pc::InputEvent::KEY, bios, 0, std::move(bytes)};
}

// In the kitty forms the number after the semicolon is 1 plus the modifier bits, so "97;5" is "a"
// with Ctrl (4) and gives 0x01. A part after a colon is the event type: 2, a repeat, types again;
// 3, a release, gives nothing.
TEST(ChildKeys, Table) {
    pc::host::PtyChild child(25, 80);
    struct { pc::InputEvent ev; std::string out; const char* what; } cases[] = {
        {key(0x1E61, "a"), "a", "text as typed"},
        {key(0, "h\xc3\xa9"), "h\xc3\xa9", "pasted UTF-8"},
        {key(0x1E61, "\x1b[97u"), "a", "kitty all-keys-as-escapes letter"},
        {key(0x1E41, "\x1b[97;2u"), "A", "kitty Shift+a"},
        {key(0x1E01, "\x1b[97;5u"), "\x01", "kitty Ctrl+a"},
        {key(0x2D00, "\x1b[120;3u"), "\x1bx", "kitty Alt+x"},
        {key(0x1E61, "\x1b[97;1:3u"), "", "kitty release"},
        {key(0x1E61, "\x1b[97;1:2u"), "a", "kitty repeat"},
        {key(0x1C0D, "\x1b[13u"), "\r", "kitty Enter"},
        {key(0x011B, "\x1b[27u"), "\x1b", "kitty Esc"},
        {key(0x0E08, "\x1b[127u"), "\x7f", "kitty Backspace"},
        {key(0x0F00, "\x1b[9;2u"), "\x1b[Z", "kitty Shift+Tab"},
        {key(0x8D00, "\x1b[1;5A"), "\x1b[1;5A", "kitty Ctrl+Up"},
        {key(0x4800, "\x1b[1;1:3A"), "", "kitty Up released"},
        {key(0x3F00, "\x1b[15~"), "\x1b[15~", "F5"},
        {key(0x3B00, "\x1bOP"), "\x1bOP", "legacy F1"},
        {key(0, "\x1b[233u"), "\xc3\xa9", "kitty key with text beyond the PC's table"},
        {key(0, "\x1b[57441u"), "", "a modifier key's own event"},
        {key(0x2D00), "\x1bx", "BIOS code only: Alt-X"},
        {key(0x011B), "\x1b", "BIOS code only: Esc"},
        {key(0x0E08), "\x7f", "BIOS code only: Backspace"},
        {key(0x5300), "\x1b[3~", "BIOS code only: Del"},
        {key(0x7300), "\x1b[1;5D", "BIOS code only: Ctrl-Left"},
        {key(0x5400), "\x1b[1;2P", "BIOS code only: Shift-F1"},
        {key(0x4838), "8", "keypad digit with Num Lock"},
    };
    for (auto& c : cases) EXPECT_EQ(child.encode_key(c.ev), c.out) << c.what;
}

// Cursor keys follow the child's cursor key mode, not the user's terminal's.
TEST(ChildKeys, ApplicationCursorMode) {
    pc::host::PtyChild child(25, 80);
    EXPECT_EQ(child.encode_key(key(0x4800, "\x1b[A")), "\x1b[A");
    // feed takes what the child writes; this sequence turns its application cursor mode on, and
    // "\x1b[?1l" below turns it off.
    child.feed("\x1b[?1h");
    EXPECT_EQ(child.encode_key(key(0x4800, "\x1b[A")), "\x1bOA");
    // A modifier field of 1 means no modifier, so this form counts as a plain Up and follows the
    // mode as well.
    EXPECT_EQ(child.encode_key(key(0x4800, "\x1b[1;1A")), "\x1bOA");
    EXPECT_EQ(child.encode_key(key(0x4800)), "\x1bOA");
    child.feed("\x1b[?1l");
    EXPECT_EQ(child.encode_key(key(0x4800, "\x1bOA")), "\x1b[A");
}

// Keypad keys follow the child's keypad mode; the main digits never change.
TEST(ChildKeys, ApplicationKeypadMode) {
    pc::host::PtyChild child(25, 80);
    // The user's terminal is in application mode here and the child is not, so the digit is sent.
    EXPECT_EQ(child.encode_key(key(0x4838, "\x1bOx")), "8");
    EXPECT_EQ(child.encode_key(key(0x4E2B, "\x1bOk")), "+");
    child.feed("\x1b=");
    EXPECT_EQ(child.encode_key(key(0x4838, "\x1bOx")), "\x1bOx");
    EXPECT_EQ(child.encode_key(key(0x532E)), "\x1bOn");
    // Same character as 0x4838, but scan code 09 is the main row's 8: the scan code decides, not
    // the character.
    EXPECT_EQ(child.encode_key(key(0x0938, "8")), "8");
    // Same scan code as the keypad's 8, but with no character it is a cursor key, which the keypad
    // mode leaves alone.
    EXPECT_EQ(child.encode_key(key(0x4800, "\x1b[A")), "\x1b[A");
    child.feed("\x1b>");
    EXPECT_EQ(child.encode_key(key(0x4838, "\x1bOx")), "8");
}

}  // namespace
