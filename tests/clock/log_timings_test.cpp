// Filing clocks into the log database from the menus.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <unistd.h>

#include "tests/clock/clock_rig.h"

namespace clock_test {
namespace {

TEST(LogTimings, FileOnARunningClockCreatesTheDatabase) {
    ClockRig c;
    std::string writing;
    c.fe().keys("1nReport").key(pc::KEY_ENTER).keys("ccr").key(pc::KEY_ENTER).keys("s").advance_ms(65000);
    c.fe().keys("f").key(pc::KEY_ENTER).key(pc::KEY_ESC);
    ASSERT_EQ(c.run(), -1);
    ASSERT_EQ(c.log_size(), 158);
    log_header h = c.log_head();
    EXPECT_EQ(int32_t(h.total_count), 1);
    EXPECT_EQ(int32_t(h.active_count), 1);
    EXPECT_EQ(int32_t(h.inactive_count), 0);
    EXPECT_STREQ(h.last_clock_date, "12/22/26");
    EXPECT_STREQ(h.last_manager_date, "00/00/00");
    log_record r = c.log_rec(1);
    EXPECT_STREQ(r.DATE, c.text(1, 35, 8).c_str()) << "the date shown on the main screen";
    EXPECT_STREQ(r.TIME, "00:01:05");
    EXPECT_EQ(std::string(r.NOTE, 7), "Report ");
    EXPECT_STREQ(r.CODE, "CR    ");
    // The clock is reset and the work file written; AGAIN brings note and code back.
    EXPECT_EQ(c.work().clocks[0].time_text[0], 'O');
    EXPECT_STREQ(clk.last_code, "CR    ");
    EXPECT_EQ(c.text(4, 11, 8), "OFF     ");
}

TEST(LogTimings, FileAllWithTwoPausedClocks) {
    ClockRig c;
    c.fe().keys("2s").advance_ms(2000).keys("p").key(pc::KEY_ESC);
    c.fe().keys("7s").advance_ms(7000).keys("p").key(pc::KEY_ESC);
    c.fe().keys("gf").key(pc::KEY_ENTER);
    ASSERT_EQ(c.run(), -1);
    ASSERT_EQ(c.log_size(), 79 * 3);
    EXPECT_EQ(int32_t(c.log_head().total_count), 2);
    EXPECT_EQ(int32_t(c.log_head().active_count), 2);
    EXPECT_STREQ(c.log_rec(1).TIME, "00:00:02");
    EXPECT_STREQ(c.log_rec(2).TIME, "00:00:07");
    for (int i = 0; i < 9; ++i) EXPECT_EQ(clk.clocks[i].time_text[0], 'O');
    EXPECT_EQ(c.text(23, 2, 20), "Select FUNCTION with") << "FILE leaves the ALL clocks sub-menu";
}

TEST(LogTimings, FileOnAnOffClockWritesNoRecord) {
    ClockRig c;
    c.fe().keys("3f").key(pc::KEY_ENTER).key(pc::KEY_ESC);
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(c.log_size(), 79);   // created with its header only
    EXPECT_EQ(int32_t(c.log_head().total_count), 0);
    EXPECT_TRUE(c.has_work());
}

TEST(LogTimings, ESCAtTheQuestionFilesNothing) {
    ClockRig c;
    c.fe().keys("1s").advance_ms(3000).keys("f").key(pc::KEY_ESC).key(pc::KEY_ESC);
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(c.log_size(), -1);
    EXPECT_EQ(uint16_t(clk.clocks[0].running), 1);
}

// A database that cannot be written: the message, exit code 1, the clocks still in the work
// file as it was last written, and the database as it was.
TEST(LogTimings, AnUnwritableDatabaseEndsTheProgram) {
    // special: what stands under the database's name instead of a file (a FIFO took the
    // timings into its pipe as if filed)
    enum Special { NONE, DIRECTORY, FIFO, DEV_ZERO };
    // The writes of a filing: the work file with the filing's mark, the record, the header.
    struct Case { const char* what; Special special; int nth_write; int short_bytes; bool work_path; };
    const Case cases[] = {
        {"not a file", DIRECTORY, 0, 0, false},
        {"a FIFO", FIFO, 0, 0, false},
        {"a symlink to /dev/zero", DEV_ZERO, 0, 0, false},
        {"disk full at the filing's mark", NONE, 1, 300, true},
        {"disk full in the record", NONE, 2, 50, false},
        {"failure at the header", NONE, 3, -1, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        ClockRig c;
        c.fe().keys("1s").key(pc::KEY_ESC).keys("q");   // the work file holds a running clock
        ASSERT_EQ(c.run(), 0);
        std::string work_before = c.rig.dir.read("CHRONTBP.W01");
        std::string db_before;
        const std::string db = c.rig.dir.file("CHRONTBP.L01");
        if (t.special == DIRECTORY) {
            ASSERT_EQ(::mkdir(db.c_str(), 0700), 0);
        } else if (t.special == FIFO) {
            ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0);
        } else if (t.special == DEV_ZERO) {
            ASSERT_EQ(::symlink("/dev/zero", db.c_str()), 0);
        } else {
            c.fe().keys("2s").advance_ms(1000).keys("f").key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q");
            ASSERT_EQ(c.run(), 0);
            db_before = c.rig.dir.read("CHRONTBP.L01");
            work_before = c.rig.dir.read("CHRONTBP.W01");
        }
        std::string message, path;
        int message_attr = 0, path_attr = 0, enter_attr = 0;
        c.fe().advance_ms(5000).keys("1f");
        if (t.special == NONE)
            c.fe().call([&] { c.rig.machine.inject_fault(pc::FileOp::WRITE, t.nth_write, t.short_bytes); });
        c.fe().key(pc::KEY_ENTER).call([&] {
            message = c.text(23, 2, 21);
            path = c.text(23, 24, int(std::strlen(t.work_path ? clk.work_path : clk.log_path)));
            message_attr = c.rig.attr(23, 2);
            path_attr = c.rig.attr(23, 24);
            enter_attr = c.rig.attr(23, 65);
        });
        c.fe().key(pc::KEY_ENTER);
        EXPECT_EQ(c.run(), 1);
        EXPECT_EQ(message, "Error writing to file");
        EXPECT_EQ(path, c.shown(t.work_path ? "CHRONTBP.W01" : "CHRONTBP.L01"));
        // blinking message, the path underlined (blue in colour), " Press ENTER " reversed
        EXPECT_EQ(message_attr, 0x87);
        EXPECT_EQ(path_attr, 0x01);
        EXPECT_EQ(enter_attr, 0x70);
        // The clocks as last written: running from the same start (the filing's mark may
        // have written them with the time they showed).
        std::string work_after = c.rig.dir.read("CHRONTBP.W01");
        ASSERT_EQ(work_after.size(), 799u);
        EXPECT_EQ(work_after.substr(0, 6), work_before.substr(0, 6));
        for (size_t i = 0; i < 9; ++i) {
            size_t at = 79 + 80 * i;
            EXPECT_EQ(work_after.substr(at, 10), work_before.substr(at, 10)) << i;
            EXPECT_EQ(work_after.substr(at + 19, 61), work_before.substr(at + 19, 61)) << i;
        }
        if (t.special == NONE) {
            EXPECT_EQ(c.rig.dir.read("CHRONTBP.L01"), db_before);
        }
    }
}

TEST(LogTimings, AWorkFileThatCannotBeSavedAfterFilingEndsTheProgram) {
    ClockRig c;
    std::string message;
    c.fe().keys("1s").advance_ms(2000).keys("f");
    // The second save of the work file: the one after the timing is in the log.
    c.fe().call([&] { c.rig.machine.inject_fault(pc::FileOp::RENAME, 2); });
    c.fe().key(pc::KEY_ENTER).call([&] { message = c.text(23, 2, 21); }).key(pc::KEY_ENTER);
    c.fe().advance_ms(1000);
    EXPECT_EQ(c.run(), 1);
    EXPECT_EQ(message, "Error writing to file");
    EXPECT_EQ(c.log_size(), 2 * 79) << "the timing was filed before";
}

// A file under the database's name that is not a log database (random bytes, a text file
// reached through a link): FILE says so, ends the program, and leaves the file and the clocks
// as they were, also when there is nothing to file.
TEST(LogTimings, AFileThatIsNotALogDatabaseIsRefused) {
    std::string noise(1000, 0);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "a running clock" : "an OFF clock");
        ClockRig c;
        c.fe().keys("1s").key(pc::KEY_ESC).keys("q");
        ASSERT_EQ(c.run(), 0);
        std::string work_before = c.rig.dir.read("CHRONTBP.W01");
        c.rig.dir.write("CHRONTBP.L01", noise);
        std::string message;
        c.fe().advance_ms(5000).keys(running ? "1f" : "2f").key(pc::KEY_ENTER).call([&] {
            message = c.text(23, 2, 20);
        });
        c.fe().key(pc::KEY_ENTER);
        EXPECT_EQ(c.run(), 1);
        EXPECT_EQ(message, "Not a CHRONOTAB file");
        EXPECT_EQ(c.rig.dir.read("CHRONTBP.L01"), noise);
        EXPECT_EQ(c.rig.dir.read("CHRONTBP.W01"), work_before);
    }
}

