// The work file: its layout, defaults, restarts, bad files and safe saves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "pc/dos_process.h"

#include "tests/clock/clock_rig.h"

namespace clock_test {
namespace {


TEST(WorkFile, FirstQuitWritesTheDefaultsInTheirLayout) {
    ClockRig c;
    c.fe().keys("q");
    ASSERT_EQ(c.run(), 0);
    std::string b = c.rig.dir.read("CHRONTBP.W01");
    ASSERT_EQ(b.size(), 799u);
    EXPECT_EQ(b.substr(0, 6), std::string("\x65\0\x06\0\0\0", 6));   // format 101, hotkey 6, Restricted
    EXPECT_EQ(b.substr(16, 9), std::string("OFF     \0", 9));
    EXPECT_EQ(b.substr(25, 54), std::string(53, ' ') + '\0');
    for (int i = 0; i < 9; ++i) {
        std::string r = b.substr(79 + 80 * size_t(i), 80);
        EXPECT_EQ(r.substr(0, 10), std::string(10, '\0')) << i;
        EXPECT_EQ(r.substr(10, 9), std::string("OFF     \0", 9)) << i;
        EXPECT_EQ(r.substr(19, 54), std::string(53, ' ') + '\0') << i;
        EXPECT_EQ(r.substr(73, 7), std::string("NONE  \0", 7)) << i;
    }
}

TEST(WorkFile, ItsValuesAreShownAndItsSpareBytesHoldTheProgramsMarks) {
    ClockRig c;
    work_file_image w = default_work();
    w.header.format_word = 0x4242;
    w.header.hotkey_mask = 1 | 8;
    w.header.com_reentry = 1;
    std::memcpy(w.header.spare, "0123456789", 10);
    std::memcpy(w.alarm.alarm_time, "07:30:00", 9);
    std::memcpy(w.alarm.alarm_note, "Standup", 7);
    std::memcpy(w.clocks[3].time_text, "01:02:03", 9);
    w.clocks[3].accumulated = 3723;
    std::memcpy(w.clocks[3].code, "XYZ   ", 7);
    c.write_work(w);
    // A longer file: the user is told that its end is not kept; its first 799 bytes count.
    c.rig.dir.write("CHRONTBP.W01", c.rig.dir.read("CHRONTBP.W01") + "trailing");
    std::string message;
    c.fe().call([&] { message = c.text(23, 2, 52); }).key(pc::KEY_ENTER);
    c.fe().call([&] {
        EXPECT_EQ(c.text(17, 63, 12), "Unrestricted");
        EXPECT_EQ(c.text(19, 57, 10), "Alt+RShift");
        EXPECT_EQ(c.text(13, 11, 8), "07:30:00");
        EXPECT_EQ(c.text(13, 20, 7), "Standup");
        EXPECT_EQ(c.text(7, 11, 8), "01:02:03");
        EXPECT_EQ(c.text(7, 74, 6), "XYZ   ");
    });
    c.fe().keys("q").keys("y");   // the alarm question: disable it and quit
    ASSERT_EQ(c.run(), 0);
    work_file_image after = c.work();
    EXPECT_EQ(message, "Work file longer than 799 bytes: its end is not kept");
    EXPECT_EQ(c.rig.dir.size("CHRONTBP.W01"), 799);
    EXPECT_EQ(uint16_t(after.header.format_word), 0x4242);
    // Bytes that are not the program's marks are taken for none, and its own written.
    EXPECT_EQ(after.header.spare[0], WORK_MARK_TAG);
    EXPECT_EQ(after.header.spare[1] & MARK_FILING, 0);
    EXPECT_EQ(uint16_t(after.header.hotkey_mask), 9);
    EXPECT_EQ(after.alarm.alarm_time[0], 'O');
    EXPECT_EQ(std::memcmp(&after.clocks[3], &w.clocks[3], 80), 0);
}

TEST(WorkFile, AClockRunningAtQuitCountsTheTimeInBetween) {
    ClockRig c;
    c.fe().keys("1s").key(pc::KEY_ESC).advance_ms(10000).keys("q");
    ASSERT_EQ(c.run(), 0);
    c.fe().set_time(c.fe().now_us() + 3600LL * 1000000);
    c.fe().advance_ms(1000);
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(c.text(4, 11, 8), "01:00:11");
    EXPECT_EQ(uint16_t(clk.clocks[0].running), 1);
}

TEST(WorkFile, AHotkeyOfFewerThanTwoShiftKeysBecomesTheDefault) {
    for (const uint16_t mask : std::initializer_list<uint16_t>{0, 4, 0x10}) {
        ClockRig c;
        work_file_image w = default_work();
        w.header.hotkey_mask = mask;
        c.write_work(w);
        ASSERT_EQ(c.run(), -1);
        EXPECT_EQ(uint16_t(clk.header.hotkey_mask), 6) << mask;
        EXPECT_EQ(c.text(19, 57, 11), "Ctrl+LShift") << mask;
    }
}

TEST(WorkFile, AShortFileIsAnIoErrorAndStaysAsItIs) {
    ClockRig c;
    work_file_image w = default_work();
    std::string bytes(reinterpret_cast<const char*>(&w), 798);
    c.rig.dir.write("CHRONTBP.W01", bytes);
    std::string message;
    c.fe().call([&] { message = c.text(23, 2, 14); }).key(pc::KEY_ENTER);
    EXPECT_EQ(c.run(), 1);
    EXPECT_EQ(message, "File I/O error");
    EXPECT_EQ(c.rig.dir.read("CHRONTBP.W01"), bytes);
}

// A work file that is there but cannot be opened is not a first start: the program ends
// with the I/O error and the file keeps its clocks.
TEST(WorkFile, AnUnopenableFileIsAnIoErrorAndStaysAsItIs) {
    ClockRig c;
    work_file_image w = default_work();
    std::memcpy(w.clocks[0].note, "Keep me", 7);
    c.write_work(w);
    std::string before = c.rig.dir.read("CHRONTBP.W01");
    c.rig.machine.inject_fault(pc::FileOp::OPEN, 1);
    std::string message;
    c.fe().call([&] { message = c.text(23, 2, 14); }).key(pc::KEY_ENTER).keys("q");
    EXPECT_EQ(c.run(), 1);
    EXPECT_EQ(message, "File I/O error");
    EXPECT_EQ(c.rig.dir.read("CHRONTBP.W01"), before);
}

// A long installation path is cut at the end of the dialogue row, which is then put back
// whole: the row below it keeps what it showed.
TEST(WorkFile, ALongPathStaysOnItsDialogueRow) {
    ClockRig c;
    // An HVDIR of 64 characters: the temporary directory and a subdirectory padding it.
    std::string dir = c.rig.dir.path() + "/";
    while (dir.size() < 64) dir += 'd';
    std::filesystem::create_directories(dir);
    pc::dos_setenv("HVDIR", dir.c_str());
    std::string row24_before, row24_after;
    c.fe().call([&] { row24_before = c.row(24); });
    c.fe().keys("ucxy").call([&] { row24_after = c.row(24); });   // COM: Reentry saves the work file
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(std::filesystem::file_size(dir + "/CHRONTBP.W01"), 799u);
    EXPECT_EQ(row24_after, row24_before);
}

// Every step of a save failing: the message, and the previous work file still whole.
TEST(WorkFile, AFailedSaveKeepsThePreviousFile) {
    struct Case { pc::FileOp op; int short_bytes; };
    const Case cases[] = {
        {pc::FileOp::CREATE, -1}, {pc::FileOp::WRITE, -1}, {pc::FileOp::WRITE, 400},
        {pc::FileOp::COMMIT, -1}, {pc::FileOp::CLOSE, -1}, {pc::FileOp::RENAME, -1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(int(t.op));
        ClockRig c;
        work_file_image w = default_work();
        std::memcpy(w.clocks[0].code, "KEEP  ", 7);
        c.write_work(w);
        std::string before = c.rig.dir.read("CHRONTBP.W01");
        std::string message, path;
        c.fe().keys("1cnew").key(pc::KEY_ENTER).key(pc::KEY_ESC);
        c.fe().call([&] { c.rig.machine.inject_fault(t.op, 1, t.short_bytes); });
        c.fe().keys("q");   // Quit saves
        c.fe().call([&] {
            message = c.text(23, 2, 21);
            path = c.text(23, 24, int(std::strlen(clk.work_path)));
        });
        c.fe().key(pc::KEY_ENTER);
        ASSERT_EQ(c.run(), 0);   // the failure does not change the exit code
        EXPECT_EQ(message, "Error writing to file");
        EXPECT_EQ(path, c.shown("CHRONTBP.W01"));
        EXPECT_EQ(c.rig.dir.read("CHRONTBP.W01"), before);
        EXPECT_FALSE(c.rig.dir.exists("CHRONTBP.$$W"));
        // The next save works.
        c.fe().keys("1cnew").key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q");
        ASSERT_EQ(c.run(), 0);
        EXPECT_STREQ(c.work().clocks[0].code, "NEW   ");
    }
}

// The path in a message is the installation directory as the user gave it, joined to the
// file's name with its own kind of separator.
TEST(WorkFile, AMessageShowsThePathAsHvdirNamesIt) {
    ClockRig c;
    std::string dos = "C:" + c.rig.dir.path();
    for (char& ch : dos)
        if (ch == '/') ch = '\\';
    struct Case { std::string hvdir, shown; };
    const Case cases[] = {
        {c.rig.dir.path(), c.rig.dir.path() + "/CHRONTBP.W01"},
        {dos, dos + "\\CHRONTBP.W01"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.hvdir);
        pc::dos_setenv("HVDIR", t.hvdir.c_str());
        std::string path;
        c.fe().call([&] { c.rig.machine.inject_fault(pc::FileOp::CREATE, 1); }).keys("q");
        c.fe().call([&] { path = c.text(23, 24, int(t.shown.size())); }).key(pc::KEY_ENTER);
        ASSERT_EQ(c.run(), 0);
        EXPECT_EQ(path, t.shown);
    }
}

// Fields a damaged work file may hold: texts without their zero byte, a running flag of 2,
// times that overflow 32 bits when counted. The panel shows each within its field and counts
// no time below zero or beyond what a time text can say.
TEST(WorkFile, DamagedFieldsAreTakenSafely) {
    ClockRig c;
    work_file_image w = default_work();
    std::memset(w.clocks[0].note, 'N', sizeof w.clocks[0].note);
    std::memset(w.clocks[0].code, 'C', sizeof w.clocks[0].code);
    std::memcpy(w.clocks[0].time_text, "00:00:07X", 9);
    w.clocks[0].running = 2;                 // paused
    w.clocks[0].accumulated = 7;
    w.clocks[1].running = 1;                 // counting from far in the future
    w.clocks[1].start_time = INT32_MAX;
    w.clocks[1].accumulated = 0;
    std::memcpy(w.clocks[1].time_text, "00:00:01", 9);
    w.clocks[2].running = 1;                 // from far in the past, with a lot counted
    w.clocks[2].start_time = INT32_MIN;
    w.clocks[2].accumulated = INT32_MAX;
    std::memcpy(w.clocks[2].time_text, "00:00:01", 9);
    w.clocks[3].accumulated = -5;
    std::memcpy(w.clocks[3].time_text, "00:00:00", 9);
    c.write_work(w);
    std::string row4, row5, row6;
    c.fe().advance_ms(2000).call([&] { row4 = c.row(4); row5 = c.text(5, 11, 8); row6 = c.text(6, 11, 8); });
    c.fe().keys("4s").advance_ms(3000).keys("p").key(pc::KEY_ESC).keys("q");
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(row4.substr(11, 8), "00:00:07");
    EXPECT_EQ(row4.substr(20, 53), std::string(53, 'N'));
    EXPECT_EQ(row4.substr(74, 6), "CCCCCC");
    EXPECT_EQ(row5, "00:00:00") << "no time below none";
    EXPECT_EQ(row6, "03:14:07") << "the most a clock counts: INT32_MAX seconds, 24855 days and 03:14:07";
    work_file_image after = c.work();
    EXPECT_EQ(uint16_t(after.clocks[0].running), 0);
    EXPECT_EQ(int32_t(after.clocks[3].accumulated), 3) << "counted from none, not from -5";
}

TEST(WorkFile, ALeftoverTemporaryFileDoesNotStopASave) {
    ClockRig c;
    c.rig.dir.write("CHRONTBP.$$W", "half");
    c.fe().keys("q");
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(c.rig.dir.size("CHRONTBP.W01"), 799);
    EXPECT_FALSE(c.rig.dir.exists("CHRONTBP.$$W"));
}

// A save replaces the file with one of the same mode, and (where the program may give files
// away, as root) the same owner and group.
TEST(WorkFile, ASaveKeepsTheFilesModeAndOwner) {
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0444)}) {
        SCOPED_TRACE(mode);
        ClockRig c;
        c.write_work(default_work());
        const std::string path = c.rig.dir.file("CHRONTBP.W01");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
        }
        c.fe().keys("1cnew").key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q");
        ASSERT_EQ(c.run(), 0);
        ASSERT_STREQ(c.work().clocks[0].code, "NEW   ");   // it was rewritten
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(st.st_uid, 4321u);
            EXPECT_EQ(st.st_gid, 4322u);
        }
    }
}

// A work file kept behind a symbolic link (in a synchronised folder, say) stays there: the
// save replaces the file the link names, beside it, and the link still names it.
TEST(WorkFile, ASaveThroughASymbolicLinkKeepsTheLink) {
    ClockRig c;
    const std::string elsewhere = c.rig.dir.file("synced");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    const work_file_image old = default_work();
    c.rig.dir.write("synced/work.bin", std::string(reinterpret_cast<const char*>(&old), sizeof old));
    const std::string link = c.rig.dir.file("CHRONTBP.W01");
    ASSERT_EQ(::symlink((elsewhere + "/work.bin").c_str(), link.c_str()), 0);
    c.fe().keys("1cnew").key(pc::KEY_ENTER).key(pc::KEY_ESC).keys("q");
    ASSERT_EQ(c.run(), 0);
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_STREQ(c.work().clocks[0].code, "NEW   ");   // read through the link
    EXPECT_FALSE(c.rig.dir.exists("CHRONTBP.$$W"));
    EXPECT_FALSE(c.rig.dir.exists("synced/work.$$W"));
}

}  // namespace
}  // namespace clock_test
