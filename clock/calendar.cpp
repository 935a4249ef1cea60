// The calendar time of the DOS clock and the elapsed-time text: what the clocks count with,
// shared with the command line's status.
#include <cstring>

#include "clock/clock.h"
#include "pc/dos_clock.h"

namespace clock_panel {

namespace {

// Calendar times count seconds from the start of 1980, the first day DOS knows.
const int64_t EPOCH_DAY = pc::days_from_civil(1980, 1, 1);

void two_digits(char* out, int v) {
    out[0] = char('0' + (v / 10) % 10);
    out[1] = char('0' + v % 10);
}

}  // namespace

// Seconds since 1980 on the steady base (UTC moved by what the DOS clock was set by): a clock
// that runs across a change to or from summer time counts the time that passed.
int32_t calendar_now() {
    return int32_t(pc::dos_steady_seconds() - EPOCH_DAY * 86400);
}

// The same from the local date and time, as calendar times were counted by older work files.
int32_t local_calendar_now() {
    pc::DosDate d = pc::dos_get_date();
    pc::DosTime t = pc::dos_get_time();
    pc::DosDate again = pc::dos_get_date();
    if (again.day != d.day || again.month != d.month || again.year != d.year) {
        d = again;   // midnight passed between the two readings
        t = pc::dos_get_time();
    }
    int64_t days = pc::days_from_civil(d.year, d.month, d.day) - EPOCH_DAY;
    return int32_t(days * 86400 + t.hour * 3600 + t.minute * 60 + t.second);
}

void format_hms(int32_t seconds, char out[9]) {
    if (seconds < 0)
        seconds = 0;   // a DOS clock set back under a running clock shows no time
    two_digits(out, (seconds / 3600) % 24);
    out[2] = ':';
    two_digits(out + 3, (seconds % 3600) / 60);
    out[5] = ':';
    two_digits(out + 6, seconds % 60);
    out[8] = 0;
}


int32_t start_time_shift(const work_header& header) {
    work_marks marks;
    std::memcpy(&marks, header.spare, sizeof marks);
    if (marks.tag == WORK_MARK_TAG && (marks.flags & MARK_STEADY_TIMES))
        return 0;
    return calendar_now() - local_calendar_now();
}

}  // namespace clock_panel
