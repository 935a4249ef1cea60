// CHRONTBP resident in a pseudo terminal of a kitty-protocol terminal. TSR gives an
// interactive shell; the hotkey (Ctrl + left Shift, sent as kitty modifier events) pops the
// panel up over the prompt (Data Base and OS Gateway unavailable) and over a program (the
// OS Gateway and the log manager run); leaving the pop-up puts the shell's screen back
// exactly; leaving the shell ends the session with the terminal as it was. Also the OS
// Gateway from the foreground.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/support/install_dir.h"
#include "tests/e2e/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

// Kitty key events of the modifier keys: press, and release (event type 3).
const char CTRL_DOWN[] = "\x1b[57442;5u";
const char CTRL_UP[] = "\x1b[57442;5:3u";
const char LSHIFT_DOWN[] = "\x1b[57441;6u";
const char LSHIFT_UP[] = "\x1b[57441;6:3u";
const char RSHIFT_DOWN[] = "\x1b[57447;6u";
const char RSHIFT_UP[] = "\x1b[57447;6:3u";

const std::string BIN = CHRONOTAB_BIN_DIR;

// Every cell's text and look, and the cursor: what the user sees.
std::vector<std::string> snapshot(const e2e::PtySession& s) {
    std::vector<std::string> rows;
    for (int r = 0; r < s.screen().rows(); ++r) {
        std::string look;
        for (int c = 0; c < s.screen().cols(); ++c) {
            e2e::CellView v = s.cell(r, c);
            look += std::to_string(v.fg) + "/" + std::to_string(v.bg) + (v.bold ? "b" : "") +
                    (v.reverse ? "r" : "") + (v.underline ? "u" : "") + " ";
        }
        rows.push_back(s.row_text(r) + "|" + look);
    }
    rows.push_back(std::to_string(s.screen().cursor_row()) + "," + std::to_string(s.screen().cursor_col()) +
                   (s.screen().cursor_visible() ? " visible" : " hidden"));
    return rows;
}

bool any_row(const e2e::PtySession& s, const std::string& text) {
    for (int r = 0; r < s.screen().rows(); ++r)
        if (s.row_text(r).find(text) != std::string::npos) return true;
    return false;
}

// An installation directory with the log manager in it and a quiet shell as the command
// interpreter (bash without start-up files, prompt "$ ").
struct Install {
    testing_support::TempDir dir;
    e2e::PtyOptions options;

    explicit Install(int rows = 25, int cols = 80) : options(e2e::quiet_shell_install(dir.path())) {
        std::filesystem::create_symlink(BIN + "/CTLOGP", dir.file("CTLOGP"));
        options.kitty = true;
        options.rows = rows;
        options.cols = cols;
    }
};

// Presses the hotkey; with `pops` waits for the panel, then lets go of the keys.
bool hotkey(e2e::PtySession& s, const char* shift_down = LSHIFT_DOWN, const char* shift_up = LSHIFT_UP,
            bool pops = true) {
    s.send(CTRL_DOWN);
    s.send(shift_down);
    bool shown = pops ? s.wait_for_text(0, "CHRONOTAB PERSONAL") : (s.pump(600), true);
    s.send(shift_up);
    s.send(CTRL_UP);
    return shown;
}

// Types into a line editor of the panel one key at a time, as a person types (the BIOS
// buffer holds 15 keys), each seen in the field before the next.
bool type_field(e2e::PtySession& s, int row, int column, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        s.send(std::string(1, text[i]));
        std::string want = text.substr(0, i + 1);
        if (!s.wait_until([&] { return s.row_text(row).compare(column, want.size(), want) == 0; })) return false;
    }
    return true;
}

