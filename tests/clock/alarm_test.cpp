// The alarm: setting and disabling it, the foreground alarm, the background ring of the timer
// routine with its banner and sound cycle, and the Quit question.
#include <gtest/gtest.h>

#include "pc/bios_timer.h"
#include "tests/clock/clock_rig.h"

namespace clock_test {
namespace {

using testing_support::RigOptions;

// Runs the clock program on a headless machine with virtual time and checks its alarm through the
// screen, the speaker log, the work file and the state in clk. A test may first store an alarm in
// the work file; it then queues keys, held shift keys, time steps and callbacks on fe(), and run()
// plays that script. Callbacks therefore see the program in mid-run, while checks placed after
// run() see what it left behind.
constexpr uint8_t HOTKEY = pc::HELD_CTRL | pc::HELD_LEFT_SHIFT;

// The caller owns the rig, and the tests hold it in a unique_ptr. The work file is written before
// run(), so the program finds the alarm already set when it starts. The time is copied with its
// null, 9 bytes in all, but the note without one, so the spaces of default_work follow it; the
// note must fit the 53-character field.
ClockRig* rig_with_alarm(const RigOptions& o, const char* time, const char* note) {
    auto* c = new ClockRig(o);
    work_file_image w = default_work();
    std::memcpy(w.alarm.alarm_time, time, 9);
    std::memcpy(w.alarm.alarm_note, note, std::strlen(note));
    c->write_work(w);
    return c;
}

// A start time in December 2026, on the 22nd unless another day is given.
RigOptions at(int h, int m, int s, int day = 22) {
    RigOptions o;
    o.start_local_us = pc::host::local_time_us(2026, 12, day, h, m, s);
    return o;
}

// Times (ms of machine time) at which a tone of hz started.
std::vector<int64_t> tone_starts(const ClockRig& c, uint32_t hz) {
    std::vector<int64_t> out;
    // An entry counts when it switches the tone on at this pitch; its time is cut from
    // microseconds to whole milliseconds.
    for (const auto& t : c.rig.machine.speaker_log)
        if (t.on && t.hz == hz) out.push_back(t.at_us / 1000);
    return out;
}

TEST(Alarm, ArmingConvertsTheTimeToTicks) {
    struct Case { const char* time; int32_t ticks; };
    // 07:30:00 is 27000 seconds, which at about 18.2065 timer ticks a second gives 491574.
    // Midnight gives 0, so tick 0 is a real alarm time and cannot stand for no alarm.
    const Case cases[] = {{"07:30:00", 491574}, {"00:00:00", 0}, {"00:00:01", 18}, {"23:59:59", 1573021}};
    for (const Case& t : cases) {
        ClockRig c;
        c.fe().call([&] {
            std::memcpy(clk.alarm.alarm_time, t.time, 9);
            arm_alarm();
            EXPECT_EQ(clk.alarm_ticks, t.ticks) << t.time;
            std::memcpy(clk.alarm.alarm_time, OFF_TEXT, 9);
            disarm_alarm();
            arm_alarm();   // an alarm that is not set stays disarmed
            EXPECT_EQ(clk.alarm_ticks, ALARM_DISARMED);
        });
        c.run();
    }
}

TEST(Alarm, SetFromItsRowThenDisabled) {
    ClockRig c;
    c.fe().keys("a").call([&] {
        EXPECT_EQ(c.text(23, 2, 38), "Enter new time (or ESC for no change):");
        EXPECT_EQ(c.text(23, 41, 8), "00:00:00");
    });
    // The four digits go over the offered 00:00:00 and pass the colon by themselves, so the
    // seconds keep their 00.
    c.fe().keys("0730").key(pc::KEY_ENTER).call([&] {
        EXPECT_EQ(c.text(13, 11, 8), "07:30:00");
        EXPECT_EQ(c.text(23, 2, 20), "Enter note (or ESC):");
    });
    c.fe().keys("Standup").key(pc::KEY_ENTER).call([&] {
        EXPECT_EQ(c.text(13, 20, 8), "Standup ");
        EXPECT_EQ(c.text(23, 2, 20), "Select FUNCTION with");
    });
    // With an alarm set, the same key asks about disabling it instead of asking for a time.
    c.fe().keys("a").call([&] { EXPECT_EQ(c.text(23, 2, 28), "Disable current alarm (Y/N)?"); });
    // The x is no answer: it beeps and the question stays open for the n, which keeps the alarm.
    c.fe().keys("xn").call([&] { EXPECT_EQ(c.text(13, 11, 8), "07:30:00"); });
    c.fe().keys("ay");
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(c.text(13, 11, 8), "OFF     ");
    EXPECT_EQ(c.beeps(), 1);   // the x
    EXPECT_EQ(c.text(22, 34, 10), " DIALOGUE ");
}

TEST(Alarm, EscAtTheTimeSetsNoAlarmAndEscAtTheQuestionKeepsIt) {
    ClockRig c;
    std::string after_esc, hint_after_esc, kept, hint_after_question;
    c.fe().keys("a").key(pc::KEY_ESC).call([&] {
        after_esc = c.text(13, 11, 8);
        hint_after_esc = c.text(23, 2, 20);
    });
    // ESC means something different at each prompt: at the time it gives up the alarm, at the note
    // it keeps the alarm with a blank note, and at the disable question it counts as No.
    c.fe().keys("a0730").key(pc::KEY_ENTER).key(pc::KEY_ESC);   // set, with no note
    c.fe().keys("a").key(pc::KEY_ESC).call([&] {
        kept = c.text(13, 11, 8);
        hint_after_question = c.text(23, 2, 20);
    });
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(after_esc, "OFF     ");
    EXPECT_EQ(hint_after_esc, "Select FUNCTION with");
    EXPECT_EQ(kept, "07:30:00");
    EXPECT_EQ(hint_after_question, "Select FUNCTION with");
    EXPECT_STREQ(clk.alarm.alarm_time, "07:30:00");
    EXPECT_EQ(c.beeps(), 0);
}

TEST(Alarm, OneShiftKeyOfTheHotkeyDoesNotStopIt) {
    std::unique_ptr<ClockRig> c(rig_with_alarm(at(9, 0, 0), "09:00:05", "Call the bank"));
    std::string after_ctrl;
    // The alarm is due after 5 seconds, so at 6 it has been ringing for about one. Ctrl alone is
    // then held for 2 seconds, many timer ticks, and the ALARM line must still be there.
    c->fe().advance_ms(6000).hold(pc::HELD_CTRL).advance_ms(2000).hold(0).advance_ms(100);
    c->fe().call([&] { after_ctrl = c->text(23, 2, 5); });
    c->fe().hold(HOTKEY).advance_ms(200).hold(0).advance_ms(100);
    ASSERT_EQ(c->run(), -1);
    EXPECT_EQ(after_ctrl, "ALARM");
    EXPECT_EQ(c->text(13, 11, 8), "OFF     ");
}

TEST(Alarm, ForegroundAlarmDoubleBeepsUntilTheHotkey) {
    std::unique_ptr<ClockRig> c(rig_with_alarm(at(9, 0, 0), "09:00:05", "Call the bank"));
    std::string row23;
    bool blinking = false;
    c->fe().advance_ms(6000).call([&] {
        row23 = c->row(23);
        // Both the cell at row 19 and the alarm line blink (87h); the last check of this test
        // finds row 19 back at bright white, 0Fh.
        blinking = c->rig.attr(19, 57) == 0x87 && c->rig.attr(23, 2) == 0x87;
        EXPECT_EQ(c->text(22, 0, 80), std::string(80, ' ')) << "the box frame is blanked too";
    });
    std::string time_then = "x";
    c->fe().call([&] { time_then = c->text(1, 13, 8); });
    // Five more seconds show that the ringing does not hold up the clock display, and give the
    // speaker log time for at least three pairs of beeps.
    c->fe().advance_ms(5000).call([&] {
        EXPECT_NE(c->text(1, 13, 8), time_then) << "the screen keeps refreshing";
        EXPECT_EQ(c->text(23, 2, 5), "ALARM");
    });
    c->fe().hold(HOTKEY).advance_ms(200).hold(0).advance_ms(100);
    ASSERT_EQ(c->run(), -1);
    EXPECT_EQ(row23.substr(2, 5), "ALARM");
    EXPECT_EQ(row23.substr(8, 13), "Call the bank");
    EXPECT_EQ(row23.substr(64, 14), " Press HOTKEY ");
    EXPECT_TRUE(blinking);
    std::vector<int64_t> starts = tone_starts(*c, 1000);
    // Stops here when there are too few beeps, since the checks below index the list. Starts 0 and
    // 1 are the first pair, 2 and 3 the second, 4 and 5 the third.
    ASSERT_GE(starts.size(), 6u);
    // Two beeps 100 ms apart, the pair again about every 1.8 s.
    EXPECT_EQ(starts[1] - starts[0], 100);
    EXPECT_NEAR(double(starts[2] - starts[0]), 1800, 120);
    EXPECT_NEAR(double(starts[4] - starts[2]), 1800, 120);
    // The hotkey also clears the alarm, so it does not ring again the next day.
    EXPECT_EQ(c->text(13, 11, 8), "OFF     ");
    EXPECT_EQ(c->text(23, 2, 20), "Select FUNCTION with");
    EXPECT_EQ(c->rig.attr(19, 57), 0x0F);
}

TEST(Alarm, MidnightRingsInTheForeground) {
    std::unique_ptr<ClockRig> c(rig_with_alarm(at(23, 59, 58), "00:00:00", "New day"));
    std::string row23;
    // 2.5 seconds from 23:59:58 reach half a second past midnight, so the alarm time is
    // numerically below the start time and is met only after the day has rolled over.
    c->fe().advance_ms(2500).call([&] { row23 = c->row(23); }).hold(HOTKEY).advance_ms(100).hold(0);
    ASSERT_EQ(c->run(), -1);
    EXPECT_EQ(row23.substr(2, 13), "ALARM New day");
}

// The background alarm: armed while the OS Gateway waits for a command (no refresh runs
// there), rung by the timer routine.
struct BackgroundCase {
    // The wall clock at the start; both callers choose it 5 seconds before the alarm time.
    int h, m, s;
    const char* time;
};

void background_alarm(const BackgroundCase& t) {
    std::unique_ptr<ClockRig> c(rig_with_alarm(at(t.h, t.m, t.s), t.time, "Standup"));
    std::string banner;
    uint8_t banner_attr = 0;
    std::vector<int64_t> hz1000, hz650;
    // The alarm is due 5 seconds into the 8, which leaves about 3 seconds of ringing. That is
    // enough for the second round of tones, due some 2.6 seconds after the first.
    c->fe().keys("o").advance_ms(8000).call([&] {
        banner = c->row(0);
        banner_attr = c->rig.attr(0, 40);
        EXPECT_EQ(clk.alarm_ringing, 1);
    });
    // 100 ms is longer than one timer tick of about 55 ms, so the timer routine gets to see the
    // held keys.
    c->fe().hold(HOTKEY).advance_ms(100).call([&] {
        EXPECT_EQ(clk.alarm_ringing, 0);
        EXPECT_EQ(c->row(0), std::string(80, ' ')) << "row 0 put back";
        hz1000 = tone_starts(*c, 1000);
        hz650 = tone_starts(*c, 650);
    });
    // The 3 seconds of silence are longer than one sound cycle, so a ring that went on would add
    // tones to the log. ESC then leaves the gateway, and the clock panel can be read again.
    c->fe().hold(0).advance_ms(3000).key(pc::KEY_ESC);
    ASSERT_EQ(c->run(), -1);
    // The banner fills the row exactly: 20 characters with the note, 46 spaces and 14 for the
    // hotkey text make 80.
    EXPECT_EQ(banner, " ALARM CLOCK Standup" + std::string(46, ' ') + " PRESS HOTKEY ");
    EXPECT_EQ(banner_attr, 0xF0);
    // The ring: 1000, 650, 1000, 650 on four ticks, silence, again 47 ticks later.
    ASSERT_GE(hz1000.size(), 4u);
    ASSERT_GE(hz650.size(), 4u);
    // One tick is about 55 ms: 650 Hz follows 1000 Hz by one tick, and the second 1000 Hz comes
    // after two, about 110 ms.
    EXPECT_LT(hz650[0] - hz1000[0], 60);
    EXPECT_LT(hz1000[1] - hz1000[0], 120);
    // Each round has two 1000 Hz tones, so entry 2 opens the second round, 47 ticks or about 2581
    // ms after the first.
    EXPECT_NEAR(double(hz1000[2] - hz1000[0]), 47 * 54.925, 60);
    EXPECT_EQ(tone_starts(*c, 1000).size(), hz1000.size()) << "silent after the hotkey";
    EXPECT_FALSE(c->rig.machine.tone_on);
    EXPECT_EQ(c->text(13, 11, 8), "OFF     ");
    EXPECT_EQ(clk.alarm_ticks, ALARM_DISARMED);
}

TEST(Alarm, BackgroundRingWithBannerAndSoundCycle) {
    background_alarm({7, 29, 55, "07:30:00"});
}

TEST(Alarm, BackgroundRingAtMidnightTickZero) {
    // The BIOS tick count starts again from 0 at midnight, so this alarm is due on the very tick
    // of the wrap.
    background_alarm({23, 59, 55, "00:00:00"});
}

// Over a graphics screen (a character byte 0 after the first cell) the ring is sound only:
// row 0 is neither saved nor written, and the hotkey still stops it.
TEST(Alarm, BackgroundRingOverAGraphicsScreenSoundsOnly) {
    std::unique_ptr<ClockRig> c(rig_with_alarm(at(7, 29, 55), "07:30:00", "Standup"));
    pc::Machine& m = c->rig.machine;
    std::vector<uint8_t> graphic, while_ringing, after_hotkey;
    // The -1 fits neither expected value, so the checks fail if the callback never runs.
    int ringing = -1, saved = -1;
    size_t tones_ringing = 0;
    c->fe().keys("o").call([&] {
        // Puts a 0 in the character byte of row 12, column 40, at offset 2000. The copy is taken
        // after this, so the later comparisons include the changed cell.
        m.video[(12 * 80 + 40) * 2] = 0;
        graphic.assign(m.video, m.video + 4000);
    });
    c->fe().advance_ms(8000).call([&] {
        while_ringing.assign(m.video, m.video + 4000);
        ringing = clk.alarm_ringing;
        saved = clk.banner_saved;
        tones_ringing = tone_starts(*c, 1000).size();
    });
    c->fe().hold(HOTKEY).advance_ms(100).call([&] { after_hotkey.assign(m.video, m.video + 4000); });
    c->fe().hold(0).advance_ms(3000).call([&] {
        EXPECT_EQ(tone_starts(*c, 1000).size(), tones_ringing) << "silent after the hotkey";
    });
    ASSERT_EQ(c->run(), -1);
    EXPECT_EQ(ringing, 1);
    EXPECT_EQ(saved, 0);
    EXPECT_GE(tones_ringing, 4u);
    EXPECT_TRUE(while_ringing == graphic) << "no banner over a graphics screen";
    EXPECT_TRUE(after_hotkey == graphic);
    EXPECT_EQ(clk.alarm_ringing, 0);
    EXPECT_STREQ(clk.alarm.alarm_time, "OFF     ");
}

TEST(Alarm, QuitWithAnAlarmSetAsksFirst) {
    std::unique_ptr<ClockRig> c(rig_with_alarm({}, "18:00:00", "Home"));
    c->fe().keys("q").call([&] {
        EXPECT_EQ(c->text(23, 2, 69), "Alarm inoperable in nonTSR exit. Disable alarm and quit anyway (Y/N)?");
    });
    c->fe().keys("zn").call([&] { EXPECT_EQ(c->text(23, 2, 20), "Select FUNCTION with"); });
    // ESC at the question is a No as well; only the y of the third q ends the program, and run()
    // then returns 0.
    c->fe().keys("q").key(pc::KEY_ESC).keys("qy");
    ASSERT_EQ(c->run(), 0);
    EXPECT_EQ(c->beeps(), 3 + 1);   // one for each question, one for the z
    // The confirmed quit stored OFF in the work file, so the alarm is not set at the next start.
    EXPECT_EQ(c->work().alarm.alarm_time[0], 'O');
    // Option Q does not ask.
    std::unique_ptr<ClockRig> d(rig_with_alarm({}, "18:00:00", "Home"));
    // Leaving through /q keeps the alarm in the file.
    ASSERT_EQ(d->run({"CHRONTBP", "/q"}), 0);
    EXPECT_STREQ(d->work().alarm.alarm_time, "18:00:00");
}

}  // namespace
}  // namespace clock_test
