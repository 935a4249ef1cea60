// The resident session on a real terminal: a small resident program of this file (hooks on
// 09h and 28h, a marker screen as its pop-up) goes resident through the platform, in a
// pseudo terminal that answers like kitty; the hotkey is sent as kitty modifier events.
//
// The program is this test executable itself: started with RESIDENT_E2E_PROBE set, it runs
// the resident program on the terminal instead of the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pc/bios_keyboard.h"
#include "pc/dos_exec.h"
#include "pc/dos_process.h"
#include "pc/host/front/pty_child.h"
#include "pc/host/front/run_terminal.h"
#include "pc/host/os/host_os.h"
#include "pc/machine.h"
#include "pc/vectors.h"
#include "tests/e2e/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

// --- the resident program ------------------------------------------------------------------

constexpr uint8_t HOTKEY = pc::HELD_CTRL | pc::HELD_LEFT_SHIFT;
pc::Vector old09, old28;
bool busy = false;

void popup(const char* from) {
    pc::Machine& m = pc::machine();
    uint8_t saved[4000];
    std::memcpy(saved, m.video, 4000);
    for (int i = 0; i < 2000; ++i) m.video[2 * i] = 0xB1, m.video[2 * i + 1] = 0x1E;
    std::string mark = std::string("POPUP ") + from + " INDOS " + char('0' + *pc::dos_indos_ptr());
    for (size_t i = 0; i < mark.size(); ++i) m.video[(12 * 80 + 30 + int(i)) * 2] = uint8_t(mark[i]);
    for (;;) {
        pc::Regs r;
        r.ax = 0;
        pc::int16(r);
        if (r.ax == 0x011B) break;
    }
    std::memcpy(m.video, saved, 4000);
}

bool hotkey_held() { return (pc::machine().bda[pc::BDA_SHIFT_STATE] & HOTKEY) == HOTKEY; }

void keyboard_hook(pc::Regs& r) {
    pc::chain(old09, r);
    if (busy) return;
    busy = true;
    if (hotkey_held() && *pc::dos_indos_ptr() == 0) popup("09");
    busy = false;
}

void idle_hook(pc::Regs& r) {
    pc::chain(old28, r);
    if (busy) return;
    busy = true;
    if (hotkey_held()) popup("28");
    busy = false;
}

int probe_main(int, char**) {
    old09 = pc::get_vector(pc::VEC_KEYBOARD);
    old28 = pc::get_vector(pc::VEC_DOS_IDLE);
    pc::set_vector(pc::VEC_KEYBOARD, pc::Vector{pc::far_ptr(0x2000, 0x0100), keyboard_hook});
    pc::set_vector(pc::VEC_DOS_IDLE, pc::Vector{pc::far_ptr(0x2000, 0x0200), idle_hook});
    pc::dos_keep_resident(0);
}

// Runs before the tests when this executable was started as the resident program.
const int probe_run = [] {
    if (!std::getenv("RESIDENT_E2E_PROBE")) return 0;
    char name[] = "RESPROBE";
    char* argv[] = {name, nullptr};
    std::exit(pc::host::run_on_terminal(probe_main, 1, argv));
}();

// --- the tests -----------------------------------------------------------------------------

const char CTRL_DOWN[] = "\x1b[57442;5u";
const char CTRL_UP[] = "\x1b[57442;5:3u";
const char LSHIFT_DOWN[] = "\x1b[57441;6u";
const char LSHIFT_UP[] = "\x1b[57441;6:3u";
const char RSHIFT_DOWN[] = "\x1b[57447;6u";
const char RSHIFT_UP[] = "\x1b[57447;6:3u";

struct Look {
    std::vector<std::string> rows;
    std::vector<int> colours;   // fg and bg of every cell
    int cursor_row, cursor_col;
    bool operator==(const Look&) const = default;
};

Look look(const e2e::PtySession& s) {
    Look l;
    for (int r = 0; r < s.screen().rows(); ++r) {
        l.rows.push_back(s.row_text(r));
        for (int c = 0; c < s.screen().cols(); ++c) {
            e2e::CellView v = s.cell(r, c);
            l.colours.push_back(v.fg * 1000 + v.bg + (v.reverse ? 500 : 0));
        }
    }
    l.cursor_row = s.screen().cursor_row();
    l.cursor_col = s.screen().cursor_col();
    return l;
}

