// The sum of elapsed times: Display Totals and the command line's report add with it.
#include <cstdint>

#include "logman/logman.h"

namespace logman {

namespace {

// The decimal number at the start of text (up to the first character that is not a digit).
int32_t leading_number(const char* text) {
    int32_t value = 0;
    for (int i = 0; i < 8 && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

}  // namespace

bool add_elapsed(const char* time, int32_t* hours, int32_t* minutes, int32_t* seconds) {
    // the usual case, carried without a division (each sum stays below 120)
    if (*minutes < 60 && *seconds < 60 && add_plain_time(time, hours, minutes, seconds))
        return true;
    int64_t h = int64_t(*hours) + leading_number(time);
    int64_t m = int64_t(*minutes) + leading_number(time + 3);
    int64_t s = int64_t(*seconds) + leading_number(time + 6);
    if (h > INT32_MAX)
        return false;
    m += s / 60;
    s %= 60;
    h += m / 60;
    m %= 60;
    if (h > INT32_MAX)
        return false;
    *hours = int32_t(h);
    *minutes = int32_t(m);
    *seconds = int32_t(s);
    return true;
}

}  // namespace logman
