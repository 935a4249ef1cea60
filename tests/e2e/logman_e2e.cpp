// CTLOGP, the real executable in a pseudo terminal: a database of five records, browse
// forward and back, inactivate one, Quit. The file changes in that record's first byte and
// in the header, nowhere else.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "logdb/logdb.h"
#include "tests/e2e/support/install_dir.h"
#include "tests/e2e/support/log_fixture.h"
#include "tests/e2e/support/pty_session.h"
#include "tests/support/temp_dir.h"

using namespace logdb;

namespace {

std::string five_records() {
    return e2e::log_database({{"12/01/26", "01:00:00", "Planning", "ABC   "},
                              {"12/02/26", "00:30:00", "Meeting with the board", "XYZ   "},
                              {"12/03/26", "02:00:00", "Writing", "ABC   "},
                              {"12/04/26", "00:15:00", "Calls", "NONE  "},
                              {"12/05/26", "00:45:00", "Review", "ABC   "}});
}

// The keys as a legacy terminal sends them, and as kitty does once the program has asked for
// all keys as escape codes.
struct key_bytes {
    const char* name;
    bool kitty;
    const char *b, *right, *f1, *f2, *left, *f7, *enter, *esc, *q;
};

const key_bytes LEGACY = {"legacy", false, "b", "\x1b[C", "\x1bOP", "\x1bOQ", "\x1b[D", "\x1b[18~", "\r", "\x1b", "q"};
const key_bytes KITTY = {"kitty", true, "\x1b[98u", "\x1b[C", "\x1b[P", "\x1b[Q", "\x1b[D", "\x1b[18~",
                         "\x1b[13u", "\x1b[27u", "\x1b[113u"};

class LogmanE2E : public testing::TestWithParam<key_bytes> {};

TEST_P(LogmanE2E, BrowseInactivateOneAndQuit) {
    const key_bytes& k = GetParam();
    testing_support::TempDir dir;
    const std::string before = five_records();
    dir.write("CHRONTBP.L01", before);
    e2e::PtyOptions o;
    o.kitty = k.kitty;
    o.env = e2e::install_environment(dir.path());
    e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CTLOGP"}, o);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text(1, "CTLOG DATA BASE MANAGER")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(3, "Total Records: 5          Active: 5")) << s.dump();

    if (k.kitty) {
        ASSERT_TRUE(s.wait_until([&] { return s.screen().kitty_depth() > 0; })) << "no kitty flags pushed";
    }
    s.send(k.b);
    ASSERT_TRUE(s.wait_for_text(6, "CURRENT RECORD #1 ")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(13, "NOTE: Planning")) << s.dump();
    s.send(k.right);                       // Right: forward
    ASSERT_TRUE(s.wait_for_text(6, "#2 ")) << s.dump();
    s.send(k.f1);                          // F1: forward
    ASSERT_TRUE(s.wait_for_text(6, "#3 ")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(13, "NOTE: Writing")) << s.dump();
    s.send(k.f2);                          // F2: reverse
    ASSERT_TRUE(s.wait_for_text(6, "#2 ")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(19, "Direction: REVERSE")) << s.dump();
    s.send(k.right);                       // Right
    ASSERT_TRUE(s.wait_for_text(6, "#3 ")) << s.dump();
    s.send(k.left);                        // Left: back to 2
    ASSERT_TRUE(s.wait_for_text(6, "#2 ")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(13, "NOTE: Meeting with the board")) << s.dump();

    s.send(k.f7);                          // F7: Active
    ASSERT_TRUE(s.wait_for_text(22, "Press ENTER to REMOVE RECORD FROM ACTIVE STATUS")) << s.dump();
    s.send(k.enter);
    ASSERT_TRUE(s.wait_for_text(3, "Active: 4          Inactive: 1")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(6, "#1 ")) << s.dump();     // REVERSE: on to record 1
    s.send(k.esc);                         // ESC: leave browse
    ASSERT_TRUE(s.wait_for_text(6, "[none]")) << s.dump();
    s.send(k.q);
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.termios_sane());