TEST(ClockResidentE2E, PopUpsOverThePromptAndOverAProgram) {
    Install in;
    e2e::PtySession s({BIN + "/CHRONTBP"}, in.options);
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
    s.send("t");
    // The shell's first line names the hotkey; the prompt comes below it.
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(1)) == "$"; })) << s.dump();
    EXPECT_EQ(e2e::trimmed(s.row_text(0)), "Ctrl+LShift pops up the clock panel; exit ends the resident panel.");
    EXPECT_EQ(in.dir.size("CHRONTBP.W01"), 799) << "TSR writes the work file";
    s.send("echo typed-in-the-shell\r");
    ASSERT_TRUE(s.wait_for_text(2, "typed-in-the-shell")) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(3)) == "$"; })) << s.dump();
    s.pump(200);
    std::vector<std::string> before = snapshot(s);

    // Ctrl + right Shift is not the hotkey.
    hotkey(s, RSHIFT_DOWN, RSHIFT_UP, false);
    s.pump(200);
    EXPECT_FALSE(any_row(s, "CHRONOTAB PERSONAL")) << s.dump();
    EXPECT_EQ(snapshot(s), before);

    // Over the prompt: the pop-up comes through the idle hook; no programs can be run.
    ASSERT_TRUE(hotkey(s)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(16, "[Function currently unavailable]")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(18, "[Function currently unavailable]")) << s.dump();
    int bells = s.screen().bells();
    s.send("o");
    ASSERT_TRUE(s.wait_until([&] { return s.screen().bells() > bells; })) << "OS Gateway only beeps";
    s.pump(200);
    EXPECT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    s.send("q");   // Quit in a pop-up leaves it as TSR does
    ASSERT_TRUE(s.wait_until([&] { return snapshot(s) == before; })) << s.dump();

    // A second copy started in the resident shell finds the first.
    s.send(BIN + "/CHRONTBP; echo second-ended-$?\r");
    ASSERT_TRUE(s.wait_for_text(23, "Program already in memory--Press ENTER, then use hotkey")) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text(-1, "second-ended-1")) << s.dump();
    s.send("clear\r");
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(0)) == "$" && e2e::trimmed(s.row_text(1)).empty(); }))
        << s.dump();

    // Over a program: through the keyboard hook; a clock is filed, the log manager and the
    // OS Gateway run.
    s.send("cat\r");
    ASSERT_TRUE(s.wait_for_text(0, "$ cat")) << s.dump();
    s.pump(300);
    before = snapshot(s);
    ASSERT_TRUE(hotkey(s)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(16, "Run CTLOG Data Base Manager")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(18, "Run external command")) << s.dump();
    s.send("1");
    ASSERT_TRUE(s.wait_for_text(23, "Select: AGAIN")) << s.dump();
    s.send("s");
    ASSERT_TRUE(s.wait_for_text(4, "Clock 1    00:00:01", 4000)) << s.dump();
    s.send("f");
    ASSERT_TRUE(s.wait_for_text(23, "This function RESETS CLOCKS.")) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text(4, "Clock 1    OFF")) << s.dump();
    s.send("\x1b");
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    s.send("d");
    ASSERT_TRUE(s.wait_for_text(1, "CTLOG DATA BASE MANAGER")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(3, "Total Records: 1")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
    s.send("o");
    ASSERT_TRUE(s.wait_for_text(23, "Enter command (ESC for none):")) << s.dump();
    ASSERT_TRUE(type_field(s, 23, 34, "echo gateway-ran")) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text(0, "gateway-ran")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(23, "Enter command (ESC for none):")) << s.dump();
    s.send("\x1b");
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    s.send("t");   // TSR leaves the pop-up
    ASSERT_TRUE(s.wait_until([&] { return snapshot(s) == before; })) << s.dump();
    s.send("still-cat\r");
    ASSERT_TRUE(s.wait_for_text(2, "still-cat")) << s.dump();   // typed, then echoed by cat
    s.send("\x04");
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(3)) == "$"; })) << s.dump();

    // Leaving the shell ends the session.
    s.send("exit\r");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.termios_sane());
    EXPECT_EQ(s.screen().kitty_depth(), 0);
}

// Type-ahead into the popped-up panel: a note pasted whole into its note entry waits in the
// terminal while the 15-key buffer is full and arrives whole, with no bell.
TEST(ClockResidentE2E, ANotePastedIntoThePopUpArrivesWhole) {
    Install in;
    e2e::PtySession s({BIN + "/CHRONTBP", "/T"}, in.options);
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(1)) == "$"; })) << s.dump();
    ASSERT_TRUE(hotkey(s)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    s.send("1");
    ASSERT_TRUE(s.wait_for_text(23, "Select: AGAIN")) << s.dump();
    s.send("n");
    ASSERT_TRUE(s.wait_for_text(23, "Enter note (or ESC):")) << s.dump();
    const std::string note = "Quarterly report for the board, second draft done.";   // 50 characters
    ASSERT_EQ(note.size(), 50u);
    int bells = s.screen().bells();
    s.send(note + "\r");
    ASSERT_TRUE(s.wait_for_text(4, note)) << s.dump();
    EXPECT_EQ(s.row_text(4).substr(20, 50), note);
    EXPECT_EQ(s.screen().bells(), bells) << "no key was refused";
    s.send("\x1b");
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    s.send("t");
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(1)) == "$"; })) << s.dump();
    s.send("exit\r");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
}

