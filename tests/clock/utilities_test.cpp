// Utilities: the time and date entry, setting the DOS clock without disturbing the clocks,
// COM: Reentry and the hotkey dialogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "pc/dos_clock.h"
#include "pc/dos_process.h"
#include "tests/clock/clock_rig.h"

namespace clock_test {
namespace {

using testing_support::RigOptions;

// Starts the rig on 22 December 2026, the same date a default rig shows, so only the time of day
// differs between tests.
RigOptions at(int h, int m, int s) {
    RigOptions o;
    o.start_local_us = pc::host::local_time_us(2026, 12, 22, h, m, s);
    return o;
}

// Runs edit_time_text inside the program on an offered text and returns what it gave.
struct Entry {
    // Holds the result of edit_time_text: 1 when the text was taken, 0 when ESC ended the entry,
    // and -1 if the call never returned.
    int accepted;
    std::string text;
    int beeps;
};
// The queued step calls edit_time_text from inside the running program, and the entry then reads
// the keys queued after that step. Nothing happens until run(), which must come before the return
// because the step fills e by reference.
Entry enter(int kind, const char* offered, const std::vector<uint16_t>& keys) {
    ClockRig c;
    Entry e{-1, "", 0};
    c.fe().call([&] {
        char buf[9] = {};   // an offered text shorter than 8 characters ends in zero bytes
        std::memcpy(buf, offered, std::min<size_t>(std::strlen(offered), 8));
        e.accepted = edit_time_text(buf, kind);
        e.text = buf;
        e.beeps = c.beeps();
        // Ends the program as soon as the entry returns, so a leftover key, such as the ESC below
        // after a completed entry, never reaches the menu.
        pc::dos_terminate(0);
    });
    for (uint16_t k : keys) c.fe().key(k);
    c.fe().key(pc::KEY_ESC);   // ends an entry the keys left open
    c.run();
    return e;
}

std::vector<uint16_t> digits(const std::string& s) {
    std::vector<uint16_t> out;
    for (char ch : s) out.push_back(k(ch));
    return out;
}

TEST(TimeEntry, DigitRulesAndEnter) {
    struct Case { int kind; const char* offered; std::vector<uint16_t> keys; int accepted; const char* text; int beeps; };
    const uint16_t ENTER = pc::KEY_ENTER;
    // An accepted value of 0 with no beep means that every digit was allowed but the entry was
    // still open when the final ESC came; the offered text is then back unchanged. The row with
    // the moves runs so: Right twice goes from position 0 to 1 to 3, 4 gives 10:40:30, Backspace
    // twice goes back to 1, 2 gives 12:40:30, and End then 9 gives 12:40:39. Filling the last
    // position ends the entry without ENTER.
    const Case cases[] = {
        {TIME_ENTRY, "10:20:30", {k('2'), k('5')}, 0, "10:20:30", 1},           // 2 then 5 beeps
        {TIME_ENTRY, "10:20:30", {k('2'), k('3'), ENTER}, 1, "23:20:30", 0},
        {TIME_ENTRY, "10:20:30", {k('1'), k('9'), ENTER}, 1, "19:20:30", 0},
        {TIME_ENTRY, "10:20:30", {k('2'), k('4')}, 0, "10:20:30", 1},           // no hour 24
        {TIME_ENTRY, "10:20:30", {k('1'), k('1'), k('6')}, 0, "10:20:30", 1},   // a minute of 6x
        {TIME_ENTRY, "10:20:30", digits("11206"), 0, "10:20:30", 1},            // a second of 6x
        {TIME_ENTRY, "10:20:30", {k('1'), k('1'), ENTER}, 1, "11:20:30", 0},    // the rest kept
        {TIME_ENTRY, "10:20:30", digits("235959"), 1, "23:59:59", 0},           // ends by itself
        {TIME_ENTRY, "OFF     ", {ENTER}, 1, "00:00:00", 0},
        {TIME_ENTRY, "10:20:30", {k('3')}, 0, "10:20:30", 1},
        // Moving: Right skips the separator, Backspace goes back over it, Home and End.
        {TIME_ENTRY, "10:20:30", {pc::KEY_RIGHT, pc::KEY_RIGHT, k('4'), pc::KEY_BACKSPACE, pc::KEY_BACKSPACE,
                                  k('2'), pc::KEY_END, k('9')}, 1, "12:40:39", 0},
        {TIME_ENTRY, "10:20:30", {pc::KEY_LEFT, pc::KEY_HOME, k('0'), ENTER}, 1, "00:20:30", 1},
        {DATE_ENTRY, "06/15/26", {k('1'), k('3')}, 0, "06/15/26", 1},           // 1 then 3 beeps
        {DATE_ENTRY, "06/15/26", digits("000126"), 1, "00/01/26", 0},         // DOS refuses month 00
        {DATE_ENTRY, "06/15/26", {k('1'), ENTER}, 0, "06/15/26", 1},            // ENTER beeps in a date
        {DATE_ENTRY, "06/15/26", digits("122526"), 1, "12/25/26", 0},           // a 2026 date
        {DATE_ENTRY, "06/15/26", digits("0229") , 0, "06/15/26", 0},
        {DATE_ENTRY, "06/15/26", digits("0331") , 0, "06/15/26", 0},
        {DATE_ENTRY, "06/15/26", digits("0332") , 0, "06/15/26", 1},
        {DATE_ENTRY, "06/15/26", digits("0300") , 0, "06/15/26", 1},
        {DATE_ENTRY, "", digits("010180"), 1, "01/01/80", 0},
    };
    for (const Case& t : cases) {
        Entry e = enter(t.kind, t.offered, t.keys);
        SCOPED_TRACE(testing::Message() << t.offered << " -> " << t.text);
        EXPECT_EQ(e.accepted, t.accepted);
        EXPECT_EQ(e.text, t.text);
        EXPECT_EQ(e.beeps, t.beeps);
    }
}

TEST(SystemTime, ANewTimeKeepsTheClocksElapsedTimes) {
    ClockRig c(at(10, 20, 30));
    // Clock 1 paused at 5 s, clock 2 running for 10 s.
    c.fe().keys("1s").advance_ms(5000).keys("p").key(pc::KEY_ESC).keys("2s").advance_ms(10000);
    c.fe().key(pc::KEY_ESC).keys("us").keys("1430").key(pc::KEY_ENTER);   // 14:30:30
    c.fe().key(pc::KEY_ESC).advance_ms(2000);   // no new date
    // A result of -1 means that the keys ran out while the program was still waiting, so its
    // screen and clk can be examined as they stood.
    ASSERT_EQ(c.run(), -1);
    pc::DosTime t = pc::dos_get_time();
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(t.minute, 30);
    EXPECT_EQ(c.text(1, 13, 5), "14:30");
    EXPECT_EQ(uint16_t(clk.clocks[0].running), 1) << "a paused clock runs after a time change";
    EXPECT_EQ(uint16_t(clk.clocks[1].running), 1);
    // Clock 1 had 5 s and clock 2 had 10 s before the change, and both run for the 2 s after it: 7
    // and 12. The Elapsed Time goes from 15 to 17, so the jump of about four hours is counted
    // nowhere.
    EXPECT_EQ(c.text(4, 11, 8), "00:00:07");
    EXPECT_EQ(c.text(5, 11, 8), "00:00:12");
    EXPECT_EQ(c.text(1, 72, 8), "00:00:17") << "the Elapsed Time carries over";
    EXPECT_TRUE(c.has_work());
    EXPECT_EQ(c.text(23, 2, 20), "Select FUNCTION with") << "SYSTEM TIME leaves the sub-menu";
}

TEST(SystemTime, ANewDateUsesTheCenturyWindow) {
    ClockRig c;
    // ESC passes over the time entry, and the sixth digit ends the date entry by itself. The order
    // is month, day, year: 07, 04, 27.
    c.fe().keys("us").key(pc::KEY_ESC).keys("070427").advance_ms(1000);
    ASSERT_EQ(c.run(), -1);
    pc::DosDate d = pc::dos_get_date();
    EXPECT_EQ(d.year, 2027);
    EXPECT_EQ(d.month, 7);
    EXPECT_EQ(d.day, 4);
    EXPECT_EQ(c.text(1, 35, 8), "07/04/27");
}

TEST(SystemTime, ARefusedDateLeavesTheDosClockButTheClocksRunAgain) {
    ClockRig c;
    c.fe().keys("1s").advance_ms(2000).keys("p").key(pc::KEY_ESC);
    // The entry itself accepts month 00, so the refusal comes only when the date is set. By then
    // the paused clock has to be started again, and the work file is written all the same.
    c.fe().keys("us").key(pc::KEY_ESC).keys("000126").advance_ms(1000);
    ASSERT_EQ(c.run(), -1);
    pc::DosDate d = pc::dos_get_date();
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 22);
    EXPECT_EQ(d.year, 2026);
    EXPECT_EQ(uint16_t(clk.clocks[0].running), 1);
    EXPECT_TRUE(c.has_work());
}

TEST(SystemTime, EscapeTwiceChangesNothing) {
    ClockRig c;
    c.fe().keys("us").key(pc::KEY_ESC).key(pc::KEY_ESC).advance_ms(1000);
    ASSERT_EQ(c.run(), -1);
    // Unlike a refused date, two abandoned entries do not cause a save.
    EXPECT_FALSE(c.has_work());
    EXPECT_EQ(c.text(1, 35, 8), "12/22/26");
    EXPECT_EQ(c.text(1, 13, 8), "09:00:01");
}

TEST(SystemTime, OptionDStartsFromMidnight) {
    ClockRig c(at(15, 0, 0));
    // ENTER takes the offered time and ESC leaves the date. No digit is typed, so the midnight
    // found below comes from /d, and the start at 15:00 makes the change visible.
    c.fe().key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q");
    ASSERT_EQ(c.run({"CHRONTBP", "/d"}), 0);
    pc::DosTime t = pc::dos_get_time();
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
}

TEST(Options, ComReentryAnsweredYesAndNo) {
    ClockRig c;
    c.fe().keys("uc").call([&] {
        // In a text attribute, bit 7 makes the character blink: 0x87 marks the field being
        // changed, and 0x0F is its normal bright look.
        EXPECT_EQ(c.rig.attr(17, 63), 0x87);
        EXPECT_EQ(c.text(23, 2, 20), "Allow TSR hotkey ret");
    });
    // The x is no valid answer and causes the single beep counted at the end; the question stays
    // open for the y.
    c.fe().keys("xy").call([&] {
        EXPECT_EQ(c.text(17, 63, 12), "Unrestricted");
        EXPECT_EQ(c.rig.attr(17, 63), 0x0F);
        std::string w = c.rig.dir.read("CHRONTBP.W01");
        // The answer is saved at once, not at Quit. Bytes 4 and 5 hold com_reentry with the low
        // byte first, and the explicit length keeps the zero byte in the expected string.
        EXPECT_EQ(w.substr(4, 2), std::string("\x01\x00", 2));
    });
    c.fe().keys("cn");
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(c.beeps(), 1);
    // The two trailing blanks matter: they cover the end of the longer word Unrestricted.
    EXPECT_EQ(c.text(17, 63, 12), "Restricted  ");
    EXPECT_EQ(uint16_t(c.work().header.com_reentry), 0);
    EXPECT_EQ(c.text(23, 5, 11), "SYSTEM TIME") << "C stays in the sub-menu";
}

TEST(Options, HotkeyShiftKeysCountOnceSeen) {
    ClockRig c;
    c.fe().keys("uh").call([&] {
        EXPECT_EQ(c.text(23, 46, 4), "Ctrl");
        EXPECT_EQ(c.rig.attr(19, 57), 0x87);
    });
    // Pressed and let go at once: each still counts.
    c.fe().hold(pc::HELD_CTRL).hold(0).advance_ms(100).hold(pc::HELD_ALT).hold(0);
    // Reverse video (0x70) marks the keys already seen, here Ctrl and Alt, although both are up
    // again; the third name stays normal.
    c.fe().call([&] {
        EXPECT_EQ(c.rig.attr(23, 46), 0x70);
        EXPECT_EQ(c.rig.attr(23, 52), 0x70);
        EXPECT_EQ(c.rig.attr(23, 57), 0x07);
    });
    c.fe().key(pc::KEY_ENTER).advance_ms(100);
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(c.text(19, 57, 8), "Ctrl+Alt");
    // The mask adds 4 for Ctrl and 8 for Alt.
    EXPECT_EQ(uint16_t(c.work().header.hotkey_mask), 12);
    EXPECT_EQ(c.text(23, 5, 11), "SYSTEM TIME");
}

TEST(Options, HotkeyWithOneKeyWaitsForASecond) {
    ClockRig c;
    c.fe().keys("uh").hold(pc::HELD_CTRL).advance_ms(100).hold(0).key(pc::KEY_ENTER).advance_ms(500);
    c.fe().call([&] {
        EXPECT_EQ(c.text(23, 2, 10), "Press 2 or") << "still waiting";
        EXPECT_FALSE(c.has_work());
    });
    // No second ENTER follows: the second shift key completes the choice. Ctrl still counts from
    // before, so the mask is 4 + 1 = 5.
    c.fe().hold(pc::HELD_RIGHT_SHIFT).advance_ms(100).hold(0).advance_ms(100);
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(uint16_t(c.work().header.hotkey_mask), 5);
    EXPECT_EQ(c.text(19, 57, 11), "Ctrl+RShift");
}

TEST(Options, HotkeyEscapeKeepsTheOldOne) {
    ClockRig c;
    // Two keys are enough for a valid hotkey, so it is ESC alone that discards them. The mask
    // stays at 6, which is Ctrl (4) and left Shift (2).
    c.fe().keys("uh").hold(pc::HELD_ALT | pc::HELD_RIGHT_SHIFT).advance_ms(100).hold(0).key(pc::KEY_ESC);
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(uint16_t(clk.header.hotkey_mask), 6);
    EXPECT_EQ(c.text(19, 57, 11), "Ctrl+LShift");
    EXPECT_EQ(c.rig.attr(19, 57), 0x0F);
}

}  // namespace
}  // namespace clock_test
