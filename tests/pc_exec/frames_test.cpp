// What the terminal shows equals video memory after every frame: the renderer's changes, fed
// into a terminal emulator, checked cell by cell against each frame presented, over busy runs
// of the programs: the clock panel at work, the help viewer paging a section, and the panel
// popped up over the resident shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/clock.h"
#include "helpview/viewer.h"
#include "pc/cp437.h"
#include "pc/host/front/resident_loop.h"
#include "pc/host/os/host_os.h"
#include "pc/host/front/renderer.h"
#include "pc/keys.h"
#include "pc/machine.h"
#include "tests/pc_exec/test_display.h"
#include "tests/support/temp_dir.h"

using namespace clock_panel;
using namespace helpview;

namespace {

using pc::host::Renderer;

// A display that compares its emulated screen with every frame it draws.
class CheckedDisplay : public pc_exec_test::TestDisplay {
public:
    // The emulator has the same 25 rows and 80 columns as the frames, so check can use one row and
    // column for both video memory and screen.
    CheckedDisplay() : TestDisplay(25, 80) {}

    int frames = 0;
    std::vector<std::string> mismatches;   // the first few, for the failure message

    // The base class has to draw first: check reads screen, which would otherwise still show the
    // previous frame.
    void draw(const pc::Frame& frame, bool anew) override {
        TestDisplay::draw(frame, anew);
        check(frame);
    }

private:
    // Video memory is row by row, two bytes a cell, character then attribute: row 4, column 10 is
    // at (4 * 80 + 10) * 2 = 660, its attribute at 661. Differences are recorded, not asserted, so
    // the program runs on to its end.
    void check(const pc::Frame& frame) {
        ++frames;
        const bool mono = frame.mode == 7;
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                const uint8_t ch = frame.cells[(r * 80 + c) * 2], attr = frame.cells[(r * 80 + c) * 2 + 1];
                // The expected look comes from the renderer's own look_of, so this tests that the
                // look reaches the terminal, not whether look_of chose the right one.
                const Renderer::Look want = Renderer::look_of(ch, attr, mono, true);
                const e2e::CellView got = screen.cell(r, c);
                // Code page 437 has two blanks, 0x20 and 0xFF; both are compared as a plain space.
                const char32_t glyph = want.glyph == 0x20 || want.glyph == 0xFF ? U' ' : pc::cp437_to_unicode(want.glyph);
                bool same = got.ch == glyph;
                if (same && !mono) {
                    // In mode 7 only the glyph is compared. Otherwise the style is unpacked into
                    // the terminal's colour numbers: the background is shifted down four bits, and
                    // BRIGHT adds 8 to the foreground, so 7 becomes 15.
                    const int bg = (want.style & Renderer::BG_MASK) >> 4;
                    const int fg = (want.style & Renderer::FG_MASK) + (want.style & Renderer::BRIGHT ? 8 : 0);
                    // A blank shows no foreground, so only its background has to agree.
                    same = got.bg == bg && (glyph == U' ' || got.fg == fg);
                }
                // The limit of five is shared by cells and cursor over the whole run; frames goes
                // on counting after it is reached.
                if (!same && mismatches.size() < 5)
                    mismatches.push_back("frame " + std::to_string(frames) + " row " + std::to_string(r) + " column " +
                                         std::to_string(c) + ": video " + std::to_string(ch) + "/" +
                                         std::to_string(attr) + ", terminal " + got.text);
            }
        // Bit 0x20 of the cursor's start line hides it. A cursor below row 24 is off the screen,
        // so its visibility is not compared; its position is not compared at all.
        if (screen.cursor_visible() != !(frame.cursor_start & 0x20) && frame.cursor_row < 25 && mismatches.size() < 5)
            mismatches.push_back("frame " + std::to_string(frames) + ": cursor visibility");
    }
};

// One program run in a directory of its own. The order of the members matters: config and the
// environment use dir, and fe keeps a pointer to display, so both must be built before and
// destroyed after their users.
struct ProgramRun {
    testing_support::TempDir dir;
    CheckedDisplay display;
    pc::host::Headless fe{pc::host::HeadlessClock::REAL, &display};
    pc::MachineConfig config;

