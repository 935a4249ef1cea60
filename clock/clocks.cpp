// The nine clocks, their elapsed time, and refresh_screen, which keeps the main screen's
// times current while the program waits for a key.
#include <cstring>

#include "clock/clock.h"
#include "pc/dos_clock.h"
#include "pc/dos_process.h"
#include "screen/screen.h"

namespace clock_panel {
using namespace logdb;
using namespace screen;

namespace {

void two_digits(char* out, int v) {
    out[0] = char('0' + (v / 10) % 10);
    out[1] = char('0' + v % 10);
}

// Writes exactly the characters of a fixed field (up to its zero byte, at most len).
void put_field(const char* text, int len, int attr, int row, int column) {
    char buf[81];
    int n = 0;
    while (n < len && n < 80 && text[n])
        buf[n] = text[n], ++n;
    buf[n] = 0;
    put_text(buf, attr, row, column);
}

}  // namespace

void start_clock(int i) {
    clk.clocks[i].running = 1;
    clk.clocks[i].start_time = calendar_now();
}

void pause_clock(int i) {
    clock_record& c = clk.clocks[i];
    c.accumulated = elapsed_seconds(c, calendar_now());
    c.running = 0;
}

void reset_clock(int i) {
    clock_record& c = clk.clocks[i];
    c.running = 0;
    c.start_time = 0;
    c.accumulated = 0;
    std::memcpy(c.time_text, OFF_TEXT, sizeof OFF_TEXT);
    std::memset(c.note, ' ', 53);
    c.note[53] = 0;
    std::memcpy(c.code, NONE_CODE, sizeof NONE_CODE);
}

void pause_all() {
    for (int i = 0; i < CLOCK_COUNT; ++i)
        if (!clock_off(clk.clocks[i]) && clk.clocks[i].running == 1)
            pause_clock(i);
}

void start_all() {
    for (int i = 0; i < CLOCK_COUNT; ++i)
        if (!clock_off(clk.clocks[i]) && clk.clocks[i].running == 0)
            start_clock(i);
}

// FILE and RESET keep a clock's note and code for AGAIN, which gives them back.
void remember_note_and_code(const clock_record& c) {
    std::memcpy(clk.last_note, c.note, sizeof clk.last_note);
    std::memcpy(clk.last_code, c.code, sizeof clk.last_code);
}

void again_clock(int i) {
    clock_record& c = clk.clocks[i];
    if (!clock_off(c)) {
        beep(1);
        return;
    }
    std::memcpy(c.note, clk.last_note, sizeof c.note);
    std::memcpy(c.code, clk.last_code, sizeof c.code);
    start_clock(i);
}

void unique_clock(int i) {
    pause_all();
    if (clk.clocks[i].running == 0)
        start_clock(i);
}

void before_time_change() {
    pause_all();
}

void after_time_change() {
    start_all();
    clk.elapsed_carry = clk.elapsed_shown;
    clk.elapsed_start = calendar_now();
}

void refresh_screen() {
    char text[9];
    // The Elapsed Time, when the calendar time has moved on since it was last written.
    int32_t now = calendar_now();
    int32_t d = now - clk.elapsed_start;
    if (d != 0) {
        clk.elapsed_shown = clk.elapsed_carry + d;
        format_hms(clk.elapsed_shown, text);
        put_text(text, ATTR_BRIGHT, 1, 72);
    }
    // The clock rows, every time: a running clock's time follows the calendar time.
    for (int i = 0; i < CLOCK_COUNT; ++i) {
        clock_record& c = clk.clocks[i];
        if (c.running == 1 && now != c.start_time)
            format_hms(elapsed_seconds(c, now), c.time_text);
        put_field(c.time_text, 8, ATTR_NORMAL, 4 + i, 11);
        put_field(c.note, 53, ATTR_NORMAL, 4 + i, 20);
        put_field(c.code, 6, ATTR_NORMAL, 4 + i, 74);
    }
    // The time of day, only when it changed.
    pc::DosTime t = pc::dos_get_time();
    if (t.hour != clk.shown_hour || t.minute != clk.shown_minute || t.second != clk.shown_second) {
        clk.shown_hour = t.hour;
        clk.shown_minute = t.minute;
        clk.shown_second = t.second;
        two_digits(text, t.hour);
        text[2] = ':';
        two_digits(text + 3, t.minute);
        text[5] = ':';
        two_digits(text + 6, t.second);
        text[8] = 0;
        put_text(text, ATTR_BRIGHT, 1, 13);
        std::memcpy(clk.now_time_text, text, 9);
    }
    // The date, only when it changed.
    pc::DosDate date = pc::dos_get_date();
    if (date.day != clk.shown_day || date.month != clk.shown_month || date.year != clk.shown_year) {
        clk.shown_day = date.day;
        clk.shown_month = date.month;
        clk.shown_year = date.year;
        format_date_text(text, date.year, date.month, date.day);
        put_text(text, ATTR_BRIGHT, 1, 35);
        std::memcpy(clk.now_date_text, text, 9);
    }
    // The alarm row, every time (its time and note may have been edited).
    put_field(clk.alarm.alarm_time, 8, ATTR_NORMAL, 13, 11);
    put_field(clk.alarm.alarm_note, 53, ATTR_NORMAL, 13, 20);
    // Data Base and OS Gateway cannot run a program while the pop-up has interrupted DOS
    // (its busy flag set): their rows say so until DOS is free again.
    if (clk.run_state != FOREGROUND && clk.indos && *clk.indos) {
        if (!clk.unavailable_shown) {
            show_unavailable_marks();
            clk.unavailable_shown = 1;
        }
    } else {
        show_image_region(clk.main_template, 16, 11, 18, 45, 16, 11);
        clk.unavailable_shown = 0;
    }
    // The alarm time reached while the main screen is shown rings the alarm from here.
    if (!clk.alarm_showing && std::strncmp(clk.now_time_text, clk.alarm.alarm_time, 9) == 0)
        foreground_alarm();
}

}  // namespace clock_panel
