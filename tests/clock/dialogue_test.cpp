// The one-line editor of commands and the dialogue line it leaves as it found it.
#include <gtest/gtest.h>

#include "pc/dos_process.h"
#include "tests/clock/clock_rig.h"

namespace clock_test {
namespace {

struct Edited {
    std::string text;
    std::string row23_during, row23_after;
    int beeps;
};

// The first queued step calls edit_line from inside the running program and then ends that
// program, so the steps queued after it are taken by the editor itself.
Edited edit_command(const std::vector<uint16_t>& keys) {
    ClockRig c;
    Edited e;
    c.fe().call([&] {
        std::string hint = c.row(23);
        char buf[46];
        // Text that ESC must leave alone; the 46 bytes hold the 45 characters of the longest entry
        // and the closing zero.
        std::strcpy(buf, "unchanged");
        edit_line(buf, EDIT_COMMAND);
        e.text = buf;
        // A row that differs is kept as it is, so the failed comparison prints it.
        e.row23_after = c.row(23) == hint ? "restored" : c.row(23);
        e.beeps = c.beeps();
        pc::dos_terminate(0);
    });
    c.fe().call([&] { e.row23_during = c.row(23); });
    for (uint16_t key : keys) c.fe().key(key);
    // Ends the edit when the keys have not; otherwise the program is gone before this ESC is read.
    c.fe().key(pc::KEY_ESC);
    c.run();
    return e;
}

std::vector<uint16_t> typed(const std::string& s) {
    std::vector<uint16_t> out;
    for (char ch : s) out.push_back(k(ch));
    return out;
}

TEST(CommandEntry, CutAtTheCursor) {
    auto with = [](std::vector<uint16_t> a, std::vector<uint16_t> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case { std::vector<uint16_t> keys; const char* text; int beeps; };
    // In the fifth case two Dels take b and a, the third and Left beep, and x is then the whole
    // entry.
    const Case cases[] = {
        {with(typed("dir"), {pc::KEY_BACKSPACE, pc::KEY_ENTER}), "di", 0},
        {with(typed("ls -l"), {pc::KEY_ENTER}), "ls -l", 0},
        {{pc::KEY_ENTER}, "", 0},
        {with(typed("abc"), {pc::KEY_ESC}), "unchanged", 0},
        {with(typed("ab"), {pc::KEY_DEL, pc::KEY_DEL, pc::KEY_DEL, pc::KEY_LEFT, k('x'), pc::KEY_ENTER}), "x", 2},   // Del at the start and Left beep
        {typed(std::string(50, 'y')), "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", 0},   // 45 end it
    };
    for (const Case& t : cases) {
        Edited e = edit_command(t.keys);
        EXPECT_EQ(e.text, t.text);
        EXPECT_EQ(e.beeps, t.beeps) << t.text;
        EXPECT_EQ(e.row23_during.substr(2, 29), "Enter command (ESC for none):");
        EXPECT_EQ(e.row23_after, "restored");
    }
}

}  // namespace
}  // namespace clock_test
