// Date texts of the log database: today's text and the calendar order.
#include <cstring>

#include "logdb/logdb.h"
#include "pc/dos_clock.h"

namespace logdb {

namespace {

// Keeps only the last two decimal digits and adds no zero byte: 7 gives "07", 123 gives "23". The
// value must not be negative.
void two_digits(char* out, int value) {
    out[0] = char('0' + (value / 10) % 10);
    out[1] = char('0' + value % 10);
}

// The two-digit number at text[0..1]; characters that are not digits count as 0.
int two_digit_value(const char* text) {
    int value = 0;
    for (int i = 0; i < 2; ++i) {
        // Bit 7 is dropped from either character, so a byte of B1h counts as the digit 1.
        char c = char(text[i] & 0x7F);
        value = value * 10 + ((c >= '0' && c <= '9') ? c - '0' : 0);
    }
    return value;
}

}  // namespace

void format_date_text(char out[9], int year, int month, int day) {
    two_digits(out, month);
    out[2] = '/';
    two_digits(out + 3, day);
    out[5] = '/';
    if (year >= 1000 && year <= 9999)
        two_digits(out + 6, year % 100);
    else
        out[6] = out[7] = '0';
    out[8] = 0;
}

void today_date_text(char out[9]) {
    pc::DosDate d = pc::dos_get_date();
    format_date_text(out, d.year, d.month, d.day);
}

int32_t date_order_key_general(const char* date) {
    char plain[8];
    std::memcpy(plain, date, 8);
    // The mark goes before the comparison; otherwise a marked "00/00/00" would miss NO_DATE and
    // get 20000000 instead of -1.
    plain[0] = char(plain[0] & ~LOG_INACTIVE_MARK);
    if (std::memcmp(plain, NO_DATE, 8) == 0)
        return -1;
    int yy = two_digit_value(plain + 6);
    int mm = two_digit_value(plain + 0);
    int dd = two_digit_value(plain + 3);
    // "07/04/85" gives 19850704 and "12/31/79" gives 20791231, so the latter orders later.
    return window_year(yy) * 10000 + mm * 100 + dd;
}

uint64_t date_pass_key_general(const char* date) {
    // Six zeros with separators other than '/' keep the key of 20000000; only -1 becomes 0.
    return date_pass_key_of(date_order_key(date));
}

int compare_dates(const char* a, const char* b) {
    int32_t ka = date_order_key(a), kb = date_order_key(b);
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

const char* later_date(const char* a, const char* b) {
    // The result is one of the two pointers passed in, not a copy.
    return compare_dates(b, a) > 0 ? b : a;
}

}  // namespace logdb
