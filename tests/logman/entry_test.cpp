// The field entry editors: text_entry of every kind and date_time_entry.
#include <gtest/gtest.h>

#include <string>

#include "tests/logman/fixture.h"

using namespace logman_test;

namespace {

// One or two entries run as a program of their own on the rig.
struct entry_run {
    char buffer[64];
    char second[64];
    // Counts the terminating zero: 54 means a field of 53 characters, so the last character sits
    // at size - 2.
    int size = 54;
    int kind = ENTRY_NOTE;
    bool date = false;
    bool twice = false;
    // The tests expect 0 or 1 back from date_time_entry, so a -2 still here shows that it did not
    // return.
    int result = -2;
    bool insert_after_first = false;
};
// The rig takes a plain function with no room for an argument of its own, so the run under test is
// handed over through this pointer. SetUp must set it before entry_program starts.
entry_run* current_run;

int entry_program(int, char**) {
    entry_run& r = *current_run;
    if (r.date) {
        r.result = date_time_entry(r.buffer, r.kind);
        return 0;
    }
    text_entry(r.buffer, r.size, r.kind);
    if (r.twice) {
        // Sampled between the two entries, because the second one could change the mode again
        // before the test looks.
        r.insert_after_first = lm.insert_mode;
        text_entry(r.second, r.size, r.kind);
    }
    return 0;
}

struct EntryTest : testing::Test {
    Rig rig;
    entry_run run_;
    void SetUp() override
    {
        // lm is a global and outlives a test. Without the reset, insert mode switched on in one
        // test would change how the next one edits.
        lm = logman_state{};
        std::memset(run_.buffer, 0, sizeof run_.buffer);
        std::memset(run_.second, 0, sizeof run_.second);
        current_run = &run_;
    }
    // Keys and checks have to be queued on rig.fe before this call. The tests expect 0 when
    // entry_program came to its end, and -1 when the queue ran dry with an entry still waiting.
    int run() { return rig.HeadlessRig::run(entry_program, {"ENTRY"}); }
    void note(const char* text)
    {
        padded(run_.buffer, text, 53);
        run_.size = 54;
        run_.kind = ENTRY_NOTE;
    }
    // Reads up to the first zero byte, so the padding blanks count in a comparison: a note must
    // come back as its text plus blanks up to 53 characters.
    std::string stored() const { return std::string(run_.buffer); }
};

TEST_F(EntryTest, OverwriteOnTheLastLetter) {
    note("Planning");
    // The cursor starts on the g, the last letter, so s replaces it instead of following it. The 8
    // letters and 45 blanks still make 53.
    rig.fe.keys("s").key(pc::KEY_ENTER);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(stored(), "Plannins" + std::string(45, ' '));
}

TEST_F(EntryTest, PromptFieldAndModeShown) {
    note("Planning");
    // No key is queued, so the entry never ends and its screen stays up to be examined.
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(rig.line(22, 2, 20), "Enter note (or ESC):");
    EXPECT_EQ(rig.text(22, 23, 53), "Planning" + std::string(45, ' '));
    EXPECT_EQ(rig.attr(22, 23), 0x70);
    // The field starts at column 23 and is 53 wide, so 23 + 53 - 1 = 75 is its last column and 76
    // must already have the ordinary attribute.
    EXPECT_EQ(rig.attr(22, 75), 0x70);
    EXPECT_EQ(rig.attr(22, 76), 0x07);
    EXPECT_EQ(rig.text(23, 2, 14), "OVERWRITE MODE");
    EXPECT_EQ(rig.attr(23, 2), 0x70);
    EXPECT_EQ(rig.machine.cursor_row[0], 22);
    EXPECT_EQ(rig.machine.cursor_col[0], 23 + 7);    // on the g
}

TEST_F(EntryTest, BackspaceBlanksInOverwriteAndClosesUpInInsert) {
    // Three Rights from Home put the cursor on D at index 3, so Backspace acts on C at index 2.
    // Overwrite mode leaves a blank there and D and E stay put; insert mode pulls them left and a
    // blank comes in at the end.
    note("ABCDE");
    // cursor on E; Left twice to D's place is C? put the cursor after C: Home, Right x3
    rig.fe.key(pc::KEY_HOME).key(pc::KEY_RIGHT).key(pc::KEY_RIGHT).key(pc::KEY_RIGHT)
        .key(pc::KEY_BACKSPACE).key(pc::KEY_ENTER);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(stored().substr(0, 6), "AB DE ");

    Rig second;
    lm = logman_state{};
    lm.insert_mode = true;
    note("ABCDE");
    second.fe.key(pc::KEY_HOME).key(pc::KEY_RIGHT).key(pc::KEY_RIGHT).key(pc::KEY_RIGHT)
        .key(pc::KEY_BACKSPACE);
    // Runs inside the program, after the Backspace and before ENTER. The three blanks bring the
    // label to the 14 columns of OVERWRITE MODE, so no tail of the longer label may remain.
    second.fe.call([&] { EXPECT_EQ(second.text(23, 2, 14), "INSERT MODE   "); });
    second.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(second.HeadlessRig::run(entry_program, {"E"}), 0);
    EXPECT_EQ(stored(), "ABDE" + std::string(49, ' '));
}

TEST_F(EntryTest, InsertModeShiftsRightAndLosesTheLastCharacter) {
    lm.insert_mode = true;
    padded(run_.buffer, "", 5);
    // Copies five letters without a zero; the terminator at index 5 has to be there already. With
    // size 6 the field is completely full, so inserting at Home pushes the E out.
    std::memcpy(run_.buffer, "ABCDE", 5);
    run_.size = 6;
    run_.kind = ENTRY_TEXT_LINE;
    rig.fe.key(pc::KEY_HOME).keys("x").key(pc::KEY_ENTER);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(stored(), "xABCD");
}

TEST_F(EntryTest, InsertModeIsKeptBetweenEntries) {
    run_.twice = true;
    run_.size = 7;
    run_.kind = ENTRY_CODE;
    std::strcpy(run_.buffer, "ALL   ");
    std::strcpy(run_.second, "AB    ");
    rig.fe.key(pc::KEY_INS).keys("x").key(pc::KEY_ENTER);   // first entry: insert on, X
    // The second entry starts on B, so Home is needed to reach A. Had the mode fallen back to
    // overwrite, z would replace A and give ZB.
    rig.fe.key(pc::KEY_HOME).keys("z").key(pc::KEY_ENTER);   // second: Z inserted before AB
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(run_.insert_after_first);
    EXPECT_STREQ(run_.buffer, "X     ");
    EXPECT_STREQ(run_.second, "ZAB   ");
}

TEST_F(EntryTest, FiftyThirdCharacterEndsTheNote) {
    note("");
    rig.fe.keys(std::string(53, 'n'));
    // A result of 0 and not -1 is the proof that the last character ended the entry, since no
    // other key was left to do it.
    EXPECT_EQ(run(), 0);       // no ENTER needed
    EXPECT_EQ(stored(), std::string(53, 'n'));
}

// A field typed full: the cursor starts on its last character, and one letter typed there
// replaces it and ends the entry with the field stored.
struct full_case {
    int kind;
    int size;
    int column;              // where the field starts on row 22
    std::string field;
    const char* typed;
    std::string stored;
};

TEST_F(EntryTest, FullFieldStartsOnItsLastCharacter) {
    const full_case cases[] = {
        {ENTRY_NOTE, 54, 23, std::string(53, 'x'), "Z", std::string(52, 'x') + "Z"},
        {ENTRY_MATCH, 36, 34, std::string(35, 'm'), "Z", std::string(34, 'm') + "Z"},
        {ENTRY_CODE, 7, 34, "ABCDEF", "z", "ABCDEZ"},
    };
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.field);
        Rig case_rig;   // a fresh installation for each case
        // The memcpy below brings no terminator. Without clearing, the 35 characters of the second
        // case would run on into what the 53-character case left behind.
        std::memset(run_.buffer, 0, sizeof run_.buffer);
        std::memcpy(run_.buffer, c.field.data(), c.field.size());
        run_.size = c.size;
        run_.kind = c.kind;
        case_rig.fe.call([&] {
            EXPECT_EQ(case_rig.machine.cursor_row[0], 22);
            // size includes the zero, so the last character is at column + size - 2: 23 + 54 - 2 =
            // 75 for the note, 34 + 7 - 2 = 39 for the code.
            EXPECT_EQ(case_rig.machine.cursor_col[0], c.column + c.size - 2);
        });
        case_rig.fe.keys(c.typed);
        EXPECT_EQ(case_rig.HeadlessRig::run(entry_program, {"E"}), 0);   // no ENTER needed
        EXPECT_EQ(stored(), c.stored);
        EXPECT_EQ(case_rig.beeps(), 0);
    }
}

