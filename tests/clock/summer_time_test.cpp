// Clocks across the changes to and from summer time, with the time zone of Berlin: elapsed
// times count the time that passed, the time of day is shown and filed as the user reads it,
// and the timer's ticks go on.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>

#include "pc/bios_timer.h"
#include "pc/dos_clock.h"
#include "tests/clock/clock_rig.h"

namespace clock_test {
namespace {

// TZ for the length of a test.
struct Zone {
    std::string old;
    bool had;
    explicit Zone(const char* tz) {
        const char* o = ::getenv("TZ");
        had = o != nullptr;
        if (o) old = o;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~Zone() {
        if (had) ::setenv("TZ", old.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
};

int64_t utc_us(int y, int mo, int d, int h, int mi, int s) {
    return pc::host::local_time_us(y, mo, d, h, mi, s);   // a "local" time of zone UTC
}

// 2026: summer time begins on 29 March at 01:00 UTC (02:00 becomes 03:00) and ends on
// 25 October at 01:00 UTC (03:00 becomes 02:00). A clock started ten seconds before the
// change and filed twenty seconds later.
TEST(SummerTime, AClockAcrossEitherChangeCountsTheTimeThatPassed) {
    Zone berlin("Europe/Berlin");
    struct Case { const char* what; int month, day; const char* before, *after; };
    const Case cases[] = {
        {"spring", 3, 29, "01:59:50", "03:00:10"},
        {"autumn", 10, 25, "02:59:50", "02:00:10"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        ClockRig c;
        c.fe().follow_host_zone(utc_us(2026, t.month, t.day, 0, 59, 50));
        std::string shown_before, shown_after, clock_after, elapsed_after;
        uint32_t ticks_before = 0, ticks_after = 0;
        c.fe().advance_ms(100).call([&] { shown_before = c.text(1, 13, 8); });
        c.fe().keys("1s").advance_ms(5000).call([&] { ticks_before = pc::bios_tick_count(); });
        c.fe().advance_ms(15000).call([&] {
            shown_after = c.text(1, 13, 8);
            clock_after = c.text(4, 11, 8);
            elapsed_after = c.text(1, 72, 8);
            ticks_after = pc::bios_tick_count();
        });
        c.fe().advance_ms(5000);
        c.fe().keys("f").key(pc::KEY_ENTER).key(pc::KEY_ESC);
        ASSERT_EQ(c.run(), -1);
        EXPECT_EQ(shown_before, t.before);
        EXPECT_EQ(shown_after, t.after);
        EXPECT_EQ(clock_after, "00:00:20");
        EXPECT_EQ(elapsed_after, "00:00:20");
        // The tick count follows the local time of day (18.2 ticks a second since midnight)
        // and the ticks still come.
        auto ticks_at = [](const char* hms) {
            int s = ((hms[0] - '0') * 10 + hms[1] - '0') * 3600 + ((hms[3] - '0') * 10 + hms[4] - '0') * 60 +
                    (hms[6] - '0') * 10 + hms[7] - '0';
            return double(s) * 1193180.0 / 65536.0;
        };
        EXPECT_NEAR(ticks_before, ticks_at(t.before) + 5 * 18.2, 3);
        EXPECT_NEAR(ticks_after, ticks_at(t.after), 3);
        EXPECT_STREQ(c.log_rec(1).TIME, "00:00:25");
        EXPECT_EQ(std::string(c.log_rec(1).DATE), t.month == 3 ? "03/29/26" : "10/25/26");
    }
}

// A clock running when the program ends before the change and started again after it: the
// work file keeps what survives the restart, so the time between counts exactly.
TEST(SummerTime, AClockRunningAcrossARestartOverTheChange) {
    Zone berlin("Europe/Berlin");
    ClockRig c;
    c.fe().follow_host_zone(utc_us(2026, 10, 25, 0, 50, 0));   // 02:50 summer time
    c.fe().keys("1s").key(pc::KEY_ESC).advance_ms(60000).keys("q");
    ASSERT_EQ(c.run(), 0);
    c.fe().follow_host_zone(utc_us(2026, 10, 25, 1, 5, 0));    // 02:05 winter time
    std::string clock_after;
    c.fe().advance_ms(100).call([&] { clock_after = c.text(4, 11, 8); });
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(clock_after, "00:15:00");
}

// A work file written before start times counted on the steady base (its spare bytes carry no
// mark): its start times count local time, and are taken as such.
TEST(SummerTime, AnOlderWorkFilesStartTimesCountLocalTime) {
    Zone berlin("Europe/Berlin");
    ClockRig c;
    c.fe().follow_host_zone(utc_us(2026, 12, 22, 9, 0, 0));   // 10:00 in Berlin
    work_file_image w = default_work();
    w.clocks[0].running = 1;
    // 09:50 local of that day, in seconds since 1980 as the older files count it
    w.clocks[0].start_time = int32_t((pc::days_from_civil(2026, 12, 22) - pc::days_from_civil(1980, 1, 1)) * 86400 +
                                     9 * 3600 + 50 * 60);
    std::memcpy(w.clocks[0].time_text, "00:00:01", 9);
    c.write_work(w);
    std::string shown;
    c.fe().advance_ms(100).call([&] { shown = c.text(4, 11, 8); });
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(shown, "00:10:00");
}

}  // namespace
}  // namespace clock_test
