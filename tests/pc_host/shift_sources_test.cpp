// The held bits of the shift-state word from kitty modifier events, the Linux console and
// the brief hold of modifiers carried by keys.
#include "pc/host/front/shift_sources.h"

#include <gtest/gtest.h>
#include <linux/keyboard.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/front_end.h"

namespace pc::host {
namespace {

KeyEvent decoded(std::string_view bytes) {
    KeyEvent ev;
    EXPECT_EQ(decode_key(bytes, false, &ev), bytes.size());
    return ev;
}

// Right Shift 1, left Shift 2, Ctrl 4, Alt 8, after each kitty event in turn.
TEST(ModifierTracker, KittyPressesAndReleasesGiveTheShiftStateBits) {
    struct Step {
        const char* bytes;
        uint8_t held;
    };
    const std::vector<std::vector<Step>> scripts = {
        {{"\x1b[57447u", 0x01}, {"\x1b[57447;1:3u", 0x00}},                  // right Shift
        {{"\x1b[57441;2u", 0x02}, {"\x1b[57441;1:3u", 0x00}},                // left Shift
        {{"\x1b[57442;5u", 0x04}, {"\x1b[57442;1:3u", 0x00}},                // left Ctrl
        {{"\x1b[57448u", 0x04}, {"\x1b[57448;5:3u", 0x00}},                  // right Ctrl
        {{"\x1b[57443;3u", 0x08}, {"\x1b[57443;1:3u", 0x00}},                // left Alt
        {{"\x1b[57449u", 0x08}, {"\x1b[57449;3:3u", 0x00}},                  // right Alt
        // The hotkey of both Shifts, released in the other order.
        {{"\x1b[57441u", 0x02}, {"\x1b[57447;2u", 0x03}, {"\x1b[57441;2:3u", 0x01},
         {"\x1b[57447;1:3u", 0x00}},
        // Both Ctrl keys: releasing one leaves Ctrl held.
        {{"\x1b[57442u", 0x04}, {"\x1b[57448;5u", 0x04}, {"\x1b[57442;5:3u", 0x04},
         {"\x1b[57448;1:3u", 0x00}},
        // Auto-repeat of a held key keeps it held; a release whose bits still claim Shift
        // (as some kitty versions send) releases it all the same.
        {{"\x1b[57441;1:1u", 0x02}, {"\x1b[57441;2:2u", 0x02}, {"\x1b[57442;6u", 0x06},
         {"\x1b[57441;6:3u", 0x04}, {"\x1b[57442;5:3u", 0x00}},
        // Ordinary keys and other modifier keys change nothing.
        {{"\x1b[57441u", 0x02}, {"\x1b[97;2u", 0x02}, {"\x1b[57444u", 0x02},
         {"\x1b[57358u", 0x02}, {"\x1b[57441;1:3u", 0x00}},
    };
    for (size_t s = 0; s < scripts.size(); ++s) {
        SCOPED_TRACE("script " + std::to_string(s));
        ModifierTracker t;
        uint8_t before = 0;
        for (const Step& step : scripts[s]) {
            SCOPED_TRACE(step.bytes + 1);
            const bool changed = t.apply(decoded(step.bytes));
            EXPECT_EQ(t.held(), step.held);
            EXPECT_EQ(changed, step.held != before);
            before = step.held;
        }
    }
}

TEST(ModifierTracker, ClearForgetsKeysWhoseReleaseWentElsewhere) {
    ModifierTracker t;
    t.apply(decoded("\x1b[57441u"));
    t.apply(decoded("\x1b[57448u"));
    EXPECT_TRUE(t.clear());
    EXPECT_EQ(t.held(), 0);
    EXPECT_FALSE(t.clear());
    // A release after the clear is harmless.
    EXPECT_FALSE(t.apply(decoded("\x1b[57441;1:3u")));
    EXPECT_EQ(t.held(), 0);
}

TEST(ConsoleShiftState, KeymapModifierBitsToHeldBits) {
    struct Case {
        unsigned state;
        uint8_t held;
    } cases[] = {
        {0, 0},
        {1u << KG_SHIFT, HELD_LEFT_SHIFT},   // a keymap that does not tell the Shifts apart
        {1u << KG_SHIFTL, HELD_LEFT_SHIFT},
        {1u << KG_SHIFTR, HELD_RIGHT_SHIFT},
        {(1u << KG_SHIFTL) | (1u << KG_SHIFTR), HELD_LEFT_SHIFT | HELD_RIGHT_SHIFT},
        {(1u << KG_SHIFT) | (1u << KG_SHIFTR), HELD_LEFT_SHIFT | HELD_RIGHT_SHIFT},
        {1u << KG_CTRL, HELD_CTRL},
        {1u << KG_CTRLL, HELD_CTRL},
        {1u << KG_CTRLR, HELD_CTRL},
        {1u << KG_ALT, HELD_ALT},
        {1u << KG_ALTGR, HELD_ALT},
        {(1u << KG_SHIFTR) | (1u << KG_CTRLL) | (1u << KG_ALT),
         HELD_RIGHT_SHIFT | HELD_CTRL | HELD_ALT},
        {0xFF, HELD_MASK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(console_held_bits(uint8_t(c.state)), c.held);
    }
}

TEST(ConsoleShiftState, AnFdThatIsNoConsoleIsRefused) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    uint8_t held = 0x5A;
    EXPECT_FALSE(read_console_held(fileno(f), &held));
    EXPECT_EQ(held, 0x5A);
    std::fclose(f);
    EXPECT_FALSE(read_console_held(-1, &held));
}

KeyEvent key_with(uint8_t mods) {
    KeyEvent ev;
    ev.kind = KeyEvent::KEY;
    ev.bios = 0x1E01;
    ev.mods = mods;
    return ev;
}

TEST(BriefHold, ModifiersOfAKeyAreHeldForAMomentThenLapse) {
    BriefHold h;
    const int64_t t0 = 5'000'000;
    EXPECT_EQ(h.held(t0), 0);
    EXPECT_EQ(h.lapses_at(t0), INT64_MAX);
    // Ctrl+Shift+A as the terminal reports it.
    EXPECT_TRUE(h.key(decoded("\x1b[97;6u"), t0));
    EXPECT_EQ(h.held(t0), HELD_CTRL | HELD_LEFT_SHIFT);
    EXPECT_EQ(h.held(t0 + BriefHold::HOLD_US - 1), HELD_CTRL | HELD_LEFT_SHIFT);
    EXPECT_EQ(h.lapses_at(t0), t0 + BriefHold::HOLD_US);
    EXPECT_EQ(h.held(t0 + BriefHold::HOLD_US), 0);
    EXPECT_EQ(h.lapses_at(t0 + BriefHold::HOLD_US), INT64_MAX);
    // Auto-repeat of the combination keeps it held.
    h.key(decoded("\x1b[97;6u"), t0 + 250'000);
    EXPECT_EQ(h.held(t0 + 500'000), HELD_CTRL | HELD_LEFT_SHIFT);
}

TEST(BriefHold, TheNextKeyReplacesTheModifiersAndNeverAddsToThem) {
    BriefHold h;
    h.key(decoded("\x03"), 0);   // Ctrl-C
    EXPECT_EQ(h.held(1000), HELD_CTRL);
    EXPECT_TRUE(h.key(decoded("\x1b[1;2P"), 2000));   // Shift-F1 right after
    EXPECT_EQ(h.held(2000), HELD_LEFT_SHIFT);
    EXPECT_TRUE(h.key(decoded("b"), 3000));   // a plain key ends the hold at once
    EXPECT_EQ(h.held(3000), 0);
    EXPECT_FALSE(h.key(decoded("c"), 4000));
}

TEST(BriefHold, ReleasesAndOtherEventsAreNotKeys) {
    BriefHold h;
    h.key(key_with(HELD_CTRL | HELD_ALT), 0);
    KeyEvent release = key_with(0);
    release.release = true;
    EXPECT_FALSE(h.key(release, 1000));
    EXPECT_FALSE(h.key(decoded("\x1b[57441u"), 1000));
    EXPECT_FALSE(h.key(decoded("\x1b[I"), 1000));
    EXPECT_EQ(h.held(2000), HELD_CTRL | HELD_ALT);
}

// The front end's one view of the held modifiers: the fallback reports a key's modifiers
// and when they lapse (the front end wakes then to report the release); kitty's modifier
// events take over for good, and keys released elsewhere count as up.
TEST(HeldModifiers, FallbackUntilKittySpeaksThenKitty) {
    HeldModifiers h;
    uint8_t held = 0xFF;
    EXPECT_EQ(h.source(), HeldModifiers::Source::FALLBACK);
    const int64_t t0 = 1'000'000;
    h.key(decoded("\x1b[1;6A"), t0);   // Ctrl+Shift+Up
    ASSERT_TRUE(h.changed(t0, &held));
    EXPECT_EQ(held, HELD_CTRL | HELD_LEFT_SHIFT);
    EXPECT_FALSE(h.changed(t0 + 1000, &held)) << "reported once";
    EXPECT_EQ(h.next_look(t0), t0 + BriefHold::HOLD_US);
    ASSERT_TRUE(h.changed(t0 + BriefHold::HOLD_US, &held));
    EXPECT_EQ(held, 0);
    EXPECT_EQ(h.next_look(t0 + BriefHold::HOLD_US), INT64_MAX);

    h.modifier(decoded("\x1b[57441;2u"));   // kitty: left Shift down
    EXPECT_EQ(h.source(), HeldModifiers::Source::KITTY);
    ASSERT_TRUE(h.changed(t0, &held));
    EXPECT_EQ(held, HELD_LEFT_SHIFT);
    EXPECT_TRUE(h.keys_down());
    h.key(decoded("\x1b[1;6A"), t0);          // no longer a source
    EXPECT_FALSE(h.changed(t0, &held));
    EXPECT_EQ(h.next_look(t0), INT64_MAX);
    EXPECT_TRUE(h.released_elsewhere());
    ASSERT_TRUE(h.changed(t0, &held));
    EXPECT_EQ(held, 0);
    EXPECT_FALSE(h.keys_down());
}

}  // namespace
}  // namespace pc::host
