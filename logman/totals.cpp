// Display Totals of the utility menu: the number of selected records and the sum of their
// elapsed times, counting up on the screen while the file is scanned.
#include <cstdint>
#include <cstring>

#include "logman/logman.h"
#include "pc/keys.h"

namespace logman {
using namespace screen;

namespace {

char* append(char* out, const char* text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

}  // namespace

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

}  // namespace logman