// What the terminal still reports once the program gave the keyboard back never reaches the
// shell: on a kitty terminal the quit key is let go only after the program has acted on it
// (its release must not come after the protocol was popped).
TEST(ClockResidentE2E, TheQuitKeysReleaseNeverReachesTheShell) {
    Install in;
    e2e::PtySession s({BIN + "/CHRONTBP"}, in.options);
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return s.screen().kitty_depth() == 1; })) << s.dump();
    s.send("\x1b[113u");         // q pressed ...
    s.pump(150);
    s.send("\x1b[113;1:3u");     // ... and let go a moment later
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.screen().kitty_depth(), 0);
    EXPECT_EQ(s.unread_input(), "");
}

// Reports the terminal sent before it took the program's modes back (here a modifier key let
// go, reported under the kitty flags) are read by the program, not left for the shell.
TEST(ClockResidentE2E, ReportsInFlightAtTheEndNeverReachTheShell) {
    Install in;
    e2e::PtySession s({BIN + "/CHRONTBP"}, in.options);
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return s.screen().kitty_depth() == 1; })) << s.dump();
    s.hold_replies(true);
    s.send("q");
    ASSERT_TRUE(s.wait_until([&] { return s.screen().kitty_depth() == 0; })) << s.dump();
    s.send(CTRL_UP);   // on its way before the terminal saw the flags popped
    s.hold_replies(false);
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.unread_input(), "");
}

// The fallback hotkey (Ctrl + Shift with an arrow, as tmux passes it on) pops the panel up
// over the resident shell; the arrow that carried the modifiers is the hotkey's, and the
// shell never gets it.
TEST(ClockResidentE2E, TheFallbackHotkeysArrowNeverReachesTheShell) {
    Install in;
    in.options.kitty = false;
    e2e::PtySession s({BIN + "/CHRONTBP", "/T"}, in.options);
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(1)) == "$"; })) << s.dump();   // below the notice
    s.send("\x1b[1;6A");
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    s.send("t");
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(1)) == "$"; })) << s.dump();
    s.send("echo done\r");
    ASSERT_TRUE(s.wait_for_text(2, "done")) << s.dump();
    EXPECT_EQ(e2e::trimmed(s.row_text(1)), "$ echo done") << s.dump();
    EXPECT_EQ(e2e::trimmed(s.row_text(2)), "done") << s.dump();
    s.send("clear\r");
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(0)) == "$"; })) << s.dump();

    // Modifiers that are not the hotkey (Alt + Shift): the key is the shell's, in its place
    // among the keys typed with it.
    s.send("read -r x; printf '%q\\n' \"$x\"\r");
    s.pump(300);
    s.send("\x1b[1;4A\r");
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(2)) == "$'\\E[1;4A'"; })) << s.dump();
    s.send("clear\r");
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(0)) == "$"; })) << s.dump();

    // Over a program the pop-up comes through the keyboard hook, and the arrow is not the
    // panel's key either (it would beep).
    s.send("cat\r");
    ASSERT_TRUE(s.wait_for_text(0, "$ cat")) << s.dump();
    s.pump(200);
    int bells = s.screen().bells();
    s.send("\x1b[1;6A");
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    s.pump(200);
    EXPECT_EQ(s.screen().bells(), bells);
    s.send("t");
    ASSERT_TRUE(s.wait_for_text(0, "$ cat")) << s.dump();
    s.send("typed\r");
    ASSERT_TRUE(s.wait_for_text(2, "typed")) << s.dump();
    EXPECT_EQ(e2e::trimmed(s.row_text(1)), "typed") << s.dump();
    s.send("\x04");
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(3)) == "$"; })) << s.dump();
    s.send("exit\r");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.unread_input(), "");
}

