// The resident loop with a tiny resident program of its own: hooks on 09h and 28h that pop
// a marker screen up over the interactive shell when Ctrl and left Shift are held.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/bios_keyboard.h"
#include "pc/dos_exec.h"
#include "pc/dos_process.h"
#include "pc/host/front/resident_loop.h"
#include "pc/host/os/host_os.h"
#include "pc/machine.h"
#include "pc/vectors.h"
#include "tests/pc_exec/test_display.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint8_t HOTKEY = pc::HELD_CTRL | pc::HELD_LEFT_SHIFT;

struct Tsr {
    pc::Vector old09, old28;
    bool busy = false, in_popup = false;
    std::vector<int> popups;            // the vector each pop-up came through
    std::vector<uint8_t> indos_at_popup;
    std::vector<uint16_t> keys;         // what the pop-ups read
};
Tsr tsr;

void popup(int from) {
    pc::Machine& m = pc::machine();
    tsr.popups.push_back(from);
    tsr.indos_at_popup.push_back(*pc::dos_indos_ptr());
    tsr.in_popup = true;
    uint8_t saved[4000];
    std::memcpy(saved, m.video, 4000);
    for (int i = 0; i < 2000; ++i) m.video[2 * i] = '#', m.video[2 * i + 1] = 0x1F;
    const char* mark = "POPUP";
    for (int i = 0; mark[i]; ++i) m.video[(12 * 80 + 30 + i) * 2] = uint8_t(mark[i]);
    for (;;) {
        pc::Regs r;
        r.ax = 0;
        pc::int16(r);
        tsr.keys.push_back(r.ax);
        if (r.ax == 0x011B) break;
    }
    std::memcpy(m.video, saved, 4000);
    tsr.in_popup = false;
}

bool hotkey_held() { return (pc::machine().bda[pc::BDA_SHIFT_STATE] & HOTKEY) == HOTKEY; }

void keyboard_hook(pc::Regs& r) {
    pc::chain(tsr.old09, r);
    if (tsr.busy) return;
    tsr.busy = true;
    if (hotkey_held() && *pc::dos_indos_ptr() == 0) popup(0x09);
    tsr.busy = false;
}

void idle_hook(pc::Regs& r) {
    pc::chain(tsr.old28, r);
    if (tsr.busy) return;
    tsr.busy = true;
    if (hotkey_held()) popup(0x28);
    tsr.busy = false;
}

int tsr_main(int, char**) {
    tsr.old09 = pc::get_vector(pc::VEC_KEYBOARD);
    tsr.old28 = pc::get_vector(pc::VEC_DOS_IDLE);
    pc::set_vector(pc::VEC_KEYBOARD, pc::Vector{pc::far_ptr(0x2000, 0x0100), keyboard_hook});
    pc::set_vector(pc::VEC_DOS_IDLE, pc::Vector{pc::far_ptr(0x2000, 0x0200), idle_hook});
    pc::dos_keep_resident(0);
}

