// Runs a real executable in a pseudo terminal of a given size and reads what it draws
// through VtScreen, the tests' terminal emulator. Waits are for screen content with a
// deadline, never fixed sleeps.
//
//   e2e::PtyOptions o;
//   o.env = e2e::base_environment(dir.path());     // TERM, LANG, PATH, HOME, XDG_STATE_HOME
//   o.kitty = true;                                 // answer the kitty keyboard query
//   e2e::PtySession s({probe_path, "/T"}, o);
//   ASSERT_TRUE(s.wait_for_text(0, "Screen kit probe")) << s.dump();
//   s.send("\x1b[A");                               // bytes as a terminal sends them
//   ASSERT_TRUE(s.wait_exit());
//   EXPECT_EQ(s.exit_code(), 0);
//   EXPECT_FALSE(s.screen().alt_screen());
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/support/vt_screen.h"

namespace e2e {

struct PtyOptions {
    int rows = 25, cols = 80;
    bool kitty = false;              // answer CSI ? u like kitty; otherwise like a legacy terminal
    std::vector<std::string> env;    // the child's whole environment ("NAME=value")
    std::string cwd;                 // empty: the test's own
    // What the user's shell left on the terminal before the program starts (bytes for the
    // terminal, "$ KWIDO ?\r\n"): the program's screen after it ends is read against it.
    std::string screen_before;
};

// A small environment for a child: TERM=xterm-256color, LANG=C.UTF-8, PATH and HOME as the
// test has them, and XDG_STATE_HOME=state_dir so the child keeps its state there.
std::vector<std::string> base_environment(const std::string& state_dir);
// Sets or replaces NAME in env.
void set_env(std::vector<std::string>& env, const std::string& name, const std::string& value);

// The exit code of a sanitized program stopped by a finding; no program of the suite uses it.
constexpr int SANITIZER_EXIT_CODE = 86;

class PtySession {
public:
    PtySession(const std::vector<std::string>& argv, const PtyOptions& options);
    ~PtySession();                   // kills the child if it still runs
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }   // the program's process

    // Writes bytes to the program's terminal input.
    void send(std::string_view bytes);
    // While held, the terminal's answers to the program's queries wait (a slow terminal);
    // releasing sends them.
    void hold_replies(bool hold);
    // What the terminal sends for those keys of the numeric keypad (VtScreen::keypad).
    std::string keypad(std::string_view keys);
    // Reads what the program writes for up to timeout_ms (0: only what is there now).
    void pump(int timeout_ms);

    // Waits until the row (-1: any row) contains text; false at the deadline.
    bool wait_for_text(int row, std::string_view text, int timeout_ms = 5000);
    // Waits until cond() holds, reading output meanwhile.
    bool wait_until(const std::function<bool()>& cond, int timeout_ms = 5000);
    // Waits for the program to end (its output all read); false at the deadline.
    bool wait_exit(int timeout_ms = 5000);
    bool exited() const { return exited_; }
    int exit_code() const { return exit_code_; }   // its code, or 128 + the signal that ended it
    int exit_signal() const { return exit_signal_; }

    void resize(int rows, int cols);                // the program gets SIGWINCH
    void signal(int sig);
    // Closes the terminal's side of the pty, as a closed terminal window does: the program
    // sees its terminal hang up. Nothing more is read from it.
    void close_terminal();

    const VtScreen& screen() const { return vt_; }
    std::string row_text(int row) const { return vt_.row_text(row); }
    CellView cell(int row, int col) const { return vt_.cell(row, col); }
    const std::string& output() const { return output_; }   // every byte the program wrote
    // The terminal's modes after the program: canonical input and echo are on again.
    bool termios_sane() const;
    // What the next program to read the terminal (the shell) would get: the bytes queued in
    // its input, taken without waiting (the terminal's modes are left as they were).
    std::string unread_input();
    // The rows of the screen as the user reads them: without trailing blanks, down to the
    // last row that shows anything (after the program: the user's own screen).
    std::vector<std::string> lines() const;
    // The whole screen as text, for failure messages.
    std::string dump() const;
    // What AddressSanitizer and UndefinedBehaviorSanitizer reported from the program and its
    // children so far (empty in a build without them). The session's end fails the running
    // test when there is any: a finding in a sanitized program never passes unseen.
    std::string sanitizer_reports() const;

private:
    void reap(bool wait);
    void settle();                   // reads what follows at once, until a moment passes with nothing

    int master_ = -1;
    int slave_ = -1;                 // kept open so the terminal outlives the program
    pid_t leader_ = -1;              // the session leader that waits for the program
    pid_t pid_ = -1;
    bool exited_ = false;
    int exit_code_ = -1, exit_signal_ = 0;
    VtScreen vt_;
    std::string argv0_;
    std::string output_;
    std::string sanitizer_dir_;      // the sanitizers' log_path is inside it
    bool hold_replies_ = false;
    std::string held_replies_;
};

}  // namespace e2e