// The local time `seconds` from now as the alarm field holds it ("HH:MM:SS").
std::string alarm_in(int seconds) {
    std::time_t at = std::time(nullptr) + seconds;
    std::tm tm{};
    localtime_r(&at, &tm);
    char alarm[9];
    std::snprintf(alarm, sizeof alarm, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return alarm;
}

// The work file (defaults: format 101, hotkey Ctrl + left Shift) with the alarm set to `alarm` ("HH:MM:SS") and everything else as new.
std::string work_file_with_alarm(const char* alarm) {
    std::string work(799, '\0');
    work[0] = 101;
    work[2] = 6;
    std::memcpy(&work[16], alarm, 9);
    std::memcpy(&work[25], "Tea is ready", 12);
    std::memset(&work[25 + 12], ' ', 53 - 12);
    for (int i = 0; i < 9; ++i) {
        size_t c = 79 + size_t(i) * 80;
        std::memcpy(&work[c + 10], "OFF     ", 9);
        std::memset(&work[c + 19], ' ', 53);
        std::memcpy(&work[c + 73], "NONE  ", 7);
    }
    return work;
}

// Leaving the resident shell is the Quit function: the work file is written, and with the
// alarm set the Quit question comes first; N gives a new shell with the alarm still set, Y
// turns the alarm off and ends the program.
TEST(ClockResidentE2E, LeavingTheResidentShellIsQuit) {
    Install in;
    const std::string alarm = alarm_in(7200);
    in.dir.write("CHRONTBP.W01", work_file_with_alarm(alarm.c_str()));
    e2e::PtySession s({BIN + "/CHRONTBP", "/T"}, in.options);
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(1)) == "$"; })) << s.dump();
    s.send("exit\r");
    ASSERT_TRUE(s.wait_for_text(23, "Alarm inoperable in nonTSR exit. Disable alarm and quit anyway (Y/N)?"))
        << s.dump();
    EXPECT_TRUE(s.wait_for_text(13, std::string("Alarm      ") + alarm)) << s.dump();
    s.send("n");
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(1)) == "$"; })) << "a new shell\n" << s.dump();
    EXPECT_FALSE(s.exited());
    s.send("rm CHRONTBP.W01; echo removed\r");
    ASSERT_TRUE(s.wait_for_text(2, "removed")) << s.dump();
    ASSERT_TRUE(hotkey(s)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(13, std::string("Alarm      ") + alarm)) << "the alarm is still set\n" << s.dump();
    s.send("t");
    ASSERT_TRUE(s.wait_for_text(2, "removed")) << s.dump();
    s.send("rm CHRONTBP.W01; exit\r");
    ASSERT_TRUE(s.wait_for_text(23, "Alarm inoperable in nonTSR exit.")) << s.dump();
    s.pump(300);   // past the question's own beep
    int bells = s.screen().bells();
    s.send("x");   // neither Y nor N: a beep, and the question stays
    ASSERT_TRUE(s.wait_until([&] { return s.screen().bells() > bells; })) << s.dump();
    EXPECT_TRUE(s.wait_for_text(23, "Alarm inoperable in nonTSR exit.")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.termios_sane());
    ASSERT_EQ(in.dir.size("CHRONTBP.W01"), 799) << "the work file is written at the end";
    EXPECT_EQ(in.dir.read("CHRONTBP.W01").substr(16, 3), "OFF");
}

// Without an alarm, leaving the shell ends the program at once, with the work file written.
TEST(ClockResidentE2E, LeavingTheResidentShellWritesTheWorkFile) {
    Install in;
    e2e::PtySession s({BIN + "/CHRONTBP", "/T"}, in.options);
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(1)) == "$"; })) << s.dump();
    s.send("rm CHRONTBP.W01; exit\r");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(in.dir.size("CHRONTBP.W01"), 799);
}

// A 200 x 50 terminal, and a program on the shell's alternate screen with colours, far
// beyond the panel's 80 x 25: the pop-up shows only the panel, and every cell comes back.
TEST(ClockResidentE2E, ALargeScreenOfAProgramComesBackWhole) {
    Install in(50, 200);
    e2e::PtySession s({BIN + "/CHRONTBP", "/T"}, in.options);
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(1)) == "$"; })) << s.dump();
    s.send("printf '\\033[?1049h\\033[H\\033[2J\\033[1;31;44mred on blue\\033[0m\\033[45;150H\\033[32mfar corner"
           "\\033[0m\\033[10;100Hmid'; cat\r");
    ASSERT_TRUE(s.wait_for_text(44, "far corner")) << s.dump();
    ASSERT_TRUE(s.screen().alt_screen());
    s.pump(300);
    std::vector<std::string> before = snapshot(s);
    ASSERT_TRUE(hotkey(s)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    EXPECT_FALSE(any_row(s, "far corner")) << s.dump();
    EXPECT_FALSE(any_row(s, "mid")) << s.dump();
    EXPECT_EQ(e2e::trimmed(s.row_text(30)), "");
    s.send("q");
    ASSERT_TRUE(s.wait_until([&] { return snapshot(s) == before; })) << s.dump();
    s.send("\x04");
    s.send("printf '\\033[?1049l'; exit\r");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_TRUE(s.termios_sane());
}

