// Display Totals of the utility menu: the number of selected records and the sum of their
// elapsed times, counting up on the screen while the file is scanned.
#include <cstdint>
#include <cstring>

#include "logman/logman.h"
#include "pc/keys.h"

namespace {

// The decimal number at the start of text (up to the first character that is not a digit).
int32_t leading_number(const char* text)
{
    int32_t value = 0;
    for (int i = 0; i < 8 && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

char* append(char* out, const char* text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

}  // namespace

namespace {

// Adds a TIME of the usual shape HH:MM:SS (minutes and seconds below 60) to sums whose
// minutes and seconds are below 60; false, with nothing changed, for any other TIME.
inline bool add_plain_time(const char* t, int32_t* hours, int32_t* minutes, int32_t* seconds)
{
    unsigned h1 = unsigned(t[0] - '0'), h2 = unsigned(t[1] - '0');
    unsigned m1 = unsigned(t[3] - '0'), m2 = unsigned(t[4] - '0');
    unsigned s1 = unsigned(t[6] - '0'), s2 = unsigned(t[7] - '0');
    bool plain = (h1 < 10) & (h2 < 10) & (m1 < 6) & (m2 < 10) & (s1 < 6) & (s2 < 10) &
                 (t[2] == ':') & (t[5] == ':');
    if (!plain || *hours >= INT32_MAX - 100)
        return false;
    // the carries without a branch: they come and go from one record to the next
    int32_t s = *seconds + int32_t(s1 * 10 + s2);
    int32_t carry_s = int32_t(s >= 60);
    int32_t m = *minutes + int32_t(m1 * 10 + m2) + carry_s;
    int32_t carry_m = int32_t(m >= 60);
    *seconds = s - 60 * carry_s;
    *minutes = m - 60 * carry_m;
    *hours += int32_t(h1 * 10 + h2) + carry_m;
    return true;
}

}  // namespace

bool add_elapsed(const char* time, int32_t* hours, int32_t* minutes, int32_t* seconds)
{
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

void totals_time_line(int32_t hours, int32_t minutes, int32_t seconds, bool overflow, char* out)
{
    if (overflow) {
        std::strcpy(out, "[greater than 2,000,000,000 hours]     ");
        return;
    }
    char number[12];
    char* p = out;
    number_text(hours, number);
    p = append(append(p, number), " hours ");
    number_text(minutes, number);
    p = append(append(p, number), " minutes ");
    number_text(seconds, number);
    p = append(append(p, number), " seconds  ");
    *p = 0;
}

void display_totals()
{
    dialogue_clear();
    put_text("Total Time:       0", ATTR_NORMAL, 22, 2);
    put_text("Matching Records: 0", ATTR_NORMAL, 23, 2);
    rewind_scan(true);
    int32_t count = 0, hours = 0, minutes = 0, seconds = 0;
    bool overflow = false;
    char line[64];
    bool aborted = false;
    begin_bulk_scan();
    while (next_selected(false)) {
        ++count;
        if (!overflow && !add_plain_time(lm.record.TIME, &hours, &minutes, &seconds) &&
            !add_elapsed(lm.record.TIME, &hours, &minutes, &seconds))
            overflow = true;
        if (bulk_show(count)) {
            totals_time_line(hours, minutes, seconds, overflow, line);
            put_text(line, ATTR_NORMAL, 22, 20);
            show_number(count, ATTR_NORMAL, 23, 20);
        }
        if (bulk_key_check(count) && key_waiting() && read_key() == pc::KEY_ESC) {
            dialogue_clear();
            put_text("User abort...", ATTR_BLINK, 22, 2);
            aborted = true;
            break;
        }
    }
    end_bulk_scan();
    if (!aborted && count > 0) {
        totals_time_line(hours, minutes, seconds, overflow, line);
        put_text(line, ATTR_NORMAL, 22, 20);
        show_number(count, ATTR_NORMAL, 23, 20);
    }
    restore_record_panel();
    rewind_scan(false);
    press_enter();
}
