// Browse: moving, Jump, Search and Again, Edit and Active.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/logman/fixture.h"

using namespace logman_test;

namespace {

// Ten records dated 01/01/26 to 01/10/26; records 3 and 7 are inactive.
std::vector<rec> ten() {
    static const char* const dates[] = {"01/01/26", "01/02/26", "01/03/26", "01/04/26", "01/05/26",
                                        "01/06/26", "01/07/26", "01/08/26", "01/09/26", "01/10/26"};
    static const char* const notes[] = {"one", "two", "three", "four", "five",
                                        "six", "Weekly MEETING", "eight", "nine", "ten"};
    std::vector<rec> out;
    out.reserve(10);
    // Index i is zero-based while records are numbered from 1, so i == 2 and i == 6 mark records 3
    // and 7. Under ACTIVE the selection is therefore 1, 2, 4, 5, 6, 8, 9, 10, and many
    // expectations below count on those two gaps.
    for (int i = 0; i < 10; ++i)
        out.push_back(rec{dates[i], "00:10:00", notes[i], "NONE", i == 2 || i == 6});
    return out;
}

// Each test gets a fresh Rig with the ten records already on file. Keys and call() blocks are only
// queued on rig.fe. run() then plays them in order, so a check on a state halfway through has to
// sit in a call(), while checks after run() see the final screen. run() gives -1 when the script
// ends without quitting and 0 after a quit with q.
struct BrowseTest : testing::Test {
    Rig rig;
    void SetUp() override { rig.database(ten()); }
};

TEST_F(BrowseTest, LabelsAndTheFirstRecord) {
    rig.fe.keys("b");
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_number(), "1");
    EXPECT_EQ(rig.text(22, 2, 7), "  F1   ");
    EXPECT_EQ(rig.text(23, 2, 7), "Forward");
    EXPECT_EQ(rig.text(23, 58, 8), "Mass Tag");
    EXPECT_EQ(rig.text(23, 74, 4), "Done");
    EXPECT_EQ(rig.attr(23, 74), 0x70);
    EXPECT_EQ(rig.text(19, 71, 7), "FORWARD");
}

// END both shows the last record and turns the direction to REVERSE, which is why the plain ENTER
// after it goes down to 9. HOME does the opposite: record 1 and FORWARD.
TEST_F(BrowseTest, HomeEndAndEnterInReverse) {
    rig.fe.keys("b").key(pc::KEY_END);
    rig.fe.call([&] {
        EXPECT_EQ(rig.panel_number(), "10");
        EXPECT_EQ(rig.text(19, 71, 7), "REVERSE");
    });
    rig.fe.key(pc::KEY_ENTER);
    rig.fe.call([&] { EXPECT_EQ(rig.panel_number(), "9"); });
    rig.fe.key(pc::KEY_UP);       // as F2: 8
    rig.fe.key(pc::KEY_UP);       // 7 is inactive: 6
    rig.fe.call([&] { EXPECT_EQ(rig.panel_number(), "6"); });
    rig.fe.key(pc::KEY_HOME);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_number(), "1");
    EXPECT_EQ(rig.text(19, 71, 7), "FORWARD");
}

TEST_F(BrowseTest, NoMatchingRecords) {
    // A rig of its own is needed because the fixture's database has active records. Here the
    // single record is inactive, so the starting ACTIVE selection is empty as soon as Browse
    // opens.
    Rig only_inactive;
    only_inactive.database({off("01/01/26")});
    only_inactive.fe.keys("b");
    EXPECT_EQ(only_inactive.run(), -1);
    EXPECT_EQ(only_inactive.line(22, 2), "No matching records available");
    EXPECT_EQ(only_inactive.attr(22, 2), 0x87);
    EXPECT_EQ(only_inactive.beeps(), 1);
}

