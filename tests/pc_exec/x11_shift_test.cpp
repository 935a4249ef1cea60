// The X11 shift-state source: the keymap's modifier bits, and on a real X server (Xvfb,
// when installed) the keys held as XQueryKeymap sees them, only while our window has the
// input focus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <signal.h>
#include <string>
#include <vector>

#include "pc/front_end.h"
#include "pc/host/os/host_os.h"
#include "pc/host/front/pty_child.h"
#include "pc/host/front/x11_shift.h"

namespace {

using pc::host::X11Shift;

TEST(X11Shift, HeldBitsOfAKeymap) {
    X11Shift::Keycodes k;
    k.shift_l = 50, k.shift_r = 62, k.control_l = 37, k.control_r = 105, k.alt_l = 64, k.altgr = 108;
    struct { std::vector<int> down; uint8_t held; } cases[] = {
        {{}, 0},
        {{50}, pc::HELD_LEFT_SHIFT},
        {{62}, pc::HELD_RIGHT_SHIFT},
        {{37, 50}, pc::HELD_CTRL | pc::HELD_LEFT_SHIFT},
        {{105, 62}, pc::HELD_CTRL | pc::HELD_RIGHT_SHIFT},
        {{64}, pc::HELD_ALT},
        {{108}, pc::HELD_ALT},
        {{38, 0}, 0},   // other keys, and key code 0 (a modifier the server lacks)
    };
    for (auto& c : cases) {
        uint8_t map[32] = {};
        for (int code : c.down) map[code / 8] |= uint8_t(1u << (code % 8));
        EXPECT_EQ(X11Shift::held_bits(map, k), c.held);
    }
}

TEST(X11Shift, NotThereWithoutDisplayOrWindow) {
    X11Shift x;
    uint8_t held = 0xFF;
    EXPECT_FALSE(x.open(nullptr, "123"));
    EXPECT_FALSE(x.open(":1", nullptr));
    EXPECT_FALSE(x.open(":1", "not a number"));
    EXPECT_FALSE(x.open(":1", "0"));
    EXPECT_FALSE(x.open(":93", "0x200001"));   // no server there
    EXPECT_FALSE(x.is_open());
    EXPECT_FALSE(x.read(&held));
    EXPECT_EQ(held, 0);
}

// A program on a pty of this process, run to its end or read while it runs. One still
// running at the end is asked to stop with SIGTERM: Xvfb takes the hang-up that ends a pty
// child for a server reset, and when it is killed instead its lock file and socket stay in /tmp.
struct Program {
    Program(const std::vector<std::string>& argv, const std::vector<std::string>& env) : child(200, 200) {
        ok = child.start(argv, env) == 0;
    }
    ~Program() {
        if (ok && child.running()) {
            ::kill(child.pid(), SIGTERM);
            finish();
        }
    }
    bool wait_for(const std::string& text, int64_t timeout_us = 5000000) {
        int64_t end = pc::host::monotonic_us() + timeout_us;
        while (pc::host::monotonic_us() < end) {
            child.read_output();
            for (int r = 0; r < child.rows(); ++r)
                if (child.row_text(r).find(text) != std::string::npos) return true;
            if (child.master_fd() < 0) return false;
            pc::host::wait_readable({child.master_fd()}, 20000);
        }
        return false;
    }
    int finish() {
        int64_t end = pc::host::monotonic_us() + 5000000;
        while (child.running() && pc::host::monotonic_us() < end) {
            child.read_output();
            if (child.master_fd() >= 0) pc::host::wait_readable({child.master_fd()}, 10000);
        }
        return child.running() ? -1 : child.exit_code();
    }
    pc::host::PtyChild child;
    bool ok = false;
};

TEST(X11Shift, OnARealServerOnlyWithTheFocus) {
    if (!pc::host::path_exists("/usr/bin/Xvfb") || !pc::host::path_exists("/usr/bin/xdotool") ||
        !pc::host::path_exists("/usr/bin/xev"))
        GTEST_SKIP() << "needs Xvfb, xdotool and xev";
    const std::string display = ":" + std::to_string(60 + pc::host::process_id() % 200);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "DISPLAY=" + display};
    Program server({"Xvfb", display, "-screen", "0", "320x240x24", "-nolisten", "tcp"}, env);
    ASSERT_TRUE(server.ok);
    std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    for (int i = 0; i < 300 && !pc::host::path_exists(socket); ++i) server.wait_for("\x01", 10000);
    ASSERT_TRUE(pc::host::path_exists(socket));
    // The socket is there a moment before the server takes clients.
    bool up = false;
    for (int i = 0; i < 50 && !up; ++i) {
        Program probe({"xdotool", "getdisplaygeometry"}, env);
        up = probe.finish() == 0;
        if (!up) server.wait_for("\x01", 50000);
    }
    ASSERT_TRUE(up);

