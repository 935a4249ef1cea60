// HVHELP, CTHELP and KWIDO, the real executables in a pseudo terminal: from the help menu
// ENTER on the CHRONOTAB row runs CTHELP from the installation directory, a section of the
// manual is shown and paged, Q goes back to the help menu, QUIT ends it, and the terminal
// is as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/support/install_dir.h"
#include "tests/e2e/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string BIN = CHRONOTAB_BIN_DIR;

// An installation directory as the launcher lays it out: links to the programs, the help
// files beside them.
void lay_out(const testing_support::TempDir& dir) {
    for (const char* program : {"CTHELP", "KWIDO", "HVHELP"})
        std::filesystem::create_symlink(BIN + "/" + program, dir.file(program));
    for (const char* file : {"CTHELP.HLP", "MAINHELP.HLP"})
        std::filesystem::copy_file(BIN + "/" + file, dir.file(file));
}

// The highlight: reverse video on a monochrome terminal, black on grey in colour.
bool highlighted(const e2e::PtySession& s, int row) {
    e2e::CellView c = s.cell(row, 2);
    return c.reverse || c.bg == 7;
}

e2e::PtyOptions options(const testing_support::TempDir& dir, bool kitty) {
    e2e::PtyOptions o;
    o.kitty = kitty;
    o.env = e2e::install_environment(dir.path());
    e2e::set_env(o.env, "COMSPEC", "/bin/sh");
    e2e::set_env(o.env, "CHRONOTAB_PRINTER", "file:" + dir.file("printout.prn"));
    o.cwd = "/";
    return o;
}

void help_manager_runs_the_manual(bool kitty) {
    testing_support::TempDir dir;
    lay_out(dir);
    e2e::PtySession s({BIN + "/HVHELP"}, options(dir, kitty));
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.wait_for_text(1, "HALVERN SYSTEMS HELP")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(14, "CHRONOTAB")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(24, "C:\\")) << "the starting directory on the border\n" << s.dump();

    s.send("\x1b[B");   // Down twice: the CHRONOTAB row
    s.send("\x1b[B");
    ASSERT_TRUE(s.wait_until([&] { return highlighted(s, 14); })) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text(2, "Dedicated Version for File: CTHELP.HLP")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(-1, "ENTER A MENU OPTION (or P for PRINTER): : ")) << s.dump();

    s.send("3\r");      // the clock panel section, 20 lines a screen
    ASSERT_TRUE(s.wait_for_text(-1, "Pause between screens (Y/N)?")) << s.dump();
    s.send("y");
    ASSERT_TRUE(s.wait_for_text(0, "Output of CTHELP.HLP")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(2, "THE CLOCK PANEL")) << s.dump();
    ASSERT_TRUE(s.wait_for_text(22, "[MORE]")) << s.dump();
    s.send(" ");
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(2).find("THE CLOCK PANEL") == std::string::npos &&
                                          s.screen().row_text(22).find("[MORE]") != std::string::npos; }))
        << "the next screen\n" << s.dump();
    s.send("q");        // back to the manual's menu
    ASSERT_TRUE(s.wait_for_text(-1, "CHRONOTAB FOR LINUX -- USER'S MANUAL")) << s.dump();
    s.send("q\r");      // CTHELP ends
    ASSERT_TRUE(s.wait_for_text(24, "PRESS ENTER")) << s.dump();
    // It blinks: shown, hidden, shown again.
    EXPECT_TRUE(s.wait_until([&] { return s.row_text(24).find("PRESS ENTER") == std::string::npos; }, 2000));
    EXPECT_TRUE(s.wait_for_text(24, "PRESS ENTER", 2000));
    s.send("x");        // only ENTER goes back
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text(1, "HALVERN SYSTEMS HELP")) << s.dump();
    EXPECT_TRUE(highlighted(s, 14)) << "the CHRONOTAB row is still highlighted\n" << s.dump();

    s.send("\x1b");     // ESC: to QUIT; ENTER leaves
    ASSERT_TRUE(s.wait_until([&] { return highlighted(s, 12); })) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_FALSE(s.screen().alt_screen()) << "the terminal is back on its own screen";
    EXPECT_TRUE(s.screen().cursor_visible());
    EXPECT_TRUE(s.termios_sane());
}

