// Date texts: today's text and the calendar order with the century window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "logdb/logdb.h"
#include "pc/dos_clock.h"
#include "tests/support/headless_run.h"

using namespace logdb;

namespace {

TEST(DateText, BuiltFromTheDosClockAndPlainNumbers) {
    testing_support::RigOptions o;
    o.start_local_us = pc::host::local_time_us(2003, 1, 9, 23, 59, 59);
    testing_support::HeadlessRig rig(o);
    char t[9];
    today_date_text(t);
    EXPECT_STREQ(t, "01/09/03");
    format_date_text(t, 1999, 12, 31);
    EXPECT_STREQ(t, "12/31/99");
    format_date_text(t, 999, 5, 6);    // a year that does not print as four digits
    EXPECT_STREQ(t, "05/06/00");
}

TEST(DateOrder, CenturyWindowAndTheNoDateText) {
    struct Case { const char* a; const char* b; int order; };
    const Case cases[] = {
        {"12/31/90", "01/01/91", -1},
        {"01/01/91", "12/31/90", 1},
        {"12/31/99", "01/01/00", -1},   // 1999 before 2000
        {"01/01/79", "01/01/80", 1},    // 2079 after 1980
        {"06/15/26", "06/14/26", 1},
        {"06/15/26", "07/01/26", -1},
        {"06/15/26", "06/15/26", 0},
        {"00/00/00", "01/01/80", -1},   // no date before every date, even the earliest
        {"00/00/00", "01/01/00", -1},
        {"00/00/00", "00/00/00", 0},
        {"\xB1" "2/01/26", "12/01/26", 0},   // the inactive mark does not count
        {"\xB0" "0/00/00", "01/01/80", -1},
    };
    for (const Case& c : cases) {
        int got = compare_dates(c.a, c.b);
        EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
    }
    const char* a = "03/04/26";
    const char* b = "03/04/26";
    EXPECT_EQ(later_date(a, b), a);   // a on a tie
    const char* c = "03/05/26";
    EXPECT_EQ(later_date(a, c), c);
    EXPECT_EQ(later_date(c, a), c);
    EXPECT_EQ(window_year(0), 2000);
    EXPECT_EQ(window_year(79), 2079);
    EXPECT_EQ(window_year(80), 1980);
}

TEST(DateOrder, KeysOfUsualAndOddDateTexts) {
    struct Case { const char* date; int32_t key; };
    const Case cases[] = {
        {"12/31/95", 19951231},
        {"01/01/00", 20000101},
        {"02/29/79", 20790229},
        {"\xB1" "2/31/95", 19951231},   // inactive mark
        {"00/00/00", -1},
        {"\xB0" "0/00/00", -1},
        {"00-00-00", 20000000},         // not the no-date text
        {" 1/05/26", 20260105},         // a blank counts as 0
        {"1\xB2/05/26", 20261205},      // bit 7 of another character is dropped too
        {"AB/CD/EF", 20000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(date_order_key(c.date), c.key) << c.date;
        EXPECT_EQ(date_order_key_general(c.date), c.key) << c.date;
    }
}

// Calls same(date) for every byte value at every position of a few dates, the first that
// fails named.
template <typename Same>
void expect_for_every_byte_at_every_place(Same same) {
    const char* bases[] = {"12/31/95", "01/01/00", "00/00/00", "09/09/79", ("\xB1" "2/31/80"), "99/99/99"};
    for (const char* base : bases)
        for (int at = 0; at < 8; ++at)
            for (int byte = 0; byte < 256; ++byte) {
                char date[9];
                std::memcpy(date, base, 9);
                date[at] = char(byte);
                ASSERT_TRUE(same(date)) << base << " byte " << at << " = " << byte;
            }
}

TEST(DateOrder, TheInlineKeyIsTheGeneralKeyWhateverTheBytes) {
    // the word-wide reading gives the key the character-wise one gives
    expect_for_every_byte_at_every_place(
        [](const char* date) { return date_order_key(date) == date_order_key_general(date); });
}

TEST(DateOrder, ThePassKeyOrdersTheDatesAsTheKeyDoes) {
    // date_pass_key_of rises with every key a date can have, the no-date text's lowest ...
    uint64_t before = date_pass_key_of(-1);
    EXPECT_EQ(before, 0u);
    for (int32_t year = 1980; year <= 2079; ++year)
        for (int32_t mm = 0; mm < 100; ++mm)
            for (int32_t dd = 0; dd < 100; ++dd) {
                const uint64_t key = date_pass_key_of(year * 10000 + mm * 100 + dd);
                ASSERT_GT(key, before) << year << " " << mm << " " << dd;
                before = key;
            }
    // ... and the word-wide reading of a date gives the word of its key: every date of
    // digits, and every byte value at every position of a few
    auto same = [](const char* date) { return date_pass_key(date) == date_pass_key_of(date_order_key(date)); };
    for (int n = 0; n < 1000000; ++n) {
        char date[9];
        std::snprintf(date, sizeof date, "%02d/%02d/%02d", n / 100 % 100, n % 100, n / 10000);
        ASSERT_TRUE(same(date)) << date;
    }
    expect_for_every_byte_at_every_place(same);
}

}  // namespace