TEST(ClockResidentE2E, OsGatewayFromTheForeground) {
    Install in;
    in.dir.write("marker-file.txt", "x");
    e2e::PtySession s({BIN + "/CHRONTBP"}, in.options);
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
    s.send("o");
    ASSERT_TRUE(s.wait_for_text(23, "Enter command (ESC for none):")) << s.dump();
    EXPECT_EQ(e2e::trimmed(s.row_text(0)), "");
    ASSERT_TRUE(type_field(s, 23, 34, "ls")) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_until([&] { return any_row(s, "marker-file.txt"); })) << s.dump();
    ASSERT_TRUE(s.wait_for_text(23, "Enter command (ESC for none):")) << s.dump();
    EXPECT_TRUE(any_row(s, "CTLOGP")) << s.dump();
    s.send("\x1b");
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.termios_sane());
}

// The alarm rings while a command of the OS Gateway runs: the banner over the command's
// screen and the bell, until the hotkey; then the banner is gone (row 0 as it was saved when
// the ring began), the rest of the command's screen untouched, and the alarm OFF.
TEST(ClockResidentE2E, AlarmBannerOverACommandUntilTheHotkey) {
    Install in;
    const std::string alarm = alarm_in(4);
    in.dir.write("CHRONTBP.W01", work_file_with_alarm(alarm.c_str()));
    e2e::PtySession s({BIN + "/CHRONTBP"}, in.options);
    ASSERT_TRUE(s.wait_for_text(13, std::string("Alarm      ") + alarm)) << s.dump();
    s.send("o");
    ASSERT_TRUE(s.wait_for_text(23, "Enter command (ESC for none):")) << s.dump();
    ASSERT_TRUE(type_field(s, 23, 34, "cat")) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(23)).empty(); })) << s.dump();
    int bells = s.screen().bells();
    ASSERT_TRUE(s.wait_for_text(0, " ALARM CLOCK Tea is ready", 10000)) << s.dump();
    EXPECT_TRUE(s.wait_for_text(0, " PRESS HOTKEY ")) << s.dump();
    EXPECT_TRUE(s.cell(0, 3).reverse || s.cell(0, 3).bg >= 0) << "drawn in F0h";
    ASSERT_TRUE(s.wait_until([&] { return s.screen().bells() > bells; })) << "the ring sounds";
    s.send("typed-under-the-banner\r");
    ASSERT_TRUE(s.wait_for_text(1, "typed-under-the-banner")) << s.dump();   // cat echoes it
    hotkey(s, LSHIFT_DOWN, LSHIFT_UP, false);
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(0).find("ALARM") == std::string::npos; })) << s.dump();
    EXPECT_TRUE(s.wait_for_text(1, "typed-under-the-banner")) << s.dump();
    s.send("\x04");
    ASSERT_TRUE(s.wait_for_text(23, "Enter command (ESC for none):")) << s.dump();
    s.send("\x1b");
    ASSERT_TRUE(s.wait_for_text(13, "Alarm      OFF")) << s.dump();
    s.send("q");   // no alarm question any more
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_TRUE(s.termios_sane());
}

// The resident session asked to end (its terminal closed, a logout): the shell is ended, then
// the work file is saved as Quit in a pop-up saves it, also with changes made in a pop-up that
// was not left, and the program ends by the signal.
TEST(ClockResidentE2E, ASignalEndsTheShellAndSavesTheWorkFile) {
    for (bool popped_up : {false, true}) {
        SCOPED_TRACE(popped_up ? "in a pop-up" : "idle beside the shell");
        Install in;
        e2e::PtySession s({BIN + "/CHRONTBP"}, in.options);
        ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
        s.send("t");
        ASSERT_TRUE(s.wait_until([&] { return e2e::trimmed(s.row_text(1)) == "$"; })) << s.dump();
        s.send("echo $$ > shell.pid\r");
        ASSERT_TRUE(s.wait_until([&] { return in.dir.size("shell.pid") > 0; })) << s.dump();
        pid_t shell = pid_t(std::stol(in.dir.read("shell.pid")));
        std::filesystem::remove(in.dir.file("CHRONTBP.W01"));
        if (popped_up) {
            ASSERT_TRUE(hotkey(s)) << s.dump();
            s.send("1s");
            ASSERT_TRUE(s.wait_for_text(4, "Clock 1    00:00:01", 4000)) << s.dump();
        }
        s.signal(SIGTERM);
        ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
        EXPECT_EQ(s.exit_signal(), SIGTERM);
        EXPECT_NE(::kill(shell, 0), 0) << "the shell has ended";
        ASSERT_EQ(in.dir.size("CHRONTBP.W01"), 799);
        EXPECT_EQ(in.dir.read("CHRONTBP.W01")[79], popped_up ? 1 : 0) << "clock 1";
        EXPECT_FALSE(s.screen().alt_screen());
        EXPECT_TRUE(s.termios_sane());
    }
}

}  // namespace