struct Snapshot {
    std::vector<std::string> rows;
    int cursor_row = 0, cursor_col = 0;
    bool operator==(const Snapshot&) const = default;
};
Snapshot snap(const e2e::VtScreen& s) {
    Snapshot out;
    for (int r = 0; r < s.rows(); ++r) out.rows.push_back(s.row_text(r));
    out.cursor_row = s.cursor_row();
    out.cursor_col = s.cursor_col();
    return out;
}

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(Resident, PopUpsOverThePromptAndOverAProgram) {
    if (!pc::host::path_exists("/bin/bash")) GTEST_SKIP() << "needs bash for job control";
    tsr = Tsr{};
    testing_support::TempDir dir;
    pc_exec_test::TestDisplay display(30, 100);
    pc::host::Headless fe(pc::host::HeadlessClock::REAL, &display);
    pc::MachineConfig config;
    config.state_dir = dir.path() + "/.state";
    config.environment = {"PATH=/usr/bin:/bin", "HOME=" + dir.path(), "COMSPEC=/bin/bash", "PS1=$ "};
    config.child_runner = &pc::host::pty_child_runner();
    pc::Machine m(fe, config);
    fe.deadline_us = fe.now_us() + 20000000;

    int stage = 0;
    std::string prompt;   // whatever the user's shell set up shows
    Snapshot before;
    std::vector<uint8_t> indos_seen;
    bool popup_shown_alone[2] = {false, false};
    fe.on_wait = [&] {
        auto& s = display.screen;
        auto shows_popup = [&] { return s.row_text(12).substr(30, 5) == "POPUP" && !fe.passthrough(); };
        switch (stage) {
        case 0:
            prompt = trim(s.row_text(0));
            if (!prompt.empty() && (prompt.back() == '$' || prompt.back() == '#') && s.cursor_col() == int(prompt.size()) + 1) {
                indos_seen.push_back(m.indos);
                fe.keys("echo hi\r");
                stage = 1;
            }
            break;
        case 1:
            if (trim(s.row_text(1)) == "hi" && trim(s.row_text(2)) == prompt) {
                before = snap(s);
                fe.hold(HOTKEY);
                stage = 2;
            }
            break;
        case 2:
            if (shows_popup()) {
                // Only the parent's 80 x 25 screen: nothing of the shell beyond it.
                popup_shown_alone[0] = trim(s.row_text(27)).empty() && s.row_text(0).substr(0, 3) == "###";
                fe.keys("z");
                fe.hold(0);
                fe.key(0x011B, "\x1b");
                fe.keys("w");   // typed ahead: left in the buffer when the pop-up ends
                stage = 3;
            }
            break;
        case 3:
            // The key the pop-up did not read went on to the shell.
            if (!tsr.in_popup && fe.passthrough() && trim(s.row_text(2)) == prompt + " w") {
                fe.key(0x0E08, "\x7f");
                stage = 31;
            }
            break;
        case 31:
            if (snap(s) == before) {
                fe.keys("cat\r");
                stage = 4;
            }
            break;
        case 4:
            if (trim(s.row_text(2)) == prompt + " cat" && m.indos == 0) {
                before = snap(s);
                fe.hold(HOTKEY);
                stage = 5;
            }
            break;
        case 5:
            if (shows_popup()) {
                popup_shown_alone[1] = true;
                fe.hold(0);
                fe.key(0x011B, "\x1b");
                stage = 6;
            }
            break;
        case 6:
            if (!tsr.in_popup && fe.passthrough() && snap(s) == before) {
                fe.keys("x\r");
                stage = 7;
            }
            break;
        case 7:
            if (trim(s.row_text(4)) == "x") {   // typed, then echoed back by cat
                fe.key(0x2004, "\x04");
                stage = 8;
            }
            break;
        case 8:
            if (trim(s.row_text(5)) == prompt && m.indos == 1) {
                indos_seen.push_back(m.indos);
                fe.keys("exit\r");
                stage = 9;
            }
            break;
        }
    };
    int code = pc::run_program(tsr_main, {"TSR"});
    EXPECT_FALSE(fe.timed_out) << "stopped at stage " << stage;
    EXPECT_EQ(stage, 9);
    EXPECT_EQ(code, 0);
    // Over the prompt through the idle hook with InDOS set; over cat through the keyboard hook.
    EXPECT_EQ(tsr.popups, (std::vector<int>{0x28, 0x09}));
    EXPECT_EQ(tsr.indos_at_popup, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(indos_seen, (std::vector<uint8_t>{1, 1}));
    EXPECT_TRUE(popup_shown_alone[0]);
    EXPECT_TRUE(popup_shown_alone[1]);
    // The pop-up read its keys; the shell never saw them.
    ASSERT_GE(tsr.keys.size(), 2u);
    EXPECT_EQ(tsr.keys[0], 0x2C7A);
    EXPECT_EQ(tsr.keys.back(), 0x011B);
    EXPECT_EQ(trim(display.screen.row_text(2)), prompt + " cat");
    // The session is over: the keyboard vector is the program's own again, the display its own.
    EXPECT_EQ(pc::get_vector(pc::VEC_KEYBOARD).handler, keyboard_hook);
    EXPECT_FALSE(fe.passthrough());
}

}  // namespace
