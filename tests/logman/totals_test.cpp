// The utility menu: Display Totals, Inactivate All Selected and Create Record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "tests/logman/fixture.h"

using namespace logman_test;

namespace {

TEST(LogmanTotals, TimeLineCarriesSecondsAndMinutes) {
    struct sum_case { std::vector<const char*> times; const char* line; };
    const sum_case cases[] = {
        {{"00:59:59", "00:00:01"}, "1 hours 0 minutes 0 seconds  "},
        {{"20:00:00", "06:59:30", "00:04:10"}, "27 hours 3 minutes 40 seconds  "},
        {{}, "0 hours 0 minutes 0 seconds  "},
    };
    for (const sum_case& c : cases) {
        int32_t h = 0, m = 0, s = 0;
        for (const char* t : c.times)
            ASSERT_TRUE(add_elapsed(t, &h, &m, &s));
        char line[64];
        totals_time_line(h, m, s, false, line);
        EXPECT_STREQ(line, c.line);
    }
}

TEST(LogmanTotals, PlainSecondsTakeTheTimesThatThePlainSumTakes) {
    // every byte value at every position of a few times: the word-wide reading takes a TIME
    // when the character-wise one does, and adds the same
    const char* bases[] = {"00:00:00", "99:59:59", "12:34:56", "09:05:09", "00:60:00"};
    int taken = 0;
    for (const char* base : bases)
        for (int at = 0; at < 8; ++at)
            for (int byte = 0; byte < 256; ++byte) {
                char t[9];
                std::memcpy(t, base, 9);
                t[at] = char(byte);
                int32_t h = 0, m = 0, s = 0;
                int64_t seconds = 0;
                const bool plain = add_plain_time(t, &h, &m, &s);
                ASSERT_EQ(add_plain_seconds(t, &seconds), plain) << base << " byte " << at << " = " << byte;
                ASSERT_EQ(seconds, int64_t(h) * 3600 + m * 60 + s) << base << " byte " << at << " = " << byte;
                taken += plain;
            }
    EXPECT_GT(taken, 100);
}

TEST(LogmanTotals, DisplayTotalsOfPlainAndOddTimesAsTheirSum) {
    // times of the usual shape between others that are read number by number: the total is
    // what adding them one by one gives
    const std::vector<const char*> times = {"00:59:59", "00:00:01", "1:2:3", "00:58:57", "7 hours", "",
                                            "99:99:99", "23:59:59", "00:00:59", "0:0:61", "12:00:00"};
    std::vector<rec> records;
    int32_t h = 0, m = 0, s = 0;
    // each time as a record's field holds it: nine bytes, the text's zero byte within them
    // (the records and the sum read eight bytes whatever the text's length)
    std::vector<std::array<char, 9>> fields(times.size());
    for (size_t i = 0; i < times.size(); ++i) {
        fields[i] = {};
        std::memcpy(fields[i].data(), times[i], std::min<size_t>(std::strlen(times[i]), 8));
        records.push_back(rec{"01/01/26", fields[i].data()});
        ASSERT_TRUE(add_elapsed(fields[i].data(), &h, &m, &s));
    }
    char line[64];
    totals_time_line(h, m, s, false, line);
    Rig rig;
    rig.database(records);
    rig.fe.keys("u").key(pc::KEY_F1);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(22, 2), "Total Time:       " + std::string(line).substr(0, std::string(line).find_last_not_of(' ') + 1));
    EXPECT_EQ(rig.line(23, 2, 40), "Matching Records: " + std::to_string(times.size()));
}

