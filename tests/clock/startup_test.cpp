// Start-up: the environment, the resident copy's signature, the command-line letters, and
// the screen given back at the end.
#include <gtest/gtest.h>

#include "pc/vectors.h"
#include "tests/clock/clock_rig.h"

namespace clock_test {
namespace {

using testing_support::RigOptions;

// A recognisable DOS screen, mode and cursor before the program starts.
void paint_dos_screen(pc::Machine& m) {
    for (int i = 0; i < 2000; ++i) {
        m.video[i * 2] = uint8_t('a' + i % 26);
        m.video[i * 2 + 1] = uint8_t(0x10 + i % 7);
    }
    m.cursor_row[0] = 7;
    m.cursor_col[0] = 33;
    m.cursor_start = 11;
    m.cursor_end = 12;
}

void expect_dos_screen_back(const pc::Machine& m, const uint8_t* before) {
    EXPECT_EQ(std::memcmp(m.video, before, 4000), 0) << "the DOS screen";
    EXPECT_EQ(m.cursor_row[0], 7);
    EXPECT_EQ(m.cursor_col[0], 33);
    EXPECT_EQ(m.cursor_start, 11);
    EXPECT_EQ(m.cursor_end, 12);
    EXPECT_EQ(m.display_mode(), 3);
}

TEST(StartUp, HvdirOf64CharactersIsTakenAnd65AreTooLong) {
    for (int len : {64, 65}) {
        testing_support::TempDir base;
        std::string dir = base.path() + "/";
        while (dir.size() < size_t(len)) dir += "d";
        ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
        RigOptions o;
        o.extra_env = {"HVDIR=" + dir};
        ClockRig c(o);
        std::string message;
        c.fe().call([&] { message = c.text(23, 2, 29); });
        c.fe().key(len == 64 ? k('q') : uint16_t(pc::KEY_ENTER));
        int code = c.run();
        if (len == 64) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(base.size(dir.substr(base.path().size() + 1) + "/CHRONTBP.W01"), 799);
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(message, "Environment variable too long");
            EXPECT_FALSE(base.exists(dir.substr(base.path().size() + 1) + "/CHRONTBP.W01"));
        }
    }
}

TEST(StartUp, MissingOrEmptyVariablesMeanImproperlyInstalled) {
    struct Case { bool hvdir; bool comspec; std::vector<std::string> env; };
    const Case cases[] = {
        {true, false, {}},
        {false, true, {}},
        {true, true, {"HVDIR="}},
        {true, true, {"COMSPEC="}},
    };
    for (const Case& t : cases) {
        RigOptions o;
        o.set_hvdir = t.hvdir;
        o.set_comspec = t.comspec;
        o.extra_env = t.env;
        ClockRig c(o);
        paint_dos_screen(c.rig.machine);
        uint8_t before[4000];
        std::memcpy(before, c.rig.machine.video, 4000);
        std::string shown;
        c.fe().key(k('x')).call([&] { shown = c.row(23); }).key(pc::KEY_ENTER);
        EXPECT_EQ(c.run(), 1);
        EXPECT_EQ(shown.substr(2, 40), "Product improperly installed--see manual");
        EXPECT_EQ(shown.substr(65, 13), " Press ENTER ");
        EXPECT_EQ(c.beeps(), 1);   // other keys before ENTER are dropped silently
        expect_dos_screen_back(c.rig.machine, before);
        EXPECT_EQ(pc::get_vector(pc::VEC_TIMER).handler, c.rig.machine.vectors[pc::VEC_TIMER].handler);
        EXPECT_NE(pc::get_vector(pc::VEC_TIMER).handler, timer_handler);
        EXPECT_FALSE(c.has_work());
    }
}

TEST(StartUp, OptionLettersAndTheirOrder) {
    struct Case { std::string arg; int code; bool work_written; };
    const Case cases[] = {
        {"/q", 0, true}, {"/Q", 0, true}, {"/xQz", 0, true}, {"/TQ", 0, true},
        {"PQ", -1, false},     // not an option: the main menu waits
        {"/xyz", -1, false},
    };
    for (const Case& t : cases) {
        ClockRig c;
        EXPECT_EQ(c.run({"CHRONTBP", t.arg}), t.code) << t.arg;
        EXPECT_EQ(c.has_work(), t.work_written) << t.arg;
        if (t.work_written) {
            EXPECT_EQ(c.rig.dir.size("CHRONTBP.W01"), 799) << t.arg;
        }
    }
}

TEST(StartUp, OptionsPauseAndFileRunBeforeTheMenu) {
    ClockRig c;
    work_file_image w = default_work();
    int32_t now = 0;
    {   // calendar time of the rig's start: 2026-12-22 09:00:00, counted from 1980
        ClockRig probe;
        probe.fe().call([&] { now = calendar_now(); });
        probe.run();
    }
    // Clock 3 running for 100 s, clock 5 paused at 00:00:30.
    w.clocks[2].running = 1;
    w.clocks[2].start_time = now - 100;
    std::memcpy(w.clocks[2].time_text, "00:00:40", 9);
    std::memcpy(w.clocks[4].time_text, "00:00:30", 9);
    w.clocks[4].accumulated = 30;
    c.write_work(w);
    EXPECT_EQ(c.run({"CHRONTBP", "/fpq"}), 0);
    ASSERT_EQ(c.log_size(), 79 * 3);
    log_record r3 = c.log_rec(1), r5 = c.log_rec(2);
    EXPECT_STREQ(r3.DATE, "12/22/26");
    EXPECT_STREQ(r3.TIME, "00:01:40");   // paused by P, then its time as refreshed for F
    EXPECT_STREQ(r5.TIME, "00:00:30");
    work_file_image after = c.work();
    for (const clock_record& k : after.clocks) EXPECT_EQ(k.time_text[0], 'O');
}

// P alone: each running clock is paused with all the time it ran until the start, shown and
// kept (the work file's text was from the last save, 60 s before), and nothing more after.
TEST(StartUp, OptionPAlonePausesWithTheTimeUpToTheStart) {
    ClockRig c;
    work_file_image w = default_work();
    int32_t now = 0;
    {
        ClockRig probe;
        probe.fe().call([&] { now = calendar_now(); });
        probe.run();
    }
    w.clocks[2].running = 1;
    w.clocks[2].start_time = now - 100;
    w.clocks[2].accumulated = 20;
    std::memcpy(w.clocks[2].time_text, "00:01:00", 9);
    c.write_work(w);
    std::string shown;
    c.fe().call([&] { shown = c.text(6, 11, 8); }).advance_ms(30000).keys("q");
    ASSERT_EQ(c.run({"CHRONTBP", "/p"}), 0);
    EXPECT_EQ(shown, "00:02:00");
    work_file_image after = c.work();
    EXPECT_EQ(uint16_t(after.clocks[2].running), 0);
    EXPECT_EQ(int32_t(after.clocks[2].accumulated), 120);
    EXPECT_STREQ(after.clocks[2].time_text, "00:02:00");
}

TEST(StartUp, AResidentCopyIsFoundInAnyUserVector) {
    ClockRig c;
    work_file_image w = default_work();
    w.header.hotkey_mask = 4 | 8;
    c.write_work(w);
    pc::set_vector(0x66, pc::Vector{RESIDENCY_SIGNATURE, nullptr});
    bool blinking = false;
    std::string message;
    std::string clock_before, clock_after;
    c.fe().call([&] {
        blinking = c.rig.attr(19, 57) == 0x87 && c.rig.attr(19, 78) == 0x87;
        message = c.text(23, 2, 55);
        clock_before = c.text(1, 72, 8);
    });
    std::string hotkey;
    c.fe().advance_ms(3000).call([&] {
        clock_after = c.text(1, 72, 8);
        hotkey = c.text(19, 57, 8);
    });
    c.fe().key(pc::KEY_ENTER);
    EXPECT_EQ(c.run(), 1);
    EXPECT_TRUE(blinking);
    EXPECT_EQ(message, "Program already in memory--Press ENTER, then use hotkey");
    EXPECT_EQ(hotkey, "Ctrl+Alt");
    EXPECT_EQ(clock_after, "00:00:03") << "the clocks run while the message waits";
    EXPECT_EQ(c.rig.dir.read("CHRONTBP.W01").size(), 799u);
    EXPECT_EQ(uint16_t(c.work().header.hotkey_mask), 12);   // the work file is not rewritten
    EXPECT_EQ(pc::get_vector(0x66).address, RESIDENCY_SIGNATURE);
}

TEST(StartUp, QuitGivesTheDosScreenBackExactly) {
    ClockRig c;
    paint_dos_screen(c.rig.machine);
    uint8_t before[4000];
    std::memcpy(before, c.rig.machine.video, 4000);
    c.fe().advance_ms(2000).key(k('Q'));
    EXPECT_EQ(c.run(), 0);
    expect_dos_screen_back(c.rig.machine, before);
    EXPECT_NE(pc::get_vector(pc::VEC_TIMER).handler, timer_handler);
    EXPECT_EQ(c.rig.dir.size("CHRONTBP.W01"), 799);
}

}  // namespace
}  // namespace clock_test

