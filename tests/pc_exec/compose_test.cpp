// The composer on its own: a child's screen fed directly (no process), video memory as the
// parent left it, and the display read back through a terminal emulator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/host/front/composer.h"
#include "pc/host/front/pty_child.h"
#include "tests/e2e/support/vt_screen.h"

namespace {

struct Compose {
    Compose(int rows = 25, int cols = 80) : child(rows, cols), display(rows, cols) {
        comp.reset_display(rows, cols);
        for (int i = 0; i < 4000; i += 2) video[i] = 0x20, video[i + 1] = 0x07;
    }
    void show(bool blink_shown = true) {
        comp.take_child(child, video, false, false);
        std::string out;
        comp.compose(child, video, false, blink_shown, out);
        display.feed(out);
    }
    void put(int r, int c, uint8_t ch, uint8_t attr) {
        video[(r * 80 + c) * 2] = ch;
        video[(r * 80 + c) * 2 + 1] = attr;
    }
    pc::host::PtyChild child;
    pc::host::Composer comp;
    e2e::VtScreen display;
    uint8_t video[4000];
};

// A double-width character keeps both halves, unless the parent covers one of them: then
// the other half shows as a blank, never as half a glyph.
TEST(Compose, DoubleWidthCharactersAndParentCells) {
    Compose c;
    c.child.feed("\xe4\xb8\xad\xe6\x96\x87-x");   // two double-width characters, then "-x"
    c.show();
    EXPECT_EQ(c.display.cell(0, 0).text, "\xe4\xb8\xad");
    EXPECT_EQ(c.display.cell(0, 2).text, "\xe6\x96\x87");
    c.put(0, 3, 'R', 0x07);   // over the right half of the second character
    c.show();
    EXPECT_EQ(c.display.cell(0, 0).text, "\xe4\xb8\xad");
    EXPECT_EQ(c.display.cell(0, 2).text, " ");
    EXPECT_EQ(c.display.cell(0, 3).text, "R");
    EXPECT_EQ(c.display.cell(0, 4).text, "-");
    c.put(0, 0, 'L', 0x07);   // over the left half of the first
    c.show();
    EXPECT_EQ(c.display.cell(0, 0).text, "L");
    EXPECT_EQ(c.display.cell(0, 1).text, " ");
}

// A blinking parent cell (the alarm banner, F0h) over the child alternates with the phase;
// the child's own cells do not.
TEST(Compose, BlinkingParentCells) {
    Compose c;
    c.child.feed("child text");
    c.show();
    for (int col = 0; col < 5; ++col) c.put(0, col, uint8_t("ALARM"[col]), 0xF0);
    c.show(true);
    EXPECT_EQ(c.display.row_text(0).substr(0, 10), "ALARM text");
    EXPECT_TRUE(c.comp.blinking());
    c.show(false);
    EXPECT_EQ(c.display.row_text(0).substr(0, 10), "      text");
    c.show(true);
    EXPECT_EQ(c.display.row_text(0).substr(0, 10), "ALARM text");
    EXPECT_EQ(c.display.cell(0, 0).bg, 7);   // F0h: black on light grey
    c.child.feed("\r12345");                  // the child writes those cells: the banner goes
    c.show(false);
    EXPECT_EQ(c.display.row_text(0).substr(0, 10), "12345 text");
    EXPECT_FALSE(c.comp.blinking());
    EXPECT_EQ(c.video[0], '1');
}

// On a terminal of 24-bit colour the parent's cells over the child come in the PC palette,
// as the renderer draws the parent's own screen; the child's cells keep their colours.
TEST(Compose, ParentCellsInThePcPaletteOnATrueColourDisplay) {
    Compose c;
    c.comp.set_truecolour(true);
    c.child.feed("\x1b[31mred child");
    c.show();
    c.put(0, 0, 'A', 0xF0);   // the alarm banner: black on light grey
    c.put(0, 1, 'B', 0x1E);   // yellow on blue
    c.show();
    EXPECT_EQ(c.display.cell(0, 0).fg, 1000 + 0x000000);
    EXPECT_EQ(c.display.cell(0, 0).bg, 1000 + 0xAAAAAA);
    EXPECT_EQ(c.display.cell(0, 1).fg, 1000 + 0xFFFF55);
    EXPECT_EQ(c.display.cell(0, 1).bg, 1000 + 0x0000AA);
    EXPECT_EQ(c.display.cell(0, 4).fg, 1);   // the child's own red, as it sent it
}

// The alarm's way over a child: row 0 saved at the first ring, the banner written on every
// tick, row 0 put back when it is silenced. Cells the child wrote meanwhile come back as the
// child has them now, not as they were saved.
TEST(Compose, ARowPutBackGivesTheCellsBackToTheChild) {
    Compose c;
    auto settle_show = [&] {
        c.comp.settle(c.video);
        c.show();
    };
    c.child.feed("AAAA");
    settle_show();
    uint8_t saved[160];
    std::memcpy(saved, c.video, 160);
    for (int col = 0; col < 80; ++col) c.put(0, col, '*', 0xF0);
    settle_show();
    EXPECT_EQ(c.display.row_text(0).substr(0, 4), "****");
    c.child.feed("\rBB");            // the child writes two cells under the banner
    settle_show();
    for (int col = 0; col < 80; ++col) c.put(0, col, '*', 0xF0);   // the next tick's banner
    settle_show();
    EXPECT_EQ(c.display.row_text(0).substr(0, 4), "****");
    std::memcpy(c.video, saved, 160);   // silenced: row 0 as saved
    settle_show();
    EXPECT_EQ(c.display.row_text(0).substr(0, 5), "BBAA ");
    EXPECT_EQ(c.video[0], 'B');
    EXPECT_EQ(c.video[4], 'A');
    // A parent write of something the child never showed there stands.
    c.put(0, 0, 'A', 0x07);
    c.put(0, 9, 'Q', 0x07);
    settle_show();
    EXPECT_EQ(c.display.row_text(0).substr(0, 10), "BBAA     Q") << "A was shown at 0 before: given back";
}

// Only what changed is sent again.
TEST(Compose, SendsOnlyChanges) {
    Compose c(50, 200);
    c.child.feed("\x1b[31mred\x1b[0m and more");
    c.show();
    std::string out;
    c.comp.take_child(c.child, c.video, false, false);
    c.comp.compose(c.child, c.video, false, true, out);
    EXPECT_EQ(out, "");
    c.child.feed("!");
    c.comp.take_child(c.child, c.video, false, false);
    c.comp.compose(c.child, c.video, false, true, out);
    EXPECT_LT(out.size(), 30u) << out;
    c.display.feed(out);
    EXPECT_EQ(c.display.row_text(0).substr(0, 13), "red and more!");
}

// A child's cursor shape reaches the display in the display's own terms: DECSCUSR on a
// terminal, the Linux console's CSI ? n c there (DECSCUSR would print a 'q' on it), as the
// renderer shapes the parent's cursor.
TEST(Compose, CursorShapesOnTheLinuxConsole) {
    struct Case {
        const char* child_sends;
        bool console;
        const char* want;
    };
    const Case cases[] = {
        {"\x1b[4 q", false, "\x1b[4 q"},   // steady underline
        {"\x1b[2 q", false, "\x1b[2 q"},   // steady block
        {"\x1b[4 q", true, "\x1b[?2c"},    // the console's underline
        {"\x1b[2 q", true, "\x1b[?6c"},    // its full block
        {"\x1b[6 q", true, "\x1b[?2c"},    // a bar: the thinnest it has
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.child_sends << (k.console ? " on the console" : ""));
        Compose c;
        c.comp.set_linux_console(k.console);
        c.child.feed(k.child_sends);
        c.child.feed("x");
        std::string out;
        c.comp.take_child(c.child, c.video, false, false);
        c.comp.compose(c.child, c.video, false, true, out);
        EXPECT_NE(out.find(k.want), std::string::npos) << out;
        if (k.console) {
            EXPECT_EQ(out.find(" q"), std::string::npos) << out;
        }
    }
}

}  // namespace
