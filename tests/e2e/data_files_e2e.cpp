// A data file that is not a regular file, the real executables in a pseudo terminal: a FIFO
// (which held the program in `open` until another one wrote to it) or a symlink to
// /dev/zero (which never ends) in place of the log database, the work file or a help file is
// refused with that file's own message at once, the program ends as it does for such a
// file, and the FIFO or link is left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/e2e/support/install_dir.h"
#include "tests/e2e/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
const std::string BIN = CHRONOTAB_BIN_DIR;

struct refusal_case {
    const char* program;
    const char* argument;       // nullptr: none
    const char* file;           // made a FIFO, or a symlink to /dev/zero
    bool fifo;
    const char* message;        // on the screen at once (nullptr: the program just ends)
    const char* key;            // what acknowledges it ("" when nothing waits)
    int exit_code;
};

const refusal_case CASES[] = {
    {"CTLOGP", nullptr, "CHRONTBP.L01", true, "File I/O error", "\r", 1},
    {"CTLOGP", nullptr, "CHRONTBP.L01", false, "File I/O error", "\r", 1},
    {"CHRONTBP", nullptr, "CHRONTBP.W01", true, "File I/O error", "\r", 1},
    {"CHRONTBP", nullptr, "CHRONTBP.W01", false, "File I/O error", "\r", 1},
    // the help viewer's refusal leaves with the alternate screen before a terminal shows it
    // (so for any refused file); its text is tested in process
    {"KWIDO", "manual", "MANUAL.HLP", true, nullptr, "", 0},
    {"KWIDO", "manual", "MANUAL.HLP", false, nullptr, "", 0},
};

TEST(DataFilesE2E, OnlyRegularFilesAreRead) {
    for (const refusal_case& c : CASES) {
        SCOPED_TRACE(std::string(c.program) + " " + c.file + (c.fifo ? " FIFO" : " -> /dev/zero"));
        testing_support::TempDir dir;
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(dir.file(c.file).c_str(), 0600), 0);
        } else {
            fs::create_symlink("/dev/zero", dir.file(c.file));
        }
        e2e::PtyOptions o;
        o.env = e2e::install_environment(dir.path());
        e2e::set_env(o.env, "COMSPEC", "/bin/sh");
        o.cwd = dir.path();
        std::vector<std::string> argv = {BIN + "/" + c.program};
        if (c.argument)
            argv.push_back(c.argument);
        e2e::PtySession s(argv, o);
        ASSERT_TRUE(s.started());
        if (c.message && !s.wait_for_text(-1, c.message)) {
            ADD_FAILURE() << "no message\n" << s.dump();
            continue;
        }
        if (c.key[0])
            s.send(c.key);
        if (!s.wait_exit()) {
            ADD_FAILURE() << "still running\n" << s.dump();
            continue;
        }
        EXPECT_EQ(s.exit_code(), c.exit_code);
        EXPECT_FALSE(s.screen().alt_screen());
        EXPECT_TRUE(s.termios_sane());
        if (c.fifo) {
            EXPECT_TRUE(fs::is_fifo(dir.file(c.file)));
        } else {
            EXPECT_TRUE(fs::is_symlink(dir.file(c.file)));
        }
    }
}

}  // namespace