// The moving keys from record 5 (of 1, 2, 4, 5, 6, 8, 9, 10 selected), after F1 or F2 set
// the direction: Enter and Space go on in it, the others set it.
TEST(LogmanBrowse, MovingKeysAndTheDirectionTheyLeave) {
    // Local to this test; the move_case at namespace scope further down is a different type with
    // other fields.
    struct move_case { const char* name; uint16_t direction_key, key; const char* shown; const char* direction; };
    const move_case cases[] = {
        {"Space after F2", pc::KEY_F2, pc::KEY_SPACE, "2", "REVERSE"},
        {"Space after F1", pc::KEY_F1, pc::KEY_SPACE, "8", "FORWARD"},
        {"Enter after F2", pc::KEY_F2, pc::KEY_ENTER, "2", "REVERSE"},
        {"Down after F2", pc::KEY_F2, pc::KEY_DOWN, "5", "FORWARD"},
        {"Right after F2", pc::KEY_F2, pc::KEY_RIGHT, "5", "FORWARD"},
        {"PgDn after F2", pc::KEY_F2, pc::KEY_PGDN, "5", "FORWARD"},
        {"Up after F1", pc::KEY_F1, pc::KEY_UP, "5", "REVERSE"},
        {"Left after F1", pc::KEY_F1, pc::KEY_LEFT, "5", "REVERSE"},
        {"PgUp after F1", pc::KEY_F1, pc::KEY_PGUP, "5", "REVERSE"},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.database(ten());
        rig.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F1).key(pc::KEY_F1);   // 2, 4, 5
        // The direction key itself moves one record before the tested key does. F2 goes from 5 to
        // 4, so SPACE then lands on 2 because 3 is inactive, and DOWN returns to 5. F1 goes from 5
        // to 6, so SPACE lands on 8 past the inactive 7, and UP returns to 5.
        rig.fe.key(c.direction_key).key(c.key);
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(rig.panel_number(), c.shown);
        EXPECT_EQ(rig.text(19, 71, 7), c.direction);
        EXPECT_EQ(rig.beeps(), 0);
    }
}

// Jump: the number typed, the record it should show and the direction afterwards.
struct jump_case {
    const char* typed;
    int direction_key;      // F1 or F2 before the jump
    const char* shown;
    const char* direction;
};

// A number inside the file is searched from in the current direction, so 7 gives 8 forwards and 6
// in reverse. Numbers at or beyond the ends set the direction themselves: 0 and 1 show the first
// record with FORWARD even after F2, and 99 shows record 10 with REVERSE even after F1.
TEST(LogmanBrowse, Jump) {
    const jump_case cases[] = {
        {"0", pc::KEY_F2, "1", "FORWARD"},
        {"1", pc::KEY_F2, "1", "FORWARD"},
        {"7", pc::KEY_F1, "8", "FORWARD"},     // 7 is inactive: the next selected
        {"7", pc::KEY_F2, "6", "REVERSE"},
        {"5", pc::KEY_F1, "5", "FORWARD"},
        {"99", pc::KEY_F1, "10", "REVERSE"},
    };
    for (const jump_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << " " << c.direction_key);
        Rig rig;
        rig.database(ten());
        // start on record 4
        rig.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F1).key(pc::KEY_F1);
        // The three F1 steps pass 2 and 4 and reach 5, and this key moves once more, to 6 with F1
        // or to 4 with F2. In every row the jump thus starts on a record other than the one
        // expected, so a jump that did nothing would fail.
        rig.fe.key(uint16_t(c.direction_key));
        rig.fe.key(pc::KEY_F3).keys(c.typed).key(pc::KEY_ENTER);
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(rig.panel_number(), c.shown);
        EXPECT_EQ(rig.text(19, 71, 7), c.direction);
        EXPECT_EQ(rig.beeps(), 0);
    }
}

TEST(LogmanBrowse, JumpToRecordSevenShowsNine) {
    Rig rig;
    std::vector<rec> r = ten();
    // Index 7 is record 8. With record 7 already inactive in ten(), the jump has to step over two
    // records in a row.
    r[7].inactive = true;            // records 7 and 8 inactive, 9 selected
    rig.database(r);
    rig.fe.keys("b").key(pc::KEY_F3).keys("7").key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_number(), "9");
}