    // Two windows (xev makes an outer and an inner one each).
    Program ours({"xev"}, env), other({"xev"}, env);
    ASSERT_TRUE(ours.wait_for("inner window is"));
    ASSERT_TRUE(other.wait_for("inner window is"));
    auto ids = [](Program& p, std::string* outer, std::string* inner) {
        for (int r = 0; r < p.child.rows(); ++r) {
            std::string t = p.child.row_text(r);
            size_t a = t.find("Outer window is "), b = t.find("inner window is ");
            if (a == std::string::npos || b == std::string::npos) continue;
            *outer = t.substr(a + 16, t.find(',', a) - a - 16);
            *inner = t.substr(b + 16, t.find_first_of(" \n", b + 16) - b - 16);
        }
    };
    std::string outer, inner, other_outer, other_inner;
    ids(ours, &outer, &inner);
    ids(other, &other_outer, &other_inner);
    ASSERT_FALSE(outer.empty());
    ASSERT_FALSE(other_outer.empty());
    auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        Program p(args, env);
        return p.finish();
    };

    X11Shift x;
    ASSERT_TRUE(x.open(display.c_str(), outer.c_str()));
    uint8_t held = 0xFF;
    ASSERT_EQ(xdotool({"windowfocus", "--sync", outer}), 0);
    EXPECT_TRUE(x.read(&held));
    EXPECT_EQ(held, 0);
    ASSERT_EQ(xdotool({"keydown", "Control_L", "keydown", "Shift_L"}), 0);
    EXPECT_TRUE(x.read(&held));
    EXPECT_EQ(held, pc::HELD_CTRL | pc::HELD_LEFT_SHIFT);
    ASSERT_EQ(xdotool({"keyup", "Shift_L"}), 0);
    EXPECT_TRUE(x.read(&held));
    EXPECT_EQ(held, pc::HELD_CTRL);
    // A window inside ours has the focus: still ours.
    ASSERT_EQ(xdotool({"windowfocus", "--sync", inner}), 0);
    EXPECT_TRUE(x.read(&held));
    EXPECT_EQ(held, pc::HELD_CTRL);

    // Another window has it: nothing is held for us, though the keys are down.
    ASSERT_EQ(xdotool({"windowfocus", "--sync", other_outer}), 0);
    EXPECT_FALSE(x.read(&held));
    EXPECT_EQ(held, 0);
    ASSERT_EQ(xdotool({"keyup", "Control_L"}), 0);

    // WINDOWID naming an inner window of the terminal: its outer window's focus counts.
    X11Shift inner_x;
    ASSERT_TRUE(inner_x.open(display.c_str(), inner.c_str()));
    ASSERT_EQ(xdotool({"windowfocus", "--sync", outer}), 0);
    ASSERT_EQ(xdotool({"keydown", "Alt_L"}), 0);
    EXPECT_TRUE(inner_x.read(&held));
    EXPECT_EQ(held, pc::HELD_ALT);
    ASSERT_EQ(xdotool({"keyup", "Alt_L"}), 0);
}

}  // namespace