    ProgramRun() {
        config.state_dir = dir.path() + "/.state";
        config.environment = {"PATH=/usr/bin:/bin", "HOME=" + dir.path(), "HVDIR=" + dir.path(), "PS1=$ "};
        config.child_runner = &pc::host::pty_child_runner();
    }
    int run(int (*entry)(int, char**), const std::vector<std::string>& args) {
        // Only the last entry is looked at, so a test that wants another shell must push its
        // COMSPEC after everything else. A second call finds the entry there and adds none.
        if (config.environment.back().rfind("COMSPEC=", 0) != 0) config.environment.push_back("COMSPEC=/bin/sh");
        // The working directory is left changed on return; each test saves the old one and goes
        // back to it before dir is removed.
        pc::host::change_dir(dir.path());
        // The machine lives only for this call, so config must be complete before it. The display
        // outlives it and can still be read afterwards.
        pc::Machine m(fe, config);
        // Twenty seconds of real time, after which a run that hangs is marked as timed out.
        fe.deadline_us = fe.now_us() + 20000000;
        return pc::run_program(entry, args);
    }
    // The minimum number of frames keeps the test from passing on nothing: a run that drew no
    // frame would have no mismatches either.
    void expect_equal_all_along(int at_least) {
        EXPECT_GE(display.frames, at_least);
        // The message is evaluated only when the expectation fails, so front() is not reached on
        // an empty list.
        EXPECT_TRUE(display.mismatches.empty()) << display.mismatches.front();
        EXPECT_FALSE(fe.timed_out);
    }
};

// The panel: a clock started and running, a note typed, the highlight moved, Quit.
TEST(TerminalFrames, ClockPanelAtWork) {
    ProgramRun r;
    const std::string old_cwd = pc::host::current_dir();
    int stage = 0;
    // A script in stages: each call looks at the screen and types only once the awaited text is
    // there, then moves stage on so that the next call does not send the same keys again.
    r.fe.on_wait = [&] {
        auto& s = r.display.screen;
        switch (stage) {
        case 0:
            if (s.row_text(4).find("Clock 1    OFF") != std::string::npos) {
                r.fe.keys("1s");
                stage = 1;
            }
            break;
        case 1:
            // The clock runs in real time, so this stage takes about two seconds, with the panel
            // redrawing meanwhile.
            if (s.row_text(4).find("Clock 1    00:00:02") != std::string::npos) {
                r.fe.keys("n");
                stage = 2;
            }
            break;
        case 2:
            if (s.row_text(23).find("Enter note") != std::string::npos) {
                r.fe.keys("Paging through the clock panel\r");
                stage = 3;
            }
            break;
        case 3:
            if (s.row_text(4).find("Paging through") != std::string::npos) {
                // All four keys are queued at once, without waiting for the screen between them;
                // Down and then Up move the highlight away and back.
                r.fe.key(pc::KEY_ESC, "\x1b");
                r.fe.key(pc::KEY_DOWN, "\x1b[B");
                r.fe.key(pc::KEY_UP, "\x1b[A");
                r.fe.keys("q");
                stage = 4;
            }
            break;
        default: break;
        }
    };
    EXPECT_EQ(r.run(chrontbp_main, {"CHRONTBP"}), 0);
    pc::host::change_dir(old_cwd);
    // Stage 4 means every awaited screen appeared; an exit code of 0 alone would not show that.
    EXPECT_EQ(stage, 4);
    r.expect_equal_all_along(10);
}