// Unlike 99 in the Jump cases, 9 is a number that exists in the file, so it does not fall back to
// the last record. The search runs forward from 9, finds only inactive records and reports that.
// ENTER then puts back the record shown before the jump, with direction and key labels as they
// were.
TEST(LogmanBrowse, JumpPastTheLastSelectedRestoresTheRecordBefore) {
    Rig rig;
    std::vector<rec> r = ten();
    r[8].inactive = r[9].inactive = true;   // 9 and 10 inactive: 8 is the last selected
    rig.database(r);
    rig.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F1);    // record 4 (3 is inactive)
    rig.fe.key(pc::KEY_F3).keys("9").key(pc::KEY_ENTER);
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "No records from the one requested to end of file in current Direction");
        EXPECT_EQ(rig.line(23, 2, 40), "match Selection Criteria");
    });
    rig.fe.key(pc::KEY_ENTER);
    rig.fe.call([&] {
        EXPECT_EQ(rig.panel_number(), "4");
        EXPECT_EQ(rig.text(19, 71, 7), "FORWARD");
        EXPECT_EQ(rig.text(23, 2, 7), "Forward");     // the browse labels are back
    });
    // Shows that the position was restored and not just the picture: the next step leads to 5, the
    // neighbour of 4, and not to something near the failed target.
    rig.fe.key(pc::KEY_ENTER);                           // and browsing goes on from 4
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_number(), "5");
    EXPECT_EQ(rig.beeps(), 1);
}

// After any move, the record in the panel, the current record number and the record an edit
// writes are one record. Each case moves, then appends " edited" to the note (F6 F3 End);
// the record whose note changes in the file must be the one the panel showed, as the file
// held it; with an empty panel the edit beeps and writes nothing.
struct move_case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything; all they
    // need comes in through the Rig.
    void (*moves)(Rig&);
    const char* shown;      // the record shown afterwards, "" for none
};

// Must be queued while the main menu has the keyboard, before Browse is opened with b. The code is
// typed in lower case and kept as ABC, which among the five records of the test below selects 2
// and 4.
void code_abc(Rig& rig) {
    rig.fe.keys("c").keys("abc").key(pc::KEY_ENTER);
}
// The current record's code becomes ZZZ: it leaves ABC.
void code_to_zzz(Rig& rig) {
    // HOME puts the cursor in front of the old code so that the three DELs remove exactly ABC; a
    // longer code would leave a remainder behind. The closing ESC leaves the edit menu, so the
    // caller's next key goes to Browse again.
    rig.fe.key(pc::KEY_F6).key(pc::KEY_F4).key(pc::KEY_HOME);
    for (int i = 0; i < 3; ++i)
        rig.fe.key(pc::KEY_DEL);
    rig.fe.keys("ZZZ").key(pc::KEY_ENTER).key(pc::KEY_ESC);
}
// Leaves Browse in whatever state the jump produced. When the jump fails its message is still up,
// and the caller has to queue an ENTER to dismiss it.
void jump_to(Rig& rig, const char* n) {
    rig.fe.key(pc::KEY_F3).keys(n).key(pc::KEY_ENTER);
}

