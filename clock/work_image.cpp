// The work file's image as read from the disk, made safe to use, and the elapsed time of a
// clock: plain arithmetic on the records, nothing of the platform, so a fuzz target reads
// any bytes through it.
#include <cstring>

#include "clock/clock.h"

namespace clock_panel {

namespace {

// A fixed text field ends with its zero byte, whatever the file held there.
void terminate_field(char* field, size_t size) {
    field[size - 1] = 0;
}

}  // namespace

int32_t elapsed_seconds(const clock_record& c, int32_t now) {
    int64_t seconds = int64_t(c.accumulated);
    if (c.running == 1)
        seconds += int64_t(now) - int64_t(c.start_time);
    if (seconds < 0)
        return 0;   // a clock set back under a running clock shows no time
    return seconds > INT32_MAX ? INT32_MAX : int32_t(seconds);
}

void check_work_image(work_file_image* image) {
    terminate_field(image->alarm.alarm_time, sizeof image->alarm.alarm_time);
    terminate_field(image->alarm.alarm_note, sizeof image->alarm.alarm_note);
    for (clock_record& c : image->clocks) {
        // Only 1 runs; anything else in the flag is a paused clock.
        if (c.running != 1)
            c.running = 0;
        if (c.accumulated < 0)
            c.accumulated = 0;
        terminate_field(c.time_text, sizeof c.time_text);
        terminate_field(c.note, sizeof c.note);
        terminate_field(c.code, sizeof c.code);
    }
}

}  // namespace clock_panel
