// Commands run through the command interpreter in a pty: what the user sees (read back by a
// terminal emulator), what the parent's video memory holds, and the composition of the two.
#include <gtest/gtest.h>

#include <string>

#include "pc/dos_exec.h"
#include "pc/dos_process.h"
#include "pc/host/front/resident_loop.h"
#include "pc/host/os/host_os.h"
#include "pc/machine.h"
#include "pc/vectors.h"
#include "tests/pc_exec/test_display.h"
#include "tests/support/temp_dir.h"

namespace {

using pc_exec_test::TestDisplay;
using pc::host::Headless;
using pc::host::HeadlessClock;

struct Rig {
    explicit Rig(int rows = 25, int cols = 80) : display(rows, cols), fe(HeadlessClock::REAL, &display), m(fe, config()) {
        fe.deadline_us = fe.now_us() + 20000000;
    }
    pc::MachineConfig config() {
        pc::MachineConfig c;
        c.state_dir = dir.path() + "/.state";
        c.environment = {"PATH=/usr/bin:/bin", "HOME=" + dir.path(), "COMSPEC=/bin/sh"};
        c.child_runner = &pc::host::pty_child_runner();
        return c;
    }
    int run(const std::string& command) {
        int code = -1;
        int err = pc::dos_exec_command(command.c_str(), &code);
        EXPECT_EQ(err, 0);
        EXPECT_FALSE(fe.timed_out) << "the command was ended by the test's deadline";
        return code;
    }
    std::string video_row(int r) const {
        std::string s;
        for (int c = 0; c < 80; ++c) s += char(m.video[(r * 80 + c) * 2]);
        return s;
    }
    uint8_t vch(int r, int c) const { return m.video[(r * 80 + c) * 2]; }
    uint8_t vattr(int r, int c) const { return m.video[(r * 80 + c) * 2 + 1]; }
    void put(int r, int c, char ch, uint8_t attr) {
        m.video[(r * 80 + c) * 2] = uint8_t(ch);
        m.video[(r * 80 + c) * 2 + 1] = attr;
    }
    testing_support::TempDir dir;
    TestDisplay display;
    Headless fe;
    pc::Machine m;
};

std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

TEST(Exec, OutputExitCodeAndProjectionBlanks) {
    Rig rig;
    EXPECT_EQ(rig.run("printf 'hello\\n'; exit 3"), 3);
    EXPECT_EQ(rig.video_row(0), pad("hello", 80));
    // Every empty cell projects as a blank with the normal attribute, never as 00h.
    for (int r = 1; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            ASSERT_EQ(rig.vch(r, c), 0x20) << r << "," << c;
            ASSERT_EQ(rig.vattr(r, c), 0x07) << r << "," << c;
        }
    EXPECT_EQ(rig.run("printf '\\a'"), 0);
    EXPECT_EQ(rig.fe.bells.size(), 1u) << "the child's bell rings on the user's terminal";
    EXPECT_EQ(rig.run("exit 255"), 255);
    // The display was handed back, and shows video memory again.
    EXPECT_FALSE(rig.fe.passthrough());
    EXPECT_EQ(rig.fe.passthrough_starts, rig.fe.passthrough_ends);
}

// On the Linux console the child's cursor shape goes out in the console's own sequence,
// never as DECSCUSR, which the console would print.
TEST(Exec, ChildCursorShapeOnTheLinuxConsole) {
    Rig rig;
    rig.fe.set_display_traits(pc::DisplayTraits{true, false, true});
    rig.run("printf '\\033[4 qX'; sleep 0.2");
    EXPECT_NE(rig.display.written.find("\x1b[?2c"), std::string::npos) << rig.display.written;
    EXPECT_EQ(rig.display.written.find(" q"), std::string::npos) << rig.display.written;
}

TEST(Exec, ColoursAndGlyphsProject) {
    Rig rig;
    rig.run("printf 'N\\033[31;44mR\\033[0m\\033[1;32mG\\033[0m\\033[7mV\\033[0m\\033[38;5;196mX\\033[0m"
            "\\342\\224\\200\\344\\270\\255Z\\033[38;2;0;0;250mB\\033[0m'");
    struct { int col; uint8_t ch, attr; } want[] = {
        {0, 'N', 0x07},
        {1, 'R', 0x14},   // red on blue: VGA red 4, VGA blue 1
        {2, 'G', 0x0A},   // bold green: bright
        {3, 'V', 0x70},   // reverse
        {4, 'X', 0x0C},   // 256-colour red: nearest is bright red
        {5, 0xC4, 0x07},  // box drawing horizontal line: its code page 437 byte
        {6, '?', 0x07},   // a double-width character has none
        {7, 0x20, 0x07},  // and its right half projects as a blank
        {8, 'Z', 0x07},
        {9, 'B', 0x01},   // RGB blue: nearest VGA blue
    };
    for (auto& w : want) {
        EXPECT_EQ(rig.vch(0, w.col), w.ch) << "col " << w.col;
        EXPECT_EQ(rig.vattr(0, w.col), w.attr) << "col " << w.col;
    }
}

TEST(Exec, MonochromeProjection) {
    Rig rig;
    rig.m.bda[pc::BDA_VIDEO_MODE] = 7;
    rig.run("printf '\\033[7mR\\033[0m\\033[4mU\\033[0m\\033[1mB\\033[0m\\033[31mC'");
    EXPECT_EQ(rig.vattr(0, 0), 0x70);
    EXPECT_EQ(rig.vattr(0, 1), 0x01);
    EXPECT_EQ(rig.vattr(0, 2), 0x0F);
    EXPECT_EQ(rig.vattr(0, 3), 0x07);   // colours mean nothing on a monochrome adapter
}

// A parent write that differs from the projection shows over the child's cell until the
// child writes that cell again; then video memory holds the projection there again.
TEST(Exec, ParentWritesShowUntilTheChildRewritesTheCell) {
    Rig rig;
    int stage = 0;
    std::string seen_over, seen_after;
    rig.fe.on_wait = [&] {
        auto& s = rig.display.screen;
        if (stage == 0 && s.row_text(0).starts_with("AAAA")) {
            rig.put(0, 0, 'X', 0x4F);   // bright white on red
            rig.put(0, 3, 'Y', 0x1E);
            rig.put(5, 10, 'Q', 0x07);  // over an empty cell
            stage = 1;
        } else if (stage == 1 && s.cell(0, 0).text == "X" && s.cell(0, 3).text == "Y" && s.cell(5, 10).text == "Q") {
            seen_over = s.row_text(0).substr(0, 4);
            EXPECT_EQ(s.cell(0, 0).fg, 15);  // the parent's own colours: bright white
            EXPECT_EQ(s.cell(0, 0).bg, 1);   // on red (VGA 4 is ANSI 1)
            EXPECT_EQ(s.cell(0, 1).text, "A");   // the child's cells around it stay
            rig.fe.key(0x1C0D, "\r");
            stage = 2;
        } else if (stage == 2 && s.cell(0, 1).text == "B") {
            seen_after = s.row_text(0).substr(0, 4);
            rig.fe.key(0x1C0D, "\r");
            stage = 3;
        }
    };
    rig.run("stty -echo; printf AAAA; read x; printf '\\rBB'; read y");
    EXPECT_EQ(stage, 3);
    EXPECT_EQ(seen_over, "XAAY");
    EXPECT_EQ(seen_after, "BBAY");   // the child rewrote columns 0 and 1 only
    EXPECT_EQ(rig.vch(0, 0), 'B');
    EXPECT_EQ(rig.vattr(0, 0), 0x07);
    EXPECT_EQ(rig.vch(0, 3), 'Y');   // still the parent's
    EXPECT_EQ(rig.vattr(0, 3), 0x1E);
    EXPECT_EQ(rig.vch(5, 10), 'Q');
}

// After the command the display shows the parent's video memory, every cell of it, and
// nothing of the child beyond it.
TEST(Exec, DisplayGivenBackExactly) {
    Rig rig(50, 200);
    rig.run("i=0; while [ $i -lt 49 ]; do printf 'L%02d%0196d\\n' $i 0; i=$((i+1)); done; printf '\\033[33mEND'");
    for (int r = 0; r < 25; ++r) {
        std::string want;
        for (int c = 0; c < 80; ++c) want += char(rig.vch(r, c));
        EXPECT_EQ(rig.display.screen.row_text(r), pad(want, 200)) << "row " << r;
    }
    for (int r = 25; r < 50; ++r) EXPECT_EQ(rig.display.screen.row_text(r), std::string(200, ' ')) << "row " << r;
    EXPECT_EQ(rig.video_row(24), "L24" + std::string(77, '0'));
    EXPECT_EQ(rig.display.screen.cell(24, 0).fg, 7);   // drawn from video memory now, attribute 07h
}

TEST(Exec, ScrollingClearingAndTheAlternateScreen) {
    Rig rig;
    rig.run("seq 1 60");
    EXPECT_EQ(rig.video_row(0), pad("37", 80));
    EXPECT_EQ(rig.video_row(23), pad("60", 80));
    EXPECT_EQ(rig.video_row(24), pad("", 80));

    rig.run("printf 'junk\\njunk\\033[2J\\033[Hclean'");
    EXPECT_EQ(rig.video_row(0), pad("clean", 80));
    EXPECT_EQ(rig.video_row(1), pad("", 80));

    std::string on_alt_display, on_alt_video;
    rig.fe.on_wait = [&] {
        if (on_alt_display.empty() && rig.display.screen.row_text(0).starts_with("ALT")) {
            on_alt_display = rig.display.screen.row_text(1).substr(0, 4);
            on_alt_video = rig.video_row(0).substr(0, 3);
            rig.fe.key(0x1C0D, "\r");
        }
    };
    rig.run("printf 'main\\nline'; printf '\\033[?1049h\\033[HALT'; read x; printf '\\033[?1049l'");
    EXPECT_EQ(on_alt_display, "    ");
    EXPECT_EQ(on_alt_video, "ALT");
    EXPECT_EQ(rig.video_row(0), pad("main", 80));
    EXPECT_EQ(rig.video_row(1), pad("line", 80));
}

// A big display: the child gets its size, the display shows all of the child, and video
// memory holds only the top-left 80 x 25.
TEST(Exec, LargeDisplay) {
    Rig rig(50, 200);
    std::string far_seen, size_seen;
    rig.fe.on_wait = [&] {
        auto& s = rig.display.screen;
        if (far_seen.empty() && s.row_text(40).substr(150, 3) == "FAR") {
            far_seen = "FAR";
            size_seen = s.row_text(0).substr(0, 6);
            rig.fe.key(0x1C0D, "\r");
        }
    };
    rig.run("stty size; printf '\\033[41;151HFAR\\033[3;1Hnear'; read x");
    EXPECT_EQ(far_seen, "FAR");
    EXPECT_EQ(size_seen, "50 200");
    EXPECT_EQ(rig.video_row(0), pad("50 200", 80));
    EXPECT_EQ(rig.video_row(2), pad("near", 80));
    for (int r = 3; r < 25; ++r) EXPECT_EQ(rig.video_row(r), pad("", 80)) << r;
}

// A display that changes size while the child runs: the child is told.
TEST(Exec, ResizeReachesTheChild) {
    Rig rig;
    int stage = 0;
    rig.fe.on_wait = [&] {
        if (stage == 0 && rig.display.screen.row_text(0).starts_with("ready")) {
            rig.display.resize(30, 100);
            stage = 1;
        } else if (stage == 1) {   // the next wait: the loop has seen the new size
            rig.fe.key(0x1C0D, "\r");
            stage = 2;
        }
    };
    rig.run("printf ready; read x; stty size");
    EXPECT_EQ(rig.video_row(1), pad("30 100", 80));
}

// A display that lost its picture (a resume) gets all of the child's screen again.
TEST(Exec, LostDisplayIsDrawnAgain) {
    Rig rig;
    int stage = 0;
    rig.fe.on_wait = [&] {
        if (stage == 0 && rig.display.screen.row_text(0).starts_with("picture")) {
            rig.display.lose(rig.fe);
            stage = 1;
        } else if (stage == 1 && rig.display.screen.row_text(0).starts_with("picture")) {
            rig.fe.key(0x1C0D, "\r");
            stage = 2;
        }
    };
    rig.run("printf picture; read x");
    EXPECT_EQ(stage, 2);
}

// The parent's timer interrupt goes on while it waits for the child.
int ticks_seen = 0;
pc::Vector old_timer;
void count_ticks(pc::Regs& r) {
    ++ticks_seen;
    pc::chain(old_timer, r);
}

TEST(Exec, TicksGoOnWhileTheChildRuns) {
    Rig rig;
    old_timer = pc::get_vector(pc::VEC_TIMER);
    pc::set_vector(pc::VEC_TIMER, pc::Vector{pc::far_ptr(0x2000, 0), count_ticks});
    ticks_seen = 0;
    rig.run("sleep 0.5");
    EXPECT_GE(ticks_seen, 7);   // 18.2 a second
    pc::set_vector(pc::VEC_TIMER, old_timer);
}

TEST(Exec, MissingInterpreter) {
    Rig rig;
    pc::dos_setenv("COMSPEC", "/nonexistent/shell");
    int code = -1;
    EXPECT_NE(pc::dos_exec_command("true", &code), 0);
    EXPECT_FALSE(rig.fe.passthrough());
}

// A machine made without a child runner starts no program: EXEC says it could not start one
// and keep resident ends the program, and neither takes the display.
TEST(Exec, NoChildRunnerStartsNothing) {
    testing_support::TempDir dir;
    TestDisplay display(25, 80);
    Headless fe(HeadlessClock::REAL, &display);
    pc::MachineConfig c;
    c.state_dir = dir.path() + "/.state";
    c.environment = {"PATH=/usr/bin:/bin", "COMSPEC=/bin/sh"};
    pc::Machine m(fe, c);
    int code = -1;
    EXPECT_EQ(pc::dos_exec_command("true", &code), 8);
    EXPECT_EQ(code, -1);
    try {
        pc::dos_keep_resident(0);
        ADD_FAILURE() << "keep resident came back";
    } catch (const pc::ProgramExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_FALSE(fe.passthrough());
}

}  // namespace