TEST_F(EntryTest, EscLeavesTheBufferAlone) {
    note("Keep me");
    rig.fe.keys("xyz").key(pc::KEY_ESC);
    EXPECT_EQ(run(), 0);
    // The letters typed before ESC were on the screen only; the caller's buffer must not change
    // until an entry is accepted.
    EXPECT_EQ(stored(), "Keep me" + std::string(46, ' '));
    EXPECT_EQ(rig.machine.cursor_start & 0x20, 0x20);   // cursor hidden again
}

TEST_F(EntryTest, CodeKindUpperCaseNoSpacesEmptyIsAll) {
    run_.size = 7;
    run_.kind = ENTRY_CODE;
    std::strcpy(run_.buffer, "ALL   ");
    rig.fe.keys("ab").keys(" ").keys("c");
    // Checked before ENTER, so the upper case must already show while typing, and the refused
    // space must have left no gap between B and C.
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2, 31), "Enter code (ESC for no change):");
        EXPECT_EQ(rig.text(22, 34, 6), "ABC   ");
    });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(run_.buffer, "ABC   ");
    EXPECT_EQ(rig.beeps(), 1);                 // the space

    // an emptied code is stored as ALL
    Rig again;
    std::strcpy(run_.buffer, "NONE  ");
    // The first Del takes the E under the starting cursor. The four at Home empty the field only
    // because each closes up the text, and one of them finds nothing left to delete.
    again.fe.key(pc::KEY_DEL).key(pc::KEY_HOME).key(pc::KEY_DEL).key(pc::KEY_DEL).key(pc::KEY_DEL)
        .key(pc::KEY_DEL).key(pc::KEY_ENTER);
    EXPECT_EQ(again.HeadlessRig::run(entry_program, {"E"}), 0);
    EXPECT_STREQ(run_.buffer, "ALL   ");
}

