// The machine's interrupts, clock, keyboard and speaker on the headless front end.
#include <gtest/gtest.h>

#include "pc/bios_keyboard.h"
#include "pc/bios_timer.h"
#include "pc/bda.h"
#include "pc/bios_video.h"
#include "pc/dos_clock.h"
#include "pc/dos_process.h"
#include "pc/keys.h"
#include "pc/printer.h"
#include "pc/speaker.h"
#include "pc/vectors.h"
#include "tests/support/headless_run.h"

using pc::host::local_time_us;
using testing_support::HeadlessRig;
using testing_support::RigOptions;

namespace {

int64_t seconds(int h, int m, int s) { return (int64_t(h) * 3600 + m * 60 + s) * 1000000LL; }

TEST(TickCount, FromTimeOfDay) {
    struct Case { int64_t us; uint32_t ticks; } cases[] = {
        {0, 0},
        {seconds(7, 30, 0), 491575},          // 27000 s x 1193180 / 65536 = 491575.6
        {seconds(12, 0, 0), 786520},
        {seconds(23, 59, 59) + 999999, pc::TICKS_PER_DAY - 1},   // never reaches the wrap
    };
    for (const Case& c : cases) EXPECT_EQ(pc::ticks_of_day(c.us), c.ticks) << c.us;
    // tick_start_us is the first microsecond of its tick
    for (uint32_t t : {1u, 491575u, 1573039u}) {
        EXPECT_EQ(pc::ticks_of_day(pc::tick_start_us(t)), t);
        EXPECT_EQ(pc::ticks_of_day(pc::tick_start_us(t) - 1), t - 1);
    }
}

std::vector<uint32_t> seen_ticks;
pc::Vector old_timer;
void record_tick(pc::Regs& r) {
    seen_ticks.push_back(pc::machine().bda_dword(pc::BDA_TICK_COUNT));
    pc::chain(old_timer, r);
}

TEST(Timer, EveryTickDeliveredInOrderAcrossMidnight) {
    RigOptions o;
    o.start_local_us = local_time_us(2026, 12, 22, 23, 59, 59);
    HeadlessRig rig(o);
    seen_ticks.clear();
    old_timer = pc::get_vector(pc::VEC_TIMER);
    pc::set_vector(pc::VEC_TIMER, pc::Vector{pc::far_ptr(0x2000, 0x0100), record_tick});
    uint32_t start = pc::machine().bda_dword(pc::BDA_TICK_COUNT);
    // A gap of two seconds with no service call at all, then one call.
    rig.fe.set_time(local_time_us(2026, 12, 23, 0, 0, 1));
    pc::dos_get_time();
    ASSERT_FALSE(seen_ticks.empty());
    EXPECT_EQ(seen_ticks.front(), (start + 1) % pc::TICKS_PER_DAY);
    uint32_t expected = start;
    for (uint32_t t : seen_ticks) {
        expected = (expected + 1) % pc::TICKS_PER_DAY;   // wraps 1573039 -> 0
        ASSERT_EQ(t, expected);
    }
    EXPECT_EQ(seen_ticks.back(), pc::ticks_of_day(seconds(0, 0, 1)));
    EXPECT_EQ(pc::machine().bda[pc::BDA_MIDNIGHT], 1);
    // Setting the clock jumps: the ticks in between are not delivered.
    seen_ticks.clear();
    ASSERT_EQ(pc::dos_set_time(7, 30, 0, 0), 0);
    pc::dos_get_time();
    EXPECT_TRUE(seen_ticks.empty());
    EXPECT_EQ(pc::machine().bda_dword(pc::BDA_TICK_COUNT), 491575u);
}

TEST(DosClock, SetDateAndTimeKeepOneClockForEveryProgram) {
    HeadlessRig rig;
    pc::DosDate d = pc::dos_get_date();
    EXPECT_EQ(d.year, 2026);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 22);
    EXPECT_EQ(d.weekday, 2);   // a Tuesday
    EXPECT_EQ(pc::dos_set_date(2026, 2, 29), 0xFF);   // not a leap year
    EXPECT_EQ(pc::dos_set_date(1979, 12, 31), 0xFF);
    EXPECT_EQ(pc::dos_set_time(24, 0, 0, 0), 0xFF);
    ASSERT_EQ(pc::dos_set_date(2024, 2, 29), 0);
    ASSERT_EQ(pc::dos_set_time(8, 15, 30, 0), 0);
    pc::DosTime t = pc::dos_get_time();
    EXPECT_EQ(t.hour, 8);
    EXPECT_EQ(t.minute, 15);
    EXPECT_EQ(t.second, 30);
    EXPECT_EQ(pc::dos_get_date().day, 29);
    // A second machine on the same state directory (another program of the suite) sees it.
    pc::host::Headless fe2(local_time_us(2026, 12, 22, 9, 0, 0));
    pc::MachineConfig c = rig.machine.config();
    pc::Machine other(fe2, c);
    EXPECT_EQ(pc::dos_get_date().year, 2024);
    EXPECT_EQ(pc::dos_get_time().hour, 8);
}

