// CHRONTBP, the real executable in a pseudo terminal: start with no files, start Clock 1,
// let it run, FILE it, Quit. The log database then holds one record behind its header, the
// work file is whole and the terminal is as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "logdb/logdb.h"
#include "tests/e2e/support/install_dir.h"
#include "tests/e2e/support/log_fixture.h"
#include "tests/e2e/support/pty_session.h"
#include "tests/support/temp_dir.h"

using namespace logdb;

namespace {

void start_file_and_quit(bool kitty) {
    testing_support::TempDir dir;
    e2e::PtyOptions o;
    o.kitty = kitty;
    o.env = e2e::install_environment(dir.path());
    e2e::set_env(o.env, "COMSPEC", "/bin/sh");
    e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CHRONTBP"}, o);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(0, "Version 1.10")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(4, "Clock 1    OFF")) << s.dump();
    EXPECT_TRUE(s.screen().alt_screen());

    s.send("1");
    ASSERT_TRUE(s.wait_for_text(23, "Select: AGAIN  UNIQUE FILE")) << s.dump();
    s.send("s");
    ASSERT_TRUE(s.wait_for_text(4, "Clock 1    00:00:02", 6000)) << s.dump();
    s.send("f");
    ASSERT_TRUE(s.wait_for_text(23, "This function RESETS CLOCKS.")) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text(4, "Clock 1    OFF")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(23, "Select: AGAIN")) << s.dump();
    s.send("\x1b");
    // A lone ESC is told from a sequence by a pause; the hint line comes back.
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.termios_sane());
    if (kitty) {
        EXPECT_EQ(s.screen().kitty_depth(), 0);
    }

    ASSERT_EQ(dir.size("CHRONTBP.L01"), 158);
    std::string db = dir.read("CHRONTBP.L01");
    log_header h;
    std::memcpy(&h, db.data(), sizeof h);
    EXPECT_EQ(int32_t(h.total_count), 1);
    EXPECT_EQ(int32_t(h.active_count), 1);
    log_record r;
    std::memcpy(&r, db.data() + 79, sizeof r);
    EXPECT_GE(std::string(r.TIME), "00:00:02");
    EXPECT_STREQ(r.CODE, "NONE  ");
    EXPECT_EQ(dir.size("CHRONTBP.W01"), 799);
}

// A terminal without the kitty protocol is asked for the keypad mode that tells the keypad
// from the main keys: the keypad "3" only beeps at the main menu, a keypad digit types that
// digit into a note, and reaches the resident shell as a digit; the keypad is numeric again
// once the program has ended.
TEST(ClockE2E, TheKeypadIsToldFromTheMainDigitsOnALegacyTerminal) {
    testing_support::TempDir dir;
    e2e::PtyOptions o = e2e::quiet_shell_install(dir.path());
    e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CHRONTBP"}, o);
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    int bells = s.screen().bells();
    s.send(s.keypad("3"));
    ASSERT_TRUE(s.wait_until([&] { return s.screen().bells() > bells; })) << s.dump();
    s.pump(200);
    EXPECT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << "no clock sub-menu\n" << s.dump();
    s.send("2");
    ASSERT_TRUE(s.wait_for_text(23, "Select: AGAIN")) << s.dump();
    s.send("n");
    ASSERT_TRUE(s.wait_for_text(23, "Enter note (or ESC):")) << s.dump();
    s.send(s.keypad("7.5\r"));
    ASSERT_TRUE(s.wait_for_text(5, "7.5")) << s.dump();
    EXPECT_EQ(s.row_text(5).substr(20, 4), "7.5 ");
    s.send("\x1b");
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    s.send("t");
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(1)) == "$"; })) << s.dump();   // below the notice
    s.send("echo =" + s.keypad("42") + "=\r");
    ASSERT_TRUE(s.wait_for_text(2, "=42=")) << s.dump();
    s.send("exit\r");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.keypad("1"), "1") << "the keypad mode is put back";
    EXPECT_TRUE(s.termios_sane());
}

TEST(ClockE2E, StartFileAndQuitOnALegacyTerminal) { start_file_and_quit(false); }
TEST(ClockE2E, StartFileAndQuitOnAKittyTerminal) { start_file_and_quit(true); }