TEST_F(EntryTest, CodeKindRightStopsAtTheEndOfTheText) {
    run_.size = 7;
    run_.kind = ENTRY_CODE;
    std::strcpy(run_.buffer, "AB    ");
    // cursor starts on B; Right to the blank after it is allowed, Right again beeps
    rig.fe.key(pc::KEY_RIGHT).key(pc::KEY_RIGHT).keys("c").key(pc::KEY_ENTER);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(rig.beeps(), 1);
    EXPECT_STREQ(run_.buffer, "ABC   ");
}

TEST_F(EntryTest, RecordNumberKind) {
    run_.size = 11;
    run_.kind = ENTRY_RECORD_NUMBER;
    rig.fe.keys("1a2").keys("3");
    rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2, 29), "Enter record number (or ESC):"); });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(rig.beeps(), 1);
    // Comparing four bytes includes the zero right after the digits: a record number is stored
    // without the padding blanks that a code gets.
    EXPECT_EQ(std::memcmp(run_.buffer, "123\0", 4), 0);
}

TEST_F(EntryTest, FileNameKindStartsEmpty) {
    std::strcpy(run_.buffer, "OLD.TXT");
    run_.size = 44;
    run_.kind = ENTRY_FILE_NAME;
    rig.fe.keys("out.txt").key(pc::KEY_RIGHT).key(pc::KEY_ENTER);
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(run_.buffer, "OUT.TXT");
    EXPECT_EQ(rig.beeps(), 1);               // Right past the typed text
}

// --- date_time_entry ---------------------------------------------------------------------------

struct DateTest : EntryTest {
    // size is left alone because date_time_entry takes only the buffer and the kind.
    void date(const char* start, int kind)
    {
        std::strcpy(run_.buffer, start);
        run_.date = true;
        run_.kind = kind;
    }
};

TEST_F(DateTest, NewStartDateFromAllNeedsAllSixDigits) {
    date("ALL", ENTRY_START_DATE);
    rig.fe.call([&] {
        EXPECT_EQ(rig.text(22, 39, 8), "00/00/00");
        EXPECT_EQ(rig.line(22, 2, 37), "Enter start date (ESC for no change):");
        EXPECT_EQ(rig.attr(22, 2), 0x0F);
        EXPECT_EQ(rig.attr(22, 39), 0x70);
    });
    // The first ENTER is refused on 00/00/00 and the second with the year still missing. The sixth
    // digit then ends the entry without an ENTER.
    rig.fe.key(pc::KEY_ENTER).keys("0315").key(pc::KEY_ENTER).keys("2").keys("6");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(run_.result, 1);
    EXPECT_EQ(rig.beeps(), 2);               // both ENTERs
    EXPECT_STREQ(run_.buffer, "03/15/26");
}

