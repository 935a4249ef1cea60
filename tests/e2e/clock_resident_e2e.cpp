// CHRONTBP resident in a pseudo terminal of a kitty-protocol terminal: TSR gives a shell, the
// hotkey (Ctrl + left Shift, sent as kitty modifier events) pops the panel up over the
// prompt and over a program, Quit puts the shell's screen back exactly, and leaving the
// shell ends the session with the terminal as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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

std::vector<std::string> snapshot(const e2e::PtySession& s) {
    std::vector<std::string> rows;
    for (int r = 0; r < s.screen().rows(); ++r) rows.push_back(s.row_text(r));
    rows.push_back(std::to_string(s.screen().cursor_row()) + "," + std::to_string(s.screen().cursor_col()));
    return rows;
}

// A shell prompt stands alone at the start of the row ("$ " or, for root, "# " after the
// system's own prompt text).
bool prompt_at(const e2e::PtySession& s, int row) {
    std::string t = s.row_text(row);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return !t.empty() && (t.back() == '$' || t.back() == '#');
}

bool any_row(const e2e::PtySession& s, const std::string& text) {
    for (int r = 0; r < s.screen().rows(); ++r)
        if (s.row_text(r).find(text) != std::string::npos) return true;
    return false;
}

TEST(ClockResidentE2E, PopUpsOverThePromptAndOverAProgram) {
    testing_support::TempDir dir;
    e2e::PtyOptions o;
    o.kitty = std::getenv("NOKITTY") == nullptr;
    o.cwd = dir.path();
    o.env = e2e::base_environment(dir.file(".state"));
    e2e::set_env(o.env, "HVDIR", dir.path());
    e2e::set_env(o.env, "COMSPEC", "/bin/bash");
    e2e::set_env(o.env, "SHELL", "/bin/bash");
    e2e::set_env(o.env, "PS1", "$ ");
    e2e::PtySession s({std::string(CHRONOTAB_BIN_DIR) + "/CHRONTBP"}, o);
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
    s.send("t");
    ASSERT_TRUE(s.wait_until([&] { return prompt_at(s, 0); })) << s.dump();
    EXPECT_EQ(dir.size("CHRONTBP.W01"), 799) << "TSR writes the work file";
    s.send("echo hello\r");
    ASSERT_TRUE(s.wait_for_text(1, "hello")) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return prompt_at(s, 2); })) << s.dump();
    s.pump(300);
    std::vector<std::string> before = snapshot(s);

    // Ctrl + right Shift is not the hotkey.
    s.send(CTRL_DOWN);
    s.send(RSHIFT_DOWN);
    s.pump(500);
    s.send(RSHIFT_UP);
    s.send(CTRL_UP);
    s.pump(300);
    EXPECT_FALSE(any_row(s, "CHRONOTAB PERSONAL")) << s.dump();

    // Over the prompt: the pop-up comes through the idle hook; no programs can be run.
    s.send(CTRL_DOWN);
    s.send(LSHIFT_DOWN);
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
    s.send(LSHIFT_UP);
    s.send(CTRL_UP);
    ASSERT_TRUE(s.wait_for_text(16, "[Function currently unavailable]")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(18, "[Function currently unavailable]")) << s.dump();
    s.send("q");   // Quit in a pop-up leaves it as TSR does
    ASSERT_TRUE(s.wait_until([&] { return snapshot(s) == before; })) << s.dump();

    // Over a program: through the keyboard hook, and the OS Gateway works.
    s.send("cat\r");
    ASSERT_TRUE(s.wait_for_text(2, " cat")) << s.dump();
    s.pump(300);
    before = snapshot(s);
    s.send(CTRL_DOWN);
    s.send(LSHIFT_DOWN);
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
    s.send(LSHIFT_UP);
    s.send(CTRL_UP);
    ASSERT_TRUE(s.wait_for_text(16, "Run CTLOG Data Base Manager")) << s.dump();
    s.send("o");
    ASSERT_TRUE(s.wait_for_text(23, "Enter command (ESC for none):")) << s.dump();
    s.send("echo gateway-ran\r");
    ASSERT_TRUE(s.wait_for_text(-1, "gateway-ran")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(23, "Enter command (ESC for none):")) << s.dump();
    s.send("\x1b");
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(23, "Select FUNCTION with")) << s.dump();
    s.send("t");   // TSR leaves the pop-up
    ASSERT_TRUE(s.wait_until([&] { return snapshot(s) == before; })) << s.dump();
    s.send("typed\r");
    ASSERT_TRUE(s.wait_for_text(4, "typed")) << s.dump();   // cat echoes the line back
    s.send("\x04");
    ASSERT_TRUE(s.wait_until([&] { return prompt_at(s, 5); })) << s.dump();
    s.send("exit\r");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_TRUE(s.termios_sane());
    EXPECT_EQ(s.screen().kitty_depth(), 0);
}

}  // namespace