const move_case MOVES[] = {
    {"failed jump after the current record left the selection",
     [](Rig& r) {
         // Only records 2 and 4 carry ABC. Browse opens on 2, the edit takes 2 out, and the jump
         // to 5 finds nothing. Going back to 2 would show a record outside the selection, so the
         // next selected one, 4, is expected.
         code_abc(r);
         r.fe.keys("b");
         code_to_zzz(r);                 // record 2 leaves the selection
         jump_to(r, "5");                // nothing selected from 5 on
         r.fe.key(pc::KEY_ENTER);
     },
     "4"},
    {"failed jump with the current record still selected",
     [](Rig& r) {
         // The counterpart of the case above: record 2 still has its code ABC, so the failed jump
         // returns to it.
         code_abc(r);
         r.fe.keys("b");
         jump_to(r, "5");
         r.fe.key(pc::KEY_ENTER);
     },
     "2"},
    {"failed jump after every selected record left",
     [](Rig& r) {
         // END shows 4 and LEFT goes on to 2, and each is taken out of ABC while it is shown.
         // After that none of the five records matches, so the failed jump has nothing to return
         // to and the panel must be empty.
         code_abc(r);
         r.fe.keys("b").key(pc::KEY_END);
         code_to_zzz(r);                 // record 4
         r.fe.key(pc::KEY_LEFT);
         code_to_zzz(r);                 // record 2
         jump_to(r, "3");
         r.fe.key(pc::KEY_ENTER);
     },
     ""},
    {"failed jump without a current record",
     [](Rig& r) {
         // The first RIGHT goes from 2 to 4, the second runs out and ENTER dismisses the message,
         // so there is no current record. The failed jump must not bring an old one back.
         code_abc(r);
         r.fe.keys("b").key(pc::KEY_RIGHT).key(pc::KEY_RIGHT).key(pc::KEY_ENTER);   // ran out
         jump_to(r, "5");
         r.fe.key(pc::KEY_ENTER);
     },
     ""},
    {"PgDn past the last record", [](Rig& r) { r.fe.keys("b").key(pc::KEY_END).key(pc::KEY_PGDN).key(pc::KEY_ENTER); }, ""},
    {"PgDn past the last record, then PgUp",
     [](Rig& r) { r.fe.keys("b").key(pc::KEY_END).key(pc::KEY_PGDN).key(pc::KEY_ENTER).key(pc::KEY_PGUP); },
     "5"},
    {"PgUp before the first record", [](Rig& r) { r.fe.keys("b").key(pc::KEY_PGUP).key(pc::KEY_ENTER); }, ""},
    {"PgUp before the first record, then PgDn",
     [](Rig& r) { r.fe.keys("b").key(pc::KEY_PGUP).key(pc::KEY_ENTER).key(pc::KEY_PGDN); },
     "1"},
    {"search that finds",
     [](Rig& r) { r.fe.keys("b").key(pc::KEY_F4).keys("third").key(pc::KEY_ENTER); },
     "3"},
    {"search that runs out",
     [](Rig& r) { r.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F4).keys("first").key(pc::KEY_ENTER).key(pc::KEY_ENTER); },
     ""},
    {"record inactivated while shown",
     [](Rig& r) { r.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F7).key(pc::KEY_ENTER); },
     "3"},
    {"last record inactivated while shown",
     [](Rig& r) {
         // Record 5 is the last, so once it is inactive there is no further selected record to
         // move to. The first ENTER confirms the inactivation, the second dismisses the message
         // that the records ran out.
         r.fe.keys("b");
         jump_to(r, "5");
         r.fe.key(pc::KEY_F7).key(pc::KEY_ENTER).key(pc::KEY_ENTER);
     },
     ""},
    {"record tagged while shown under UNTAGGED",
     [](Rig& r) {
         // Two SPACEs step the tag status from ALL over TAGGED to UNTAGGED. Tagging record 2 with
         // F8 then takes it out of the selection, so Browse moves on to 3.
         r.fe.keys("t").key(pc::KEY_SPACE).key(pc::KEY_SPACE).key(pc::KEY_ESC);
         r.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F8);
     },
     "3"},
    {"every record tagged under UNTAGGED",
     [](Rig& r) {
         // The same UNTAGGED selection, but F9 takes the records out of it in one go instead of
         // one by one, so the F1 that follows finds nothing to show.
         r.fe.keys("t").key(pc::KEY_SPACE).key(pc::KEY_SPACE).key(pc::KEY_ESC);
         r.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F9).key(pc::KEY_F1);
     },
     ""},
};

