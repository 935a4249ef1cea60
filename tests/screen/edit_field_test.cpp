/*
 * Drives edit_field with scripted keys and checks its return code, the caller's buffer, the screen
 * cells and the cursor. The keys are queued before the call, since edit_field does not return
 * until a key ends the entry. The width counts the terminating zero, so a field of width n holds
 * and shows n - 1 characters. Typing the first character replaces the whole default, while leaving
 * before that keeps it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/keys.h"
#include "screen/screen.h"
#include "tests/support/headless_run.h"

using namespace screen;

namespace {

using testing_support::HeadlessRig;

constexpr int ROW = 7, COL = 30, ATTR = 0x70;

// One scripted call. The result tells which key ended it: 0 for ENTER, -1 for ESC, 1 to 4 for
// Left, Right, Up and Down, and 5 when the field filled up under EDIT_LEAVE_WHEN_FULL.
struct EditCase {
    const char* what;
    const char* initial;           // the default, in the buffer and on the screen
    int width, flags;
    std::vector<uint16_t> keys;    // the script; the call must end within it
    int result;
    std::string buffer;            // the first `width` bytes afterwards, up to the zero
    std::string screen;            // the field's cells afterwards (width cells)
};

uint16_t k(char c) { return pc::ascii_key(c); }

std::vector<EditCase> cases() {
    const uint16_t ENTER = pc::KEY_ENTER, BS = pc::KEY_BACKSPACE;
    // Once typing starts, the buffer is padded with blanks to width - 1: x over HELLO in width 8
    // leaves x and six blanks. In the Backspace case the text goes ab, a, ac, a, then empty, and
    // the last Backspace has nothing to remove. Width 1 has room only for the zero, so the
    // character is dropped and the call waits for ENTER even with the leave-when-full flag.
    return {
        {"ENTER at once keeps the default", "ABCD", 5, 0, {ENTER}, 0, "ABCD", "ABCD."},
        {"Backspace at the first column does nothing", "ABCD", 5, 0, {BS, BS, ENTER}, 0,
         "ABCD", "ABCD."},
        {"width 5 takes four characters, the rest ignored", "ABCD", 5, 0,
         {k('w'), k('x'), k('y'), k('z'), k('q'), k('r'), ENTER}, 0, "wxyz", "wxyz."},
        {"leave when full returns 5 on the fourth character", "ABCD", 5,
         EDIT_LEAVE_WHEN_FULL, {k('w'), k('x'), k('y'), k('z')}, 5, "wxyz", "wxyz."},
        {"the first character blanks the rest of the default", "HELLO", 8, 0,
         {k('x'), ENTER}, 0, "x      ", "x      ."},
        {"upper case flag", "", 6, EDIT_UPPER_CASE, {k('a'), k('z'), k('1'), k('Q'), ENTER}, 0,
         "AZ1Q ", "AZ1Q ."},
        {"Backspace blanks the cell and the buffer position", "ABCD", 5, 0,
         {k('a'), k('b'), BS, k('c'), BS, BS, BS, ENTER}, 0, "    ", "    ."},
        {"keys without a character are ignored", "ABCD", 5, 0,
         {pc::KEY_F1, pc::KEY_HOME, pc::KEY_DEL, ENTER}, 0, "ABCD", "ABCD."},
        {"a key without a character is not the first character", "ABCD", 5, 0,
         {pc::KEY_PGDN, k('m'), pc::KEY_END, ENTER}, 0, "m   ", "m   ."},
        {"width 1 takes nothing", "", 1, EDIT_LEAVE_WHEN_FULL, {k('a'), ENTER}, 0, "", "."},
        {"ESC", "ABCD", 5, 0, {k('e'), pc::KEY_ESC}, -1, "e   ", "e   ."},
        {"Left", "ABCD", 5, 0, {pc::KEY_LEFT}, 1, "ABCD", "ABCD."},
        {"Right", "ABCD", 5, 0, {k('r'), pc::KEY_RIGHT}, 2, "r   ", "r   ."},
        {"Up", "ABCD", 5, 0, {pc::KEY_UP}, 3, "ABCD", "ABCD."},
        {"Down", "ABCD", 5, 0, {k('d'), k('n'), pc::KEY_DOWN}, 4, "dn  ", "dn  ."},
    };
}

TEST(EditField, KeysResultsBufferAndScreen) {
    for (const EditCase& c : cases()) {
        SCOPED_TRACE(c.what);
        HeadlessRig rig;
        // The caller's set-up: the default in the buffer and on the screen in the field's
        // attribute, and a '.' just after the field to show nothing runs past it.
        char buffer[16];
        std::memset(buffer, 0, sizeof buffer);
        std::strcpy(buffer, c.initial);
        std::string shown(c.initial);
        // The default is padded to the visible width: HELLO in width 8 becomes seven cells, which
        // also gives the trailing blanks the field's attribute.
        shown.resize(size_t(c.width - 1), ' ');
        put_text(shown.c_str(), ATTR, ROW, COL);
        put_text(".", 0x07, ROW, COL + c.width - 1);
        for (uint16_t key : c.keys)
            rig.fe.key(key);

        EXPECT_EQ(edit_field(buffer, ATTR, ROW, COL, c.width, c.flags), c.result);
        // An early return would leave keys in the script and could still produce the right buffer,
        // so this is checked separately.
        EXPECT_TRUE(rig.fe.script_done()) << "keys left over: the call ended too early";
        EXPECT_EQ(std::string(buffer), c.buffer);
        EXPECT_EQ(rig.text(ROW, COL, c.width), c.screen);
        // Stops at width - 1 because the cell after that is the '.', drawn in 0x07.
        for (int i = 0; i < c.width - 1; ++i)
            EXPECT_EQ(rig.attr(ROW, COL + i), ATTR) << i;
    }
}

TEST(EditField, FirstCharacterTerminatesAfterTheBlanks) {
    HeadlessRig rig;
    char buffer[12];
    // There is no zero anywhere in the buffer, so the terminator found below must come from
    // edit_field.
    std::memset(buffer, 'D', sizeof buffer);   // a default that fills the whole buffer
    rig.fe.keys("a").key(pc::KEY_ENTER);
    EXPECT_EQ(edit_field(buffer, ATTR, ROW, COL, 6, 0), 0);
    // The explicit length keeps the embedded zero in the comparison: one letter, four blanks and
    // the zero fill the six bytes.
    EXPECT_EQ(std::string(buffer, 6), std::string("a    \0", 6));
    EXPECT_EQ(buffer[6], 'D') << "wrote past the field's width";
}

TEST(EditField, CursorFollowsTheCurrentColumn) {
    HeadlessRig rig;
    char buffer[10] = "";
    // The callbacks run at their place in the script, while edit_field waits for its next key. The
    // column goes from 30 to 32 after two letters and back to 31 after Backspace.
    rig.fe.call([&] {
        EXPECT_EQ(rig.machine.cursor_row[0], ROW);
        EXPECT_EQ(rig.machine.cursor_col[0], COL);
    });
    rig.fe.keys("ab");
    rig.fe.call([&] { EXPECT_EQ(rig.machine.cursor_col[0], COL + 2); });
    rig.fe.key(pc::KEY_BACKSPACE);
    rig.fe.call([&] { EXPECT_EQ(rig.machine.cursor_col[0], COL + 1); });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(edit_field(buffer, ATTR, ROW, COL, 8, 0), 0);
}

}  // namespace
