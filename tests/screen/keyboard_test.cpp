#include <gtest/gtest.h>

#include "pc/front_end.h"
#include "pc/keys.h"
#include "screen/screen.h"
#include "tests/support/headless_run.h"

using namespace screen;

namespace {

using testing_support::HeadlessRig;

TEST(Keyboard, ReadKeyReturnsFullCodeInOrder) {
    HeadlessRig rig;
    rig.fe.key(pc::KEY_F3).keys("q").key(pc::KEY_ENTER);
    EXPECT_EQ(read_key(), pc::KEY_F3);
    EXPECT_EQ(read_key(), 0x1071);
    EXPECT_EQ(read_key(), pc::KEY_ENTER);
}

// A poll that finds nothing sleeps on the script's time; advance_ms gives it time to sleep
// on instead of ending the script.
TEST(Keyboard, KeyWaitingLeavesTheKeyWaiting) {
    HeadlessRig rig;
    rig.fe.type_ahead(pc::KEY_UP).advance_ms(1000);
    EXPECT_NE(key_waiting(), 0);
    EXPECT_NE(key_waiting(), 0);
    EXPECT_EQ(read_key(), pc::KEY_UP);
    EXPECT_EQ(key_waiting(), 0);
}

TEST(Keyboard, FlushKeysTakesEveryWaitingKey) {
    HeadlessRig rig;
    rig.fe.type_ahead(pc::KEY_F1).type_ahead(pc::KEY_F2).type_ahead(pc::KEY_ESC).advance_ms(1000);
    flush_keys();
    EXPECT_EQ(key_waiting(), 0);
    rig.fe.key(pc::KEY_DOWN);
    EXPECT_EQ(read_key(), pc::KEY_DOWN) << "a flushed key came back";
}

TEST(Keyboard, ShiftFlagsWord) {
    HeadlessRig rig;
    rig.fe.hold(pc::HELD_LEFT_SHIFT | pc::HELD_CTRL).key(pc::KEY_F5).advance_ms(1000);
    EXPECT_EQ(read_key(), pc::KEY_F5);   // the modifiers came with the wait
    EXPECT_EQ(get_shift_flags() & 0x0F, 0x06);

    set_shift_flags(0x8420);
    EXPECT_EQ(rig.machine.bda[pc::BDA_SHIFT_STATE], 0x20);
    EXPECT_EQ(rig.machine.bda[pc::BDA_SHIFT_STATE + 1], 0x84);
    EXPECT_EQ(get_shift_flags(), 0x8420);
}

}  // namespace
