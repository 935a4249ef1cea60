// The installed suite as a new user meets it: `cmake --install` into a fresh prefix, then the
// launchers with neither HVDIR nor COMSPEC set. They lay out the installation directory under
// the user's home and put a program on the screen, answer --help and --version without
// taking the screen, and let the help viewer find a help file where the user names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/support/install_dir.h"
#include "tests/e2e/support/log_fixture.h"
#include "tests/e2e/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const char* const COMMANDS[] = {"chronotab", "chrontbp", "ctlogp", "kwido", "cthelp", "hvhelp"};

// The suite installed into dir/prefix, and a user whose home is dir/home.
struct Installed {
    testing_support::TempDir dir;
    std::string prefix = dir.file("prefix");
    bool ok = false;

    Installed() {
        const std::string build = fs::path(CHRONOTAB_BIN_DIR).parent_path().string();
        std::string install = "cmake --install '" + build + "' --prefix '" + prefix + "' > /dev/null";
        ok = std::system(install.c_str()) == 0;
        fs::create_directories(dir.file("home"));
    }
    std::string bin(const std::string& command) const { return prefix + "/bin/" + command; }
    fs::path hvdir() const { return fs::path(dir.file("home")) / ".local/share/chronotab"; }
    e2e::PtyOptions options(const std::string& cwd = "") const {
        e2e::PtyOptions o;
        o.env = e2e::base_environment(dir.file(".state"));
        e2e::set_env(o.env, "HOME", dir.file("home"));
        e2e::set_env(o.env, "SHELL", "/bin/sh");
        o.cwd = cwd;
        return o;
    }
};

TEST(Launcher, InstalledSuiteStartsTheClockPanelOnADefaultInstallationDirectory) {
    Installed in;
    ASSERT_TRUE(in.ok);
    e2e::PtySession s({in.bin("chrontbp")}, in.options());
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text(0, "CHRONOTAB PERSONAL", 10000)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(4, "Clock 1    OFF")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_FALSE(s.screen().alt_screen());

    // The installation directory holds links to the programs and help files, and the work
    // file the clock program wrote there.
    for (const char* name : {"CHRONTBP", "CTLOGP", "HVHELP", "KWIDO", "CTHELP", "CTHELP.HLP", "MAINHELP.HLP"})
        EXPECT_TRUE(fs::is_symlink(in.hvdir() / name)) << name;
    EXPECT_EQ(fs::file_size(in.hvdir() / "CHRONTBP.W01"), 799u);
}

