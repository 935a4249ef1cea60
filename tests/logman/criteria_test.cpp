// Selection criteria: the predicate, the date editor, the toggles, the record panel and
// running out of records.
#include <gtest/gtest.h>

#include <string>

#include "tests/logman/fixture.h"

using namespace logman_test;

namespace {

// The predicate on its own, on a state set up by the test.
struct select_case {
    const char* what;
    // "ALL" stands for no date limit, and end is then left empty. Otherwise both are dates and
    // both days belong to the range.
    const char* start;
    const char* end;
    // Padded with blanks to the six characters of a record's code. The match is on the full width
    // and on letter case, so ABC takes neither ABCD nor abc.
    const char* code;
    const char* active;
    rec record;
    bool selected;
};

// Years have two digits, so dates must be compared as dates and not as text: 12/31/90 to 01/03/91
// would be an empty range by text. 90 and 99 count as 19xx and 00 and 26 as 20xx, which puts
// 06/15/00 between 12/01/99 and 01/31/26 and keeps 01/01/00 out of a range ending 12/31/99.
TEST(LogmanCriteria, RecordSelected) {
    const select_case cases[] = {
        {"all four ALL takes an inactive record", "ALL", "", "ALL   ", "ALL     ", off("01/01/26"), true},
        {"ACTIVE skips an inactive record", "ALL", "", "ALL   ", "ACTIVE  ", off("01/01/26"), false},
        {"INACTIVE skips an active record", "ALL", "", "ALL   ", "INACTIVE", {"01/01/26"}, false},
        {"one day: that day", "01/15/90", "01/15/90", "ALL   ", "ALL     ", {"01/15/90"}, true},
        {"one day: not the next", "01/15/90", "01/15/90", "ALL   ", "ALL     ", {"01/16/90"}, false},
        {"turn of a year: 12/31/90", "12/31/90", "01/03/91", "ALL   ", "ALL     ", {"12/31/90"}, true},
        {"turn of a year: 01/02/91", "12/31/90", "01/03/91", "ALL   ", "ALL     ", {"01/02/91"}, true},
        {"turn of a year: 12/30/90", "12/31/90", "01/03/91", "ALL   ", "ALL     ", {"12/30/90"}, false},
        {"across 2000: 06/15/00", "12/01/99", "01/31/26", "ALL   ", "ALL     ", {"06/15/00"}, true},
        {"across 2000: 01/31/26", "12/01/99", "01/31/26", "ALL   ", "ALL     ", {"01/31/26"}, true},
        {"across 2000: 11/30/99", "12/01/99", "01/31/26", "ALL   ", "ALL     ", {"11/30/99"}, false},
        {"across 2000: 02/01/26", "12/01/99", "01/31/26", "ALL   ", "ALL     ", {"02/01/26"}, false},
        {"01/01/00 is later than 1990", "01/01/90", "12/31/99", "ALL   ", "ALL     ", {"01/01/00"}, false},
        {"inactive mark ignored for the date", "01/15/90", "01/15/90", "ALL   ", "INACTIVE", off("01/15/90"), true},
        {"code ABC", "ALL", "", "ABC   ", "ALL     ", rec{"01/01/26", "00:00:00", "", "ABC"}, true},
        {"code ABC not ABCD", "ALL", "", "ABC   ", "ALL     ", rec{"01/01/26", "00:00:00", "", "ABCD"}, false},
        {"code ABC not abc", "ALL", "", "ABC   ", "ALL     ", rec{"01/01/26", "00:00:00", "", "abc"}, false},
    };
    for (const select_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The criteria live in the global lm, so each case starts from a cleared state and nothing
        // carries over from the case before.
        lm = logman_state{};
        std::strcpy(lm.date_start, c.start);
        std::strcpy(lm.date_end, c.end);
        std::strcpy(lm.code, c.code);
        std::strcpy(lm.tag_status, "ALL     ");
        std::strcpy(lm.active_status, c.active);
        // Must follow the assignments above, since it takes no arguments and can work only from
        // what lm holds, and must come before record_selected.
        update_selection();
        lm.record = make_record(c.record);
        EXPECT_EQ(record_selected(), c.selected);
        // record_selected moves the mark out of the date and into lm.inactive, and does so for a
        // refused record as well, as the second case shows. Code that writes the record back
        // therefore has to restore the mark.
        EXPECT_EQ(lm.inactive, c.record.inactive);
        EXPECT_EQ(uint8_t(lm.record.DATE[0]) & 0x80, 0);   // plain date while examined
    }
}

struct date_editor_case {
    const char* what;
    // This and the next date go into the database header, from which the editor fills the ends the
    // user does not type: F6 with 010290 takes its end, 05/02/90, from the clock date. A manager
    // date of 00/00/00 means none and must not be taken for a day in 2000.
    const char* last_clock;
    const char* last_manager;
    // Pressed before the digits in typed, which may be empty. No closing key is listed because the
    // editor closes by itself after the sixth digit, and at once after F4 or ESC.
    std::vector<uint16_t> keys;
    const char* typed;
    const char* shown;
};

void type_keys(Rig& rig, const std::vector<uint16_t>& keys, const char* typed) {
    for (uint16_t k : keys)
        rig.fe.key(k);
    rig.fe.keys(typed);
}

// F4 uses the later of the two header dates for both ends. With 12/31/99 and 01/05/26 that is the
// one in 2026, although its text sorts first. One ESC is enough to leave the editor even from
// inside the start date entry.
TEST(LogmanCriteria, DateEditorKeys) {
    const date_editor_case cases[] = {
        {"F5 Until", "05/02/90", "00/00/00", {pc::KEY_F5}, "033190", "01/01/90-03/31/90"},
        {"F6 Since", "05/02/90", "00/00/00", {pc::KEY_F6}, "010290", "01/02/90-05/02/90"},
        {"F4 with no manager date", "05/02/90", "00/00/00", {pc::KEY_F4}, "", "05/02/90-05/02/90"},
        {"F4 both the same", "05/02/90", "05/02/90", {pc::KEY_F4}, "", "05/02/90-05/02/90"},
        {"F4 with a clock date of 2026", "12/20/26", "00/00/00", {pc::KEY_F4}, "", "12/20/26-12/20/26"},
        {"F4 later manager date after 2000", "12/31/99", "01/05/26", {pc::KEY_F4}, "", "01/05/26-01/05/26"},
        {"F2 from ALL", "05/02/90", "00/00/00", {pc::KEY_F2}, "123190", "01/01/90-12/31/90"},
        {"F1 Change Start", "05/02/90", "00/00/00", {pc::KEY_F1}, "010190", "01/01/90-05/02/90"},
        {"ESC keeps ALL", "05/02/90", "00/00/00", {pc::KEY_ESC}, "", "ALL"},
        {"F1 ESC keeps ALL", "05/02/90", "00/00/00", {pc::KEY_F1, pc::KEY_ESC}, "", "ALL"},
    };
    for (const date_editor_case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.database({{"01/01/90"}}, {c.last_clock, c.last_manager});
        rig.fe.keys("d");
        type_keys(rig, c.keys, c.typed);
        EXPECT_EQ(rig.run(), -1);
        // A full range is 17 characters, two dates of 8 and the dash. line() drops trailing
        // blanks, so the same call can also be compared with plain "ALL".
        EXPECT_EQ(rig.line(7, 15, 17), c.shown);
        EXPECT_EQ(rig.attr(7, 15), 0x70);
        // the editor closed: the start-up help text is back
        EXPECT_EQ(rig.text(22, 2, 6), "Either");
        EXPECT_EQ(rig.beeps(), 0);
    }
    // F3 after a range: ALL again
    Rig f3;
    f3.database({{"01/01/90"}}, {"05/02/90", "00/00/00"});
    f3.fe.keys("d").key(pc::KEY_F4).keys("d").key(pc::KEY_F3);
    EXPECT_EQ(f3.run(), -1);
    EXPECT_EQ(f3.line(7, 15, 17), "ALL");
}

TEST(LogmanCriteria, DateEditorLabelsAndBadKey) {
    Rig rig;
    rig.database({{"01/01/90"}});
    rig.fe.keys("d").keys("x");
    // The script ends with the editor still open, so its labels are on the screen: the unknown key
    // x costs one beep and does not close it.
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.text(22, 3, 12), "     F1     ");
    EXPECT_EQ(rig.text(23, 3, 12), "Change Start");
    EXPECT_EQ(rig.text(23, 69, 8), "  Done  ");
    EXPECT_EQ(rig.attr(23, 69), 0x70);
    EXPECT_EQ(rig.beeps(), 1);
}