namespace clock_test {
namespace {

// Asked to end by the user's side (a closed terminal, a logout, kill): the work file is saved
// as Quit saves it, wherever the program waits, and nothing waits for a key; a program on its
// way out after a failure at start-up leaves the work file as it was.
TEST(StartUp, AskedToEndTheProgramSavesTheWorkFileAsQuitDoes) {
    using Why = pc::FrontEnd::EndRequest;
    struct Case { const char* what; Why why; const char* keys; };
    const Case cases[] = {
        {"at the main menu, the terminal gone", Why::HANG_UP, ""},
        {"at the main menu, killed", Why::ASKED, ""},
        {"in the clock sub-menu", Why::ASKED, "2"},
        {"while a note is typed", Why::HANG_UP, "2nhal"},
        {"at the reset question", Why::ASKED, "2r"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        ClockRig c;
        c.fe().keys("1s").key(pc::KEY_ESC).keys("q");   // clock 1 runs in the work file
        ASSERT_EQ(c.run(), 0);
        // Since the save: clock 1 paused, clock 3 started with a note.
        c.fe().advance_ms(4000).keys("1p").key(pc::KEY_ESC).keys("3nLate note").key(pc::KEY_ENTER);
        c.fe().keys("s").key(pc::KEY_ESC).advance_ms(2000).keys(t.keys);
        bool ends_itself = false;
        c.fe().call([&] {
            ends_itself = c.fe().end_by_program;
            c.fe().ask_to_end(t.why);
        }).advance_ms(100);
        EXPECT_EQ(c.run(), 0);
        EXPECT_TRUE(ends_itself);
        EXPECT_FALSE(c.fe().end_by_program) << "told again once the program ended";
        work_file_image w = c.work();
        EXPECT_EQ(uint16_t(w.clocks[0].running), 0);
        EXPECT_EQ(int32_t(w.clocks[0].accumulated), 4);
        EXPECT_EQ(uint16_t(w.clocks[2].running), 1);
        EXPECT_EQ(std::string(w.clocks[2].note, 9), "Late note");
    }
}

TEST(StartUp, AskedToEndAfterAFailureTheWorkFileStaysAsItWas) {
    // A short work file, and a work file that the resident copy owns.
    for (bool resident_copy : {false, true}) {
        SCOPED_TRACE(resident_copy ? "a copy is resident" : "a short work file");
        ClockRig c;
        work_file_image w = default_work();
        w.clocks[0].running = 1;
        std::memcpy(w.clocks[0].time_text, "00:00:05", 9);
        std::string bytes(reinterpret_cast<const char*>(&w), resident_copy ? 799 : 798);
        c.rig.dir.write("CHRONTBP.W01", bytes);
        if (resident_copy)
            pc::set_vector(0x66, pc::Vector{RESIDENCY_SIGNATURE, nullptr});
        c.fe().advance_ms(2000).call([&] { c.fe().ask_to_end(pc::FrontEnd::EndRequest::HANG_UP); });
        c.fe().advance_ms(100);
        EXPECT_EQ(c.run(), 1);
        EXPECT_EQ(c.rig.dir.read("CHRONTBP.W01"), bytes);
        pc::set_vector(0x66, pc::Vector{});
    }
}

}  // namespace
}  // namespace clock_test