TEST(Keyboard, KeysQueueAndShiftStateFollowsModifiers) {
    HeadlessRig rig;
    rig.fe.key(pc::KEY_F1).hold(pc::HELD_CTRL | pc::HELD_LEFT_SHIFT).keys("a");
    pc::Regs r;
    r.ax = 0x0000;
    pc::int16(r);
    EXPECT_EQ(r.ax, pc::KEY_F1);
    r.ax = 0x1200;
    // The idle poll takes the modifier change.
    for (int i = 0; i < 3 && (r.ax & 0x0F) != 0x06; ++i) { r.ax = 0x1200; pc::int16(r); }
    EXPECT_EQ(r.ax & 0x0F, 0x06);
    r.ax = 0x0000;
    pc::int16(r);
    EXPECT_EQ(r.ax, 0x1E61);
    // Service 01h with nothing typed and an empty script: the script ends there.
    r.ax = 0x0100;
    EXPECT_THROW(pc::int16(r), pc::host::ScriptEnd);
}

TEST(Keyboard, BufferHoldsFifteenKeys) {
    HeadlessRig rig;
    int stored = 0;
    for (int i = 0; i < 20; ++i) stored += rig.machine.push_key(uint16_t(0x1E61 + i)) ? 1 : 0;
    EXPECT_EQ(stored, 15);
}

TEST(Keyboard, APasteLongerThanTheBufferLosesNothing) {
    HeadlessRig rig;
    const std::string text = "echo the quick brown fox";
    for (char c : text) rig.fe.type_ahead(pc::ascii_key(c));
    std::string got;
    for (size_t i = 0; i < text.size(); ++i) {
        pc::Regs r;
        pc::int16(r);
        got += char(r.al());
    }
    EXPECT_EQ(got, text);
    EXPECT_TRUE(rig.fe.bells.empty());
}

std::vector<uint16_t> hooked_keys;
pc::Vector old_keyboard;
void keyboard_hook(pc::Regs& r) {
    pc::chain(old_keyboard, r);   // the BIOS takes the key first
    hooked_keys.push_back(pc::machine().bda_word(pc::BDA_SHIFT_STATE));
}

TEST(Vectors, HookChainsToTheBiosHandler) {
    HeadlessRig rig;
    hooked_keys.clear();
    old_keyboard = pc::get_vector(pc::VEC_KEYBOARD);
    EXPECT_NE(old_keyboard.address, 0u);
    pc::set_vector(pc::VEC_KEYBOARD, pc::Vector{pc::far_ptr(0x2000, 0x0200), keyboard_hook});
    rig.fe.hold(pc::HELD_RIGHT_SHIFT).key(pc::KEY_ENTER);
    pc::Regs r;
    pc::int16(r);
    EXPECT_EQ(r.ax, pc::KEY_ENTER);
    ASSERT_EQ(hooked_keys.size(), 2u);
    EXPECT_EQ(hooked_keys[0] & 0x0F, 0x01);
}

TEST(Vectors, UserVectorsAreMachineWide) {
    HeadlessRig rig;
    EXPECT_EQ(pc::get_vector(0x63).address, 0u);
    pc::set_vector(0x63, pc::Vector{0x4354AB01, nullptr});
    // Another machine (another process of the user) on the same state directory sees it.
    pc::host::Headless fe2(local_time_us(2026, 12, 22, 9, 0, 0));
    pc::Machine other(fe2, rig.machine.config());
    EXPECT_EQ(pc::get_vector(0x63).address, 0x4354AB01u);
    EXPECT_EQ(pc::get_vector(0x64).address, 0u);
}

TEST(Speaker, TonesAreLoggedAndRingTheBell) {
    HeadlessRig rig;
    auto tone = [](uint16_t divisor, int64_t us) {
        pc::port_out(0x43, 0xB6);
        pc::port_out(0x42, uint8_t(divisor));
        pc::port_out(0x42, uint8_t(divisor >> 8));
        pc::port_out(0x61, uint8_t(pc::port_in(0x61) | 3));
        pc::bios_wait_us(us);
        pc::port_out(0x61, uint8_t(pc::port_in(0x61) & ~3));
    };
    tone(1193, 50000);   // 1000 Hz
    tone(1835, 50000);   // 650 Hz
    const auto& log = rig.machine.speaker_log;
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].on);
    EXPECT_EQ(log[0].hz, 1000u);
    EXPECT_FALSE(log[1].on);
    EXPECT_EQ(log[1].at_us - log[0].at_us, 50000);
    EXPECT_EQ(log[2].hz, 650u);
    EXPECT_EQ(rig.fe.bells.size(), 1u);   // one bell for the pair, they are 50 ms apart
}