TEST(LogTimings, HeaderFieldsOfTheLogManagerStay) {
    ClockRig c;
    log_header h;
    init_log_header(&h, "01/02/26");
    std::memcpy(h.last_manager_date, "03/04/26", 9);
    std::memcpy(h.last_purge_date, "05/06/26", 9);
    std::memcpy(h.reserved, "ABCDEFGH", 9);
    h.total_count = 1;
    h.inactive_count = 1;
    log_record old;
    std::memset(&old, ' ', sizeof old);
    std::memcpy(old.DATE, "\xB1" "2/01/25", 9);
    c.rig.dir.write("CHRONTBP.L01", std::string(reinterpret_cast<const char*>(&h), 79) +
                                         std::string(reinterpret_cast<const char*>(&old), 79));
    c.fe().keys("1s").advance_ms(1000).keys("f").key(pc::KEY_ENTER).keys("s").advance_ms(1000).keys("f");
    c.fe().key(pc::KEY_ENTER).key(pc::KEY_ESC);
    ASSERT_EQ(c.run(), -1);
    log_header a = c.log_head();
    EXPECT_EQ(int32_t(a.total_count), 3);
    EXPECT_EQ(int32_t(a.active_count), 2);
    EXPECT_EQ(int32_t(a.inactive_count), 1);
    EXPECT_STREQ(a.last_manager_date, "03/04/26");
    EXPECT_STREQ(a.last_purge_date, "05/06/26");
    EXPECT_STREQ(a.reserved, "ABCDEFGH");
    EXPECT_EQ(uint16_t(a.format_mark), 101);
    EXPECT_STREQ(a.last_clock_date, "12/22/26");
}