TEST(HelpE2E, HelpManagerRunsTheManualOnALegacyTerminal) { help_manager_runs_the_manual(false); }
TEST(HelpE2E, HelpManagerRunsTheManualOnAKittyTerminal) { help_manager_runs_the_manual(true); }

// A key without a function rings the bell and moves nothing: the menu stays where it was
// drawn, and the highlight goes on from the row it was on.
TEST(HelpE2E, BellOfTheHelpManagerMovesNothing) {
    testing_support::TempDir dir;
    lay_out(dir);
    e2e::PtySession s({BIN + "/HVHELP"}, options(dir, false));
    ASSERT_TRUE(s.wait_for_text(14, "CHRONOTAB")) << s.dump();
    s.send("\x1b[B\x1b[B");
    ASSERT_TRUE(s.wait_until([&] { return highlighted(s, 14); })) << s.dump();
    s.send("x");
    ASSERT_TRUE(s.wait_until([&] { return s.screen().bells() > 0; })) << s.dump();
    s.send("\x1b[B");
    EXPECT_TRUE(s.wait_until([&] { return highlighted(s, 15) && !highlighted(s, 14); }, 2000)) << s.dump();
    EXPECT_NE(s.row_text(1).find("HALVERN SYSTEMS HELP"), std::string::npos) << s.dump();
    EXPECT_NE(s.row_text(15).find("KWIDO DOCUMENTATION"), std::string::npos) << s.dump();
    s.send("\x1b");
    ASSERT_TRUE(s.wait_until([&] { return highlighted(s, 12); })) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
}

// Started from a directory deeper than DOS could name: the menu, the directory's end on the
// bottom border, and the end with code 0.
TEST(HelpE2E, HelpManagerStartsFromALongWorkingDirectory) {
    testing_support::TempDir dir;
    lay_out(dir);
    const std::string deep = dir.file(std::string(40, 'a') + "/" + std::string(40, 'b'));
    std::filesystem::create_directories(deep);
    e2e::PtyOptions o = options(dir, false);
    o.cwd = deep;
    e2e::PtySession s({BIN + "/HVHELP"}, o);
    ASSERT_TRUE(s.wait_for_text(24, "\u2550..." + std::string(33, 'a') + "\\" + std::string(40, 'b') + "\u255d"))
        << s.dump();
    EXPECT_NE(s.row_text(4).find("to highlight the product"), std::string::npos) << s.dump();
    EXPECT_EQ(s.screen().row_text(6).find("Unspecified error"), std::string::npos) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
}

// Help text as the console shows it: a tab moves to the next eighth column, a zero byte is a
// blank and the rest of its line still shows.
// The usage text and the refusal of a file, by the real programs from a directory with a
// help file: each ends at once with exit code 0, never reaches the menu, and its words stay
// on the terminal after it.
TEST(HelpE2E, UsageAndRefusalThroughTheRealProgram) {
    struct end_case { const char* program; const char* argument; std::vector<const char*> lines; };
    const end_case cases[] = {
        {"KWIDO", "?", {"KWIDO.COM displays special menu-driven text files whose names end with \".HLP\".",
                        "    KWIDO B:FILENAME"}},
        {"KWIDO", "tabs?", {"You MUST be in the same default directory as the text file. Examples:"}},
        {"KWIDO", "../tabs", {"Optional drive (but not PC/MS-DOS subdirectory or CP/M user area)"}},
        {"KWIDO", "*.hlp", {"For DEFAULT help file (MAINHELP.HLP), simply type..."}},
        {"KWIDO", "missing", {"MISSING.HLP not found or contains format error",
                              "Type \"KWIDO ?\" for kwido help, or notify system operator of problem..."}},
        {"KWIDO", "broken", {"BROKEN.HLP not found or contains format error"}},
        {"CTHELP", "", {"CTHELP.HLP not found or contains format error", "This is a dedicated version of KWIDO",
                        "then from that directory type: CTHELP"}},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.argument);
        testing_support::TempDir dir;
        dir.write("TABS.HLP", "01/02/26\r\n2\r\n~\r\n 1  Tabs\r\n~\r\nA\r\n~\r\n");
        dir.write("BROKEN.HLP", "01/02/26\r\nnot a count\r\n");
        e2e::PtyOptions o = options(dir, false);
        o.cwd = dir.path();
        std::vector<std::string> argv = {BIN + "/" + c.program};
        if (*c.argument) argv.push_back(c.argument);
        e2e::PtySession s(argv, o);
        ASSERT_TRUE(s.wait_exit()) << s.dump();
        EXPECT_EQ(s.exit_code(), 0);
        for (const char* line : c.lines) EXPECT_TRUE(s.wait_for_text(-1, line, 1000)) << line << "\n" << s.dump();
        EXPECT_EQ(s.output().find("ENTER A MENU OPTION"), std::string::npos) << s.dump();
        EXPECT_TRUE(s.termios_sane());
    }
}