// The message shown before work that waits reaches the terminal before the wait: while
// another program holds the log database's lock, FILE shows "Writing:" and the path, and
// the timing is filed once the lock is let go.
TEST(ClockE2E, WritingIsShownWhileFilingWaits) {
    testing_support::TempDir dir;
    dir.write("CHRONTBP.L01", e2e::log_database({{"12/01/26", "01:00:00", "Planning", "ABC   "}}));
    e2e::PtyOptions o;
    o.env = e2e::install_environment(dir.path());
    e2e::set_env(o.env, "COMSPEC", "/bin/sh");
    e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CHRONTBP"}, o);
    ASSERT_TRUE(s.wait_for_text(4, "Clock 1    OFF")) << s.dump();
    s.send("1");
    ASSERT_TRUE(s.wait_for_text(23, "Select: AGAIN  UNIQUE FILE")) << s.dump();
    s.send("s");
    ASSERT_TRUE(s.wait_for_text(4, "Clock 1    00:00:01", 6000)) << s.dump();

    const int held = ::open(dir.file("CHRONTBP.L01").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &fl), 0);
    s.send("f");
    ASSERT_TRUE(s.wait_for_text(23, "This function RESETS CLOCKS.")) << s.dump();
    s.send("\r");
    EXPECT_TRUE(s.wait_for_text(23, "Writing:")) << s.dump();
    EXPECT_NE(s.row_text(23).find("CHRONTBP.L01"), std::string::npos) << s.dump();
    EXPECT_EQ(dir.size("CHRONTBP.L01"), 158) << "nothing filed while the lock is held";
    ::close(held);   // the lock goes with the descriptor
    ASSERT_TRUE(s.wait_for_text(4, "Clock 1    OFF")) << s.dump();
    EXPECT_EQ(dir.size("CHRONTBP.L01"), 237);
    s.send("\x1b");
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
}

// Keys typed while the terminal is too small wait for the panel they were typed for: Q does
// not quit the hidden panel, and quits it once the terminal is big enough to show it.
TEST(ClockE2E, KeysWaitWhileTheTerminalIsTooSmall) {
    testing_support::TempDir dir;
    e2e::PtyOptions o;
    o.rows = 24;
    o.env = e2e::install_environment(dir.path());
    e2e::set_env(o.env, "COMSPEC", "/bin/sh");
    e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CHRONTBP"}, o);
    ASSERT_TRUE(s.wait_for_text(-1, "at least 80 x 25")) << s.dump();
    s.send("q");
    EXPECT_FALSE(s.wait_exit(500)) << "the hidden panel took the key\n" << s.dump();
    EXPECT_TRUE(s.wait_for_text(-1, "at least 80 x 25", 0)) << s.dump();
    s.resize(25, 80);
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(dir.size("CHRONTBP.W01"), 799) << "Quit saved the work file";
}

// A closed terminal window, a logout, a shutdown or kill: the panel saves the work file as
// Quit does (clock 1 started and its note typed since the last save) and ends by the signal
// it was sent; a terminal that is still there is given back as it was.
TEST(ClockE2E, AClosedTerminalOrASignalSavesTheWorkFile) {
    struct Case { const char* what; int sig; bool close_terminal; };
    const Case cases[] = {
        {"SIGHUP", SIGHUP, false}, {"SIGTERM", SIGTERM, false}, {"SIGINT", SIGINT, false},
        {"SIGQUIT", SIGQUIT, false}, {"the terminal closed", SIGHUP, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        testing_support::TempDir dir;
        e2e::PtyOptions o = e2e::quiet_shell_install(dir.path());
        e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CHRONTBP"}, o);
        ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
        s.send("1nHup");
        ASSERT_TRUE(s.wait_for_text(23, "Hup")) << s.dump();
        s.send("\rs");
        // The clock runs (a loaded machine may draw 00:00:02 first, never 00:00:01).
        ASSERT_TRUE(s.wait_until([&] {
            std::string row = s.row_text(4);
            return row.find("Clock 1    00:00:") != std::string::npos && row.find("Clock 1    00:00:00") == std::string::npos;
        }, 4000)) << s.dump();
        EXPECT_FALSE(dir.exists("CHRONTBP.W01"));
        if (t.close_terminal)
            s.close_terminal();
        else
            s.signal(t.sig);
        ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
        EXPECT_EQ(s.exit_signal(), t.sig);
        ASSERT_EQ(dir.size("CHRONTBP.W01"), 799);
        std::string w = dir.read("CHRONTBP.W01");
        EXPECT_EQ(w[79], 1) << "clock 1 runs";
        EXPECT_EQ(w.substr(79 + 19, 3), "Hup");
        if (!t.close_terminal) {
            EXPECT_FALSE(s.screen().alt_screen());
            EXPECT_TRUE(s.termios_sane());
        }
    }
}

}  // namespace