// --- a filing cut short: no timing lost, none filed twice ----------------------------------

// Clocks 2 and 5 running with notes of their own, clock 7 paused, and a database holding one
// older timing.
void prepare_three_timings(ClockRig& c) {
    work_file_image w = default_work();
    for (int i : {1, 4, 6}) {
        clock_record& r = w.clocks[i];
        r.running = i == 6 ? 0 : 1;
        r.start_time = 1000;
        r.accumulated = 60;
        std::memcpy(r.time_text, "00:01:00", 9);
        std::memcpy(r.note, ("Timing " + std::to_string(i + 1)).c_str(), 8);
    }
    c.write_work(w);
    c.rig.dir.write("CHRONTBP.L01", one_older_timing());
}

// The database holds the older timing and each of the three exactly once, counted by its
// header, and the work file is whole with every clock OFF.
void expect_each_timing_once(ClockRig& c) {
    std::string db = c.rig.dir.read("CHRONTBP.L01");
    ASSERT_GE(db.size(), 79u);
    log_header h;
    std::memcpy(&h, db.data(), sizeof h);
    EXPECT_EQ(int32_t(h.total_count), 4);
    EXPECT_EQ(int32_t(h.active_count), 4);
    EXPECT_EQ(db.size(), 79u * 5);
    std::map<std::string, int> seen;
    for (int n = 1; n <= h.total_count && size_t(n + 1) * 79 <= db.size(); ++n)
        ++seen[std::string(db.data() + n * 79 + 18, 8)];
    EXPECT_EQ(seen["Older   "], 1);
    for (const char* note : {"Timing 2", "Timing 5", "Timing 7"})
        EXPECT_EQ(seen[note], 1) << note;
    EXPECT_EQ(c.rig.dir.size("CHRONTBP.W01"), 799);
    work_file_image w = c.work();
    for (const clock_record& r : w.clocks)
        EXPECT_EQ(r.time_text[0], 'O');
}

// Each mutating file call of option F failing in turn (a short write as a full disk leaves
// it, or a plain failure): the program says so and ends, and a second F files each timing
// that the first did not, once.
TEST(LogTimings, AFailureAtEachStepOfAFilingLosesAndDoublesNothing) {
    struct Fault { pc::FileOp op; int short_bytes; };
    const Fault faults[] = {
        {pc::FileOp::CREATE, -1}, {pc::FileOp::WRITE, -1}, {pc::FileOp::WRITE, 40},
        {pc::FileOp::COMMIT, -1}, {pc::FileOp::CLOSE, -1}, {pc::FileOp::RENAME, -1},
        {pc::FileOp::OPEN, -1},
    };
    int failed_runs = 0;
    for (const Fault& f : faults) {
        for (int nth = 1; nth <= 6; ++nth) {
            SCOPED_TRACE("op " + std::to_string(int(f.op)) + " call " + std::to_string(nth) +
                         " short " + std::to_string(f.short_bytes));
            ClockRig c;
            prepare_three_timings(c);
            c.rig.machine.inject_fault(f.op, nth, f.short_bytes);
            c.fe().key(pc::KEY_ENTER);   // acknowledges the message of a failure
            int code = c.run({"CHRONTBP", "/FQ"});
            ASSERT_TRUE(code == 0 || code == 1) << code;
            failed_runs += code == 1;
            c.rig.machine.inject_fault(f.op, 0);
            ASSERT_EQ(c.run({"CHRONTBP", "/FQ"}), 0);
            expect_each_timing_once(c);
        }
    }
    EXPECT_GT(failed_runs, 20) << "the faults hit the filing";
}

}  // namespace
}  // namespace clock_test