TEST(HelpE2E, KwidoShowsTabsAndZeroBytesAsTheConsoleDoes) {
    testing_support::TempDir dir;
    using namespace std::string_literals;
    dir.write("TABS.HLP", "01/02/26\r\n2\r\n~\r\n 1  Tabs\r\n~\r\nA\tB\tC\r\nLeft\0Right\r\nIn\tthe\0end\r\n~\r\n"s);
    e2e::PtyOptions o = options(dir, false);
    o.cwd = dir.path();
    e2e::PtySession s({BIN + "/KWIDO", "tabs"}, o);
    ASSERT_TRUE(s.wait_for_text(-1, "ENTER A MENU OPTION: ")) << s.dump();
    s.send("1");
    ASSERT_TRUE(s.wait_for_text(-1, "Pause between screens (Y/N)?")) << s.dump();
    s.send("n");
    ASSERT_TRUE(s.wait_for_text(-1, "[ANY KEY]")) << s.dump();
    EXPECT_EQ(e2e::trimmed(s.row_text(2)), "A       B       C") << s.dump();
    EXPECT_EQ(e2e::trimmed(s.row_text(3)), "Left Right") << s.dump();
    EXPECT_EQ(e2e::trimmed(s.row_text(4)), "In      the end") << s.dump();
    s.send(" ");
    ASSERT_TRUE(s.wait_for_text(-1, "ENTER A MENU OPTION: ")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
}

// What a help program writes on its way out stands on the user's own screen after it ends,
// under what the shell showed there, banner first, with the cursor on the row below: the
// usage text (asked for, or for a refused name), a missing file, the default file missing,
// the dedicated build's file missing.
TEST(HelpE2E, LastWordsStayOnTheUsersScreen) {
    const std::vector<std::string> usage = {
        "KWIDO.COM displays special menu-driven text files whose names end with \".HLP\".",
        "You MUST be in the same default directory as the text file. Examples:",
        "To use FILENAME.HLP, type...",
        "    KWIDO FILENAME",
        "Optional drive (but not PC/MS-DOS subdirectory or CP/M user area)",
        "may be specified...",
        "    KWIDO B:FILENAME",
        "For DEFAULT help file (MAINHELP.HLP), simply type...",
        "    KWIDO"};
    const std::string kwido_help = "Type \"KWIDO ?\" for kwido help, or notify system operator of problem...";
    struct Case {
        std::vector<std::string> argv;    // the program and its arguments
        std::vector<std::string> last;    // the last lines on the screen, in order
    } cases[] = {
        {{"KWIDO", "?"}, usage},
        {{"KWIDO", "DOCS\\MANUAL"}, usage},
        {{"KWIDO", "missing"}, {"MISSING.HLP not found or contains format error", kwido_help}},
        {{"KWIDO"},
         {"Default text file (MAINHELP.HLP) in use", "(Invoke program with \"KWIDO ?\" for other options)", "",
          "MAINHELP.HLP not found or contains format error", kwido_help}},
        {{"CTHELP"},
         {"CTHELP.HLP not found or contains format error", "This is a dedicated version of KWIDO",
          "Place CTHELP and CTHELP.HLP in the same directory,", "then from that directory type: CTHELP"}},
    };
    for (const Case& c : cases) {
        testing_support::TempDir dir;   // no help file in it
        std::string typed = "$";
        std::vector<std::string> argv;
        for (const std::string& a : c.argv) {
            typed += " " + a;
            argv.push_back(argv.empty() ? BIN + "/" + a : a);
        }
        e2e::PtyOptions o = options(dir, false);
        o.cwd = dir.path();
        o.screen_before = "$ ls\r\n" + typed + "\r\n";
        e2e::PtySession s(argv, o);
        ASSERT_TRUE(s.wait_exit()) << typed << "\n" << s.dump();
        EXPECT_EQ(s.exit_code(), 0);
        EXPECT_FALSE(s.screen().alt_screen());
        const std::vector<std::string> lines = s.lines();
        ASSERT_GE(lines.size(), 3 + c.last.size()) << typed << "\n" << s.dump();
        EXPECT_EQ(lines[0], "$ ls") << s.dump();
        EXPECT_EQ(lines[1], typed) << s.dump();
        EXPECT_EQ(lines[2].substr(0, 40), "  KWIDO  MS-DOS/PC-DOS Extended Version ") << s.dump();
        EXPECT_TRUE(s.cell(2, 4).reverse) << "the banner in reverse video";
        const std::vector<std::string> tail(lines.end() - long(c.last.size()), lines.end());
        EXPECT_EQ(tail, c.last) << typed << "\n" << s.dump();
        EXPECT_EQ(s.screen().cursor_row(), int(lines.size())) << typed << ": the cursor below the text";
        EXPECT_EQ(s.screen().cursor_col(), 0);
        EXPECT_TRUE(s.termios_sane());
    }
}

// Run from the help manager, a help program's last words stand on the screen until ENTER
// takes the menu back.
TEST(HelpE2E, LastWordsOfAHelpProgramStandUnderTheHelpManager) {
    testing_support::TempDir dir;
    lay_out(dir);
    std::filesystem::remove(dir.file("CTHELP.HLP"));
    e2e::PtySession s({BIN + "/HVHELP"}, options(dir, false));
    ASSERT_TRUE(s.wait_for_text(14, "CHRONOTAB")) << s.dump();
    s.send("\x1b[B\x1b[B");
    ASSERT_TRUE(s.wait_until([&] { return highlighted(s, 14); })) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text(24, "PRESS ENTER")) << s.dump();
    EXPECT_TRUE(s.wait_for_text(0, "  KWIDO  MS-DOS/PC-DOS Extended Version", 1000)) << s.dump();
    EXPECT_TRUE(s.wait_for_text(-1, "CTHELP.HLP not found or contains format error", 1000)) << s.dump();
    EXPECT_TRUE(s.wait_for_text(-1, "then from that directory type: CTHELP", 1000)) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_for_text(1, "HALVERN SYSTEMS HELP")) << s.dump();
    s.send("\x1b");
    ASSERT_TRUE(s.wait_until([&] { return highlighted(s, 12); })) << s.dump();
    s.send("\r");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
}