std::string trim(std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

bool prompt_at(const e2e::PtySession& s, int row) {
    std::string t = trim(s.row_text(row));
    return !t.empty() && (t.back() == '$' || t.back() == '#') && s.screen().cursor_row() == row;
}

struct Resident {
    explicit Resident(int rows = 25, int cols = 80, const char* term = nullptr) {
        e2e::PtyOptions o;
        o.rows = rows;
        o.cols = cols;
        o.kitty = true;
        o.cwd = dir.path();
        o.env = e2e::base_environment(dir.file(".state"));
        e2e::set_env(o.env, "COMSPEC", "/bin/bash");
        e2e::set_env(o.env, "PS1", "$ ");
        e2e::set_env(o.env, "RESIDENT_E2E_PROBE", "1");
        if (term) e2e::set_env(o.env, "TERM", term);
        session = std::make_unique<e2e::PtySession>(std::vector<std::string>{"/proc/self/exe"}, o);
    }
    e2e::PtySession& s() { return *session; }
    bool popup_shown(const char* from) {
        return s().wait_until([&] { return s().row_text(12).find(std::string("POPUP ") + from) != std::string::npos; });
    }
    testing_support::TempDir dir;
    std::unique_ptr<e2e::PtySession> session;
};

TEST(ResidentE2E, ShellPromptCommandsPopUpsAndTheEnd) {
    Resident r;
    auto& s = r.s();
    ASSERT_TRUE(s.wait_until([&] { return prompt_at(s, 0); })) << s.dump();
    EXPECT_TRUE(s.screen().alt_screen());
    EXPECT_GT(s.screen().kitty_depth(), 0) << "the kitty flags stay pushed for the hotkey";
    s.send("echo hello\r");
    ASSERT_TRUE(s.wait_for_text(1, "hello")) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return prompt_at(s, 2); })) << s.dump();
    s.pump(100);
    Look before = look(s);

    // Ctrl with the right Shift is not the hotkey.
    s.send(CTRL_DOWN);
    s.send(RSHIFT_DOWN);
    s.pump(300);
    s.send(RSHIFT_UP);
    s.send(CTRL_UP);
    s.pump(200);
    EXPECT_TRUE(look(s) == before) << s.dump();

    // Over the prompt: through the idle hook, with InDOS set.
    s.send(CTRL_DOWN);
    s.send(LSHIFT_DOWN);
    ASSERT_TRUE(r.popup_shown("28")) << s.dump();
    EXPECT_NE(s.row_text(12).find("INDOS 1"), std::string::npos);
    s.send(LSHIFT_UP);
    s.send(CTRL_UP);
    s.send("\x1b[97u");   // a key for the pop-up, not for the shell
    s.send("\x1b[27u");
    ASSERT_TRUE(s.wait_until([&] { return look(s) == before; })) << s.dump();

    // Over another program: through the keyboard hook, with InDOS clear.
    s.send("cat\r");
    ASSERT_TRUE(s.wait_until([&] { return trim(s.row_text(2)).ends_with("cat") && s.screen().cursor_row() == 3; }))
        << s.dump();
    EXPECT_EQ(trim(s.row_text(2)), trim(before.rows[2]) + " cat") << "the pop-up's key stayed with it";
    s.pump(200);
    Look over_cat = look(s);
    s.send(CTRL_DOWN);
    s.send(LSHIFT_DOWN);
    ASSERT_TRUE(r.popup_shown("09")) << s.dump();
    EXPECT_NE(s.row_text(12).find("INDOS 0"), std::string::npos);
    s.send(LSHIFT_UP);
    s.send(CTRL_UP);
    s.send("\x1b[27u");
    ASSERT_TRUE(s.wait_until([&] { return look(s) == over_cat; })) << s.dump();
    s.send("\x1b[100;5u");   // Ctrl-D, kitty form: cat ends
    ASSERT_TRUE(s.wait_until([&] { return prompt_at(s, 3); })) << s.dump();

    // Leaving the shell ends the resident session and gives the terminal back.
    s.send("exit\r");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_EQ(s.screen().kitty_depth(), 0);
    EXPECT_TRUE(s.termios_sane());
}

// On the Linux console a child's cursor shape reaches the display in the console's own
// CSI ? n c; DECSCUSR (CSI n SP q) is never sent there, the console would print it.
TEST(ResidentE2E, ChildCursorShapeOnTheLinuxConsole) {
    Resident r(25, 80, "linux");
    auto& s = r.s();
    ASSERT_TRUE(s.wait_until([&] { return prompt_at(s, 0); })) << s.dump();
    s.send("printf '\\033[4 q'; echo shaped\r");
    ASSERT_TRUE(s.wait_for_text(1, "shaped")) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return prompt_at(s, 2); })) << s.dump();
    EXPECT_NE(s.output().find("\x1b[?2c"), std::string::npos) << "the console's underline cursor";
    for (const char* decscusr : {"\x1b[0 q", "\x1b[1 q", "\x1b[2 q", "\x1b[3 q", "\x1b[4 q"})
        EXPECT_EQ(s.output().find(decscusr), std::string::npos) << "DECSCUSR sent to the console";
    s.send("exit\r");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.output().find("\x1b[0 q"), std::string::npos) << "the cursor's shape given back with DECSCUSR";
    EXPECT_TRUE(s.termios_sane());
}