TEST(LogmanTotals, OddTimesAmongBlocksOfPlainOnes) {
    // Long runs of plain times are summed a block at a time: a time of another shape in
    // one of them, even one that only its colons give away, still counts as add_elapsed
    // reads it, and an inactive record's (under "ACTIVE  ") not at all.
    const std::vector<const char*> odd = {"12345678", "12334:56", "12:34556", "00:60:00", "99:99:99",
                                          "12:34;56", " 1:00:00", "1:2:3"};
    const int block = 64;
    std::deque<std::string> times;
    std::vector<rec> records;
    int32_t h = 0, m = 0, s = 0;
    int inactive = 0;
    const int blocks = int(odd.size()) + 4, n = block * blocks + 7;
    for (int i = 1; i <= n; ++i) {
        // the odd times in the first blocks, then inactive records in blocks of their own:
        // one with a time that is none, two with plain ones
        const int k = i / block, at = i % block;
        const bool odd_one = at == 20 && k < int(odd.size());
        char t[16];
        std::snprintf(t, sizeof t, "%02d:%02d:%02d", i % 24, i % 60, i * 7 % 60);
        times.push_back(odd_one ? odd[size_t(k)] : t);
        rec r{"01/01/26", times.back().c_str()};
        r.inactive = at == 30 && k > int(odd.size());
        if (r.inactive && k == int(odd.size()) + 1)
            r.time = "99999999";
        inactive += r.inactive;
        records.push_back(r);
        if (!r.inactive) {
            ASSERT_TRUE(add_elapsed(r.time, &h, &m, &s)) << i;
        }
    }
    char line[64];
    totals_time_line(h, m, s, false, line);
    const std::string expected(line);
    Rig rig;
    rig.database(records);
    rig.fe.keys("u").key(pc::KEY_F1);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(22, 2), "Total Time:       " + expected.substr(0, expected.find_last_not_of(' ') + 1));
    EXPECT_EQ(rig.line(23, 2, 40), "Matching Records: " + std::to_string(n - inactive));
}

TEST(LogmanTotals, DisplayTotalsOfTheSelectedRecords) {
    Rig rig;
    rig.database({{"01/01/26", "00:59:59"}, off("01/02/26", "05:00:00"), {"01/03/26", "00:00:01"}});
    rig.fe.keys("u");
    rig.fe.call([&] {
        EXPECT_EQ(rig.text(22, 3, 14), "      F1      ");
        EXPECT_EQ(rig.text(23, 3, 14), "Display Totals");
        EXPECT_EQ(rig.text(23, 54, 15), " Create Record ");
    });
    rig.fe.key(pc::KEY_F1);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "Total Time:       1 hours 0 minutes 0 seconds");
        EXPECT_EQ(rig.line(23, 2, 40), "Matching Records: 2");
        EXPECT_EQ(rig.text(23, 65, 13), " Press ENTER ");
        EXPECT_EQ(rig.panel_number(), "[none]");      // the panel is back as at start-up
        EXPECT_EQ(rig.text(19, 71, 7), "FORWARD");
    });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.text(22, 2, 6), "Either");            // the menu closed
}

TEST(LogmanTotals, NoSelectedRecords) {
    Rig rig;
    rig.database({off("01/01/26", "00:59:59")});
    rig.fe.keys("u").key(pc::KEY_F1);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(22, 2), "Total Time:       0");
    EXPECT_EQ(rig.line(23, 2, 40), "Matching Records: 0");
}

TEST(LogmanTotals, HoursBeyondTheRangeShowTheOverflowText) {
    // a TIME without a colon is read as one number of hours: 22 x 99,999,999 > 2^31
    std::vector<rec> records(23, rec{"01/01/26", "99999999"});
    Rig rig;
    rig.database(records);
    rig.fe.keys("u").key(pc::KEY_F1);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.text(22, 20, 39), "[greater than 2,000,000,000 hours]     ");
    EXPECT_EQ(rig.line(23, 2, 40), "Matching Records: 23");   // still counting
}

