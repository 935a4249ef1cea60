// Start-up, fatal exits, the main screen and the menu.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>

#include "tests/logman/fixture.h"

using namespace logman_test;
using testing_support::RigOptions;

namespace {

// A row of 80 blanks with texts placed at their columns.
std::string row_of(std::initializer_list<std::pair<int, std::string>> parts) {
    // Each text overwrites as many blanks as it has characters, so the row stays 80 wide as long
    // as the text ends by column 79. A text running past the end would lengthen the string, and a
    // column above 80 would throw.
    std::string r(80, ' ');
    for (const auto& [col, s] : parts)
        r.replace(size_t(col), s.size(), s);
    return r;
}

std::string rep(int n, char c) {
    return std::string(size_t(n), c);
}

// The third record is the inactive one, which is where the counts of 4 active and 1 inactive on
// the main screen come from. Adding a record or changing its flag means changing those expected
// rows too.
const std::vector<rec> FIVE = {
    {"12/01/26", "01:00:00", "Planning", "ABC"},
    {"12/02/26", "00:30:00", "Meeting with the board", "XYZ"},
    {"12/03/26", "02:00:00", "Writing", "ABC", true},
    {"12/04/26", "00:15:00", "Calls", "NONE"},
    {"12/05/26", "00:45:00", "Review", "ABC"},
};

TEST(LogmanStartup, MainScreenAfterStartUp) {
    Rig rig;
    // The three dates go into the header in the order in which row 4 shows them: last CHRONTB,
    // last CTLOG, last purge.
    rig.database(FIVE, {"12/20/26", "12/21/26", "00/00/00"});
    EXPECT_EQ(rig.run(), -1);   // waiting in the main menu

    // These are code page 437 line-drawing bytes: 0xCD a double horizontal line, 0xC4 a single
    // one. The comparison is of raw bytes in video memory, so they must not be replaced by their
    // Unicode forms.
    const char CD = '\xCD', C4 = '\xC4', B3 = '\xB3';
    // The index in this list is the screen row. The rows not built by row_of have to add up to 80
    // by hand: the dialogue box's top line is 1 + 32 + 10 + 36 + 1, which puts " DIALOGUE " at
    // columns 33 to 42, where the attribute check below expects it.
    std::vector<std::string> want = {
        rep(80, CD),
        row_of({{1, "Version 1.10"}, {27, "CTLOG DATA BASE MANAGER"}}),
        rep(80, CD),
        "Total Records: 5          Active: 4          Inactive: 1          Tags: 0" + rep(7, ' '),
        "Today: 12/22/26 Last CHRONTB: 12/20/26 Last CTLOG: 12/21/26 Last Purge: 00/00/00",
        "\xDA" + rep(31, C4) + "\xC2" + rep(46, C4) + "\xBF",
        row_of({{0, "\xB3"}, {2, rep(3, CD)}, {6, "RECORD SELECTION CRITERIA"}, {32, "\xB3"},
                {34, "CURRENT RECORD"}, {49, "# [none]"}, {61, "Active:"}, {71, "Tag:"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {1, "Date(s)"}, {15, "ALL"}, {32, "\xB3"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {1, "Code"}, {15, "ALL"}, {32, "\xB3"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {1, "Tag Status"}, {15, "ALL"}, {32, "\xB3"}, {34, "DATE:"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {1, "Active Status"}, {15, "ACTIVE"}, {32, "\xB3"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {2, rep(15, CD)}, {18, "PRINT OPTIONS"}, {32, "\xB3"}, {34, "TIME:"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {1, "Report Format"}, {15, "COMBINED"}, {32, "\xB3"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {1, "Form Stock"}, {15, "CONTINUOUS"}, {32, "\xB3"}, {34, "NOTE:"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {2, rep(19, CD)}, {22, "FUNCTIONS"}, {32, "\xB3"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {1, "Browse Selected Records"}, {32, "\xB3"}, {34, "CODE:"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {1, "Print Selected Records"}, {32, "\xB3"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {1, "Utility Functions"}, {32, "\xB3"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {1, "Zap Inactive Records"}, {32, "\xB3"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {1, "Quit Program"}, {32, "\xB3"}, {60, "Direction:"}, {79, "\xB3"}}),
        "\xC0" + rep(31, C4) + "\xC1" + rep(46, C4) + "\xD9",
        "\xDA" + rep(32, C4) + " DIALOGUE " + rep(36, C4) + "\xBF",
        row_of({{0, "\xB3"}, {2, "Either press an underscored character or use cursor keys to move highlight"}, {79, "\xB3"}}),
        row_of({{0, "\xB3"}, {2, "and press ENTER.  Select RECORD CRITERIA and PRINT OPTIONS before FUNCTIONS."}, {79, "\xB3"}}),
        "\xC0" + rep(78, C4) + "\xD9",
    };
    ASSERT_EQ(want[22].size(), 80u);
    (void)B3;
    // The whole width is compared, blanks included, so stray characters left anywhere in a row
    // fail as well as wrong texts.
    for (int r = 0; r < 25; ++r)
        EXPECT_EQ(rig.row(r), want[size_t(r)]) << "row " << r;

    // attributes: title row reverse, boxes and headings bright, hotkeys underscored,
    // the highlight on row 7, the help text's two marked words
    for (int c = 0; c < 80; ++c) {
        // An attribute byte holds the foreground in its low four bits, the background in the next
        // three and blinking in the top one: 0x07 is normal, 0x0F bright, 0x70 reverse, and 0x09
        // bright and underlined on a monochrome display.
        EXPECT_EQ(rig.attr(1, c), 0x70) << c;
        EXPECT_EQ(rig.attr(0, c), 0x0F) << c;
        EXPECT_EQ(rig.attr(24, c), 0x0F) << c;
        // the dialogue box's top line: its line characters bright, " DIALOGUE " normal
        EXPECT_EQ(rig.attr(21, c), c >= 33 && c <= 42 ? 0x07 : 0x0F) << c;
    }
    // The highlight fills the inside of the left box, columns 1 to 31; the border columns 0 and 32
    // are not part of it.
    for (int c = 1; c <= 31; ++c)
        EXPECT_EQ(rig.attr(7, c), 0x70) << c;
    // Row 7 is missing here because it carries the highlight, rows 11 and 14 because they are
    // headings. On the others the hotkey is the first letter, so column 1 is underscored and
    // column 2 is already normal.
    for (int r : {8, 9, 10, 12, 13, 15, 16, 17, 18, 19}) {
        EXPECT_EQ(rig.attr(r, 1), 0x09) << r;
        EXPECT_EQ(rig.attr(r, 2), 0x07) << r;
        EXPECT_EQ(rig.attr(r, 0), 0x0F) << r;
        EXPECT_EQ(rig.attr(r, 32), 0x0F) << r;
    }
    EXPECT_EQ(rig.attr(6, 6), 0x0F);
    EXPECT_EQ(rig.attr(6, 34), 0x0F);
    EXPECT_EQ(rig.attr(6, 49), 0x07);
    EXPECT_EQ(rig.attr(6, 61), 0x0F);
    EXPECT_EQ(rig.attr(6, 71), 0x0F);
    EXPECT_EQ(rig.attr(11, 18), 0x0F);
    EXPECT_EQ(rig.attr(14, 22), 0x0F);
    EXPECT_EQ(rig.attr(19, 60), 0x0F);
    EXPECT_EQ(rig.attr(3, 0), 0x07);
    EXPECT_EQ(rig.attr(9, 34), 0x07);
    // "underscored" at columns 18-28, "highlight" at 67-75
    for (int c = 18; c <= 28; ++c)
        EXPECT_EQ(rig.attr(22, c), 0x09) << c;
    // The cells on either side of a marked word are checked too, so a mark that is one column too
    // long is noticed.
    EXPECT_EQ(rig.attr(22, 17), 0x07);
    EXPECT_EQ(rig.attr(22, 29), 0x07);
    for (int c = 67; c <= 75; ++c)
        EXPECT_EQ(rig.attr(22, c), 0x70) << c;
    EXPECT_EQ(rig.attr(22, 66), 0x07);
    EXPECT_EQ(rig.attr(22, 76), 0x07);
    EXPECT_EQ(rig.beeps(), 0);
}

TEST(LogmanStartup, QuitGivesTheScreenBackWithExitCodeZero) {
    Rig rig;
    rig.database(FIVE);
    // A screen cell is two bytes, character then attribute, and 80 x 25 cells make 4000 bytes. The
    // letters start again at 'a' after 26 cells, and 0x1E differs from the attributes checked on
    // the main screen, so giving back the characters without their colours would fail.
    for (int i = 0; i < 4000; i += 2) {
        rig.machine.video[i] = uint8_t('a' + (i / 2) % 26);
        rig.machine.video[i + 1] = 0x1E;
    }
    std::string before(reinterpret_cast<const char*>(rig.machine.video), 4000);
    std::string file_before = rig.file();
    rig.fe.key(pc::KEY_ESC).keys("q");   // ESC beeps; q quits
    // An exit code from run() means that the program ended; -1 means that it was still waiting for
    // input when the queued keys ran out.
    EXPECT_EQ(rig.run(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rig.machine.video), 4000), before);
    EXPECT_EQ(rig.beeps(), 1);
    EXPECT_EQ(rig.file(), file_before);
}

// A fatal start-up: the message blinking, ENTER, the screen back, exit code 1.
RigOptions options(bool hvdir, const std::string& env = "") {
    RigOptions o;
    o.set_hvdir = hvdir;
    // "HVDIR=" is not an empty argument, so it is pushed and sets the variable to nothing. Without
    // the second argument the variable stays unset, which is a separate case.
    if (!env.empty())
        o.extra_env.push_back(env);
    return o;
}

// The database flag puts a database into the rig's own directory, whether or not HVDIR points
// there. That way a case can fail over the path although a valid database exists.
struct fatal_case {
    const char* name;
    RigOptions options;
    bool database;
    const char* message;
};

TEST(LogmanStartup, FatalExits) {
    // The two lengths sit on either side of the limit: 64 characters pass the length check and
    // fail later, when no database is found there, while 65 are refused for their length.
    std::string dir64(64, 'D'), dir65(65, 'D');
    fatal_case cases[] = {
        {"HVDIR unset", options(false), true, "Product improperly installed"},
        {"HVDIR empty", options(false, "HVDIR="), true, "Product improperly installed"},
        {"HVDIR of 65", options(false, "HVDIR=" + dir65), true, "Environment variable too long"},
        {"HVDIR of 64, no database there", options(false, "HVDIR=" + dir64), true, "File I/O error"},
        {"no database", options(true), false, "File I/O error"},
    };
    for (const fatal_case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.options);
        if (c.database)
            rig.database(FIVE);
        // stop at the message first, then once more with ENTER to the end
        EXPECT_EQ(rig.run(), -1);
        EXPECT_EQ(rig.line(22, 2, 40), c.message);
        // 0x87 is the normal attribute 0x07 with the blink bit 0x80 added.
        EXPECT_EQ(rig.attr(22, 2), 0x87);
        EXPECT_EQ(rig.text(23, 65, 13), " Press ENTER ");
        EXPECT_EQ(rig.text(1, 27, 23), "CTLOG DATA BASE MANAGER");   // the template is up
        EXPECT_GE(rig.beeps(), 1);

        Rig again(c.options);
        if (c.database)
            again.database(FIVE);
        // The template draws a line character in this cell, so an X found here after the run can
        // only have come from restoring the saved screen.
        again.machine.video[0] = 'X';
        again.fe.key(pc::KEY_ENTER);
        EXPECT_EQ(again.run(), 1);
        EXPECT_EQ(again.machine.video[0], 'X');   // the DOS screen is back
        // A failed start must not leave a new, empty database behind.
        if (!c.database) {
            EXPECT_FALSE(again.dir.exists("CHRONTBP.L01"));
        }
    }
}

// A file under the database's name that is not a log database: the log manager says so and
// ends, and the file stays as it was.
TEST(LogmanStartup, AFileThatIsNotALogDatabaseIsRefusedAndLeftAlone) {
    std::string noise(1000, 0);
    // A fixed formula rather than random bytes, so that a failure can be repeated: the first two
    // bytes are 13 and 151. The 1000 bytes have room for a 79-byte header and eleven whole
    // records.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    std::string counts_more = database_bytes(FIVE, {.total = 7});   // two records short
    std::string negative = database_bytes(FIVE, {.total = -5});
    std::string past_the_range = database_bytes(FIVE, {.total = INT32_MAX});   // total + 1 would overflow
    for (const std::string& bytes : {noise, counts_more, negative, past_the_range}) {
        Rig rig;
        rig.dir.write("CHRONTBP.L01", bytes);
        // The message has to be checked from a call queued ahead of ENTER, since after the run the
        // earlier screen is back and the message is gone.
        rig.fe.call([&] {
            EXPECT_EQ(rig.line(22, 2), NOT_A_DATABASE);
            EXPECT_EQ(rig.attr(22, 2), 0x87);
        });
        rig.fe.key(pc::KEY_ENTER);
        EXPECT_EQ(rig.run(), 1);
        EXPECT_EQ(rig.file(), bytes);
    }
}

// The same file put under the name while the log manager runs: the next write finds it,
// says so and writes nothing.
TEST(LogmanStartup, AFileThatIsNotALogDatabasePutThereMeanwhileIsNotWritten) {
    Rig rig;
    rig.database(FIVE);
    std::string text(500, 't');
    rig.fe.keys("b").key(pc::KEY_F7);
    // The other file is written under its own name and then renamed over the database. Writing
    // into the existing file would change its contents in place instead of putting a different
    // file under the name.
    rig.fe.call([&] {
        rig.dir.write("OTHER.TXT", text);
        std::filesystem::rename(rig.dir.file("OTHER.TXT"), rig.dir.file("CHRONTBP.L01"));
    });
    // This ENTER lets the write go ahead, now that the files are swapped; the one after the check
    // dismisses the message and ends the program.
    rig.fe.key(pc::KEY_ENTER).call([&] {
        EXPECT_EQ(rig.line(22, 2), NOT_A_DATABASE);
        EXPECT_EQ(rig.attr(22, 2), 0x87);
    });
    rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(rig.run(), 1);
    EXPECT_EQ(rig.file(), text);
}

TEST(LogmanStartup, HvdirOfSixtyFourCharactersIsAccepted) {
    // a directory whose path is exactly 64 characters long
    Rig rig;
    std::string path = rig.dir.path();
    // The subdirectory's name needs a slash and at least one character within the 64. With a
    // longer path the unsigned subtraction below could wrap round; a path of 20 gives 43 letters,
    // and 20 + 1 + 43 = 64.
    ASSERT_LT(path.size(), 62u);
    std::string sub = path + "/" + std::string(64 - path.size() - 1, 'h');
    ASSERT_EQ(sub.size(), 64u);
    ASSERT_EQ(std::system(("mkdir -p '" + sub + "'").c_str()), 0);
    // HVDIR is left unset by the options and supplied as the extra entry, so the second rig reads
    // the database from the subdirectory.
    Rig in_sub(options(false, "HVDIR=" + sub));
    std::string bytes = database_bytes(FIVE);
    FILE* f = std::fopen((sub + "/CHRONTBP.L01").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    EXPECT_EQ(in_sub.run(), -1);
    // The width of 17 takes in the column after the 5, so a count with a second digit would not
    // match.
    EXPECT_EQ(in_sub.line(3, 0, 17), "Total Records: 5");
}

TEST(LogmanStartup, NearlyFullWarningAboveTwoMillion) {
    for (int32_t total : {2000000, 2000001}) {
        SCOPED_TRACE(total);
        Rig rig;
        rig.database(FIVE, {.total = total});
        if (total != 2000000)
            rig.fe.key(pc::KEY_ENTER);   // tags are not available: that message comes first
        EXPECT_EQ(rig.run(), -1);
        bool warned = rig.line(22, 10, 60) == "Data base NEARLY FULL. Use ZAP function promptly to avoid";
        EXPECT_EQ(warned, total != 2000000);
        if (warned) {
            EXPECT_EQ(rig.text(22, 2, 7), "WARNING");
            EXPECT_EQ(rig.attr(22, 2), 0x87);
            EXPECT_EQ(rig.line(23, 10, 40), "potential corruption of file.");
        }
    }
}

TEST(LogmanMenu, MovesWrapAroundAndSkipHeadings) {
    struct move { uint16_t key; int from, to; };
    const move moves[] = {
        {pc::KEY_DOWN, 19, 7}, {pc::KEY_SPACE, 19, 7}, {pc::KEY_UP, 7, 19}, {pc::KEY_DOWN, 10, 12},
        {pc::KEY_DOWN, 13, 15}, {pc::KEY_UP, 15, 13}, {pc::KEY_UP, 12, 10}, {pc::KEY_DOWN, 8, 9},
        {pc::KEY_HOME, 17, 7}, {pc::KEY_PGUP, 17, 7}, {pc::KEY_END, 8, 19}, {pc::KEY_PGDN, 8, 19},
    };
    for (const move& m : moves) {
        SCOPED_TRACE(testing::Message() << m.key << " from " << m.from);
        Rig rig;
        rig.database(FIVE);
        // walk down to the starting row with Down (rows 11 and 14 are skipped)
        const int order[] = {7, 8, 9, 10, 12, 13, 15, 16, 17, 18, 19};
        // A fresh rig starts on row 7, so one Down is queued for each row ahead of the starting
        // one. For row 12 that is four, and the fourth steps from 10 over the heading at 11.
        for (int r : order) {
            if (r == m.from)
                break;
            rig.fe.key(pc::KEY_DOWN);
        }
        rig.fe.key(m.key);
        EXPECT_EQ(rig.run(), -1);
        // Comparing the two conditions checks both ways: the target row is highlighted and no
        // other row from 7 to 19 is, headings 11 and 14 included.
        for (int r = 7; r <= 19; ++r)
            EXPECT_EQ(rig.attr(r, 5) == 0x70, r == m.to) << "row " << r;
        EXPECT_EQ(rig.attr(m.to, 1), 0x70);
        if (m.from != m.to) {
            EXPECT_EQ(rig.attr(m.from, 1), 0x09);
        }
        EXPECT_EQ(rig.beeps(), 0);
    }
}

TEST(LogmanMenu, HotkeysSelectAndPerformOtherKeysBeep) {
    Rig rig;
    rig.database(FIVE);
    rig.fe.keys("x");
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.beeps(), 1);
    // A key that is no hotkey leaves the highlight where it was.
    EXPECT_EQ(rig.attr(7, 1), 0x70);

    // z: Zap's row becomes current and its action runs (for now it only beeps)
    Rig z;
    z.database(FIVE);
    z.fe.keys("z");
    EXPECT_EQ(z.run(), -1);
    EXPECT_EQ(z.attr(18, 1), 0x70);
    EXPECT_EQ(z.attr(7, 1), 0x09);
    EXPECT_EQ(z.beeps(), 1);

    // Alt-A is no hotkey; upper-case A is one (Active Status toggle opens)
    Rig a;
    a.database(FIVE);
    a.fe.key(pc::alt_key('a')).keys("A");
    EXPECT_EQ(a.run(), -1);
    // The one beep belongs to Alt-A; the upper-case A adds none.
    EXPECT_EQ(a.beeps(), 1);
    EXPECT_EQ(a.line(22, 2), "SPACEBAR toggles options, ESC when done");
    EXPECT_EQ(a.attr(10, 1), 0x70);
    // The field is blank-padded to the width of "INACTIVE", and opening the toggle has not yet
    // changed its value.
    EXPECT_EQ(a.text(10, 15, 8), "ACTIVE  ");
}

TEST(LogmanMenu, TodayFollowsTheClockAcrossMidnight) {
    RigOptions o;
    o.start_local_us = pc::host::local_time_us(2026, 12, 31, 23, 59, 58);
    Rig rig(o);
    rig.database(FIVE);
    // The clock starts at 23:59:58, so this second brings it to 23:59:59, still the old day. The
    // three seconds after the check bring it to 00:00:02, where month, day and year all change. No
    // key is pressed, so the date has to be redrawn while the menu waits.
    rig.fe.advance_ms(1000);
    rig.fe.call([&] { EXPECT_EQ(rig.text(4, 7, 8), "12/31/26"); });
    rig.fe.advance_ms(3000);
    EXPECT_EQ(rig.run(), -1);
    EXPECT_EQ(rig.text(4, 7, 8), "01/01/27");
}

}  // namespace