TEST_F(DateTest, RefusedDigits) {
    struct digit_case { const char* keys; const char* stored; int beeps; };
    // A refused digit beeps and leaves the cursor where it is, so the next key tries the same
    // position. In 1320190 the 3 is refused after the 1, the 2 makes month 12, and 0190 fills the
    // rest. The literals are split only for the reader.
    const digit_case cases[] = {
        {"2" "010190", "01/01/90", 1},      // 2 refused in position 0
        {"13" "2" "0190", "12/01/90", 1},   // month 13
        {"0132" "190", "01/31/90", 1},     // day 32 (then 31)
        {"010" "0" "199", "01/01/99", 1},   // day 00 refused at its second digit
        {"010189", "01/01/89", 0},          // every year can be typed now
        {"010100", "01/01/00", 0},
    };
    for (const digit_case& c : cases) {
        SCOPED_TRACE(c.keys);
        Rig r;
        lm = logman_state{};
        date("", ENTRY_END_DATE);
        r.fe.keys(c.keys);
        EXPECT_EQ(r.HeadlessRig::run(entry_program, {"D"}), 0);
        EXPECT_EQ(run_.result, 1);
        EXPECT_STREQ(run_.buffer, c.stored);
        EXPECT_EQ(r.beeps(), c.beeps);
    }
}

TEST_F(DateTest, TimesUpToTwentyThreeFiftyNineFiftyNine) {
    date("00:00:00", ENTRY_TIME);
    rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2, 35), "Enter new time (ESC for no change):"); });
    // After the 2 only 0 to 3 can follow, so the 4 beeps and the 3 takes its place; 5959 completes
    // the six digits.
    rig.fe.keys("24").keys("35959");
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(run_.buffer, "23:59:59");
    EXPECT_EQ(rig.beeps(), 1);      // the 4 of 24
}

TEST_F(DateTest, MinutesAndSecondsBeginWithAtMostFive) {
    struct digit_case { const char* keys; const char* stored; };
    // The tens digit is refused at once, before a units digit is typed, so each case costs exactly
    // one beep and the 3 or 5 after it goes into the same position.
    const digit_case cases[] = {
        {"12" "6" "3059", "12:30:59"},   // a minute of 6x refused
        {"12" "9" "3059", "12:30:59"},
        {"1230" "6" "59", "12:30:59"},   // a second of 6x refused
        {"1230" "9" "59", "12:30:59"},
    };
    for (const digit_case& c : cases) {
        SCOPED_TRACE(c.keys);
        Rig r;
        lm = logman_state{};
        date("00:00:00", ENTRY_TIME);
        r.fe.keys(c.keys);
        EXPECT_EQ(r.HeadlessRig::run(entry_program, {"D"}), 0);
        EXPECT_EQ(run_.result, 1);
        EXPECT_STREQ(run_.buffer, c.stored);
        EXPECT_EQ(r.beeps(), 1);
    }
}

TEST_F(DateTest, EnterKeepsAnExistingDateAndEscReturnsZero) {
    date("05/02/90", ENTRY_NEW_DATE);
    rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2, 35), "Enter new date (ESC for no change):"); });
    // Unlike the blank 00/00/00, a complete date can be accepted with ENTER alone, and that counts
    // as a result of 1 although nothing was changed.
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(run_.result, 1);
    EXPECT_STREQ(run_.buffer, "05/02/90");

    Rig esc;
    lm = logman_state{};
    date("05/02/90", ENTRY_NEW_DATE);
    // Two month digits are typed over before ESC, so the unchanged buffer shows that they were
    // dropped, and 0 tells the caller there is no new date.
    esc.fe.keys("12").key(pc::KEY_ESC);
    EXPECT_EQ(esc.HeadlessRig::run(entry_program, {"D"}), 0);
    EXPECT_EQ(run_.result, 0);
    EXPECT_STREQ(run_.buffer, "05/02/90");
}

TEST_F(DateTest, CursorKeysSkipTheSeparators) {
    // End to the last digit, 5; Left twice reaches the day's last digit past the "/"
    date("05/02/90", ENTRY_NEW_DATE);
    rig.fe.key(pc::KEY_END).keys("5");   // typing the last digit ends it
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(run_.buffer, "05/02/95");

    Rig left;
    lm = logman_state{};
    date("05/02/90", ENTRY_NEW_DATE);
    // End is index 7, the first Left goes to 6, and the second steps over the slash at 5 to index
    // 4, the 2 of the day. Typing 1 there makes 01, and ENTER is needed because the last position
    // was not typed.
    left.fe.key(pc::KEY_END).key(pc::KEY_LEFT).key(pc::KEY_LEFT).keys("1").key(pc::KEY_ENTER);
    EXPECT_EQ(left.HeadlessRig::run(entry_program, {"D"}), 0);
    EXPECT_STREQ(run_.buffer, "05/01/90");
    // and Home, then 1 over the month's 0, leaves month 15 (each position looks only back)
    Rig home;
    lm = logman_state{};
    date("05/02/90", ENTRY_NEW_DATE);
    home.fe.key(pc::KEY_HOME).keys("1").key(pc::KEY_ENTER);
    EXPECT_EQ(home.HeadlessRig::run(entry_program, {"D"}), 0);
    EXPECT_STREQ(run_.buffer, "15/02/90");
}

}  // namespace