TEST(LogmanTotals, PlainTimesThatTakeTheHoursBeyondTheRange) {
    // 21 times of 99999999 (read as hours, minutes and seconds from each of its numbers),
    // then times of 99:59:59 up to the last hour within 2^31, and a last time that ends
    // below it or just reaches 2^31 hours: the line is what adding them one by one gives
    for (const char* last : {"00:34:28", "00:34:29"}) {
        std::vector<rec> records(21, rec{"01/01/26", "99999999"});
        records.resize(21 + 474488, rec{"01/01/26", "99:59:59"});
        records.push_back(rec{"01/01/26", last});
        int32_t h = 0, m = 0, s = 0;
        bool overflow = false;
        for (const rec& r : records)
            overflow = overflow || !add_elapsed(r.time, &h, &m, &s);
        char line[64];
        totals_time_line(h, m, s, overflow, line);
        EXPECT_EQ(overflow, last[7] == '9');
        Rig rig;
        rig.database(records);
        rig.fe.key(pc::KEY_ENTER);                         // no tags for so many records
        rig.fe.keys("u").key(pc::KEY_F1);
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(rig.text(22, 20, int(std::strlen(line))), line);
    }
}

TEST(LogmanTotals, ARecordBehindTheCountIsNoPartOfThePass) {
    // the file holds a whole record behind the three its header counts (an append cut
    // short): the totals leave it out and Inactivate All leaves it as it is
    const std::vector<rec> records = {{"01/01/26", "00:00:01"}, {"01/01/26", "00:00:01"},
                                      {"01/01/26", "00:00:01"}, {"01/01/26", "05:00:00"}};
    Rig rig;
    rig.database(records, {.total = 3});
    rig.fe.keys("u").key(pc::KEY_F1);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "Total Time:       0 hours 0 minutes 3 seconds");
        EXPECT_EQ(rig.line(23, 2, 40), "Matching Records: 3");
    });
    rig.fe.key(pc::KEY_ENTER).keys("u").key(pc::KEY_F3).key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    const std::string file = rig.file();
    ASSERT_EQ(file.size(), 5u * 79);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ((uint8_t(file[size_t(n) * 79]) & LOG_INACTIVE_MARK) != 0, n <= 3) << n;
}

TEST(LogmanTotals, EscDuringTheScanAborts) {
    Rig rig;
    rig.database(std::vector<rec>(50, rec{"01/01/26", "00:00:01"}));
    rig.fe.keys("u").key(pc::KEY_F1).type_ahead(pc::KEY_ESC);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(22, 2), "User abort...");
    EXPECT_EQ(rig.attr(22, 2), 0x87);
}

// The total of the records 1 to `upto` that `selected` takes, as Display Totals shows it.
template <class Selected>
std::pair<std::string, int> expected_total(Selected selected, int upto = PASS_RECORDS) {
    int32_t h = 0, m = 0, s = 0;
    int count = 0;
    for (int i = 1; i <= upto; ++i)
        if (selected(i)) {
            EXPECT_TRUE(add_elapsed(pass_records()[size_t(i - 1)].time, &h, &m, &s));
            ++count;
        }
    char line[64];
    totals_time_line(h, m, s, false, line);
    std::string text(line);
    return {text.substr(0, text.find_last_not_of(' ') + 1), count};
}

TEST(LogmanTotals, EverySelectedRecordAcrossTheBuffersOnce) {
    struct pass_case {
        const char* what;
        std::function<void(Rig&)> criteria;
        std::function<bool(int)> selected;
    };
    const int edge = LOG_AHEAD_RECORDS;
    const pass_case cases[] = {
        {"every record", [](Rig& rig) { active_status_all(rig); }, [](int) { return true; }},
        {"the active ones", [](Rig&) {}, [](int i) { return !pass_inactive(i); }},
        {"the inactive ones", [](Rig& rig) { active_status_inactive(rig); }, [](int i) { return pass_inactive(i); }},
        {"a range that ends with the first buffer",
         [](Rig& rig) { rig.fe.keys("d").key(pc::KEY_F1).keys("010126").keys("d").key(pc::KEY_F2).keys("010126"); },
         [&](int i) { return i <= edge && !pass_inactive(i); }},
        {"a range that begins with the second", [](Rig& rig) { rig.fe.keys("d").key(pc::KEY_F1).keys("010226"); },
         [&](int i) { return i > edge && !pass_inactive(i); }},
        {"a code", [](Rig& rig) { rig.fe.keys("c").keys("x").key(pc::KEY_ENTER); },
         [](int i) { return i % 3 == 0 && !pass_inactive(i); }},
        {"the tags among the criteria: the second buffer's records tagged, then those of code X",
         [](Rig& rig) {
             rig.fe.keys("d").key(pc::KEY_F1).keys("010226");
             rig.fe.keys("b").key(pc::KEY_F9).key(pc::KEY_F1).key(pc::KEY_ESC);
             rig.fe.keys("d").key(pc::KEY_F3);
             rig.fe.keys("t").key(pc::KEY_SPACE).key(pc::KEY_ESC);
             rig.fe.keys("c").keys("x").key(pc::KEY_ENTER);
         },
         [&](int i) { return i > edge && i % 3 == 0 && !pass_inactive(i); }},
    };
    for (const pass_case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.database(pass_records());
        c.criteria(rig);
        rig.fe.keys("u").key(pc::KEY_F1);
        EXPECT_EQ(rig.run(), -1);
        auto [line, count] = expected_total(c.selected);
        EXPECT_GT(count, 0);
        EXPECT_EQ(rig.line(22, 2), "Total Time:       " + line);
        EXPECT_EQ(rig.line(23, 2, 40), "Matching Records: " + std::to_string(count));
    }
}

