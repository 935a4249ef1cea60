// The alarm clock: setting it, the foreground alarm on the main screen, and the timer
// routine that rings it while the program is in the background.
#include <cstring>

#include "clock/clock.h"
#include "pc/bios_timer.h"
#include "pc/bda.h"
#include "pc/bios_video.h"
#include "pc/dos_clock.h"
#include "pc/keys.h"
#include "pc/vectors.h"
#include "screen/screen.h"

namespace clock_panel {
using namespace screen;

namespace {

// The BIOS data area as the timer routine reads it: no service call at interrupt level.
uint32_t tick_count() {
    // Four bytes, lowest first. The top byte is widened before its shift so that it cannot run
    // into the sign bit of an int.
    const uint8_t* p = pc::memory(pc::SEG_BDA, pc::BDA_TICK_COUNT);
    return p ? uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)) : 0;
}

uint16_t shift_state() {
    const uint8_t* p = pc::memory(pc::SEG_BDA, pc::BDA_SHIFT_STATE);
    return p ? uint16_t(p[0] | (p[1] << 8)) : 0;
}

// All keys of the mask must be down, and further ones do not matter: with mask 6, flags 7 count as
// held and flags 4 do not.
bool hotkey_held(uint16_t flags) {
    uint16_t mask = clk.header.hotkey_mask;
    return (flags & mask) == mask;
}

int32_t centiseconds_of_day() {
    pc::DosTime t = pc::dos_get_time();
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

// Does not check for digits, so the text must be a real HH:MM:SS; arm_alarm turns away OFF first.
int two_digit(const char* s) {
    return (s[0] - '0') * 10 + (s[1] - '0');
}

}  // namespace

// The text OFF is itself the mark of an unset alarm: alarm_set looks only at its first letter. The
// tick count is left alone, which is disarm_alarm's part.
void reset_alarm() {
    std::memcpy(clk.alarm.alarm_time, OFF_TEXT, sizeof OFF_TEXT);
    std::memset(clk.alarm.alarm_note, ' ', 53);
    clk.alarm.alarm_note[53] = 0;
}

bool alarm_set() {
    return clk.alarm.alarm_time[0] != 'O';
}

void arm_alarm() {
    if (!alarm_set())
        return;
    const char* t = clk.alarm.alarm_time;
    int32_t s = two_digit(t) * 3600 + two_digit(t + 3) * 60 + two_digit(t + 6);
    // The BIOS counts about 18.20648 ticks a second. Whole ticks and fraction are multiplied apart
    // to stay within 32 bits: the largest product, 86399 * 20648, is 1,783,966,552. Noon, 43,200
    // seconds, gives 777,600 + 8,919 = 786,519 ticks.
    clk.alarm_ticks = s * 18 + (s * 20648) / 100000;
    // The three parts fill one screen row exactly: 13 + 53 + 14 = 80.
    std::memcpy(clk.banner, " ALARM CLOCK ", 13);
    std::memcpy(clk.banner + 13, clk.alarm.alarm_note, 53);
    std::memcpy(clk.banner + 66, " PRESS HOTKEY ", 14);
    clk.banner[80] = 0;
    // A zero byte inside the note would end the banner early, so it becomes a blank.
    for (int i = 0; i < 80; ++i)
        if (!clk.banner[i]) clk.banner[i] = ' ';
}

// The tick counter starts over each day after some 1.57 million ticks and so does not reach this
// value.
void disarm_alarm() {
    clk.alarm_ticks = ALARM_DISARMED;
}

// Takes the screen for graphics when a character byte in the text page is zero, since text screens
// normally hold blanks (32) there. Only even offsets are looked at; the odd ones are attributes.
// With no screen memory it answers true, so that nothing is drawn.
bool looks_graphic() {
    const uint8_t* mode = pc::memory(pc::SEG_BDA, pc::BDA_VIDEO_MODE);
    const uint8_t* screen = pc::memory(mode && *mode == 7 ? pc::SEG_MONO : pc::SEG_COLOUR, 0);
    if (!screen)
        return true;
    for (int cell = 1; cell < 2000; ++cell)
        if (screen[cell * 2] == 0)
            return true;
    return false;
}

