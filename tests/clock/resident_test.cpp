// Resident operation on the headless machine: TSR hands the terminal to a real interactive
// shell in a pty (the resident loop), and the script pops the panel up with modifier
// presses. The shell runs in real time, so a script waits for what it prints with when().
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pc/bda.h"
#include "pc/host/os/host_os.h"
#include "pc/vectors.h"
#include "tests/clock/clock_rig.h"

namespace clock_test {
namespace {

using testing_support::RigOptions;

// The masks follow the shift bits of the BIOS keyboard flags: right Shift 1, left Shift 2, Ctrl 4,
// Alt 8. Ctrl with left Shift is therefore 6, the hotkey these tests use unless they change it.
constexpr uint8_t CTRL_LSHIFT = pc::HELD_CTRL | pc::HELD_LEFT_SHIFT;
constexpr uint8_t CTRL_RSHIFT = pc::HELD_CTRL | pc::HELD_RIGHT_SHIFT;
constexpr uint8_t CTRL_ALT = pc::HELD_CTRL | pc::HELD_ALT;
constexpr char PROMPT[] = "ready$ ";

// Real time from a monotonic clock, apart from the machine's own clock that advance_ms() moves, so
// script time cannot use up or stretch the waiting limit.
int64_t real_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Goes on with next() (which scripts the following steps) once cond() holds. cond is
// checked each time the program waits, with a short real sleep in between, for at most 10 s;
// the script then ends with a failure. It must be the last step scripted so far.
void when(pc::host::Headless& fe, const std::function<bool()>& cond,
          const std::function<void()>& next, int64_t until = 0) {
    // Zero marks the first call, which sets the deadline. The retries pass it on unchanged;
    // computing it afresh each time would make the wait endless.
    if (until == 0) until = real_ms() + 10000;
    // cond and next are copied into the step because it runs after this call has returned. What
    // they capture by reference must still live until run() ends.
    fe.call([&fe, cond, next, until] {
        if (cond()) {
            next();
            return;
        }
        if (real_ms() > until) {
            ADD_FAILURE() << "timed out waiting for the shell";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Queues a new step instead of looping here, so the program gets to run between two checks
        // and can take in the shell's output.
        when(fe, cond, next, until);
    });
}

// The start time is fixed, so tests can place an alarm relative to it. PS1 gives the shell the
// prompt that at_prompt() looks for.
RigOptions shell_options(int hour = 9, int minute = 0, int second = 0) {
    RigOptions o;
    o.start_local_us = pc::host::local_time_us(2026, 12, 22, hour, minute, second);
    o.extra_env = {std::string("PS1=") + PROMPT, "ENV="};
    return o;
}

// 80 columns by 25 rows at two bytes a cell, character then attribute, make 4000 bytes. Comparing
// two copies therefore covers colours as well as text.
std::vector<uint8_t> screen_of(const pc::Machine& m) { return std::vector<uint8_t>(m.video, m.video + 4000); }

// The shell's prompt comes below the line that names the hotkey.
bool at_prompt(const ClockRig& c, int row = 1) { return c.row(row).rfind(PROMPT, 0) == 0; }
bool panel_shown(const ClockRig& c) { return c.text(0, 30, 18) == "CHRONOTAB PERSONAL"; }

// The rig's environment with the work file written first.
void write_alarm(ClockRig& c, const char* time, const char* note) {
    work_file_image w = default_work();
    // Nine bytes are the eight characters of a time such as "07:30:00" and its terminating zero. A
    // shorter literal would be read past its end.
    std::memcpy(w.alarm.alarm_time, time, 9);
    // Copied without the terminator: the rest of the field keeps what default_work() put there.
    std::memcpy(w.alarm.alarm_note, note, std::strlen(note));
    c.write_work(w);
}

// TSR from the main menu, then wait until the shell shows its prompt below the notice.
void go_resident_then(ClockRig& c, const std::function<void()>& next) {
    c.fe().key(k('t'));
    // Steps that belong after the prompt must be scripted inside next. Scripted after this call
    // instead, they would be queued ahead of the repeated checks.
    when(c.fe(), [&c] { return at_prompt(c); }, next);
}

// Tells which interrupt a pop-up runs in: a routine on 28h in front of the program's hook.
struct IdleSpy {
    // next is the handler that was installed before the spy. inside is true just while that
    // handler runs, so a script step executed within a pop-up can read it.
    pc::Vector next{};
    bool inside = false;
};
IdleSpy idle_spy;

void idle_spy_routine(pc::Regs& r) {
    idle_spy.inside = true;
    // A pop-up started by the idle hook runs entirely within this call. One started by the
    // keyboard hook does not pass through here and finds inside false.
    pc::chain(idle_spy.next, r);
    idle_spy.inside = false;
}

void spy_on_idle() {
    idle_spy = IdleSpy{};
    // Call this after the program has gone resident: the vector then holds its idle hook, and the
    // spy lands in front of it. The old vector has to be saved before the new one is set, or the
    // spy would chain to itself.
    idle_spy.next = pc::get_vector(pc::VEC_DOS_IDLE);
    pc::set_vector(pc::VEC_DOS_IDLE, pc::Vector{pc::far_ptr(0x3000, 0x0280), idle_spy_routine});
}

// The shell's first line names the hotkey of the work file and says how the resident panel
// ends.
TEST(Resident, TheShellsFirstLineNamesTheHotkey) {
    // The names are built from the mask's bits: 6 is 4 + 2, Ctrl and left Shift; 9 is 8 + 1, Alt
    // and right Shift; 15 has all four.
    struct Case { uint16_t mask; const char* line; } cases[] = {
        {6, "Ctrl+LShift pops up the clock panel; exit ends the resident panel."},
        {9, "Alt+RShift pops up the clock panel; exit ends the resident panel."},
        {15, "Ctrl+Alt+LShift+RShift pops up the clock panel; exit ends the resident panel."},
    };
    // Inside this loop k is the case and hides the key helper k().
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mask);
        ClockRig c(shell_options());
        work_file_image w = default_work();
        w.header.hotkey_mask = k.mask;
        c.write_work(w);
        std::string first;
        go_resident_then(c, [&] { c.fe().call([&] { first = c.row(0); }); });
        EXPECT_EQ(c.run(), -1);
        // Cuts the padding of the 80-column row. On a blank row the search returns npos, and
        // adding 1 gives length 0, so the comparison fails cleanly with an empty string.
        EXPECT_EQ(first.substr(0, first.find_last_not_of(' ') + 1), k.line);
    }
}

TEST(Resident, HotkeyOverThePromptPopsUpWithProgramsUnavailable) {
    ClockRig c(shell_options());
    pc::Machine& m = c.rig.machine;
    std::vector<uint8_t> before;
    std::string right_shift_row0, row16, row18, extra_row0, row16_again, row18_again;
    // The flags start at the value that fails their expectation, so a script that ends early
    // cannot pass by default. The script only records; the checks follow run().
    bool panel_after_right_shift = true, restored = false, restored_again = false, through_idle = false;
    uint8_t indos = 0;
    int beeps_before = 0, beeps_refused = 0;
    long work_size_at_prompt = -1;
    go_resident_then(c, [&] {
        work_size_at_prompt = c.rig.dir.size("CHRONTBP.W01");
        // Taken with the prompt on screen and before any hotkey, this is the picture that both
        // pop-ups must put back byte for byte.
        before = screen_of(m);
        spy_on_idle();
        // Ctrl with the right Shift is not the hotkey.
        c.fe().hold(CTRL_RSHIFT).advance_ms(500).call([&] { panel_after_right_shift = panel_shown(c); });
        c.fe().hold(0).advance_ms(100);
        c.fe().hold(CTRL_LSHIFT).call([&] {
            // Read while the panel is up, hence nested in whichever interrupt started it.
            through_idle = idle_spy.inside;
            indos = m.indos;
            row16 = c.text(16, 11, 32);
            row18 = c.text(18, 11, 32);
            beeps_before = c.beeps();
        });
        // Counts from the moment the panel was up, so just the two refused keys are in the
        // difference.
        c.fe().hold(0).key(k('d')).key(k('o')).call([&] { beeps_refused = c.beeps() - beeps_before; });
        // TSR in a pop-up returns to the shell. The short advance lets the program finish leaving
        // before the screens are compared.
        c.fe().key(k('t')).advance_ms(100).call([&] { restored = screen_of(m) == before; });
        // Extra modifiers do not matter.
        c.fe().hold(CTRL_LSHIFT | pc::HELD_ALT).advance_ms(100).call([&] {
            extra_row0 = c.text(0, 30, 18);
            row16_again = c.text(16, 11, 32);
            row18_again = c.text(18, 11, 32);
        });
        c.fe().hold(0).key(k('t')).advance_ms(100).call([&] { restored_again = screen_of(m) == before; });
    });
    EXPECT_EQ(c.run(), -1);   // still resident when the script ends
    EXPECT_EQ(work_size_at_prompt, 799) << "TSR writes the work file";
    EXPECT_FALSE(panel_after_right_shift);
    // DOS counts as busy while the shell waits for input inside a DOS call. It raises the idle
    // interrupt there, which lets a pop-up in, but the two entries that start other programs have
    // to stay unavailable.
    EXPECT_EQ(indos, 1) << "the shell waits at its prompt";
    EXPECT_TRUE(through_idle);
    EXPECT_EQ(row16, "[Function currently unavailable]");
    EXPECT_EQ(row18, "[Function currently unavailable]");
    EXPECT_EQ(beeps_refused, 2) << "Data Base and OS Gateway only beep";
    EXPECT_TRUE(restored);
    EXPECT_EQ(extra_row0, "CHRONOTAB PERSONAL");
    EXPECT_EQ(row16_again, "[Function currently unavailable]") << "the second pop-up says so too";
    EXPECT_EQ(row18_again, "[Function currently unavailable]");
    EXPECT_TRUE(restored_again);
}

TEST(Resident, OverAProgramThePopUpComesThroughTheKeyboardHook) {
    ClockRig c(shell_options());
    pc::Machine& m = c.rig.machine;
    std::vector<uint8_t> before;
    uint16_t psp_in_popup = 0, psp_after = 0;
    uint32_t dta_in_popup = 0, dta_after = 0;
    std::string row16;
    bool restored = false, graphic_untouched = false, through_idle = true;
    int beeps_before = 0, graphic_beeps = 0;
    const uint16_t other_psp = 0x2345;
    const uint32_t other_dta = pc::far_ptr(0x2345, 0x0080);
    go_resident_then(c, [&] {
        c.fe().keys("sleep 30\r");
        // With sleep in the foreground the shell no longer waits in a DOS input call. The in-DOS
        // count at 0 is the sign that it has started, and from then on the idle path is not in
        // use.
        when(c.fe(), [&] { return m.indos == 0; }, [&] {
            c.fe().call([&] {
                before = screen_of(m);
                spy_on_idle();
                // Stands in for a foreground program with its own PSP and disk transfer area. The
                // pop-up must switch to 0x1000 for its own file work and put these values back on
                // leaving.
                m.psp = other_psp;   // the program in the foreground
                m.dta = other_dta;
            });
            c.fe().hold(CTRL_LSHIFT).call([&] {
                through_idle = idle_spy.inside;
                psp_in_popup = m.psp;
                dta_in_popup = m.dta;
                row16 = c.text(16, 11, 27);
            });
            c.fe().hold(0).key(k('t')).advance_ms(100).call([&] {
                restored = screen_of(m) == before;
                psp_after = m.psp;
                dta_after = m.dta;
                // A graphics screen: a character byte 0 somewhere after the first cell.
                m.video[(12 * 80 + 40) * 2] = 0;
                // The saved picture is taken anew because the zero byte has just changed the
                // screen.
                before = screen_of(m);
                beeps_before = c.beeps();
            });
            // Over such a screen the hotkey gives one beep and draws nothing, even though it stays
            // down for 300 ms.
            c.fe().hold(CTRL_LSHIFT).advance_ms(300).call([&] {
                graphic_beeps = c.beeps() - beeps_before;
                graphic_untouched = screen_of(m) == before;
            });
            c.fe().hold(0);
        });
    });
    EXPECT_EQ(c.run(), -1);
    EXPECT_FALSE(through_idle) << "through the keyboard hook";
    EXPECT_EQ(psp_in_popup, 0x1000) << "the program's own PSP while popped up";
    EXPECT_EQ(dta_in_popup, pc::far_ptr(0x1000, 0x0080)) << "and its own DTA";
    // The counterpart of the test over the prompt: with DOS idle the entry shows its normal text.
    EXPECT_EQ(row16, "Run CTLOG Data Base Manager");
    EXPECT_TRUE(restored);
    EXPECT_EQ(psp_after, other_psp);
    EXPECT_EQ(dta_after, other_dta);
    EXPECT_EQ(graphic_beeps, 1);
    EXPECT_TRUE(graphic_untouched);
}

TEST(Resident, AlarmRingsOverTheShellAndTheHotkeySilencesIt) {
    // The start is ten seconds ahead of the alarm. The advances of 9 s and then 1.5 s look at row
    // 0 just before and just after 07:30:00.
    ClockRig c(shell_options(7, 29, 50));
    write_alarm(c, "07:30:00", "Standup meeting");
    pc::Machine& m = c.rig.machine;
    std::string row0_before, banner, row0_after, alarm_row_next_popup;
    std::vector<uint8_t> attrs_banner;
    std::vector<uint8_t> screen_before_popup;
    bool panel_while_silencing = true, restored = false;
    int ringing_after = -1;
    size_t log_at_ring_start = 0;
    std::vector<pc::Machine::Tone> tones;
    int64_t silenced_at = 0;
    go_resident_then(c, [&] {
        c.fe().advance_ms(9000).call([&] {
            row0_before = c.row(0);
            // Marks the end of the log before the ring, so earlier sounds do not shift the tone
            // list checked below.
            log_at_ring_start = m.speaker_log.size();
        });
        c.fe().advance_ms(1500).call([&] {
            banner = c.row(0);
            for (int col = 0; col < 80; ++col) attrs_banner.push_back(c.rig.attr(0, col));
        });
        // The ring repeats after 47 ticks, about 2.6 s, so this span holds the start of the second
        // round that the ninth tone needs.
        c.fe().advance_ms(6000).call([&] {
            tones.assign(m.speaker_log.begin() + long(log_at_ring_start), m.speaker_log.end());
        });
        // The hotkey: the timer routine stops the ring; the pop-up only waits for the release.
        c.fe().hold(CTRL_LSHIFT).advance_ms(300).call([&] {
            silenced_at = m.now_us();
            panel_while_silencing = panel_shown(c);
            row0_after = c.row(0);
            ringing_after = clk.alarm_ringing;
        });
        // The release ends the press that silenced the ring. Without it the next hold would not be
        // a new press, and the panel could not be checked separately.
        c.fe().hold(0).advance_ms(2000).call([&] { screen_before_popup = screen_of(m); });
        c.fe().hold(CTRL_LSHIFT).call([&] { alarm_row_next_popup = c.text(13, 0, 19); });
        c.fe().hold(0).key(k('t')).advance_ms(100).call([&] { restored = screen_of(m) == screen_before_popup; });
    });
    EXPECT_EQ(c.run(), -1);
    std::string want_banner = " ALARM CLOCK Standup meeting";
    // The note is padded to 53 columns. With 13 columns of " ALARM CLOCK " before it and 14 of "
    // PRESS HOTKEY " after it, the banner fills the 80 columns.
    want_banner += std::string(53 - 15, ' ') + " PRESS HOTKEY ";
    EXPECT_EQ(banner, want_banner);
    // Bit 7 of a text attribute is the blink bit, so 0xF0 is the highlight 0x70 blinking.
    EXPECT_EQ(attrs_banner, std::vector<uint8_t>(80, 0xF0));
    // The ring: 1000, 650, 1000, 650 Hz on four ticks, silence on the fifth, and the same
    // again 47 ticks after the start (a new pitch ends the old tone first).
    ASSERT_GE(tones.size(), 9u);
    // The PC timer divides 1193180 Hz by 65536, which is about 18.2 ticks a second or 54925
    // microseconds a tick.
    const double tick_us = 1e6 * 65536 / 1193180;
    std::vector<std::string> ring;
    for (size_t i = 0; i < 9; ++i) {
        // Times count from the first tone and are rounded to whole ticks, so a small delay in
        // handling a tick does not matter. An entry at about 54925 microseconds becomes "1".
        double ticks = double(tones[i].at_us - tones[0].at_us) / tick_us;
        ring.push_back(std::to_string(std::lround(ticks)) + (tones[i].on ? " " + std::to_string(tones[i].hz) : " off"));
    }
    EXPECT_EQ(ring, (std::vector<std::string>{"0 1000", "1 off", "1 650", "2 off", "2 1000", "3 off", "3 650",
                                              "4 off", "47 1000"}));
    // Silenced: speaker off, row 0 back, alarm OFF, no panel drawn.
    EXPECT_FALSE(panel_while_silencing);
    EXPECT_EQ(row0_after, row0_before);
    EXPECT_EQ(ringing_after, 0);
    EXPECT_FALSE(m.speaker_log.back().on);
    // The speaker went quiet while the hotkey was still held, so the timer routine did it and not
    // the later release.
    EXPECT_LT(m.speaker_log.back().at_us, silenced_at);
    EXPECT_EQ(alarm_row_next_popup, "Alarm      OFF     ");
    EXPECT_TRUE(restored);
    // Leaving the second pop-up with TSR wrote the work file, so the silenced alarm is OFF on disk
    // too.
    EXPECT_EQ(std::string(c.work().alarm.alarm_time), "OFF     ");
}

TEST(Resident, QuitInAPopUpWithAnAlarmSetLeavesAsTsrDoes) {
    ClockRig c(shell_options());
    write_alarm(c, "18:00:00", "Go home");
    pc::Machine& m = c.rig.machine;
    std::vector<uint8_t> before;
    bool restored = false, asked = false;
    std::string panel_again;
    work_file_image saved{};
    go_resident_then(c, [&] {
        before = screen_of(m);
        // The empty step between press and release gives the program a wait with the hotkey still
        // down. Otherwise the press could be over before it is noticed.
        c.fe().hold(CTRL_LSHIFT).call([] {}).hold(0);
        c.fe().key(k('1')).key(k('s')).key(pc::KEY_ESC);   // start Clock 1 in the pop-up
        // In the foreground, Quit with an alarm set asks first and needs a Y. Here the question
        // must not appear, since the resident copy keeps the alarm alive.
        c.fe().key(k('q')).call([&] { asked = c.row(23).find("Alarm inoperable") != std::string::npos; });
        c.fe().advance_ms(100).call([&] {
            restored = screen_of(m) == before;
            saved = c.work();
        });
        // A second pop-up is the proof that Quit did not remove the program.
        c.fe().hold(CTRL_LSHIFT).call([&] { panel_again = c.text(0, 30, 18); }).hold(0);
    });
    EXPECT_EQ(c.run(), -1);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(restored);
    EXPECT_EQ(uint16_t(saved.clocks[0].running), 1) << "the work file was written on leaving";
    EXPECT_EQ(std::string(saved.alarm.alarm_time), "18:00:00");
    EXPECT_EQ(panel_again, "CHRONOTAB PERSONAL") << "still resident";
}

TEST(Resident, HotkeyChangedInAPopUpCountsFromLeavingIt) {
    ClockRig c(shell_options());
    pc::Machine& m = c.rig.machine;
    std::vector<uint8_t> before;
    bool old_hotkey_pops = true;
    std::string new_hotkey_row0, shown_option;
    go_resident_then(c, [&] {
        before = screen_of(m);
        c.fe().hold(CTRL_LSHIFT).call([] {}).hold(0);
        // Utilities, HOTKEY: Ctrl, release, Alt, release, ENTER.
        c.fe().key(k('u')).key(k('h')).hold(pc::HELD_CTRL).advance_ms(100).hold(0).advance_ms(100);
        c.fe().hold(pc::HELD_ALT).advance_ms(100).hold(0).advance_ms(100);
        c.fe().key(pc::KEY_ENTER).advance_ms(100).call([&] { shown_option = c.text(19, 57, 8); });
        c.fe().key(pc::KEY_ESC).key(k('t')).advance_ms(100);
        // Tried after the pop-up was left, when the new mask is in force. Comparing the whole
        // screen would also catch a partly drawn panel.
        c.fe().hold(CTRL_LSHIFT).advance_ms(300).call([&] { old_hotkey_pops = screen_of(m) != before; });
        c.fe().hold(0).advance_ms(100);
        c.fe().hold(CTRL_ALT).call([&] { new_hotkey_row0 = c.text(0, 30, 18); }).hold(0);
    });
    EXPECT_EQ(c.run(), -1);
    EXPECT_EQ(shown_option, "Ctrl+Alt");
    EXPECT_FALSE(old_hotkey_pops);
    EXPECT_EQ(new_hotkey_row0, "CHRONOTAB PERSONAL");
}

TEST(Resident, ComReentryRestrictedRefusesWhenASerialPortWasTaken) {
    struct Case {
        uint16_t com_reentry;
        int vector;   // 0: none changed
        bool pops;
    };
    // Either port's changed vector is enough to refuse under setting 0. With no change, or with
    // setting 1, the pop-up comes as usual.
    const Case cases[] = {
        {0, pc::VEC_COM1, false},
        {0, pc::VEC_COM2, false},
        {0, 0, true},
        {1, pc::VEC_COM1, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "com_reentry " << t.com_reentry << " vector " << t.vector);
        ClockRig c(shell_options());
        work_file_image w = default_work();
        w.header.com_reentry = t.com_reentry;
        c.write_work(w);
        pc::Machine& m = c.rig.machine;
        std::vector<uint8_t> before;
        bool popped = false;
        int beeps_before = 0, beeps = 0;
        go_resident_then(c, [&] {
            // The vector is changed only once the program is resident, so it differs from what was
            // there at installation.
            c.fe().call([&] {
                // A communications program hooks a serial port's interrupt.
                if (t.vector) pc::set_vector(uint8_t(t.vector), pc::Vector{pc::far_ptr(0x3000, 0x0010), nullptr});
                before = screen_of(m);
                beeps_before = c.beeps();
            });
            // (Held over the prompt, the hotkey is tested again on every tick: one press, one
            // release here.)
            c.fe().hold(CTRL_LSHIFT).call([&] {
                popped = panel_shown(c);
                beeps = c.beeps() - beeps_before;
            });
            c.fe().hold(0);
        });
        EXPECT_EQ(c.run(), -1);
        EXPECT_EQ(popped, t.pops);
        if (!t.pops) {
            EXPECT_EQ(beeps, 1);
            EXPECT_EQ(screen_of(m), before);
        }
    }
}

TEST(Resident, FailedInstallationsSayWhyAndTheProgramGoesOn) {
    struct Case {
        const char* why;
        const char* text;
    };
    const Case cases[] = {
        {"all user vectors taken", "Can't install as TSR--no free user interrupts"},
        {"DOS 1", "Can't install as TSR--requires DOS 2.0 or later"},
        {"a copy went resident since", "Can't install as TSR--unspecified error...please report"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.why);
        ClockRig c(shell_options());
        write_alarm(c, "23:00:00", "Late call");   // armed for the resident run only
        pc::Machine& m = c.rig.machine;
        std::string why(t.why);
        // Fills the whole range of user interrupts with non-null addresses before the program
        // starts, leaving no free one for its mark.
        if (why == "all user vectors taken")
            for (int n = pc::VEC_USER_FIRST; n <= pc::VEC_USER_LAST; ++n)
                pc::set_vector(uint8_t(n), pc::Vector{pc::far_ptr(uint16_t(0x5000 + n), 0x0100), nullptr});
        if (why == "DOS 1") m.dos_major = 1;
        uint32_t users_before[8];
        std::string message, submenu;
        uint8_t message_attr = 0;
        int beeps_before = 0, beeps = 0, state = -1;
        pc::Vector keyboard_before{}, disk_before{}, idle_before{};
        // The mark is planted in a scripted step, after start-up has looked for a resident copy.
        // Present earlier, it would stop the program at once, as the second-copy test shows. The
        // vectors are noted after planting, as the state the failed installation starts from.
        c.fe().call([&] {
            if (why == "a copy went resident since")
                pc::set_vector(0x64, pc::Vector{RESIDENCY_SIGNATURE, nullptr});
            for (int i = 0; i < 8; ++i) users_before[i] = pc::get_vector(uint8_t(0x60 + i)).address;
            keyboard_before = m.vectors[pc::VEC_KEYBOARD];
            disk_before = m.vectors[pc::VEC_DISK];
            idle_before = m.vectors[pc::VEC_DOS_IDLE];
            beeps_before = c.beeps();
        });
        c.fe().key(k('t')).call([&] {
            message = c.text(23, 2, int(std::strlen(t.text)));
            message_attr = c.rig.attr(23, 2);
            beeps = c.beeps() - beeps_before;
        });
        int32_t ticks = 0;
        // Read after ENTER has dismissed the message, when the program is back in the foreground
        // state and must have undone the arming for the resident run.
        c.fe().key(pc::KEY_ENTER).call([&] {
            state = clk.run_state;
            ticks = clk.alarm_ticks;
        });
        c.fe().key(k('1')).call([&] { submenu = c.text(23, 2, 16); }).key(pc::KEY_ESC);
        // Takes the planted mark out again before quitting, which is also why the user vectors are
        // not compared for this case below.
        if (why == "a copy went resident since")
            c.fe().call([] { pc::set_vector(0x64, pc::Vector{}); });
        c.fe().key(k('q')).key(k('y'));   // Quit, and yes to losing the alarm
        EXPECT_EQ(c.run(), 0);
        EXPECT_EQ(message, t.text);
        EXPECT_EQ(message_attr, 0x87);
        EXPECT_EQ(beeps, 1);
        EXPECT_EQ(state, FOREGROUND);
        EXPECT_EQ(ticks, ALARM_DISARMED) << "the alarm is not left armed in the foreground";
        EXPECT_EQ(submenu, "  Select: AGAIN ") << "the main menu goes on";
        if (why != "a copy went resident since") {
            for (int i = 0; i < 8; ++i) EXPECT_EQ(pc::get_vector(uint8_t(0x60 + i)).address, users_before[i]);
        }
        // The keyboard, disk and idle handlers must be the ones from before: a hook left behind by
        // a failed installation would outlive the program's use of it.
        EXPECT_EQ(m.vectors[pc::VEC_KEYBOARD].handler, keyboard_before.handler) << "no hook installed";
        EXPECT_EQ(m.vectors[pc::VEC_DISK].handler, disk_before.handler);
        EXPECT_EQ(m.vectors[pc::VEC_DOS_IDLE].handler, idle_before.handler);
    }
}

// A second program started while the first is resident sees the first's mark in the
// machine-wide user vectors (the two rigs share one state directory).
TEST(Resident, ASecondCopyFindsTheResidentOne) {
    ClockRig first(shell_options());
    std::string message, hotkey_shown;
    uint8_t hotkey_attr = 0;
    int second_code = -2;
    std::string first_pops;
    go_resident_then(first, [&] {
        first.fe().call([&] {
            // Both rigs run in this one process and share the global clk. The second program
            // overwrites it, so the resident copy's state is saved here and put back once the
            // second rig is gone.
            clock_state resident_copy = clk;
            {
                ClockRig second(shell_options());
                // The link makes the second rig use the first one's state directory, and must
                // exist before second.run() looks for the mark there.
                ASSERT_EQ(std::system(("ln -s '" + first.rig.dir.path() + "/.state' '" + second.rig.dir.path() +
                                       "/.state'").c_str()),
                          0);
                second.fe().call([&] {
                    message = second.text(23, 2, 55);
                    hotkey_shown = second.text(19, 57, 12);
                    hotkey_attr = second.rig.attr(19, 57);
                });
                // ENTER acknowledges the message and ends the second program with code 1, without
                // a menu.
                second.fe().key(pc::KEY_ENTER);
                second_code = second.run();
            }
            clk = resident_copy;
        });
        first.fe().hold(CTRL_LSHIFT).call([&] { first_pops = first.text(0, 30, 18); }).hold(0);
    });
    EXPECT_EQ(first.run(), -1);
    EXPECT_EQ(message, "Program already in memory--Press ENTER, then use hotkey");
    EXPECT_EQ(hotkey_shown, "Ctrl+LShift ");
    EXPECT_EQ(hotkey_attr, 0x87);
    EXPECT_EQ(second_code, 1);
    EXPECT_EQ(first_pops, "CHRONOTAB PERSONAL") << "the resident copy still pops up";
}

// A fake BIOS disk service that answers "get drive parameters" in several registers and
// flags, and can raise the idle interrupt with the hotkey held while it works.
struct FakeDisk {
    pc::Vector bios{};
    bool raise_idle_inside = false;
    int busy_seen = -1;
};
FakeDisk fake_disk;

void fake_disk_service(pc::Regs& r) {
    // Chained first, because the platform's service may set the registers itself; the made-up
    // answer has to be written last to reach the caller.
    pc::chain(fake_disk.bios, r);   // the platform's own file I/O
    // Sampled while the service runs. Called through the resident hook it sees the busy mark set,
    // which is what the test expects as 1.
    fake_disk.busy_seen = clk.disk_busy;
    if (r.ah() == 0x08) {
        r.ax = 0x0000;
        r.bx = 0x0004;
        r.cx = 0x4F12;
        r.dx = 0x0102;
        r.es = 0xF000;
        r.di = 0xEFC7;
        r.flags = 0x0246;
    }
    if (fake_disk.raise_idle_inside) pc::raise_interrupt(pc::VEC_DOS_IDLE);
}

TEST(Resident, DiskCallsPassThroughUnchangedAndHoldOffThePopUp) {
    ClockRig c(shell_options());
    pc::Machine& m = c.rig.machine;
    fake_disk = FakeDisk{};
    fake_disk.bios = m.vectors[pc::VEC_DISK];
    // Put in place before the program starts, so its disk hook goes in front and the fake service
    // takes the part of the BIOS behind it.
    m.vectors[pc::VEC_DISK] = pc::Vector{pc::far_ptr(0xF000, 0xEC59), fake_disk_service};
    pc::Regs direct;
    direct.ax = 0x0800;
    direct.dx = 0x0080;
    // The same request without the hook in between gives the reference registers that the hooked
    // call must match.
    fake_disk_service(direct);
    pc::Regs resident;
    int busy_inside = -1, busy_after = -1;
    bool panel_during_disk = true, panel_after = false;
    go_resident_then(c, [&] {
        c.fe().call([&] {
            resident.ax = 0x0800;
            resident.dx = 0x0080;
            pc::raise_interrupt(pc::VEC_DISK, resident);
            busy_inside = fake_disk.busy_seen;
            busy_after = clk.disk_busy;
        });
        // The hotkey held while a disk call is under way: the idle hook keeps out.
        // (The word is set directly: a modifier event would pop up before the disk call.)
        c.fe().call([&] {
            m.set_bda_word(pc::BDA_SHIFT_STATE, CTRL_LSHIFT);
            fake_disk.raise_idle_inside = true;
            pc::Regs r;
            pc::raise_interrupt(pc::VEC_DISK, r);
            // Cleared again so that later disk calls, such as the program's own file work, do not
            // raise the idle interrupt.
            fake_disk.raise_idle_inside = false;
            panel_during_disk = panel_shown(c);
        });
        // The shift word still holds the hotkey, so the first idle call after the disk is free
        // finds it and pops up without a new press.
        c.fe().advance_ms(100).call([&] { panel_after = panel_shown(c); });
    });
    EXPECT_EQ(c.run(), -1);
    EXPECT_EQ(busy_inside, 1);
    EXPECT_EQ(busy_after, 0);
    EXPECT_EQ(resident.ax, direct.ax);
    EXPECT_EQ(resident.bx, direct.bx);
    EXPECT_EQ(resident.cx, direct.cx);
    EXPECT_EQ(resident.dx, direct.dx);
    EXPECT_EQ(resident.es, direct.es);
    EXPECT_EQ(resident.di, direct.di);
    // The flags count as well: a disk service reports errors in the carry flag, so a hook that
    // changed them could turn success into failure.
    EXPECT_EQ(resident.flags, direct.flags);
    EXPECT_FALSE(panel_during_disk);
    EXPECT_TRUE(panel_after) << "the next idle call pops up";
}

}  // namespace
}  // namespace clock_test