    const std::string after = dir.read("CHRONTBP.L01");
    ASSERT_EQ(after.size(), before.size());
    // the records: only the first byte of record 2, which now carries the inactive mark
    for (size_t i = 79; i < after.size(); ++i) {
        if (i == 2 * 79) {
            EXPECT_EQ(uint8_t(after[i]), uint8_t(before[i]) | 0x80);
        } else {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    // the header: the counts and the log manager's date, nothing else
    log_header h;
    std::memcpy(&h, after.data(), sizeof h);
    EXPECT_EQ(int32_t(h.total_count), 5);
    EXPECT_EQ(int32_t(h.active_count), 4);
    EXPECT_EQ(int32_t(h.inactive_count), 1);
    EXPECT_NE(std::string(h.last_manager_date), "00/00/00");
    log_header old;
    std::memcpy(&old, before.data(), sizeof old);
    std::memcpy(old.last_manager_date, h.last_manager_date, 9);
    old.active_count = 4;
    old.inactive_count = 1;
    EXPECT_EQ(std::memcmp(&old, &h, sizeof h), 0);
    EXPECT_EQ(s.screen().kitty_depth(), 0);
}

// A Jump that finds nothing after the current record has left the selection: the record
// shown afterwards is the one an edit then writes, on the screen and in the file.
TEST(LogmanE2EBrowse, EditAfterAFailedJumpWritesTheRecordShown) {
    testing_support::TempDir dir;
    const std::string before = e2e::log_database({{"12/01/26", "01:00:00", "first", "NONE  "},
                                                  {"12/02/26", "01:00:00", "second", "ABC   "},
                                                  {"12/03/26", "01:00:00", "third", "NONE  "},
                                                  {"12/04/26", "01:00:00", "fourth", "ABC   "},
                                                  {"12/05/26", "01:00:00", "fifth", "NONE  "}});
    dir.write("CHRONTBP.L01", before);
    e2e::PtyOptions o;
    o.env = e2e::install_environment(dir.path());
    e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CTLOGP"}, o);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text(3, "Total Records: 5")) << s.dump();
    const char *enter = "\r", *esc = "\x1b", *f3 = "\x1bOR", *f4 = "\x1bOS", *f6 = "\x1b[17~";
    const char *home = "\x1b[H", *end = "\x1b[F", *del = "\x1b[3~";

    s.send("c");                                    // Code: ABC
    ASSERT_TRUE(s.wait_for_text(22, "Enter code")) << s.dump();
    s.send("abc");
    s.send(enter);
    ASSERT_TRUE(s.wait_for_text(8, "ABC")) << s.dump();
    s.send("b");
    ASSERT_TRUE(s.wait_for_text(6, "CURRENT RECORD #2 ")) << s.dump();
    s.send(f6);                                     // record 2's code becomes ZZZ
    ASSERT_TRUE(s.wait_for_text(22, "Edit which field?")) << s.dump();
    s.send(f4);
    ASSERT_TRUE(s.wait_for_text(22, "Enter code")) << s.dump();
    s.send(home);
    s.send(del);
    s.send(del);
    s.send(del);
    s.send("ZZZ");
    s.send(enter);
    ASSERT_TRUE(s.wait_for_text(15, "CODE: ZZZ")) << s.dump();
    s.send(esc);
    ASSERT_TRUE(s.wait_for_text(23, "Forward")) << s.dump();
    s.send(f3);                                     // Jump to 5: nothing selected from there
    ASSERT_TRUE(s.wait_for_text(22, "Enter")) << s.dump();
    s.send("5");
    s.send(enter);
    ASSERT_TRUE(s.wait_for_text(22, "No records from the one requested")) << s.dump();
    s.send(enter);
    ASSERT_TRUE(s.wait_for_text(23, "Forward")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(6, "CURRENT RECORD #4 ")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(13, "NOTE: fourth")) << s.dump();
    s.send(f6);                                     // the note of the record shown
    ASSERT_TRUE(s.wait_for_text(22, "Edit which field?")) << s.dump();
    s.send(f3);
    ASSERT_TRUE(s.wait_for_text(22, "Enter")) << s.dump();
    s.send(end);
    s.send(" edited");
    s.send(enter);
    ASSERT_TRUE(s.wait_for_text(13, "NOTE: fourth edited")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(6, "CURRENT RECORD #4 ")) << s.dump();
    s.send(esc);
    ASSERT_TRUE(s.wait_for_text(23, "Forward")) << s.dump();
    s.send(esc);
    ASSERT_TRUE(s.wait_for_text(6, "[none]")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);

    const std::string after = dir.read("CHRONTBP.L01");
    ASSERT_EQ(after.size(), before.size());
    log_record r2, r4;
    std::memcpy(&r2, after.data() + 2 * 79, 79);
    std::memcpy(&r4, after.data() + 4 * 79, 79);
    EXPECT_EQ(std::string(r2.NOTE), "second" + std::string(47, ' '));
    EXPECT_STREQ(r2.CODE, "ZZZ   ");
    EXPECT_EQ(std::string(r4.NOTE), "fourth edited" + std::string(40, ' '));
    EXPECT_STREQ(r4.CODE, "ABC   ");
    EXPECT_STREQ(r4.DATE, "12/04/26");
    for (int n : {1, 3, 5})
        EXPECT_EQ(after.substr(size_t(n) * 79, 79), before.substr(size_t(n) * 79, 79)) << "record " << n;
}

// A damaged record whose fields carry no zero byte: each field shows at its width on the
// terminal, and the rest of the panel's rows (and its frame) stay as they were.
TEST(LogmanE2EBrowse, ADamagedRecordShowsInsideItsFields) {
    testing_support::TempDir dir;
    std::string bytes = e2e::log_database({{"12/01/26", "01:00:00", "first", "NONE  "}});
    bytes.replace(79, 79, std::string(79, '7'));
    dir.write("CHRONTBP.L01", bytes);
    e2e::PtyOptions o;
    o.env = e2e::install_environment(dir.path());
    e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CTLOGP"}, o);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text(3, "Total Records: 1")) << s.dump();
    const std::string frame_row = s.row_text(10);
    s.send("b");
    ASSERT_TRUE(s.wait_for_text(6, "CURRENT RECORD #1 ")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(13, std::string(35, '7') + "...")) << s.dump();
    // each row: the field at column 40, then blanks up to the frame, which ends the row as
    // it ends row 10 (no field there)
    const std::string frame_end = frame_row.substr(frame_row.rfind(' ') + 1);
    const struct {
        int row;
        std::string field;
    } rows[] = {{9, "77777777"}, {11, "77777777"}, {13, std::string(35, '7') + "..."}, {15, "777777"}};
    for (const auto& r : rows) {
        std::string text = s.row_text(r.row);
        size_t at = text.find(r.field);
        ASSERT_NE(at, std::string::npos) << r.row << "\n" << s.dump();
        std::string after = text.substr(at + r.field.size());
        EXPECT_EQ(after, std::string(after.size() - frame_end.size(), ' ') + frame_end)
            << "row " << r.row << "\n" << s.dump();
    }
    s.send("\x1b");
    ASSERT_TRUE(s.wait_for_text(6, "[none]")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
}

// A file under the database's name that is not a log database, in a real terminal: CTLOGP
// says so, ends with exit code 1 after ENTER, gives the terminal back, and leaves the file;
// CHRONTBP's FILE says so on its panel and leaves it too.
TEST(LogmanE2ERefusal, AFileThatIsNotALogDatabaseIsRefusedByBothPrograms) {
    testing_support::TempDir dir;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + " of a text file\n";
    dir.write("CHRONTBP.L01", text);
    e2e::PtyOptions o;
    o.env = e2e::install_environment(dir.path());
    {
        e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CTLOGP"}, o);
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.wait_for_text(22, "CHRONTBP.L01 is not a CHRONOTAB data base: the file is left unchanged"))
            << s.dump();
        s.send("\r");
        ASSERT_TRUE(s.wait_exit()) << s.dump();
        EXPECT_EQ(s.exit_code(), 1);
        EXPECT_FALSE(s.screen().alt_screen());
        EXPECT_TRUE(s.termios_sane());
    }
    EXPECT_EQ(dir.read("CHRONTBP.L01"), text);
    {
        e2e::set_env(o.env, "COMSPEC", "/bin/sh");
        e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CHRONTBP"}, o);
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.wait_for_text(4, "Clock 1    OFF")) << s.dump();
        s.send("1");
        ASSERT_TRUE(s.wait_for_text(23, "Select: AGAIN")) << s.dump();
        s.send("s");
        ASSERT_TRUE(s.wait_for_text(4, "Clock 1    00:00:01", 6000)) << s.dump();
        s.send("f");
        ASSERT_TRUE(s.wait_for_text(23, "This function RESETS CLOCKS.")) << s.dump();
        s.send("\r");
        ASSERT_TRUE(s.wait_for_text(23, "Not a CHRONOTAB file")) << s.dump();
        s.send("\r");
        ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
        EXPECT_EQ(s.exit_code(), 1);
        EXPECT_FALSE(s.screen().alt_screen());
    }
    EXPECT_EQ(dir.read("CHRONTBP.L01"), text);
}

INSTANTIATE_TEST_SUITE_P(Terminals, LogmanE2E, testing::Values(LEGACY, KITTY),
                         [](const testing::TestParamInfo<key_bytes>& i) { return std::string(i.param.name); });

}  // namespace
