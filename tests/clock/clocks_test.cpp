// The clocks on virtual time: elapsed-time arithmetic, the clock and ALL-clocks commands,
// notes and codes.
#include <gtest/gtest.h>

#include "tests/clock/clock_rig.h"

namespace clock_test {
namespace {

using testing_support::RigOptions;

// Checks the nine clocks of the panel on virtual time: how elapsed time is added up and shown,
// what the commands for one clock and for all clocks do, and how notes and codes are typed. Each
// panel test queues keys and time steps on fe() and lets run() play them, then reads the screen or
// clk. Clock n is clk.clocks[n - 1] and stands on screen row n + 3, with its time at column 11,
// its note at 20 and its code at 74.
TEST(Clocks, FormatHmsTakesHoursModulo24) {
    struct Case { int32_t s; const char* text; };
    // Whole days drop out: 86405 seconds are one day and 5 seconds and show as 00:00:05. A
    // negative time shows as zero and does not wrap back to 23:59:55.
    const Case cases[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {3600 + 61, "01:01:01"}, {86399, "23:59:59"},
        {86400 + 5, "00:00:05"}, {25 * 3600, "01:00:00"}, {-5, "00:00:00"},
    };
    for (const Case& c : cases) {
        char out[9];
        format_hms(c.s, out);
        EXPECT_STREQ(out, c.text) << c.s;
    }
}

TEST(Clocks, StartPauseStartAddsOnlyTheRunningTime) {
    ClockRig c;
    std::string first_second;
    c.fe().keys("1s").call([&] { first_second = c.text(4, 11, 8); });
    // 10 seconds before the pause and 5 after it make 15; the 20 paused seconds do not count. The
    // p and s need no clock number because the clock's menu stays open.
    c.fe().advance_ms(10000).keys("p").advance_ms(20000).keys("s").advance_ms(5000);
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(first_second, "OFF     ") << "a clock started less than a second ago";
    EXPECT_EQ(c.text(4, 11, 8), "00:00:15");
    EXPECT_EQ(uint16_t(clk.clocks[0].running), 1);
}

TEST(Clocks, StartOnARunningClockAndPauseOnAPausedOneChangeNothing) {
    ClockRig c;
    std::string first;
    // START again on a running clock: it keeps counting from its first start.
    c.fe().keys("1s").advance_ms(10000).keys("s").advance_ms(5000).call([&] { first = c.text(4, 11, 8); });
    c.fe().keys("p").key(pc::KEY_ESC);
    // PAUSE again on a paused clock adds nothing; two runs with two pauses add up.
    c.fe().keys("2s").advance_ms(10000).keys("p").advance_ms(20000).keys("p");
    // The second run brings clock 2 to 10 + 5 = 15 seconds, and the 3 seconds after its last pause
    // add nothing.
    c.fe().keys("s").advance_ms(5000).keys("p").key(pc::KEY_ESC).advance_ms(3000);
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(first, "00:00:15");
    EXPECT_EQ(c.text(4, 11, 8), "00:00:15");
    EXPECT_EQ(c.text(5, 11, 8), "00:00:15");
    EXPECT_EQ(int32_t(clk.clocks[1].accumulated), 15);
}

TEST(Clocks, ResetOfAllClocksLeavesAgainTheNoteOfTheLastSingleReset) {
    ClockRig c;
    c.fe().keys("1nfirst note").key(pc::KEY_ENTER).keys("cone").key(pc::KEY_ENTER);
    c.fe().keys("sr").key(pc::KEY_ENTER).key(pc::KEY_ESC);                // RESET of clock 1
    // Clock 2 gets a note and code of its own and is never reset singly, so if the reset of all
    // clocks recorded a note, AGAIN would bring back this one.
    c.fe().keys("2nsecond note").key(pc::KEY_ENTER).keys("ctwo").key(pc::KEY_ENTER).keys("s").key(pc::KEY_ESC);
    c.fe().keys("gr").key(pc::KEY_ENTER);                                  // RESET of all clocks
    c.fe().keys("3a").key(pc::KEY_ESC);                                    // AGAIN
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(c.text(5, 20, 12), "            ");
    EXPECT_EQ(c.text(6, 20, 12), "first note  ");
    EXPECT_EQ(c.text(6, 74, 6), "ONE   ");
}

TEST(Clocks, RunningPastMidnight) {
    RigOptions o;
    o.start_local_us = pc::host::local_time_us(2026, 12, 31, 23, 59, 50);
    ClockRig c(o);
    c.fe().keys("1s").advance_ms(20000);
    ASSERT_EQ(c.run(), -1);
    // The elapsed time spans the change of day and year: 10 seconds before midnight and 10 after.
    EXPECT_EQ(c.text(4, 11, 8), "00:00:20");
    EXPECT_EQ(c.text(1, 35, 8), "01/01/27");
    EXPECT_EQ(c.text(1, 13, 8), "00:00:10");
}

TEST(Clocks, TwentyFourHoursAndFiveSecondsShowAsFiveSeconds) {
    ClockRig c;
    int32_t now = 0;
    // The time is read inside a first run; the second rig begins at the same default moment, so
    // the two agree.
    c.fe().call([&] { now = calendar_now(); });
    ASSERT_EQ(c.run(), -1);
    ClockRig d;
    work_file_image w = default_work();
    w.clocks[0].running = 1;
    // A start one day and 5 seconds back: 86405 modulo 86400 leaves 5.
    w.clocks[0].start_time = now - 86405;
    std::memcpy(w.clocks[0].time_text, "00:00:00", 9);
    d.write_work(w);
    ASSERT_EQ(d.run(), -1);
    EXPECT_EQ(d.text(4, 11, 8), "00:00:05");
}

TEST(Clocks, AgainReusesTheLastResetNoteAndCodeOnlyOnAnOffClock) {
    ClockRig c;
    c.fe().keys("1nWriting the manual").key(pc::KEY_ENTER).keys("cabc").key(pc::KEY_ENTER);
    c.fe().keys("s").advance_ms(3000).keys("r").key(pc::KEY_ENTER).key(pc::KEY_ESC);
    // AGAIN takes the note and code of the clock just reset and also starts clock 2, which
    // therefore shows 2 seconds at the end.
    c.fe().keys("2a").advance_ms(2000);
    c.fe().keys("a");   // now running: only a beep
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(c.text(4, 11, 8), "OFF     ");
    EXPECT_EQ(c.text(4, 74, 6), "NONE  ");
    EXPECT_EQ(c.text(5, 20, 19), "Writing the manual ");
    EXPECT_EQ(c.text(5, 74, 6), "ABC   ");
    EXPECT_EQ(c.text(5, 11, 8), "00:00:02");
    EXPECT_EQ(c.beeps(), 1);
}

TEST(Clocks, UniqueStartAllAndPauseAll) {
    ClockRig c;
    // Clocks 1 and 5 run, clock 3 is paused at 2 s.
    c.fe().keys("3s").advance_ms(2000).keys("p").key(pc::KEY_ESC);
    c.fe().keys("1s").key(pc::KEY_ESC).keys("5s").key(pc::KEY_ESC).advance_ms(4000);
    // UNIQUE starts clock 2 and pauses the running clocks 1 and 5; clock 3 keeps its 2 seconds.
    c.fe().keys("2u").key(pc::KEY_ESC).advance_ms(3000);
    c.fe().call([&] {
        EXPECT_EQ(uint16_t(clk.clocks[0].running), 0);
        EXPECT_EQ(uint16_t(clk.clocks[4].running), 0);
        EXPECT_EQ(uint16_t(clk.clocks[1].running), 1);
        EXPECT_EQ(c.text(6, 11, 8), "00:00:02");
        EXPECT_EQ(c.text(5, 11, 8), "00:00:03");
    });
    // START for all wakes the clocks that already hold a time and leaves those showing OFF alone.
    // Clock 3 goes on from 2 seconds and reaches 3 before the pause.
    c.fe().keys("gs").advance_ms(1000).call([&] {
        for (int i : {0, 1, 2, 4}) EXPECT_EQ(uint16_t(clk.clocks[i].running), 1) << i;
        for (int i : {3, 5, 6, 7, 8}) EXPECT_EQ(clk.clocks[i].time_text[0], 'O') << i;
    });
    c.fe().keys("p").advance_ms(5000);
    ASSERT_EQ(c.run(), -1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(uint16_t(clk.clocks[i].running), 0) << i;
    EXPECT_EQ(c.text(6, 11, 8), "00:00:03");
    EXPECT_EQ(c.text(23, 2, 10), "ALL clocks") << "S and P stay in the sub-menu";
}

TEST(Clocks, ResetAllNeedsConfirmationAndKeepsTheLastNote) {
    ClockRig c;
    c.fe().keys("1s").key(pc::KEY_ESC).keys("2nabc").key(pc::KEY_ENTER).keys("s").key(pc::KEY_ESC);
    c.fe().advance_ms(2000).keys("gr").call([&] {
        EXPECT_EQ(c.text(23, 2, 28), "This function RESETS CLOCKS.");
    });
    c.fe().key(k('x')).key(pc::KEY_ESC);   // x beeps, ESC aborts
    c.fe().call([&] { EXPECT_EQ(uint16_t(clk.clocks[0].running), 1); });
    // The question comes up anew after the abort, and this time ENTER confirms it.
    c.fe().keys("gr").key(pc::KEY_ENTER);
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(c.beeps(), 1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(clk.clocks[i].time_text[0], 'O');
    // No clock was reset singly here, so the remembered code and note are still NONE and blank,
    // not the abc of clock 2.
    EXPECT_EQ(clk.last_code[0], 'N');
    EXPECT_EQ(clk.last_note[0], ' ');
    EXPECT_EQ(c.text(23, 2, 20), "Select FUNCTION with") << "R leaves the sub-menu";
    EXPECT_EQ(c.text(5, 20, 3), "   ");
}

TEST(Clocks, CodeEntryUpperCaseWithoutSpaces) {
    struct Case { std::string typed; bool esc; const char* code; int beeps; };
    // The clock starts with the code OLD, which tells an entry given up with ESC (OLD stays) from
    // an empty one ended with ENTER (it becomes NONE).
    const Case cases[] = {
        {"ab d", false, "ABD   ", 1},
        {"", false, "NONE  ", 0},
        {"xy", true, "OLD   ", 0},
        {"abcdefgh", false, "ABCDEF", 0},   // the sixth character ends the entry
        {"ab\b\bz", false, "Z     ", 0},
    };
    for (const Case& t : cases) {
        ClockRig c;
        work_file_image w = default_work();
        std::memcpy(w.clocks[0].code, "OLD   ", 7);
        c.write_work(w);
        c.fe().keys("1c").keys(t.typed);
        if (t.esc) c.fe().key(pc::KEY_ESC);
        else if (t.typed.size() < 6) c.fe().key(pc::KEY_ENTER);
        c.fe().key(pc::KEY_ESC);
        ASSERT_EQ(c.run(), -1);
        EXPECT_STREQ(clk.clocks[0].code, t.code) << t.typed;
        EXPECT_EQ(c.text(4, 74, 6), t.code) << t.typed;
        // In the eight-letter case the entry is over after f, so g and h reach the menu as
        // commands and beep once each.
        EXPECT_EQ(c.beeps(), t.beeps + (t.typed.size() > 6 ? 2 : 0)) << t.typed;
    }
}

TEST(Clocks, NoteEntryTakesPrintableCharactersOnly) {
    ClockRig c;
    // Ctrl+Backspace (7Fh) and Ctrl+A (01h) beep and leave nothing in the note.
    c.fe().keys("1na").key(0x0E7F).keys("b").key(0x1E01).keys("c").key(pc::KEY_ENTER).key(pc::KEY_ESC);
    ASSERT_EQ(c.run(), -1);
    // The space in fourth place shows that neither refused key left a character behind.
    EXPECT_EQ(std::string(clk.clocks[0].note, 4), "abc ");
    EXPECT_EQ(c.text(4, 20, 4), "abc ");
    EXPECT_EQ(c.beeps(), 2);
}

TEST(Clocks, NoteEntryEndsAtThe53rdCharacter) {
    ClockRig c;
    std::string note(53, 'n');
    // Different letters at both ends make a lost or shifted character show up.
    note[0] = 'A';
    note[52] = 'Z';
    bool cursor_shown = false;
    // Bit 5 of the cursor's start line switches it off, so a clear bit means the cursor is visible
    // during entry.
    c.fe().keys("1n").call([&] { cursor_shown = !(c.rig.machine.cursor_start & 0x20); });
    c.fe().keys(note).call([&] {
        EXPECT_EQ(c.text(23, 2, 30), "  Select: AGAIN  UNIQUE FILE  ") << "no ENTER needed";
    });
    c.fe().key(pc::KEY_ESC);
    ASSERT_EQ(c.run(), -1);
    EXPECT_TRUE(cursor_shown);
    // Building the string from the field needs a null after the 53rd character, so this also
    // checks that a full note is still terminated.
    EXPECT_EQ(std::string(clk.clocks[0].note), note);
    EXPECT_EQ(c.text(4, 20, 53), note);
    EXPECT_TRUE(c.rig.machine.cursor_start & 0x20) << "hidden again";
}

}  // namespace
}  // namespace clock_test
