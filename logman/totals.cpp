// Display Totals of the utility menu: the number of selected records and the sum of their
// elapsed times, counting up on the screen while the file is scanned.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "logman/logman.h"
#include "pc/keys.h"

namespace logman {
using namespace screen;

namespace {

char* append(char* out, const char* text) {
    while (*text)
        *out++ = *text++;
    return out;
}

// The sums as Display Totals keeps them: hours, minutes and seconds (below 60 each), and the
// seconds of the plain times added since they were last carried into them.
struct totals_sum {
    int32_t hours, minutes, seconds;
    int64_t plain;
    bool overflow;
};

void carry(totals_sum* t) {
    if (t->overflow || t->plain == 0)
        return;
    int64_t all = int64_t(t->hours) * 3600 + int64_t(t->minutes) * 60 + t->seconds + t->plain;
    t->plain = 0;
    if (all / 3600 > INT32_MAX) {
        t->overflow = true;
        return;
    }
    t->hours = int32_t(all / 3600);
    t->minutes = int32_t(all / 60 % 60);
    t->seconds = int32_t(all % 60);
}

// A time of another shape than the plain one is added to the carried sums (the plain
// seconds follow).
void add_other_time(totals_sum* t, const char* time) {
    if (!t->overflow && !add_elapsed(time, &t->hours, &t->minutes, &t->seconds))
        t->overflow = true;
}

void add_time(totals_sum* t, const char* time) {
    if (!t->overflow && !add_plain_seconds(time, &t->plain))
        add_other_time(t, time);
}

// The records of a run of the pass (pass_in_buffer) added; returns the records. The plain
// times are summed apart from the sums, character by character: the digits at even and at
// odd positions of their words (plain_time_digits) added as four 16-bit numbers each, which
// hold the at most 10 a record adds for every record a buffer holds, and weighed at the end
// of the run.
static_assert(logdb::LOG_AHEAD_RECORDS * 10 <= 0xFFFF);
constexpr uint64_t EVERY_OTHER_BYTE = 0x00FF00FF00FF00FFULL;

// A block of the run whose times are all plain, added to those sums without a look at each
// record's own: the characters of a group of records are summed in the bytes of one word
// (at most 10 each, so a group of BLOCK_GROUP fits a byte), the times checked once for the
// group (a character out of range leaves a top bit in what they have in common; colons,
// never more than 10, sum to 10 a record exactly when every one is a colon) and then
// spread over the 16-bit sums. The records taken are those whose first byte and mark_mask
// give mark_want (as block_selection takes them), each looked at without a branch. False,
// with nothing added, when a time in the block is of another shape: its records then go
// one by one.
constexpr int32_t BLOCK_GROUP = 16;
static_assert(PASS_BLOCK % BLOCK_GROUP == 0 && BLOCK_GROUP * 10 <= 0xFF);

bool add_plain_block(const uint8_t* at, uint8_t mark_mask, uint8_t mark_want, uint64_t* even, uint64_t* odd,
                     int32_t* brought, const logdb::log_record** last) {
    const uint8_t* const block = at;
    uint64_t block_even = 0, block_odd = 0, out_of_range = 0, count = 0;
    for (int32_t g = 0; g < PASS_BLOCK; g += BLOCK_GROUP) {
        uint64_t sums = 0, n = 0;
        for (int32_t k = 0; k < BLOCK_GROUP; ++k, at += logdb::LOG_RECORD_SIZE) {
            const uint64_t take = uint64_t(0) - uint64_t((at[0] & mark_mask) == mark_want);
            uint64_t w;
            std::memcpy(&w, at + offsetof(logdb::log_record, TIME), 8);
            const uint64_t d = (w - PLAIN_TIME_ZEROS) & take;
            sums += d;
            out_of_range |= d | (d + PLAIN_TIME_UP_TO_TOP);
            n -= take;
        }
        // the colons, at positions 2 and 5
        if (((sums >> 16) & 0xFF) + ((sums >> 40) & 0xFF) != 20 * n)
            return false;
        block_even += sums & EVERY_OTHER_BYTE;
        block_odd += (sums >> 8) & EVERY_OTHER_BYTE;
        count += n;
    }
    if ((out_of_range & PLAIN_TIME_TOP_BITS) != 0)
        return false;
    *even += block_even;
    *odd += block_odd;
    *brought = int32_t(count);
    // the last record taken, looked for from the end
    for (int32_t k = PASS_BLOCK - 1; count > 0 && k >= 0; --k) {
        const uint8_t* r = block + size_t(k) * logdb::LOG_RECORD_SIZE;
        if ((r[0] & mark_mask) == mark_want) {
            *last = reinterpret_cast<const logdb::log_record*>(r);
            break;
        }
    }
    return true;
}

int32_t add_run(totals_sum* t) {
    uint64_t even = 0, odd = 0;
    int32_t count = pass_in_buffer(
        [&](const logdb::log_record* r, int32_t, bool) {
            uint64_t d;
            if (plain_time_digits(r->TIME, &d)) {
                even += d & EVERY_OTHER_BYTE;
                odd += (d >> 8) & EVERY_OTHER_BYTE;
            } else {
                add_other_time(t, r->TIME);
            }
            return true;
        },
        [&](const uint8_t* at, int32_t, uint8_t mark_mask, uint8_t mark_want, int32_t* brought,
            const logdb::log_record** last) {
            return add_plain_block(at, mark_mask, mark_want, &even, &odd, brought, last);
        });
    // even: the tens of the hours, (colons), the units of the minutes, the tens of the
    // seconds; odd: the units of the hours, the tens of the minutes, (colons), the units of
    // the seconds
    auto lane = [](uint64_t sums, int i) { return int64_t((sums >> (16 * i)) & 0xFFFF); };
    t->plain += lane(even, 0) * 36000 + lane(odd, 0) * 3600 + lane(odd, 1) * 600 + lane(even, 2) * 60 +
                lane(even, 3) * 10 + lane(odd, 3);
    return count;
}

}  // namespace

void totals_time_line(int32_t hours, int32_t minutes, int32_t seconds, bool overflow, char* out) {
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

void display_totals() {
    dialogue_clear();
    put_text("Total Time:       0", ATTR_NORMAL, 22, 2);
    put_text("Matching Records: 0", ATTR_NORMAL, 23, 2);
    rewind_scan(true);
    int32_t count = 0;
    totals_sum sum = {};
    char line[64];
    bool aborted = false;
    begin_bulk_scan();
    // the record next_selected brings (the panel may show it), then the run that follows it
    while (next_in_pass()) {
        ++count;
        add_time(&sum, lm.brought->TIME);
        if (bulk_show(count)) {
            carry(&sum);
            totals_time_line(sum.hours, sum.minutes, sum.seconds, sum.overflow, line);
            put_text(line, ATTR_NORMAL, 22, 20);
            show_number(count, ATTR_NORMAL, 23, 20);
        }
        if (bulk_key_check(count) && key_waiting() && read_key() == pc::KEY_ESC) {
            dialogue_clear();
            put_text("User abort...", ATTR_BLINK, 22, 2);
            aborted = true;
            break;
        }
        count += add_run(&sum);
    }
    end_bulk_scan();
    if (!aborted && count > 0) {
        carry(&sum);
        totals_time_line(sum.hours, sum.minutes, sum.seconds, sum.overflow, line);
        put_text(line, ATTR_NORMAL, 22, 20);
        show_number(count, ATTR_NORMAL, 23, 20);
    }
    restore_record_panel();
    rewind_scan(false);
    press_enter();
}

}  // namespace logman