TEST(Environment, ComspecFallsBackToShell) {
    RigOptions o;
    o.set_comspec = false;
    o.extra_env = {"SHELL=/bin/bash"};
    HeadlessRig rig(o);
    ASSERT_NE(pc::dos_getenv("COMSPEC"), nullptr);
    EXPECT_STREQ(pc::dos_getenv("COMSPEC"), "/bin/bash");
    EXPECT_EQ(pc::dos_getenv("NOPE"), nullptr);
    EXPECT_STREQ(pc::dos_getenv("HVDIR"), rig.dir.path().c_str());
}

TEST(Video, ModeSetBlanksAndServicesKeepTheCursor) {
    HeadlessRig rig;
    rig.machine.video[0] = 'X';
    pc::Regs r;
    r.ax = 0x0003;
    pc::int10(r);
    EXPECT_EQ(rig.machine.video[0], ' ');
    EXPECT_EQ(rig.machine.video[1], 0x07);
    r.ax = 0x0200; r.bx = 0; r.dx = 0x0510;
    pc::int10(r);
    r.ax = 0x0100; r.cx = 0x2000;
    pc::int10(r);
    r.ax = 0x0300; r.bx = 0;
    pc::int10(r);
    EXPECT_EQ(r.dx, 0x0510);
    EXPECT_EQ(r.cx, 0x2000);
    r.ax = 0x0007; pc::int10(r);   // mode 7 selects the monochrome segment
    r.ax = 0x0F00; pc::int10(r);
    EXPECT_EQ(r.al(), 7);
    EXPECT_NE(pc::memory(pc::SEG_MONO, 0), nullptr);
    EXPECT_EQ(pc::memory(pc::SEG_COLOUR, 0), nullptr);
}

}  // namespace

namespace {

bool key_waiting_now() {
    pc::Regs r;
    r.ax = 0x0100;
    pc::int16(r);
    return !r.zero();
}

TEST(Idle, AWaitLoopSleepsUntilTheNextTickAndABusyLoopDoesNot) {
    HeadlessRig rig;
    rig.fe.advance_ms(10000).key(pc::KEY_ESC);
    // A key-wait loop that redraws the same text: the machine sleeps between passes, so ten
    // seconds take about one pass per tick, not millions.
    int passes = 0;
    int64_t start = rig.fe.now_us();
    while (!key_waiting_now()) {
        ++passes;
        rig.machine.video[0] = 'A';
    }
    EXPECT_GE(rig.fe.now_us() - start, 10000000);
    EXPECT_LE(passes, 10 * 19 + 5);
    EXPECT_GE(passes, 10 * 18 - 5);
    // A loop that works between polls (its screen changes every pass) is never put to sleep.
    rig.fe.type_ahead(pc::KEY_ENTER);
    pc::Regs r;
    pc::int16(r);   // takes the ESC
    int64_t before = rig.fe.now_us();
    for (int i = 0; i < 100000; ++i) {
        rig.machine.video[2] = uint8_t('0' + i % 10);
        if (key_waiting_now() && i > 50000) break;
    }
    EXPECT_EQ(rig.fe.now_us(), before);
}

// Each machine has its own printer: the run open on one, its captured jobs and the backend
// it was made with are not another's.
TEST(Printer, EachMachineHasItsOwn) {
    struct Counting : pc::PrinterBackend {
        std::vector<std::string> jobs;
        bool ready() override { return true; }
        int submit(const std::string& bytes) override { jobs.push_back(bytes); return 0; }
    } backend;
    HeadlessRig outer;
    pc::printer_put_byte('a');   // a run open on the outer machine
    {
        pc::host::Headless fe(local_time_us(2026, 12, 22, 9));
        pc::MachineConfig config = outer.machine.config();
        config.printer_backend = &backend;
        pc::Machine inner(fe, config);
        EXPECT_FALSE(pc::printer_run_open());
        pc::printer_put_byte('b');
        EXPECT_EQ(pc::printer_end_run(), 0);
        EXPECT_TRUE(pc::printer_jobs().empty());
    }
    EXPECT_EQ(backend.jobs, std::vector<std::string>{"b"});
    EXPECT_TRUE(pc::printer_run_open());
    EXPECT_EQ(pc::printer_end_run(), 0);
    EXPECT_EQ(pc::printer_jobs(), std::vector<std::string>{"a"});
}

}  // namespace
