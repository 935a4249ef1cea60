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

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// A TIME of the usual shape HH:MM:SS with minutes and seconds below 60.
bool plain_time(const char* t)
{
    return digit(t[0]) && digit(t[1]) && t[2] == ':' && t[3] >= '0' && t[3] <= '5' && digit(t[4]) &&
           t[5] == ':' && t[6] >= '0' && t[6] <= '5' && digit(t[7]);
}

}  // namespace

bool add_elapsed(const char* time, int32_t* hours, int32_t* minutes, int32_t* seconds)
{
    if (plain_time(time) && *minutes < 60 && *seconds < 60 && *hours < INT32_MAX - 100) {
        // the carries without a division: each sum stays below 120
        int32_t s = *seconds + (time[6] - '0') * 10 + (time[7] - '0');
        int32_t m = *minutes + (time[3] - '0') * 10 + (time[4] - '0');
        int32_t h = *hours + (time[0] - '0') * 10 + (time[1] - '0');
        if (s >= 60) {
            s -= 60;
            ++m;
        }
        if (m >= 60) {
            m -= 60;
            ++h;
        }
        *hours = h;
        *minutes = m;
        *seconds = s;
        return true;
    }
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
        if (!overflow && !add_elapsed(lm.record.TIME, &hours, &minutes, &seconds))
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
