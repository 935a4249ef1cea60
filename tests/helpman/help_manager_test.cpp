// HVHELP: the menu screen, moving the highlight, the errors of start-up, and running a
// help program from the installation directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "helpman/help_manager.h"
#include "pc/host/os/host_os.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "tests/support/headless_run.h"

using namespace screen;
using namespace helpman;

namespace {

using testing_support::HeadlessRig;
using testing_support::RigOptions;

// The rig with the current directory in a directory of its own ("start" in its temporary
// directory), given back afterwards.
struct ManagerRig {
    // old_cwd is taken in the initializer list, before the body changes the directory. The start
    // directory differs from the installation directory, so a test can tell in which of the two
    // something ran.
    explicit ManagerRig(const RigOptions& options = {}) : rig(options), old_cwd(pc::host::current_dir()) {
        start_dir = rig.dir.path() + "/start";
        pc::host::make_dirs(start_dir);
        pc::host::change_dir(start_dir);
    }
    // The destructor's body runs before the members go, so the process has left the temporary
    // directory by the time rig is destroyed.
    ~ManagerRig() { pc::host::change_dir(old_cwd); }

    HeadlessRig rig;
    std::string old_cwd, start_dir;
    std::vector<std::string> snaps;

    // Rows whose highlight columns are all in reverse video.
    std::vector<int> highlighted() const {
        // Meant for a callback while the menu is up. A row must be wholly 0x70 (highlighted) or
        // wholly 0x0F (plain); a mix fails the test, which catches a highlight moved only in part.
        std::vector<int> rows;
        for (int r = FIRST_MENU_ROW; r <= LAST_MENU_ROW; ++r) {
            bool all = true, none = true;
            for (int c = HIGHLIGHT_LEFT; c <= HIGHLIGHT_RIGHT; ++c) {
                all = all && rig.attr(r, c) == 0x70;
                none = none && rig.attr(r, c) == 0x0F;
            }
            EXPECT_TRUE(all || none) << "row " << r << " half painted";
            if (all) rows.push_back(r);
        }
        return rows;
    }
    // Queues the picture among the keys rather than taking it now: it shows the screen as it
    // stands when the run has worked through the keys before it. Returning the rig lets the script
    // go on in one chain.
    ManagerRig& snap() {
        rig.fe.call([this] { snaps.push_back(text()); });
        return *this;
    }
    std::string text() const {
        std::string out;
        // A row is 80 characters and a newline, so row r, column c stands at r * 81 + c in a snap:
        // row 24, column 2 at 1946.
        for (int r = 0; r < 25; ++r) out += rig.row(r) + "\n";
        return out;
    }
    // A help program in the installation directory: a shell script that notes where it ran.
    void install_program(const std::string& name, int exit_code = 0) {
        // ran.txt is written to the script's current directory: where it turns up, and the path in
        // it, both tell where the program ran.
        rig.dir.write(name, "#!/bin/sh\npwd > ran.txt\nexit " + std::to_string(exit_code) + "\n");
        chmod(rig.dir.file(name).c_str(), 0755);
    }
};

TEST(HelpManager, TemplateAndStartDirectory) {
    ManagerRig m;
    // The highlight starts on QUIT, so ENTER alone leaves.
    m.rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(m.rig.run(hvhelp_main, {"HVHELP"}), 0);
    // The screen is given back at the end; read the template itself.
    uint8_t image[SCREEN_BYTES];
    build_menu_template(image);
    // Text-mode layout: 80 pairs of character and attribute make 160 bytes a row. The attribute of
    // row 12, column 29 is byte 12 * 160 + 29 * 2 + 1 = 1979.
    auto ch = [&](int r, int c) { return image[r * 160 + c * 2]; };
    auto at = [&](int r, int c) { return image[r * 160 + c * 2 + 1]; };
    auto text = [&](int r, int c, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char(ch(r, c + i));
        return s;
    };
    // The frame is made of the PC character set's line-drawing codes, double lines outside and
    // single ones within.
    EXPECT_EQ(ch(0, 0), 0xC9);
    EXPECT_EQ(ch(0, 40), 0xCD);
    EXPECT_EQ(ch(0, 79), 0xBB);
    EXPECT_EQ(text(1, 2, 20), "HALVERN SYSTEMS HELP");
    for (int c = 0; c < 80; ++c) EXPECT_EQ(at(1, c), 0x70) << c;
    EXPECT_EQ(ch(2, 0), 0xCC);
    EXPECT_EQ(ch(2, 79), 0xB9);
    for (int r = 3; r <= 23; ++r) {
        EXPECT_EQ(ch(r, 0), 0xBA) << r;
        EXPECT_EQ(at(r, 79), 0x70) << r;
    }
    EXPECT_EQ(text(4, 2, 33), "Use  \x18 ,  \x19 ,  HOME  and  END  to");
    EXPECT_EQ(at(4, 2), 0x07);
    // A label's reverse video takes in the blank on either side of the key, here columns 6 to 8;
    // the comma at 9 is normal again.
    EXPECT_EQ(at(4, 6), 0x70);   // " ^ " label
    EXPECT_EQ(at(4, 9), 0x07);
    EXPECT_EQ(at(4, 16), 0x70);  // " HOME "
    EXPECT_EQ(text(5, 2, 74), "help, then invoke by pressing  ENTER . Only files in the directory created");
    EXPECT_EQ(at(5, 32), 0x70);
    EXPECT_EQ(text(8, 2, 27), "for additional information.");
    EXPECT_EQ(ch(10, 1), 0xC4);
    // Column 31 carries the line between the names, from column 2, and the descriptions, from
    // column 33.
    EXPECT_EQ(ch(10, 31), 0xC2);
    EXPECT_EQ(ch(15, 31), 0xB3);
    EXPECT_EQ(text(12, 2, 4), "QUIT");
    EXPECT_EQ(at(12, 29), 0x70);
    EXPECT_EQ(text(12, 33, 18), "Leave Help Manager");
    EXPECT_EQ(text(14, 2, 9), "CHRONOTAB");
    EXPECT_EQ(at(14, 2), 0x0F);
    EXPECT_EQ(text(14, 33, 41), "Timekeeping program and data base manager");
    EXPECT_EQ(at(14, 33), 0x07);
    EXPECT_EQ(text(15, 33, 44), "Professional documentation creation programs");
    EXPECT_EQ(ch(24, 0), 0xC8);
    EXPECT_EQ(ch(24, 79), 0xBC);
    // Index 1 belongs to row 14 and index 2 to row 15, the rows that two and three DOWNs from QUIT
    // reach in the tests that run a program.
    EXPECT_STREQ(HELP_PROGRAMS[1], "CTHELP.EXE");
    EXPECT_STREQ(HELP_PROGRAMS[2], "KWIDO.EXE");
}

TEST(HelpManager, MenuShowsTheStartDirectoryOnTheBottomBorder) {
    ManagerRig m;
    // The picture is queued ahead of ENTER, since leaving gives the screen back.
    m.snap().rig.fe.key(pc::KEY_ENTER);
    m.rig.run(hvhelp_main, {"HVHELP"});
    ASSERT_EQ(m.snaps.size(), 1u);
    // The path is expected in DOS form: /tmp/x shows as C:\tmp\x.
    std::string path = "C:" + m.start_dir;
    for (char& c : path)
        if (c == '/') c = '\\';
    std::string row24 = m.snaps[0].substr(24 * 81, 80);
    EXPECT_EQ(row24.substr(2, path.size()), path) << m.snaps[0];
}

TEST(HelpManager, HighlightMovesAndWrapsAround) {
    // The menu rows run from 12 (QUIT) to 20. UP from the first wraps to the last, so three UPs
    // give 20, 19, 18. SPACE moves like DOWN, PGUP and PGDN like HOME and END, and ESC and Ctrl-C
    // go to QUIT.
    struct Case {
        std::vector<uint16_t> keys;
        int row;
    } cases[] = {
        {{}, 12},
        {{pc::KEY_UP}, 20},
        {{pc::KEY_DOWN}, 13},
        {{pc::KEY_SPACE, pc::KEY_SPACE}, 14},
        {{pc::KEY_END, pc::KEY_DOWN}, 12},
        {{pc::KEY_END, pc::KEY_SPACE}, 12},
        {{pc::KEY_PGDN}, 20},
        {{pc::KEY_END, pc::KEY_END}, 20},
        {{pc::KEY_END, pc::KEY_HOME}, 12},
        {{pc::KEY_DOWN, pc::KEY_PGUP}, 12},
        {{pc::KEY_DOWN, pc::KEY_DOWN, pc::KEY_ESC}, 12},
        {{pc::KEY_UP, pc::KEY_CTRL_C}, 12},
        {{pc::KEY_UP, pc::KEY_UP, pc::KEY_UP}, 18},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so every one starts with the highlight on row 12.
        ManagerRig m;
        for (uint16_t k : c.keys) m.rig.fe.key(k);
        std::vector<int> rows;
        // Queued after the case's keys and before the ones that leave, so it sees where the
        // highlight came to rest.
        m.rig.fe.call([&] { rows = m.highlighted(); });
        m.rig.fe.key(pc::KEY_ESC).key(pc::KEY_ENTER);   // ESC goes to QUIT, ENTER leaves
        EXPECT_EQ(m.rig.run(hvhelp_main, {"HVHELP"}), 0);
        EXPECT_EQ(rows, std::vector<int>{c.row}) << c.keys.size() << " keys";
        EXPECT_TRUE(m.rig.fe.bells.empty());
    }
}

TEST(HelpManager, EscDoesNotLeaveAndOtherKeysRing) {
    ManagerRig m;
    m.rig.fe.key(pc::KEY_ESC).key(pc::ascii_key('x')).key(pc::KEY_F1);
    // No key in the script leaves the menu, so the run ends with the manager still waiting, which
    // gives -1.
    EXPECT_EQ(m.rig.run(hvhelp_main, {"HVHELP"}), -1) << "still waiting for a key";
    // One ring each for 'x' and F1; ESC moves to QUIT without a sound.
    EXPECT_EQ(m.rig.fe.bells.size(), 2u);
}

TEST(HelpManager, MissingHelpProgramShowsTheNotFoundMessageAndKeepsTheHighlight) {
    ManagerRig m;
    std::vector<int> rows;
    // Two DOWNs select row 14, whose help program this test doesn't install.
    m.rig.fe.key(pc::KEY_DOWN).key(pc::KEY_DOWN).key(pc::KEY_ENTER);
    // The first picture is the message; ESC and a space follow, and the second picture must show
    // it still there.
    m.snap().rig.fe.key(pc::KEY_ESC).key(pc::ascii_key(' '));
    m.snap().rig.fe.key(pc::KEY_ENTER);
    m.snap().rig.fe.call([&] { rows = m.highlighted(); });
    // HOME first: the highlight is still on row 14, where ENTER would only bring the message back.
    m.rig.fe.key(pc::KEY_HOME).key(pc::KEY_ENTER);
    EXPECT_EQ(m.rig.run(hvhelp_main, {"HVHELP"}), 0);
    ASSERT_EQ(m.snaps.size(), 3u);
    for (int i = 0; i < 2; ++i) {   // the message waits for ENTER alone
        const std::string& s = m.snaps[size_t(i)];
        // The newline and border code in the pattern pin the text to the left edge of its row.
        EXPECT_NE(s.find("\n\xBA Help file for this selection not found in Halvern Systems directory or"), std::string::npos) << s;
        EXPECT_NE(s.find("\n\xBA has been renamed. If you have ordered this product, see HELP manual"), std::string::npos);
        EXPECT_NE(s.find("\n\xBA discussion on installation or contact Halvern Systems."), std::string::npos);
        // Row 8, column 60.
        EXPECT_EQ(s.substr(8 * 81 + 60, 13), " Press ENTER ");
        EXPECT_EQ(s.find("HVINSTAL"), std::string::npos) << "the instruction box is cleared";
    }
    EXPECT_NE(m.snaps[2].find("HVINSTAL"), std::string::npos) << "the menu is back";
    EXPECT_EQ(rows, std::vector<int>{14});
}

TEST(HelpManager, RunsTheHelpProgramInTheInstallationDirectory) {
    ManagerRig m;
    // Installed without the .EXE of the program table. The exit code 3 must not matter: the
    // manager's own result below is still 0.
    m.install_program("CTHELP", 3);
    std::vector<int> rows;
    uint8_t press_attr = 0;
    m.rig.fe.key(pc::KEY_DOWN).key(pc::KEY_DOWN).key(pc::KEY_ENTER);
    // Read while the manager waits after the program; later the menu is drawn over this place.
    m.snap().rig.fe.call([&] { press_attr = m.rig.attr(24, 33); });
    m.rig.fe.key(pc::ascii_key('x')).key(pc::KEY_ESC);   // only ENTER goes back
    m.snap().rig.fe.key(pc::KEY_ENTER);
    m.rig.fe.call([&] { rows = m.highlighted(); });
    m.snap().rig.fe.key(pc::KEY_ESC).key(pc::KEY_ENTER);
    EXPECT_EQ(m.rig.run(hvhelp_main, {"HVHELP"}), 0);
    // pwd ends its line with a newline, hence the one added here.
    EXPECT_EQ(m.rig.dir.read("ran.txt"), m.rig.dir.path() + "\n") << "run from the installation directory";
    ASSERT_EQ(m.snaps.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        // 33 blanks and the 13 characters of the label make the 46 compared; the missing title in
        // the next check shows that the menu was cleared away.
        EXPECT_EQ(m.snaps[size_t(i)].substr(24 * 81, 46), std::string(33, ' ') + " PRESS ENTER ") << m.snaps[size_t(i)];
        EXPECT_EQ(m.snaps[size_t(i)].find("HALVERN"), std::string::npos);
    }
    EXPECT_EQ(press_attr, 0xF0) << "blinking reverse video";
    EXPECT_NE(m.snaps[2].find("HALVERN SYSTEMS HELP"), std::string::npos);
    EXPECT_EQ(rows, std::vector<int>{14});
    EXPECT_EQ(pc::host::current_dir(), m.start_dir) << "the starting directory comes back at the end";
}

TEST(HelpManager, NoCommandInterpreterIsAnOperatingSystemError) {
    RigOptions o;
    // The help program is installed, so what fails is starting it without a command interpreter,
    // not finding it.
    o.set_comspec = false;
    ManagerRig m(o);
    m.install_program("CTHELP");
    m.rig.fe.key(pc::KEY_DOWN).key(pc::KEY_DOWN).key(pc::KEY_ENTER);
    m.snap().rig.fe.key(pc::KEY_ENTER);
    // This error ends the manager with 1 after ENTER, unlike a missing help program, which leads
    // back to the menu.
    EXPECT_EQ(m.rig.run(hvhelp_main, {"HVHELP"}), 1);
    ASSERT_EQ(m.snaps.size(), 1u);
    // Row 6, column 2: the place where the start-up errors begin too.
    EXPECT_EQ(m.snaps[0].substr(6 * 81 + 2, 34), "Operating system error encountered") << m.snaps[0];
    EXPECT_EQ(m.snaps[0].substr(9 * 81 + 57, 21), " Press ENTER to exit ");
    EXPECT_NE(m.snaps[0].find("CHRONOTAB"), std::string::npos) << "shown over the menu";
    EXPECT_FALSE(m.rig.dir.exists("ran.txt"));
    EXPECT_EQ(pc::host::current_dir(), m.start_dir);
}

TEST(HelpManager, ProgramFoundByItsDosNameToo) {
    ManagerRig m;
    // The program table has KWIDO.EXE in capitals; the lower-case file name must be found as well.
    m.install_program("kwido.exe");
    m.rig.fe.key(pc::KEY_DOWN).key(pc::KEY_DOWN).key(pc::KEY_DOWN).key(pc::KEY_ENTER);
    // The first ENTER answers the prompt after the program; HOME and ENTER then leave through
    // QUIT.
    m.rig.fe.key(pc::KEY_ENTER).key(pc::KEY_HOME).key(pc::KEY_ENTER);
    EXPECT_EQ(m.rig.run(hvhelp_main, {"HVHELP"}), 0);
    EXPECT_TRUE(m.rig.dir.exists("ran.txt"));
}

TEST(HelpManager, StartUpErrors) {
    struct Case {
        const char* what;
        RigOptions options;
        std::vector<std::string> message;   // rows 6 on
    };
    RigOptions unset;
    unset.set_hvdir = false;
    RigOptions empty;
    empty.extra_env = {"HVDIR="};
    RigOptions too_long;
    // "C:\" is 3 characters, and 62 more make 65, one above the longest that is accepted.
    too_long.extra_env = {"HVDIR=C:\\" + std::string(62, 'A')};   // 65 characters
    Case cases[] = {
        {"HVDIR unset", unset,
         {"Your system hasn't been installed with an environment variable to point to",
          "the directory containing your Halvern Systems products. See HELP manual", "to properly install."}},
        {"HVDIR empty", empty, {"Your system hasn't been installed with an environment variable to point to"}},
        {"HVDIR of 65 characters", too_long, {"Environment variable too long for operating system"}},
    };
    for (const Case& c : cases) {
        ManagerRig m(c.options);
        // Neither key may dismiss the message, so the pictures before and after them must both
        // show it.
        m.snap().rig.fe.key(pc::ascii_key('x')).key(pc::KEY_ESC);
        m.snap().rig.fe.key(pc::KEY_ENTER);
        EXPECT_EQ(m.rig.run(hvhelp_main, {"HVHELP"}), 1) << c.what;
        ASSERT_EQ(m.snaps.size(), 2u);
        for (const std::string& s : m.snaps) {
            for (size_t i = 0; i < c.message.size(); ++i)
                EXPECT_EQ(s.substr((6 + i) * 81 + 2, c.message[i].size()), c.message[i]) << c.what << "\n" << s;
            EXPECT_EQ(s.substr(9 * 81 + 57, 21), " Press ENTER to exit ") << c.what;
            EXPECT_EQ(s.find("HVINSTAL"), std::string::npos);
        }
        EXPECT_EQ(m.rig.attr(12, 2), 0x07) << "the screen was given back (blank)";
        EXPECT_EQ(pc::host::current_dir(), m.start_dir) << c.what;
    }
    // The highlight is taken off for the message.
    ManagerRig m(unset);
    // Starts out non-empty, so the check for no highlighted rows fails if the callback never ran.
    std::vector<int> rows = {0};
    m.rig.fe.call([&] { rows = m.highlighted(); }).key(pc::KEY_ENTER);
    m.rig.run(hvhelp_main, {"HVHELP"});
    EXPECT_TRUE(rows.empty());
}

// Any starting directory works; one too long for the bottom border shows its end there, and
// the help manager goes back to it at the end, after a help program ran elsewhere.
TEST(HelpManager, StartingDirectoryOfAnyLength) {
    // With 70 characters in the last component the path is too long for the border; with 8 it is
    // expected to fit whole.
    struct Case {
        int length;        // of the last path component
        bool clipped;
    } cases[] = {{70, true}, {8, false}};
    for (const Case& c : cases) {
        ManagerRig m;
        m.install_program("CTHELP");
        std::string deep = m.start_dir + "/" + std::string(size_t(c.length), 'D');
        pc::host::make_dirs(deep);
        // Moves on from the rig's own start directory before the run, so the deep one is what the
        // manager starts in and has to return to.
        pc::host::change_dir(deep);
        // The picture is of the first menu. After it the help program runs, and the second ENTER
        // answers its prompt.
        m.snap().rig.fe.key(pc::KEY_DOWN).key(pc::KEY_DOWN).key(pc::KEY_ENTER).key(pc::KEY_ENTER);
        m.rig.fe.key(pc::KEY_HOME).key(pc::KEY_ENTER);
        EXPECT_EQ(m.rig.run(hvhelp_main, {"HVHELP"}), 0) << c.length;
        ASSERT_EQ(m.snaps.size(), 1u);
        const std::string& s = m.snaps[0];
        EXPECT_NE(s.find("HVINSTAL"), std::string::npos) << "the menu, no error\n" << s;
        const std::string border = s.substr(24 * 81, 80);
        std::string dos_path = "C:" + deep;
        for (char& ch : dos_path) ch = ch == '/' ? '\\' : ch;
        if (c.clipped) {
            // Three dots and the last 74 characters fill columns 2 to 78, which leaves column 79
            // for the corner.
            EXPECT_EQ(border.substr(2, 3 + 74), "..." + dos_path.substr(dos_path.size() - 74)) << border;
            EXPECT_EQ(uint8_t(border[79]), 0xBC) << "the corner stays";
        } else {
            EXPECT_EQ(border.substr(2, dos_path.size()), dos_path) << border;
        }
        EXPECT_TRUE(m.rig.dir.exists("ran.txt")) << "the help program ran";
        EXPECT_EQ(pc::host::current_dir(), deep) << "back in the starting directory";
    }
}

TEST(HelpManager, InstallationDirectoryOfSixtyFourCharactersIsAccepted) {
    RigOptions o;
    // 3 + 61 = 64 characters, the longest accepted; the start-up errors test has the refusal at
    // 65. The test creates no such directory, and the menu still opens.
    o.extra_env = {"HVDIR=C:\\" + std::string(61, 'A')};
    ManagerRig m(o);
    m.snap().rig.fe.key(pc::KEY_ENTER);
    EXPECT_EQ(m.rig.run(hvhelp_main, {"HVHELP"}), 0);
    ASSERT_EQ(m.snaps.size(), 1u);
    EXPECT_NE(m.snaps[0].find("HVINSTAL"), std::string::npos);
}

TEST(HelpManager, ScreenModeAndCursorAreGivenBack) {
    // The cursor is recorded after the mode is set: a mode change puts it at row 0, column 0.
    struct Case {
        // The mode found at the start, then the one the manager works in, then where the cursor is
        // expected after it ends. Modes 3 and 7 are kept, so the cursor returns to row 5, column
        // 17; 15 and 2 are changed to 7 and 3, and the cursor ends at 0, 0.
        uint8_t mode;
        uint8_t working;
        int row, column;
    } cases[] = {{3, 3, 5, 17}, {7, 7, 5, 17}, {15, 7, 0, 0}, {2, 3, 0, 0}};
    for (const Case& c : cases) {
        ManagerRig m;
        pc::Machine& pcm = m.rig.machine;
        pcm.bda[pc::BDA_VIDEO_MODE] = c.mode;
        pcm.cursor_row[0] = 5;
        pcm.cursor_col[0] = 17;
        pcm.cursor_start = 6;
        pcm.cursor_end = 7;
        uint8_t mode_seen = 0, start_seen = 0;
        // Runs while the menu is up; after the run these fields hold the restored values.
        m.rig.fe.call([&] {
            mode_seen = pcm.bda[pc::BDA_VIDEO_MODE];
            start_seen = pcm.cursor_start;
        });
        m.rig.fe.key(pc::KEY_ENTER);
        EXPECT_EQ(m.rig.run(hvhelp_main, {"HVHELP"}), 0);
        EXPECT_EQ(mode_seen, c.working) << int(c.mode);
        // Bit 5 of the cursor's start line turns it off on PC video hardware.
        EXPECT_EQ(start_seen, 0x20) << "cursor hidden";
        EXPECT_EQ(pcm.bda[pc::BDA_VIDEO_MODE], c.mode);
        EXPECT_EQ(pcm.cursor_row[0], c.row);
        EXPECT_EQ(pcm.cursor_col[0], c.column);
        // The shape must come back in every case, also where a mode change has lost the position.
        EXPECT_EQ(pcm.cursor_start, 6);
    }
}

}  // namespace