TEST(LogmanCriteria, EndBeforeStartIsRefusedAndTheEditorStaysOpen) {
    Rig rig;
    rig.database({{"01/01/90"}}, {"05/31/90", "00/00/00"});
    // From ALL, changing the start takes the last clock date as the end, and here that is one day
    // before the typed start.
    rig.fe.keys("d").key(pc::KEY_F1).keys("060190");     // start 06/01/90, end 05/31/90
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "ERROR: End date cannot precede begin date");
        // Columns 15 and 31 are the first and last characters of the 17-character range, so the
        // whole range is highlighted and not only the end at fault.
        EXPECT_EQ(rig.attr(7, 15), 0xF0);
        EXPECT_EQ(rig.attr(7, 31), 0xF0);
        EXPECT_EQ(rig.text(23, 65, 13), " Press ENTER ");
    });
    rig.fe.key(pc::KEY_ENTER);
    rig.fe.call([&] {
        EXPECT_EQ(rig.text(23, 3, 12), "Change Start");   // still open
        EXPECT_EQ(rig.attr(7, 15), 0x70);
        // The refused range stays in place after the message, so correcting the end alone is
        // enough to make it valid.
        EXPECT_EQ(rig.line(7, 15, 17), "06/01/90-05/31/90");
    });
    rig.fe.key(pc::KEY_F2).keys("063090");
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(7, 15, 17), "06/01/90-06/30/90");
    EXPECT_EQ(rig.text(22, 2, 6), "Either");
    EXPECT_EQ(rig.beeps(), 1);
}

