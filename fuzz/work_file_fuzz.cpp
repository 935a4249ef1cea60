// The work file's reader over any bytes: the image as load_work_file takes it (the first 799
// bytes; a shorter file is refused before), made safe by check_work_image, and the elapsed time
// of every clock at calendar times steered by the input. Each result is checked against a
// plain reading; the sanitizers catch any overflow on the way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock/clock.h"

using namespace clock_panel;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "work file fuzz: %s\n", what);
        std::abort();
    }
}

bool ends_with_zero(const char* field, size_t size) { return field[size - 1] == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(work_file_image))
        return 0;
    work_file_image image;
    std::memcpy(&image, data, sizeof image);
    const work_file_image before = image;
    check_work_image(&image);
    check(std::memcmp(&image.header, &before.header, sizeof image.header) == 0, "the header is as read");
    check(ends_with_zero(image.alarm.alarm_time, 9) && ends_with_zero(image.alarm.alarm_note, 54), "alarm texts end");
    // Calendar times to count at: from the bytes behind the image, and the extremes.
    int32_t nows[4] = {0, INT32_MAX, INT32_MIN, 0};
    if (size >= sizeof image + 4)
        std::memcpy(&nows[3], data + sizeof image, 4);
    for (int i = 0; i < CLOCK_COUNT; ++i) {
        const clock_record& c = image.clocks[i];
        const clock_record& b = before.clocks[i];
        check(c.running == 0 || c.running == 1, "a clock runs or not");
        check(c.running == (b.running == 1 ? 1 : 0), "only 1 runs");
        check(c.accumulated >= 0 && (b.accumulated < 0 || c.accumulated == b.accumulated), "seconds as read, none below 0");
        check(c.start_time == b.start_time, "the start as read");
        check(ends_with_zero(c.time_text, 9) && ends_with_zero(c.note, 54) && ends_with_zero(c.code, 7), "texts end");
        for (int32_t now : nows) {
            int32_t e = elapsed_seconds(c, now);
            int64_t plain = int64_t(c.accumulated) + (c.running == 1 ? int64_t(now) - c.start_time : 0);
            int64_t want = plain < 0 ? 0 : plain > INT32_MAX ? INT32_MAX : plain;
            check(e == want, "the elapsed time is the sum, within 0 and INT32_MAX");
        }
    }
    return 0;
}