TEST(LogmanTotals, ThePanelShowsEveryThousandTwentyFourthRecordBroughtAndEscStopsThere) {
    // The screen is presented when the pass reads the file and when a key typed ahead
    // reaches its look at the keyboard: a key typed whenever the counter shows a new count
    // comes to the next look, so that the screen is seen at each: the first record brought,
    // the 1025th, and the 2049th, where an ESC stops the pass. The active ones are brought:
    // records 1024 to 1026, 2048 and 2049 are not.
    Rig rig;
    rig.database(pass_records());
    struct seen {
        std::string number, time, count;
    };
    std::vector<seen> frames;
    bool passing = false;
    rig.fe.on_frame = [&] {
        if (!passing || frame_text(rig, 23, 2, 17) != "Matching Records:")
            return;
        seen now{frame_text(rig, 6, 50, 11), frame_text(rig, 22, 20, 50), frame_text(rig, 23, 20, 10)};
        if (!frames.empty() && frames.back().count == now.count)
            return;
        frames.push_back(now);
        rig.fe.type_ahead(now.count == "1025" ? pc::KEY_ESC : pc::KEY_SPACE);
    };
    rig.fe.keys("u").call([&] { passing = true; }).key(pc::KEY_F1);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(22, 2), "User abort...");
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].count, "0");              // before the first record
    const int shown[] = {1, 1025 + 3, 2049 + 5};   // the records brought 1st, 1025th, 2049th
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const seen& f = frames[k + 1];
        EXPECT_EQ(f.number, std::to_string(shown[k]));
        auto [line, count] = expected_total([](int i) { return !pass_inactive(i); }, shown[k]);
        EXPECT_EQ(f.time, line);
        EXPECT_EQ(f.count, std::to_string(count));
        EXPECT_EQ(count, int(k) * 1024 + 1);
    }
}

TEST(LogmanTotals, ThePanelShowsEveryThousandTwentyFourthRecordOfARunOfSelectedOnes) {
    // every record selected: the k-th brought is record k, and the panel shows the 1st,
    // the 1025th and the 2049th, however the records between them are taken
    std::vector<rec> records(2100, rec{"01/01/26", "01:02:03"});
    Rig rig;
    rig.database(records);
    std::vector<std::string> frames;
    bool passing = false;
    rig.fe.on_frame = [&] {
        if (!passing || frame_text(rig, 23, 2, 17) != "Matching Records:")
            return;
        const std::string now = frame_text(rig, 6, 50, 11) + " " + frame_text(rig, 23, 20, 10);
        if (!frames.empty() && frames.back() == now)
            return;
        frames.push_back(now);
        rig.fe.type_ahead(pc::KEY_SPACE);
    };
    rig.fe.keys("u").call([&] { passing = true; }).key(pc::KEY_F1);
    EXPECT_EQ(rig.run(), -1);
    const std::vector<std::string> expected = {"[none] 0", "1 1", "1025 1025", "2049 2049", "[none] 2100"};
    EXPECT_EQ(frames, expected);
}