TEST(LogmanCriteria, CodeEntryAndToggles) {
    Rig rig;
    rig.database({{"01/01/90"}});
    rig.fe.keys("c").keys("abc").key(pc::KEY_ENTER);
    // ESC here and ENTER on the next line both close a toggle and keep the value it shows; ESC
    // does not undo the SPACE.
    rig.fe.keys("a").key(pc::KEY_SPACE).key(pc::KEY_ESC);         // ACTIVE -> INACTIVE
    rig.fe.keys("t").key(pc::KEY_SPACE).key(pc::KEY_SPACE).key(pc::KEY_ENTER);   // UNTAGGED
    rig.fe.keys("r").keys("f");
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.text(8, 15, 6), "ABC   ");
    EXPECT_EQ(rig.text(10, 15, 8), "INACTIVE");
    EXPECT_EQ(rig.text(9, 15, 8), "UNTAGGED");
    EXPECT_EQ(rig.text(12, 15, 10), "INDIVIDUAL");
    EXPECT_EQ(rig.text(13, 15, 12), "SINGLE SHEET");
    EXPECT_EQ(rig.attr(13, 15), 0x70);
    // moving on redraws the values in normal text
    Rig moved;
    moved.database({{"01/01/90"}});
    moved.fe.keys("r").key(pc::KEY_DOWN);
    EXPECT_EQ(moved.run(), -1);
    EXPECT_EQ(moved.text(12, 15, 10), "INDIVIDUAL");
    // The highlight has moved from row 12 to row 13, so the row left behind must be drawn again in
    // normal text with its new value kept.
    EXPECT_EQ(moved.attr(12, 15), 0x07);
    EXPECT_EQ(moved.attr(13, 15), 0x70);
}

TEST(LogmanCriteria, AToggleOverAValueOutsideItsListStepsToTheFirst) {
    // The toggles look the value up among their three; one that is none of them is not
    // looked for beyond the list: SPACE steps it to the first value.
    struct toggle_case {
        const char* key;
        // Points into the global lm and not into a Rig, so it stays valid while each case builds
        // its own Rig.
        char* value;
        int row;
    };
    const toggle_case cases[] = {{"a", lm.active_status, 10}, {"t", lm.tag_status, 9}};
    for (const toggle_case& c : cases) {
        SCOPED_TRACE(c.key);
        Rig rig;
        rig.database({{"01/01/90"}});
        // Done from within the script so that the odd value is put in after start-up and just
        // before the toggle opens. It is eight characters wide like the regular values, so only
        // its text is unusual.
        rig.fe.call([&] { std::strcpy(c.value, "ODD     "); });
        rig.fe.keys(c.key).key(pc::KEY_SPACE).key(pc::KEY_ESC);
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(std::string(c.value), "ALL     ");
        EXPECT_EQ(rig.text(c.row, 15, 8), "ALL     ");
    }
}