// The help viewer: a section of 45 lines paged by [MORE], then the menu again and Q.
TEST(TerminalFrames, HelpViewerPaging) {
    ProgramRun r;
    const std::string old_cwd = pc::host::current_dir();
    std::string file = "01/02/26\r\n2\r\n~\r\n 1  A long section\r\n~\r\n";
    // The bytes 0x10 and 0xB1 lie outside printable ASCII, so each line also tests the conversion
    // of glyphs to Unicode. With 45 lines the section cannot fit on 25 rows.
    for (int i = 1; i <= 45; ++i) file += "Line " + std::to_string(i) + " of the long section, \x10 and \xB1\r\n";
    file += "~\r\n";
    r.dir.write("LONG.HLP", file);
    int stage = 0;
    r.fe.on_wait = [&] {
        auto& s = r.display.screen;
        bool more = s.row_text(22).find("[MORE]") != std::string::npos;
        switch (stage) {
        case 0:
            if (s.row_text(s.cursor_row()).find("ENTER A MENU OPTION") != std::string::npos) {
                r.fe.keys("1");
                stage = 1;
            }
            break;
        case 1:
            if (s.row_text(s.cursor_row()).find("Pause between screens") != std::string::npos) {
                r.fe.keys("y");
                stage = 2;
            }
            break;
        // Both stages answer one [MORE] each: the first space takes stage from 2 to 3, the second
        // from 3 to 4, where the closing [ANY KEY] is awaited.
        case 2:
        case 3:
            if (more) {
                r.fe.keys(" ");
                ++stage;
            }
            break;
        case 4:
            if (s.row_text(s.cursor_row()).find("[ANY KEY]") != std::string::npos) {
                r.fe.keys(" ");
                stage = 5;
            }
            break;
        case 5:
            if (s.row_text(s.cursor_row()).find("ENTER A MENU OPTION") != std::string::npos) {
                r.fe.keys("q");
                stage = 6;
            }
            break;
        default: break;
        }
    };
    EXPECT_EQ(r.run(kwido_main, {"KWIDO", "long"}), 0);
    pc::host::change_dir(old_cwd);
    EXPECT_EQ(stage, 6);
    r.expect_equal_all_along(5);
}

// The clock panel popped up over the resident shell: the pop-up's frames, a clock started in
// it, and TSR back to the shell, which then ends the session.
TEST(TerminalFrames, PopUpOverTheResidentShell) {
    if (!pc::host::path_exists("/bin/bash")) GTEST_SKIP() << "needs bash for job control";
    ProgramRun r;
    // Pushed last, where run looks for it; otherwise /bin/sh would be added.
    r.config.environment.push_back("COMSPEC=/bin/bash");
    const std::string old_cwd = pc::host::current_dir();
    int stage = 0, frames_before_popup = 0;
    r.fe.on_wait = [&] {
        auto& s = r.display.screen;
        switch (stage) {
        case 0:
            // Whatever prompt the user's shell set up (below the line that names the hotkey):
            // it ends in $ or #.
            if (r.fe.passthrough() && s.row_text(1).find_first_of("$#") != std::string::npos) {
                r.fe.keys("echo hi\r");
                stage = 1;
            }
            break;
        case 1:
            // Row 1 holds the typed command, which contains "hi" too; only row 2 proves that the
            // shell has run it.
            if (s.row_text(2).find("hi") != std::string::npos) {
                // Taken before the hotkey is held, so that the difference at the end leaves out
                // whatever was drawn up to here.
                frames_before_popup = r.display.frames;
                r.fe.hold(pc::HELD_CTRL | pc::HELD_LEFT_SHIFT);
                stage = 2;
            }
            break;
        case 2:
            // With passthrough off the screen is the program's again, not the shell's. The hotkey
            // is then let go before the panel's own keys are typed.
            if (!r.fe.passthrough() && s.row_text(4).find("Clock 1    OFF") != std::string::npos) {
                r.fe.hold(0);
                r.fe.keys("1s");
                stage = 3;
            }
            break;
        case 3:
            if (s.row_text(4).find("Clock 1    00:00:01") != std::string::npos) {
                r.fe.key(pc::KEY_ESC, "\x1b");
                r.fe.keys("t");
                stage = 4;
            }
            break;
        case 4:
            // Both conditions are needed before typing: the shell has the keyboard again, and its
            // earlier output is back where the panel's rows were.
            if (r.fe.passthrough() && s.row_text(2).find("hi") != std::string::npos) {
                r.fe.keys("exit\r");
                stage = 5;
            }
            break;
        default: break;
        }
    };
    EXPECT_EQ(r.run(chrontbp_main, {"CHRONTBP", "/T"}), 0);
    pc::host::change_dir(old_cwd);
    // The whole screen goes into the failure message, since a stage that stuck is best explained
    // by what was showing.
    std::string shown;
    for (int row = 0; row < 25; ++row) shown += r.display.screen.row_text(row) + "\n";
    EXPECT_EQ(stage, 5) << shown;
    EXPECT_GE(r.display.frames - frames_before_popup, 3) << "frames of the pop-up";
    r.expect_equal_all_along(3);
}

}  // namespace