TEST(LogmanTotals, ThePanelShowsTheNumberOfEveryThousandTwentyFourthRecordPassedOver) {
    // The inactive ones: records 1024 to 1026, 2048, 2049 and the last. The screen as each
    // read of the file presents it: before the second buffer is read the panel shows record
    // 1027, the 1024th passed over; before the third 3077, the 3072nd.
    Rig rig;
    rig.database(pass_records());
    std::vector<std::string> numbers;
    bool passing = false;
    rig.fe.on_frame = [&] {
        if (passing && frame_text(rig, 23, 2, 17) == "Matching Records:")
            numbers.push_back(frame_text(rig, 6, 50, 11) + " " + frame_text(rig, 23, 20, 10));
    };
    active_status_inactive(rig);
    rig.fe.keys("u").call([&] { passing = true; }).key(pc::KEY_F1);
    EXPECT_EQ(rig.run(), -1);
    const std::vector<std::string> expected = {"[none] 0", "1027 1", "3077 1", "[none] 6"};
    EXPECT_EQ(numbers, expected);
}

TEST(LogmanUtilities, InactivateAllWithADateRange) {
    Rig rig;
    rig.database({{"01/01/26"}, {"01/05/26"}, off("01/06/26"), {"01/07/26"}, {"01/10/26"}});
    std::string before = rig.file();
    rig.fe.keys("d").key(pc::KEY_F1).keys("010526").keys("d").key(pc::KEY_F2).keys("010726");
    rig.fe.keys("u").key(pc::KEY_F3);
    rig.fe.call([&] {
        EXPECT_EQ(rig.text(22, 2, 7), "WARNING");
        EXPECT_EQ(rig.line(22, 10), "This function INACTIVATES ALL RECORDS MATCHING SELECTION CRITERIA.");
        EXPECT_EQ(rig.line(23, 10, 60), "Press ENTER to continue, ESC to abort.");
    });
    rig.fe.keys("x").key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    std::string after = rig.file();
    ASSERT_EQ(after.size(), before.size());
    for (int n = 1; n <= 5; ++n) {
        bool changed = n == 2 || n == 4;
        EXPECT_EQ(uint8_t(after[size_t(n) * 79]), uint8_t(before[size_t(n) * 79]) | (changed ? 0x80 : 0)) << n;
        EXPECT_EQ(after.substr(size_t(n) * 79 + 1, 78), before.substr(size_t(n) * 79 + 1, 78)) << n;
    }
    log_header h = rig.header();
    EXPECT_EQ(int32_t(h.active_count), 2);
    EXPECT_EQ(int32_t(h.inactive_count), 3);
    EXPECT_EQ(int32_t(h.total_count), 5);
    EXPECT_STREQ(h.last_manager_date, TODAY);
    EXPECT_EQ(rig.line(3, 0, 60), "Total Records: 5          Active: 2          Inactive: 3");
    EXPECT_EQ(rig.text(22, 2, 6), "Either");
    EXPECT_EQ(rig.panel_number(), "[none]");
    EXPECT_EQ(rig.beeps(), 2);     // the warning and the x
}

TEST(LogmanUtilities, InactivateAllEscAtTheWarningWritesNothing) {
    Rig rig;
    rig.database({{"01/01/26"}, {"01/05/26"}});
    std::string before = rig.file();
    rig.fe.keys("u").key(pc::KEY_F3).key(pc::KEY_ESC);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.file(), before);
    EXPECT_EQ(rig.text(22, 2, 6), "Either");   // back in the main menu
}