TEST(LogmanBrowse, AfterEveryMoveAnEditWritesTheRecordShown) {
    const char* const notes[] = {"first", "second", "third", "fourth", "fifth"};
    const char* const codes[] = {"NONE", "ABC", "NONE", "ABC", "NONE"};
    std::vector<rec> records;
    records.reserve(5);
    for (int i = 0; i < 5; ++i)
        records.push_back(rec{"01/01/26", "00:10:00", notes[i], codes[i]});
    for (const move_case& c : MOVES) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.database(records);
        c.moves(rig);
        std::string before;
        std::string shown;
        // Has to run inside the script, after the moves and before the edit, since it records the
        // file and the panel that the edit is measured against.
        rig.fe.call([&] {
            before = rig.file();
            // The blank date tells that the panel is empty. The number cannot, because after
            // running out it still shows a number, the total count plus one.
            shown = rig.panel_date() == "        " ? "" : rig.panel_number();
            EXPECT_EQ(shown, c.shown);
            if (shown.empty())
                return;
            // the panel shows the record of that number as the file holds it
            log_record held = rig.record(std::stoi(shown));
            std::string note(held.NOTE);
            // Notes are stored padded with blanks, so the padding is cut before comparing with the
            // panel. For an all-blank note the search gives npos, npos + 1 is 0, and the whole
            // string is erased.
            note.erase(note.find_last_not_of(' ') + 1);
            EXPECT_EQ(rig.panel_note(), note);
            EXPECT_EQ(rig.panel_code(), std::string(held.CODE));
        });
        int beeps_before = 0;
        // Running out or a failed jump may already have beeped, so only beeps beyond this count
        // can come from the edit.
        rig.fe.call([&] { beeps_before = rig.beeps(); });
        rig.fe.key(pc::KEY_F6).key(pc::KEY_F3).key(pc::KEY_END).keys(" edited").key(pc::KEY_ENTER).key(pc::KEY_ESC);
        EXPECT_EQ(rig.run(), -1);
        std::string after = rig.file();
        // An edit rewrites a record in place and must not lengthen the file. It is an ASSERT
        // because the substr calls below rely on both strings having the same length.
        ASSERT_EQ(after.size(), before.size());
        for (int n = 1; n <= 5; ++n) {
            // The header takes the first 79 bytes, so record n starts at n * 79; record 2, for
            // example, covers bytes 158 to 236. The header is left out of the comparison because a
            // write also updates it.
            std::string was = before.substr(size_t(n) * 79, 79);
            std::string now = after.substr(size_t(n) * 79, 79);
            // The test for empty must come first, as std::stoi throws on an empty string.
            if (shown.empty() || n != std::stoi(shown)) {
                EXPECT_EQ(now, was) << "record " << n << " changed";
                continue;
            }
            log_record w, r;
            std::memcpy(&w, was.data(), 79);
            std::memcpy(&r, now.data(), 79);
            std::string note(w.NOTE);
            note.erase(note.find_last_not_of(' ') + 1);
            note += " edited";
            // The expected note is padded to the field's 53 characters: "second edited" has 13, so
            // 40 blanks follow. This also shows that the edit kept the padding and the closing
            // zero.
            EXPECT_EQ(std::string(r.NOTE), note + std::string(53 - note.size(), ' '));
        }
        if (shown.empty()) {
            EXPECT_GT(rig.beeps(), beeps_before);
        }
    }
}

TEST_F(BrowseTest, SearchIgnoresLetterCaseAndKeepsTheStringInUpperCase) {
    rig.fe.keys("b").key(pc::KEY_F4).keys("meeting").key(pc::KEY_ENTER);
    // record 7 is inactive: not selected under ACTIVE, so the search runs out
    rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2), "No (or no more) records match current Selection Criteria"); });
    rig.fe.key(pc::KEY_ENTER).key(pc::KEY_ESC);
    active_status_all(rig);
    // The search string outlives leaving Browse and changing the criteria: F5 repeats it without
    // new typing, and now that inactive records are selected it reaches record 7.
    rig.fe.keys("b").key(pc::KEY_F5);                              // Again
    rig.fe.call([&] {
        EXPECT_EQ(rig.panel_number(), "7");
        EXPECT_EQ(rig.panel_note(), "Weekly MEETING");
    });
    rig.fe.key(pc::KEY_F4);
    EXPECT_EQ(rig.run(), -1);
    // F4 offers the previous string for editing. It was typed as "meeting" and appears in upper
    // case, 7 letters plus 28 blanks in an entry field of 35.
    EXPECT_EQ(rig.text(22, 34, 35), "MEETING" + std::string(28, ' '));
}

