// The installed suite as a new user meets it: `cmake --install` into a fresh prefix, then the
// launcher with neither HVDIR nor COMSPEC set lays out the installation directory under the
// user's home and puts the clock panel on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(Launcher, InstalledSuiteStartsTheClockPanelOnADefaultInstallationDirectory) {
    testing_support::TempDir dir;
    const std::string build = fs::path(CHRONOTAB_BIN_DIR).parent_path().string();
    const std::string prefix = dir.file("prefix");
    std::string install = "cmake --install '" + build + "' --prefix '" + prefix + "' > /dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);

    e2e::PtyOptions o;
    o.env = e2e::base_environment(dir.file(".state"));
    e2e::set_env(o.env, "HOME", dir.file("home"));
    e2e::set_env(o.env, "SHELL", "/bin/sh");
    fs::create_directories(dir.file("home"));
    e2e::PtySession s({prefix + "/bin/chrontbp"}, o);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL", 10000)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(4, "Clock 1    OFF")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_FALSE(s.screen().alt_screen());

    // The installation directory holds links to the programs and help files, and the work
    // file the clock program wrote there.
    const fs::path hvdir = fs::path(dir.file("home")) / ".local/share/chronotab";
    for (const char* name : {"CHRONTBP", "CTLOGP", "HVHELP", "KWIDO", "CTHELP", "CTHELP.HLP", "MAINHELP.HLP"})
        EXPECT_TRUE(fs::is_symlink(hvdir / name)) << name;
    EXPECT_EQ(fs::file_size(hvdir / "CHRONTBP.W01"), 799u);
}

// The command line through the installed launcher, in a terminal: it answers on the terminal's
// normal screen as any command does and never takes the screen (not one escape sequence).
TEST(Launcher, InstalledCommandLineAnswersWithoutTakingTheScreen) {
    testing_support::TempDir dir;
    const std::string build = fs::path(CHRONOTAB_BIN_DIR).parent_path().string();
    const std::string prefix = dir.file("prefix");
    std::string install = "cmake --install '" + build + "' --prefix '" + prefix + "' > /dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);

    e2e::PtyOptions o;
    o.env = e2e::base_environment(dir.file(".state"));
    e2e::set_env(o.env, "HOME", dir.file("home"));
    fs::create_directories(dir.file("home"));
    e2e::PtySession s({prefix + "/bin/chronotab", "status"}, o);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.row_text(0).substr(0, 30), "No clock is running or paused.");
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.dump();
    EXPECT_FALSE(s.screen().alt_screen());
}

}  // namespace