TEST(LogmanUtilities, InactivateAllAcrossBlocksAndEsc) {
    // 20,000 records are written in three blocks, each with its header update; an ESC
    // typed while the scan runs stops it, and the header counts exactly what the file holds
    Rig rig;
    rig.database(std::vector<rec>(20000, rec{"01/01/26"}));
    active_status_all(rig);
    rig.fe.keys("u").key(pc::KEY_F3).key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    std::string bytes = rig.file();
    int inactive = 0;
    for (size_t off = 79; off < bytes.size(); off += 79)
        inactive += (uint8_t(bytes[off]) & 0x80) != 0;
    EXPECT_EQ(inactive, 20000);
    log_header h = rig.header();
    EXPECT_EQ(int32_t(h.inactive_count), 20000);
    EXPECT_EQ(int32_t(h.active_count), 0);

    Rig esc;
    esc.database(std::vector<rec>(2000, rec{"01/01/26"}));
    esc.fe.keys("u").key(pc::KEY_F3).key(pc::KEY_ENTER);
    esc.fe.type_ahead(pc::KEY_ESC);
    EXPECT_EQ(esc.run(), -1);
    bytes = esc.file();
    inactive = 0;
    for (size_t off = 79; off < bytes.size(); off += 79)
        inactive += (uint8_t(bytes[off]) & 0x80) != 0;
    EXPECT_GE(inactive, 1);
    EXPECT_LT(inactive, 2000);
    h = esc.header();
    EXPECT_EQ(int32_t(h.inactive_count), inactive);
    EXPECT_EQ(int32_t(h.active_count), 2000 - inactive);
}

TEST(LogmanUtilities, InactivateAllMarksExactlyTheSelectedRecordsAtBlockEdges) {
    // Records of code X where the marks meet the edges of what is read and written in one
    // go: the first record, runs split by gaps of 64 and 65 unmarked records, the last of
    // a block and the first of the next, one already inactive, and the very last record.
    const int n = 2 * LOG_AHEAD_RECORDS + 5;
    std::vector<int> x = {1, 66, 132, LOG_AHEAD_RECORDS - 1, LOG_AHEAD_RECORDS, LOG_AHEAD_RECORDS + 1,
                          LOG_AHEAD_RECORDS + 2, 2 * LOG_AHEAD_RECORDS, n};
    std::vector<rec> records(size_t(n), rec{"01/01/26"});
    for (int i : x)
        records[size_t(i - 1)].code = "X";
    records[size_t(LOG_AHEAD_RECORDS + 1)] = off("01/01/26", "00:00:00", "", "X");   // record 2050
    Rig rig;
    rig.database(records);
    std::string before = rig.file();
    active_status_all(rig);
    rig.fe.keys("c").keys("x").key(pc::KEY_ENTER);
    rig.fe.keys("u").key(pc::KEY_F3).key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    std::string after = rig.file();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < 79; ++i) {
        bool changes = (i >= 38 && i < 47) || (i >= 58 && i < 70);   // last_manager_date, counts
        if (!changes) {
            ASSERT_EQ(after[i], before[i]) << "header byte " << i;
        }
    }
    for (int r = 1; r <= n; ++r) {
        bool marked = std::find(x.begin(), x.end(), r) != x.end();
        size_t off = size_t(r) * 79;
        ASSERT_EQ(uint8_t(after[off]), uint8_t(before[off]) | (marked ? 0x80 : 0)) << r;
        ASSERT_EQ(after.substr(off + 1, 78), before.substr(off + 1, 78)) << r;
    }
    log_header h = rig.header();
    EXPECT_EQ(int32_t(h.inactive_count), int32_t(x.size()));
    EXPECT_EQ(int32_t(h.active_count), n - int32_t(x.size()));
    EXPECT_STREQ(h.last_manager_date, TODAY);
}