// Part of a date is enough to match. An inactive record has the high bit set in its first date
// byte, so "01/07" can only be found when the search sees the date without that mark.
TEST_F(BrowseTest, SearchFindsTheDateOfAnInactiveRecord) {
    active_status_inactive(rig);
    rig.fe.keys("b").key(pc::KEY_F4).keys("01/07").key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_number(), "7");
    EXPECT_EQ(rig.panel_date(), "01/07/26");
}

TEST_F(BrowseTest, AgainBeforeAnySearch) {
    rig.fe.keys("b").key(pc::KEY_F5);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.line(22, 2), "This function repeats search for most recent search request.");
    EXPECT_EQ(rig.line(23, 2, 40), "No prior request made.");
}

TEST_F(BrowseTest, EditNoteEscStillRewritesTheRecord) {
    std::string before = rig.file();
    // Typing into the note and leaving with ESC discards the text. The next ESC leaves the edit
    // menu, the one after it leaves Browse, and q ends the program, hence the 0 from run().
    rig.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F6).key(pc::KEY_F3).keys("xyz").key(pc::KEY_ESC);
    rig.fe.call([&] { EXPECT_EQ(rig.line(22, 2, 17), "Edit which field?"); });
    rig.fe.key(pc::KEY_ESC).key(pc::KEY_ESC).keys("q");
    EXPECT_EQ(rig.run(), 0);
    std::string after = rig.file();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(79), before.substr(79));            // the records unchanged
    log_header h = rig.header();
    EXPECT_STREQ(h.last_manager_date, TODAY);                  // the header was written
    // Nine bytes, so that the zero after the eight letters is compared too.
    EXPECT_EQ(std::memcmp(h.reserved, "RESERVED", 9), 0);
    EXPECT_EQ(uint16_t(h.format_mark), 101);
    EXPECT_EQ(int32_t(h.active_count), 8);
}

TEST_F(BrowseTest, EditEveryField) {
    rig.fe.keys("b").key(pc::KEY_F6);
    // Date and time are typed as bare digits and end by themselves at the sixth, whereas note and
    // code need ENTER. The edit menu stays open after each field, so F6 is pressed only once.
    rig.fe.key(pc::KEY_F1).keys("021526");
    rig.fe.key(pc::KEY_F2).keys("013000");
    rig.fe.key(pc::KEY_F3).key(pc::KEY_END).keys("!").key(pc::KEY_ENTER);
    rig.fe.key(pc::KEY_F4).key(pc::KEY_HOME);
    for (int i = 0; i < 4; ++i)
        rig.fe.key(pc::KEY_DEL);
    rig.fe.keys("job1").key(pc::KEY_ENTER);
    rig.fe.call([&] {
        EXPECT_EQ(rig.panel_date(), "02/15/26");
        EXPECT_EQ(rig.text(11, 40, 8), "01:30:00");
        EXPECT_EQ(rig.panel_note(), "one!");
        EXPECT_EQ(rig.panel_code(), "JOB1  ");
    });
    EXPECT_EQ(rig.run(), -1);
    log_record r = rig.record(1);
    EXPECT_STREQ(r.DATE, "02/15/26");
    EXPECT_STREQ(r.TIME, "01:30:00");
    EXPECT_EQ(std::string(r.NOTE), "one!" + std::string(49, ' '));
    EXPECT_STREQ(r.CODE, "JOB1  ");
    // Record 2 must still hold "two": the edits of record 1 did not spill into its neighbour.
    EXPECT_EQ(rig.record(2).NOTE[0], 't');
}

