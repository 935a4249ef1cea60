/*
 * Reads and sets the DOS clock as a count of microseconds since 1970-01-01. Reading pumps the
 * machine, then splits the count into calendar and time fields. Setting replaces either the day or
 * the time of day, keeps the other half from the current count, and stores the result as an offset
 * from the machine's now_us. The calendar helpers convert between day counts and dates with
 * integer arithmetic alone.
 */
#include "pc/dos_clock.h"

#include <string>

#include "pc/host/os/host_os.h"
#include "pc/machine.h"

namespace pc {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last in
    // the year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // For 1970-01-01 the year is 1969, so era is 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 - 719468 gives 0.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take out the leap days before dividing by 365; without them the last day of
    // an era, 146096, would give year 400 instead of 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

bool valid_date(int year, int month, int day) {
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes DAYS.
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int days = DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= days;
}

void split_time(int64_t us, DosDate* date, DosTime* time) {
    // Rounds down, not towards zero, so in_day is never negative: -1 us is day -1 at 23:59:59.99.
    int64_t day = us >= 0 ? us / 86400000000LL : (us - 86399999999LL) / 86400000000LL;
    int64_t in_day = us - day * 86400000000LL;
    if (date) {
        int64_t y;
        unsigned m, d;
        civil_from_days(day, &y, &m, &d);
        date->year = uint16_t(y);
        date->month = uint8_t(m);
        date->day = uint8_t(d);
        // The remainder lies between -6 and 6, and adding 11 keeps it positive: day 0 gives 4, day
        // -1 gives 3.
        date->weekday = uint8_t(((day % 7) + 11) % 7);   // 1970-01-01 was a Thursday
    }
    if (time) {
        int64_t s = in_day / 1000000;
        time->hour = uint8_t(s / 3600);
        time->minute = uint8_t(s / 60 % 60);
        time->second = uint8_t(s % 60);
        time->hundredths = uint8_t(in_day / 10000 % 100);
    }
}

DosDate dos_get_date() {
    Machine& m = machine();
    m.pump(Machine::Pump::SERVICE);
    DosDate d;
    split_time(m.dos_now_us(), &d, nullptr);
    return d;
}

int64_t dos_steady_seconds() {
    Machine& m = machine();
    m.pump(Machine::Pump::SERVICE);
    int64_t us = m.dos_steady_us();
    // Rounds down as well, so -1 us is second -1 and second 0 is not twice as long as the others.
    return us >= 0 ? us / 1000000 : (us - 999999) / 1000000;
}

DosTime dos_get_time() {
    Machine& m = machine();
    m.pump(Machine::Pump::SERVICE);
    DosTime t;
    split_time(m.dos_now_us(), nullptr, &t);
    return t;
}

namespace {

void store_offset(Machine& m, int64_t dos_us) {
    // The offset takes effect in this machine even when there is no state directory to keep it in.
    m.clock_offset_us = dos_us - m.now_us();
    if (!m.config().state_dir.empty()) {
        host::make_dirs(m.config().state_dir);
        host::write_text_file_atomic(m.config().state_dir + "/dos_clock_offset",
                                     std::to_string(m.clock_offset_us) + "\n");
    }
    // Setting the clock sets the tick count; the ticks jumped over are not delivered.
    m.resync_ticks();
}

}  // namespace

int dos_set_date(uint16_t year, uint8_t month, uint8_t day) {
    if (!valid_date(year, month, day)) return 0xFF;
    Machine& m = machine();
    int64_t now = m.dos_now_us();
    int64_t old_day = now >= 0 ? now / 86400000000LL : (now - 86399999999LL) / 86400000000LL;
    // Day and time of day come from the same reading, so midnight cannot fall between them.
    int64_t in_day = now - old_day * 86400000000LL;
    store_offset(m, days_from_civil(year, month, day) * 86400000000LL + in_day);
    return 0;
}

int dos_set_time(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
    if (hour > 23 || minute > 59 || second > 59 || hundredths > 99) return 0xFF;
    Machine& m = machine();
    int64_t now = m.dos_now_us();
    int64_t day = now >= 0 ? now / 86400000000LL : (now - 86399999999LL) / 86400000000LL;
    // 01:02:03.04 becomes 3723 seconds and 4 hundredths, or 3723040000 us, more than a signed
    // 32-bit integer holds.
    int64_t in_day = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000000LL + hundredths * 10000LL;
    store_offset(m, day * 86400000000LL + in_day);
    return 0;
}

}  // namespace pc