TEST(LogmanUtilities, InactivateAllStopsAtTheEscOfTheSecondLookAtTheKeyboard) {
    // SPACE and ESC typed ahead: the first look at the keyboard (at the first record) takes
    // the SPACE, the second (at the 1025th) the ESC, and the pass ends behind that record
    struct esc_case {
        const char* what;
        std::function<void(Rig&)> criteria;
        int first, last;                     // the records marked, inactive ones among them
    };
    const esc_case cases[] = {
        {"the active ones", [](Rig&) {}, 1, 1025 + 3},
        {"a range that begins with the second buffer", [](Rig& rig) { rig.fe.keys("d").key(pc::KEY_F1).keys("010226"); },
         LOG_AHEAD_RECORDS + 2, LOG_AHEAD_RECORDS + 1 + 1025},
    };
    for (const esc_case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.database(pass_records());
        c.criteria(rig);
        rig.fe.keys("u").key(pc::KEY_F3).key(pc::KEY_ENTER).type_ahead(pc::KEY_SPACE).type_ahead(pc::KEY_ESC);
        EXPECT_EQ(rig.run(), -1);
        const std::string file = rig.file();
        int inactive = 0;
        for (int i = 1; i <= PASS_RECORDS; ++i) {
            const bool marked = uint8_t(file[size_t(i) * 79]) & LOG_INACTIVE_MARK;
            ASSERT_EQ(marked, pass_inactive(i) || (i >= c.first && i <= c.last)) << i;
            inactive += marked;
        }
        const log_header h = rig.header();
        EXPECT_EQ(int32_t(h.inactive_count), inactive);
        EXPECT_EQ(int32_t(h.active_count), PASS_RECORDS - inactive);
    }
}

TEST(LogmanUtilities, CreateRecordOnAFileOfTen) {
    Rig rig;
    rig.database(std::vector<rec>(10, rec{"01/01/26", "01:00:00", "old", "ABC"}));
    active_status_inactive(rig);
    rig.fe.keys("u").key(pc::KEY_F4);
    rig.fe.call([&] {
        EXPECT_EQ(rig.panel_number(), "11");          // shown whatever the criteria
        EXPECT_EQ(rig.panel_date(), TODAY);
        EXPECT_EQ(rig.text(11, 40, 8), "00:00:00");
        EXPECT_EQ(rig.panel_note(), "");
        EXPECT_EQ(rig.panel_code(), "NONE  ");
        EXPECT_EQ(rig.line(22, 2, 17), "Edit which field?");
        EXPECT_EQ(rig.line(3, 0, 40), "Total Records: 11         Active: 11");
        EXPECT_EQ(rig.text(19, 71, 7), "REVERSE");
    });
    rig.fe.key(pc::KEY_ESC);
    rig.fe.call([&] {
        EXPECT_EQ(rig.text(23, 3, 14), "Display Totals");   // back in the utility menu
        EXPECT_EQ(rig.panel_number(), "[none]");
    });
    rig.fe.key(pc::KEY_F4).key(pc::KEY_ESC);
    EXPECT_EQ(rig.run(), -1);
    std::string bytes = rig.file();
    ASSERT_EQ(bytes.size(), size_t(13 * 79));
    log_record r = rig.record(12);
    EXPECT_STREQ(r.DATE, TODAY);
    EXPECT_STREQ(r.TIME, "00:00:00");
    EXPECT_EQ(std::string(r.NOTE), std::string(53, ' '));
    EXPECT_STREQ(r.CODE, "NONE  ");
    log_header h = rig.header();
    EXPECT_EQ(int32_t(h.total_count), 12);
    EXPECT_EQ(int32_t(h.active_count), 12);
    EXPECT_STREQ(h.last_manager_date, TODAY);
}

TEST(LogmanUtilities, CreateRecordPastTheTagLimit) {
    Rig rig;
    // a header of 300,000 records over a file holding one: the append goes behind it
    rig.database({{"01/01/26"}}, {.total = 300000});
    rig.fe.keys("b").key(pc::KEY_F8).key(pc::KEY_ENTER).key(pc::KEY_ESC);   // record 1 tagged, then the end
    rig.fe.call([&] { EXPECT_EQ(rig.line(3, 66), "Tags: 1"); });
    rig.fe.keys("u").key(pc::KEY_F4);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "Insufficient memory for Tagging. ZAP unnedeed records, or exit CTLOG");
        EXPECT_EQ(rig.line(3, 66), "Tags: 0");     // the count that was reset is the one shown
    });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_FALSE(tags_available());
    EXPECT_EQ(rig.line(3, 66), "Tags: 0");
}

}  // namespace