TEST_F(BrowseTest, EditDateKeepsTheInactiveMark) {
    active_status_inactive(rig);
    rig.fe.keys("b").key(pc::KEY_F6).key(pc::KEY_F1).keys("030326");
    EXPECT_EQ(rig.run(), -1);
    log_record r = rig.record(3);
    // With INACTIVE selected, Browse opens on record 3. Its new date begins with '0', 0x30, and
    // the mark makes that 0xB0 in the file. Losing the bit would silently reactivate the record
    // while the header still counts it as inactive.
    EXPECT_EQ(uint8_t(r.DATE[0]), 0x80 | '0');
    EXPECT_EQ(std::string(r.DATE + 1), "3/03/26");
    EXPECT_EQ(rig.panel_date(), "03/03/26");
}

TEST_F(BrowseTest, EditWithoutACurrentRecordBeeps) {
    std::string before = rig.file();
    rig.fe.keys("b").key(pc::KEY_F2);                 // before record 1: runs out
    rig.fe.key(pc::KEY_ENTER);
    rig.fe.key(pc::KEY_F6).key(pc::KEY_F1).key(pc::KEY_F2).key(pc::KEY_F3).key(pc::KEY_F4);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.beeps(), 4);
    // The whole file is compared, header included: a refused edit does not even update the header,
    // unlike the edit left with ESC above.
    EXPECT_EQ(rig.file(), before);
}

TEST_F(BrowseTest, ActiveAsksBeforeInactivating) {
    std::string before = rig.file();
    rig.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F7);   // record 2
    rig.fe.call([&] {
        EXPECT_EQ(rig.line(22, 2), "Press ENTER to REMOVE RECORD FROM ACTIVE STATUS, or ESC to abort");
    });
    rig.fe.keys("x").key(pc::KEY_ESC);                 // x is ignored without a beep
    rig.fe.call([&] {
        // Aborting the question writes nothing at all, so the header is part of this comparison.
        EXPECT_EQ(rig.file(), before);
        EXPECT_EQ(rig.panel_number(), "2");
        EXPECT_EQ(rig.beeps(), 0);
    });
    rig.fe.key(pc::KEY_F7).key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_number(), "4");                // 3 is inactive: next selected
    std::string after = rig.file();
    // exactly the record's first byte and the header changed
    for (size_t i = 79; i < after.size(); ++i)
        if (i != 2 * 79) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    // Byte 158 is the first date byte of record 2, and its high bit is the inactive mark; '0'
    // becomes 0xB0 and the rest of the date stays. The header follows with 8 - 1 = 7 active and 2
    // + 1 = 3 inactive.
    EXPECT_EQ(uint8_t(after[2 * 79]), uint8_t(before[2 * 79]) | 0x80);
    log_header h = rig.header();
    EXPECT_EQ(int32_t(h.active_count), 7);
    EXPECT_EQ(int32_t(h.inactive_count), 3);
    EXPECT_EQ(rig.line(3, 0, 60), "Total Records: 10         Active: 7          Inactive: 3");
}

TEST_F(BrowseTest, ActiveReactivatesAtOnce) {
    std::string before = rig.file();
    active_status_all(rig);
    // Under ALL the inactive record 3 is not skipped, so two steps from 1 reach it. Giving a
    // record back its active status asks no question, and Browse moves on to 4 although 3 is still
    // selected.
    rig.fe.keys("b").key(pc::KEY_F1).key(pc::KEY_F1).key(pc::KEY_F7);   // record 3, inactive
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.panel_number(), "4");
    std::string after = rig.file();
    EXPECT_EQ(uint8_t(after[3 * 79]), uint8_t('0'));
    // Covers 158 bytes from offset 79, which are records 1 and 2.
    EXPECT_EQ(after.substr(79, 3 * 79 - 79), before.substr(79, 3 * 79 - 79));
    log_header h = rig.header();
    EXPECT_EQ(int32_t(h.active_count), 9);
    EXPECT_EQ(int32_t(h.inactive_count), 1);
}

}  // namespace