// ctlogp before the first timing was filed: it says there is no log database yet and how one
// is made, on the terminal and at once; with one, the log manager opens it.
TEST(Launcher, TheLogManagerWithoutADatabaseSaysHowOneIsMade) {
    Installed in;
    ASSERT_TRUE(in.ok);
    {
        e2e::PtySession s({in.bin("ctlogp")}, in.options());
        ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
        EXPECT_EQ(s.exit_code(), 1);
        EXPECT_NE(s.output().find("ctlogp: there is no log database (CHRONTBP.L01) in " + in.hvdir().string() + " yet."),
                  std::string::npos) << s.dump();
        EXPECT_NE(s.output().find("files its first timing"), std::string::npos) << s.dump();
        EXPECT_EQ(s.output().find("\x1b[?1049h"), std::string::npos) << "took the screen";
    }
    testing_support::TempDir scratch;
    scratch.write("db", e2e::log_database({{"12/01/26", "01:00:00", "Planning", "ABC   "}}));
    fs::copy_file(scratch.file("db"), in.hvdir() / "chrontbp.l01");   // found whatever its case
    e2e::PtySession s({in.bin("chronotab"), "CTLOGP"}, in.options());
    ASSERT_TRUE(s.wait_for_text(1, "CTLOG DATA BASE MANAGER", 10000)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(3, "Total Records: 1")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
}

// --help and --version of every command (and of a program named to chronotab): the usual
// first line on the terminal, exit code 0, no alternate screen, no installation directory.
TEST(Launcher, EveryCommandAnswersHelpAndVersionWithoutTakingTheScreen) {
    Installed in;
    ASSERT_TRUE(in.ok);
    struct Case { std::vector<std::string> args; std::string first_line, last_line; };
    std::vector<Case> cases = {
        {{"chronotab", "CTLOGP", "--help"}, "Usage: ctlogp", "See ctlogp(1)."},
        {{"chronotab", "KWIDO", "--version"}, "kwido (Chronotab) " CHRONOTAB_VERSION, ""},
    };
    for (const char* command : COMMANDS) {
        std::string usage = std::string("Usage: ") + command;
        cases.push_back({{command, "--help"}, usage, std::string("See ") + command + "(1)."});
        cases.push_back({{command, "--version"}, std::string(command) + " (Chronotab) " CHRONOTAB_VERSION, ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        std::vector<std::string> argv = c.args;
        argv[0] = in.bin(argv[0]);
        e2e::PtySession s(argv, in.options());
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
        EXPECT_EQ(s.exit_code(), 0);
        const std::string& out = s.output();
        std::string first = out.substr(0, out.find("\r\n"));
        EXPECT_EQ(first.substr(0, c.first_line.size()), c.first_line) << s.dump();
        if (c.first_line.find("Usage") == std::string::npos) {
            EXPECT_EQ(out, c.first_line + "\r\n");   // the version alone
        }
        if (!c.last_line.empty()) {
            EXPECT_NE(s.output().find(c.last_line), std::string::npos) << s.dump();
        }
        EXPECT_EQ(s.output().find("\x1b[?1049h"), std::string::npos) << "took the screen";
        EXPECT_FALSE(fs::exists(in.hvdir())) << "laid out the installation directory";
    }
}

// Each command has its manual page, installed beside it (compressed), with the suite's
// version and no mark-up that man would warn about.
TEST(Launcher, ManualPagesAreInstalledForEveryCommand) {
    Installed in;
    ASSERT_TRUE(in.ok);
    const bool have_groff = std::system("command -v groff > /dev/null 2>&1") == 0;
    for (const char* command : COMMANDS) {
        SCOPED_TRACE(command);
        fs::path page = fs::path(in.prefix) / "share/man/man1" / (std::string(command) + ".1.gz");
        ASSERT_TRUE(fs::is_regular_file(page));
        if (!have_groff) continue;   // the page is there; its mark-up is checked where groff is
        testing_support::TempDir out;
        std::string render = "zcat '" + page.string() + "' | groff -man -ww -Tutf8 > '" + out.file("page") +
                             "' 2> '" + out.file("warnings") + "'";
        ASSERT_EQ(std::system(render.c_str()), 0);
        EXPECT_EQ(out.read("warnings"), "");
        EXPECT_NE(out.read("page").find("Chronotab " CHRONOTAB_VERSION), std::string::npos);
    }
}

// kwido FILE: FILE is read where the user names it, from the user's working directory; a
// name that is not there comes from the suite's help files in the installation directory.
TEST(Launcher, TheHelpViewerFindsAFileWhereTheUserNamesIt) {
    Installed in;
    ASSERT_TRUE(in.ok);
    const std::string work = in.dir.file("work"), own = in.dir.file("own");
    fs::create_directories(work + "/sub");
    fs::create_directories(own);
    auto help = [](const std::string& title) {
        return "07/04/26\n2\n~\n   1  " + title + "\n~\nThe text of " + title + "\n~\n";
    };
    testing_support::TempDir scratch;
    auto put = [&](const std::string& path, const std::string& bytes) {
        scratch.write("f", bytes);
        fs::copy_file(scratch.file("f"), path);
    };
    put(work + "/notes.hlp", help("Notes of my own"));
    put(work + "/sub/deep.hlp", help("Notes one level down"));
    put(own + "/MAINHELP.HLP", help("My main help"));

    struct Case { std::string cwd; std::vector<std::string> args; std::string shown; };
    const Case cases[] = {
        {work, {"notes"}, "Notes of my own"},
        {work, {"NOTES.TXT"}, "Notes of my own"},
        {work, {"sub/deep.hlp"}, "Notes one level down"},
        {in.dir.path(), {"work/notes.hlp"}, "Notes of my own"},
        {in.dir.path(), {work + "/sub/deep"}, "Notes one level down"},
        {work, {"cthelp"}, "CHRONOTAB FOR LINUX -- USER'S MANUAL"},
        {work, {}, "KWIDO HELP VIEWER -- MAIN HELP"},
        {own, {}, "My main help"},                  // the user's own comes first
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {in.bin("kwido")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.cwd + " kwido " + (c.args.empty() ? "" : c.args[0]));
        e2e::PtySession s(argv, in.options(c.cwd));
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.wait_for_text(-1, c.shown, 10000)) << s.dump();
        s.send("q\r");   // leave the menu
        ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
        EXPECT_EQ(s.exit_code(), 0);
    }

    // A file that is in neither place is said on the terminal before any screen is taken.
    const Case missing[] = {
        {work, {"other"}, "kwido: OTHER.HLP: no such help file here or among the suite's in "},
        {work, {"sub/notes"}, "kwido: sub/NOTES.HLP: no such help file"},
        {work, {"nowhere/notes"}, "kwido: nowhere: no such directory"},
    };
    for (const Case& c : missing) {
        SCOPED_TRACE(c.args[0]);
        e2e::PtySession s({in.bin("kwido"), c.args[0]}, in.options(c.cwd));
        ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
        EXPECT_EQ(s.exit_code(), 1);
        EXPECT_NE(s.output().find(c.shown), std::string::npos) << s.dump();
        EXPECT_EQ(s.output().find("\x1b[?1049h"), std::string::npos) << "took the screen";
    }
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