TEST(LogmanCriteria, TagStatusNeedsTagsAtMostThreeHundredThousandRecords) {
    // The limit is inclusive: 300000 records still allow tags, one more does not. Above it a
    // message already waits at start-up and has to be dismissed before t is read, and the refused
    // toggle leaves the status at ALL.
    for (int32_t total : {300000, 300001}) {
        SCOPED_TRACE(total);
        Rig rig;
        rig.database({{"01/01/90"}}, {.total = total});
        bool over = total > 300000;
        if (over)
            rig.fe.key(pc::KEY_ENTER);           // the message at start-up
        rig.fe.keys("t").key(pc::KEY_SPACE);
        EXPECT_EQ(rig.run(), -1);
        if (over) {
            EXPECT_EQ(rig.line(22, 2), "Insufficient memory for Tagging. ZAP unnedeed records, or exit CTLOG");
            EXPECT_EQ(rig.line(23, 2, 60), "and remove other programs from memory to use Tags.");
            EXPECT_EQ(rig.text(9, 15, 8), "ALL     ");
        } else {
            EXPECT_EQ(rig.text(9, 15, 8), "TAGGED  ");
        }
    }
}

TEST(LogmanCriteria, RecordPanelShowsTheNote) {
    std::string forty(40, 'n'), thirty_eight(38, 'm');
    Rig rig;
    rig.database({{"01/02/26", "01:02:03", forty.c_str(), "ABC"}, {"01/03/26", "00:00:01", thirty_eight.c_str(), "X", true}},
                 {});
    active_status_all(rig);
    rig.fe.keys("b");
    rig.fe.call([&] {
        // The panel has 38 columns for the note. A longer one is cut to 35 characters plus three
        // dots, so 40 characters are shortened, while the second record's note of exactly 38 is
        // shown whole.
        EXPECT_EQ(rig.panel_note(), std::string(35, 'n') + "...");
        EXPECT_EQ(rig.panel_date(), "01/02/26");
        EXPECT_EQ(rig.text(11, 40, 8), "01:02:03");
        EXPECT_EQ(rig.panel_code(), "ABC   ");
        EXPECT_EQ(rig.panel_number(), "1");
        EXPECT_EQ(rig.text(6, 69, 1), "Y");
        EXPECT_EQ(rig.text(6, 76, 1), "N");
    });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_note(), thirty_eight);
    EXPECT_EQ(rig.panel_date(), "01/03/26");     // plain date of an inactive record
    EXPECT_EQ(rig.text(6, 69, 1), "N");
    EXPECT_EQ(rig.panel_number(), "2");
}

TEST(LogmanCriteria, RecordPanelShowsADamagedRecordWithinItsFields) {
    // a record whose fields carry no zero byte: each shows at most at its width
    Rig rig;
    std::string bytes = database_bytes({{"01/02/26"}});
    // Overwrites all of record 1, which starts right behind the 79-byte header, including the zero
    // bytes that end its fields. The digit 7 has no high bit, so the record still counts as active
    // and Browse shows it.
    bytes.replace(79, 79, std::string(79, '7'));
    rig.dir.write("CHRONTBP.L01", bytes);
    rig.fe.keys("b");
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_number(), "1");
    // Reads 39 columns, far more than the date's 8, so characters running on from the next field
    // would show up here.
    EXPECT_EQ(rig.line(9, 40, 39), "77777777");
    EXPECT_EQ(rig.line(11, 40, 39), "77777777");
    EXPECT_EQ(rig.line(13, 40, 39), std::string(35, '7') + "...");
    EXPECT_EQ(rig.line(15, 40, 39), "777777");
    for (int row : {9, 11, 13, 15})
        EXPECT_EQ(rig.ch(row, 79), rig.ch(10, 79)) << "the panel's frame on row " << row;
}

TEST(LogmanCriteria, SteppingPastTheLastRecordRunsOut) {
    Rig rig;
    rig.database({{"01/02/26"}, {"01/03/26"}, off("01/04/26")});
    // The first ENTER goes to record 2. The second meets only the inactive record 3 and runs out.
    rig.fe.keys("b").key(pc::KEY_ENTER).key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(22, 2), "No (or no more) records match current Selection Criteria");
    EXPECT_EQ(rig.line(23, 2, 60), "while searching in selected Direction");
    // The number comes from all three records, the inactive one included, so it is 3 + 1 = 4 and
    // not one past the last record shown.
    EXPECT_EQ(rig.panel_number(), "4");           // total_count + 1, blinking
    EXPECT_EQ(rig.attr(6, 50), 0x87);
    EXPECT_EQ(rig.line(9, 40, 39), "");            // the panel is empty
    EXPECT_EQ(rig.text(6, 69, 1), " ");
}

}  // namespace