// Runs on every timer tick. The recorded handler goes first, so the count compared below already
// includes this tick.
void timer_handler(pc::Regs& r) {
    pc::chain(clk.recorded_timer, r);   // the BIOS counts the tick
    pc::disable_interrupts();
    // Equality starts the ringing on a single tick. An alarm set for an earlier time of day waits
    // until the counter has passed midnight and come round to it.
    if (int32_t(tick_count()) == clk.alarm_ticks) {
        clk.alarm_ringing = 1;
        // Stays 0 on a graphics screen: the alarm then only sounds, and the steps below neither
        // draw the banner nor put back a row that was not saved.
        clk.banner_saved = 0;
        if (!looks_graphic()) {
            move_screen_block(clk.banner_row, 160, 0, 0, 0);
            clk.banner_saved = 1;
        }
    }
    if (clk.alarm_ringing && hotkey_held(shift_state())) {
        speaker_off();
        disarm_alarm();
        if (clk.banner_saved)
            move_screen_block(clk.banner_row, 160, 0, 0, 1);
        reset_alarm();
        clk.alarm_ringing = 0;
    }
    pc::enable_interrupts();
    if (!clk.alarm_ringing)
        return;
    // Drawn again on each ringing tick, because the program in the foreground may write over the
    // row.
    if (clk.banner_saved)
        put_text(clk.banner, ATTR_BLINK_REVERSE, 0, 0);
    ++clk.ring_counter;
    // Four ticks of alternating tones, then silence from the fifth; the reset at 47 makes a round
    // of about 2.6 seconds.
    switch (clk.ring_counter % 48) {
    case 1: case 3: speaker_tone(1000); break;
    case 2: case 4: speaker_tone(650); break;
    case 5: speaker_off(); break;
    case 47: clk.ring_counter = 0; break;
    default: break;
    }
}

// Sets the time and note but does not arm the timer routine; arm_alarm does that. The three
// dialogue rows (3 * 160 bytes) are put back on each way out.
void alarm_function() {
    uint8_t rows[480];
    move_screen_block(rows, 480, 22, 0, 0);
    clear_dialogue();
    if (alarm_set()) {
        put_text("Disable current alarm (Y/N)?", ATTR_NORMAL, 23, 2);
        for (;;) {
            uint16_t key = wait_key();
            char ch = char(key & 0xFF);
            if (ch == 'Y' || ch == 'y') {
                move_screen_block(rows, 480, 22, 0, 1);
                reset_alarm();
                return;
            }
            if (ch == 'N' || ch == 'n' || key == pc::KEY_ESC) {
                move_screen_block(rows, 480, 22, 0, 1);
                return;
            }
            beep(1);
        }
    }
    char t[9];
    std::memcpy(t, "00:00:00", 9);
    // If the entry is given up, the alarm time stays OFF; that is what gets shown, and no note is
    // asked for.
    bool accepted = edit_time_text(t, TIME_ENTRY);
    if (accepted)
        std::memcpy(clk.alarm.alarm_time, t, 9);
    move_screen_block(rows, 480, 22, 0, 1);
    put_text(clk.alarm.alarm_time, ATTR_NORMAL, 13, 11);
    if (alarm_set())
        edit_line(clk.alarm.alarm_note, EDIT_NOTE);
}

void foreground_alarm() {
    uint8_t rows[480];
    move_screen_block(rows, 480, 22, 0, 0);
    clear_dialogue();
    clk.alarm_showing = 1;
    clear_window(22, 0, 24, 79);
    put_text("ALARM", ATTR_BLINK, 23, 2);
    put_text(clk.alarm.alarm_note, ATTR_NORMAL, 23, 8);
    put_text(" Press HOTKEY ", ATTR_REVERSE, 23, 64);
    paint_attr(ATTR_BLINK, 19, 57, 19, 78);
    bool held = false;
    while (!held) {
        beep(2);
        // Up to 40 looks at the keys, one in each 40 ms of the next 1.6 s. A look may itself
        // wait for the machine's next event, so the looks keep to the time, not a count.
        int32_t start = centiseconds_of_day();
        for (int i = 0; i < 40 && !held; ++i) {
            held = hotkey_held(get_shift_flags());
            if (held)
                break;
            // Adding a day in hundredths keeps the difference right over midnight: from 8,639,990
            // to 10 is 20.
            int32_t used = (centiseconds_of_day() - start + 8640000) % 8640000;
            if (used >= 160)
                break;
            // Waits only for the rest of this look's 40 ms: 1 hundredth into the first look,
            // 30,000 microseconds remain.
            if (used < 4 * (i + 1))
                pc::bios_wait_us((4 * (i + 1) - used) * 10000);
            refresh_screen();
        }
    }
    move_screen_block(rows, 480, 22, 0, 1);
    reset_alarm();
    show_options();
    clk.alarm_showing = 0;
    flush_keys();
}

// True means the alarm has been switched off and the program may end; false leaves it set. It does
// not test whether an alarm is set, so the caller has to.
bool ask_alarm_quit() {
    uint8_t saved[160];
    save_dialogue(saved, true);
    beep(1);
    put_text("Alarm inoperable in nonTSR exit. Disable alarm and quit anyway (Y/N)?", ATTR_NORMAL, 23, 2);
    for (;;) {
        uint16_t key = wait_key();
        char ch = char(key & 0xFF);
        if (ch == 'Y' || ch == 'y') {
            restore_dialogue(saved);
            reset_alarm();
            return true;
        }
        if (ch == 'N' || ch == 'n' || key == pc::KEY_ESC) {
            restore_dialogue(saved);
            return false;
        }
        beep(1);
    }
}

}  // namespace clock_panel