TEST(HelpE2E, KwidoPrintsASectionToTheConfiguredFile) {
    testing_support::TempDir dir;
    lay_out(dir);
    e2e::PtyOptions o = options(dir, false);
    o.cwd = dir.path();
    e2e::PtySession s({BIN + "/KWIDO"}, o);
    ASSERT_TRUE(s.wait_for_text(2, "Default text file (MAINHELP.HLP) in use")) << s.dump();
    s.send("p");
    ASSERT_TRUE(s.wait_for_text(-1, "(or S for SCREEN)")) << s.dump();
    s.send("1");
    ASSERT_TRUE(s.wait_for_text(-1, "then press any key...")) << s.dump();
    s.send(" ");
    ASSERT_TRUE(s.wait_for_text(-1, "Pause between pages (Y/N)?")) << s.dump();
    s.send("n");
    ASSERT_TRUE(s.wait_for_text(-1, "[ANY KEY]")) << s.dump();
    s.send(" ");
    ASSERT_TRUE(s.wait_for_text(-1, "(Output directed to SCREEN)")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit()) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    std::string printed = dir.read("printout.prn");
    EXPECT_EQ(printed.substr(0, 6), "\r\n\r\n\r\n");
    EXPECT_NE(printed.find("KWIDO Help Viewer -- Main Help (06/02/25) -- Page 1 -- Section: 1\r\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("READING HELP WITH KWIDO\r\n"), std::string::npos);
    EXPECT_EQ(printed.substr(printed.size() - 3), "\x0C\r\n");
}

}  // namespace