// A big terminal and a program that uses colours, scrolls and the alternate screen: the
// pop-up shows only its own 80 x 25 screen, and leaving it puts every cell back.
TEST(ResidentE2E, PopUpOverAFullScreenProgramOnABigTerminal) {
    Resident r(50, 200);
    auto& s = r.s();
    ASSERT_TRUE(s.wait_until([&] { return prompt_at(s, 0); })) << s.dump();
    s.send("stty size; seq 1 70; printf '\\033[?1049h\\033[2J\\033[H\\033[41;33mRED\\033[0m\\033[50;190H\\033[44mCORNER\\033[0m"
           "\\033[1;100H\\342\\224\\214\\344\\270\\255'; cat\r");
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(49).find("CORNER") != std::string::npos; })) << s.dump();
    s.pump(100);
    Look before = look(s);
    EXPECT_EQ(s.cell(0, 0).bg, 1);
    EXPECT_EQ(s.cell(49, 189).bg, 4);
    s.send(CTRL_DOWN);
    s.send(LSHIFT_DOWN);
    ASSERT_TRUE(r.popup_shown("09")) << s.dump();
    EXPECT_EQ(trim(s.row_text(49)), "") << "only the program's 80 x 25 screen is shown";
    EXPECT_EQ(s.row_text(0).substr(0, 9), "\xe2\x96\x92\xe2\x96\x92\xe2\x96\x92");   // B1h, the shade
    s.send(LSHIFT_UP);
    s.send(CTRL_UP);
    s.send("\x1b[27u");
    ASSERT_TRUE(s.wait_until([&] { return look(s) == before; })) << s.dump();
    s.send("\x1b[100;5u");
    s.send("\x1b[?1049l");   // harmless as input; the shell's next line redraws
    s.send("exit\r");
    ASSERT_TRUE(s.wait_exit(5000)) << s.dump();
    EXPECT_EQ(s.exit_code(), 0);
}

// --- figures, on demand: --gtest_also_run_disabled_tests --gtest_filter=*Measure* ----------

long cpu_ticks(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), {});
    size_t p = all.rfind(')');
    std::istringstream in(all.substr(p + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// A program on a pty of this process, read without polling delays: what the user's
// terminal would see at the moment the bytes arrive.
struct Direct {
    Direct(const std::vector<std::string>& argv, const std::vector<std::string>& env) : child(25, 80) {
        started = child.start(argv, env) == 0;
    }
    bool wait(const std::function<bool()>& cond, int64_t timeout_us) {
        int64_t end = pc::host::monotonic_us() + timeout_us;
        for (;;) {
            child.read_output();
            if (cond()) return true;
            int64_t left = end - pc::host::monotonic_us();
            if (left <= 0 || child.master_fd() < 0) return false;
            pc::host::wait_readable({child.master_fd()}, left);
        }
    }
    bool at_prompt() {
        std::string t = trim(child.row_text(child.cursor_row()));
        return !t.empty() && (t.back() == '$' || t.back() == '#');
    }
    // Microseconds from sending a character to its echo at the cursor, averaged; the line
    // is dropped (Ctrl-U) every 40 characters.
    double echo_latency_us(int n) {
        double total = 0;
        int start_col = child.cursor_col();
        for (int i = 0; i < n; ++i) {
            if (i % 40 == 39) {
                child.send("\x15");
                if (!wait([&] { return child.cursor_col() == start_col; }, 2000000)) return -1;
            }
            char32_t c = char32_t('a' + i % 26);
            int row = child.cursor_row(), col = child.cursor_col();
            int64_t t0 = pc::host::monotonic_us();
            child.send(std::string(1, char(c)));
            if (!wait([&] { return child.cell(row, col).chars[0] == c; }, 2000000)) return -1;
            total += double(pc::host::monotonic_us() - t0);
        }
        return total / n;
    }
    pc::host::PtyChild child;
    bool started = false;
};

TEST(ResidentE2E, DISABLED_MeasureIdleCpuAndKeyLatency) {
    testing_support::TempDir dir;
    std::vector<std::string> env = e2e::base_environment(dir.file(".state"));
    e2e::set_env(env, "COMSPEC", "/bin/bash");
    e2e::set_env(env, "RESIDENT_E2E_PROBE", "1");
    Direct resident({"/proc/self/exe"}, env);
    ASSERT_TRUE(resident.started);
    ASSERT_TRUE(resident.wait([&] { return resident.at_prompt(); }, 5000000));
    resident.wait([] { return false; }, 500000);
    long t0 = cpu_ticks(resident.child.pid());
    int64_t w0 = pc::host::monotonic_us();
    resident.wait([] { return false; }, 5000000);
    long t1 = cpu_ticks(resident.child.pid());
    double secs = double(pc::host::monotonic_us() - w0) / 1e6;
    double percent = double(t1 - t0) / secs;   // clock ticks of 10 ms: percent of a core
    double with_resident = resident.echo_latency_us(400);

    Direct plain({"/bin/bash", "-i"}, e2e::base_environment(dir.file(".state")));
    ASSERT_TRUE(plain.wait([&] { return plain.at_prompt(); }, 5000000));
    plain.wait([] { return false; }, 300000);
    double direct = plain.echo_latency_us(400);
    std::printf("resident session idle: %.2f%% of a core over %.1f s\n", percent, secs);
    std::printf("echo of a typed key: %.0f us resident, %.0f us plain bash, %.0f us added\n", with_resident, direct,
                with_resident - direct);
    EXPECT_GT(with_resident, 0);
    EXPECT_GT(direct, 0);
    EXPECT_LT(percent, 1.0);
}

}  // namespace
