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

bool add_elapsed(const char* time, int32_t* hours, int32_t* minutes, int32_t* seconds)
{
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
    while (next_selected(false)) {
        ++count;
        if (!overflow && !add_elapsed(lm.record.TIME, &hours, &minutes, &seconds))
            overflow = true;
        totals_time_line(hours, minutes, seconds, overflow, line);
        put_text(line, ATTR_NORMAL, 22, 20);
        show_number(count, ATTR_NORMAL, 23, 20);
        if (key_waiting() && read_key() == pc::KEY_ESC) {
            dialogue_clear();
            put_text("User abort...", ATTR_BLINK, 22, 2);
            break;
        }
    }
    restore_record_panel();
    rewind_scan(false);
    press_enter();
}
