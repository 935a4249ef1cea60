/*
 * Tests the kit's stack of saved screens and the loading of a screen image from a file. The stack
 * lives in the global screen_kit, not in the rig, so entries outlast a test and each stack test
 * must end with it empty. Screens are told apart by painting every cell with one mark before a
 * push and looking for that mark after a pop. The loading tests write a real file in the rig's
 * directory and compare result codes and bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/machine.h"
#include "screen/screen.h"
#include "tests/support/headless_run.h"

using namespace screen;

namespace {

using testing_support::HeadlessRig;

// Every cell of the screen shows the same mark, so a stacked copy can be told apart.
void mark_screen(HeadlessRig& rig, uint8_t mark) {
    // The attribute is derived from the mark, 'A' (0x41) giving 0x1B, so a copy that loses or
    // swaps either byte of a cell is noticed.
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        rig.machine.video[i] = mark;
        rig.machine.video[i + 1] = uint8_t(mark ^ 0x5A);
    }
}

bool screen_marked(const HeadlessRig& rig, uint8_t mark) {
    for (int i = 0; i < SCREEN_BYTES; i += 2)
        if (rig.machine.video[i] != mark || rig.machine.video[i + 1] != uint8_t(mark ^ 0x5A))
            return false;
    return true;
}

// Leaves the kit's stack empty for the next test.
void drain_stack() {
    // The argument must be 1, which drops the entry; with 0 the entry stays and the loop would
    // never end.
    while (pop_screen(1) == STACK_DONE) {
    }
}

TEST(ScreenStack, TenScreensFitTheEleventhIsRefused) {
    HeadlessRig rig;
    // stack_depth is the index of the top entry, so -1 means empty and 9 means all ten places are
    // taken.
    ASSERT_EQ(screen_kit.stack_depth, -1);
    for (int i = 0; i < 10; ++i) {
        mark_screen(rig, uint8_t('A' + i));
        ASSERT_EQ(push_screen(), STACK_DONE) << i;
    }
    mark_screen(rig, 'Z');
    EXPECT_EQ(push_screen(), STACK_FULL);
    EXPECT_EQ(screen_kit.stack_depth, 9);
    EXPECT_TRUE(screen_marked(rig, 'Z')) << "a refused push must not touch the screen";

    // Back out newest first; each pop shows the screen of its push.
    for (int i = 9; i >= 0; --i) {
        ASSERT_EQ(pop_screen(1), STACK_DONE) << i;
        EXPECT_TRUE(screen_marked(rig, uint8_t('A' + i))) << i;
    }
    // A fresh mark, so that a pop which wrongly showed an old entry would be seen.
    mark_screen(rig, 'Q');
    EXPECT_EQ(pop_screen(1), STACK_EMPTY);
    EXPECT_EQ(pop_screen(0), STACK_EMPTY);
    EXPECT_TRUE(screen_marked(rig, 'Q')) << "a pop of the empty stack must show nothing";
    EXPECT_EQ(screen_kit.stack_depth, -1);
}

TEST(ScreenStack, PopWithoutDropKeepsTheEntry) {
    HeadlessRig rig;
    mark_screen(rig, 'a');
    ASSERT_EQ(push_screen(), STACK_DONE);
    mark_screen(rig, 'b');
    ASSERT_EQ(push_screen(), STACK_DONE);

    for (int i = 0; i < 2; ++i) {
        // Overwriting the screen each round means the 'b' seen afterwards was copied by this pop.
        mark_screen(rig, 'x');
        EXPECT_EQ(pop_screen(0), STACK_DONE);
        EXPECT_TRUE(screen_marked(rig, 'b'));
        EXPECT_EQ(screen_kit.stack_depth, 1);
    }
    EXPECT_EQ(pop_screen(1), STACK_DONE);
    EXPECT_TRUE(screen_marked(rig, 'b'));
    // With 'b' dropped, 'a' is on top; showing it without dropping leaves one entry for
    // drain_stack.
    EXPECT_EQ(pop_screen(0), STACK_DONE);
    EXPECT_TRUE(screen_marked(rig, 'a'));
    drain_stack();
}

// The file named with DOS separators, as a program would.
std::string dos_path(const std::string& host) {
    // Works on a copy, turning a/b into a\b and leaving all other characters alone.
    std::string p = host;
    for (char& c : p)
        if (c == '/')
            c = '\\';
    return p;
}

TEST(LoadScreenImage, ResultsByFile) {
    struct Case {
        const char* what;
        int size;       // -1: no file
        image_result result;
    };
    const Case cases[] = {
        {"exact image", 4000, IMAGE_LOADED},
        {"longer file, first 4000 bytes", 4500, IMAGE_LOADED},
        {"one byte short", 3999, IMAGE_SHORT_READ},
        {"empty file", 0, IMAGE_SHORT_READ},
        {"missing file", -1, IMAGE_CANNOT_OPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig per case, so the missing-file case does not find a MAIN.SCR written by an
        // earlier one.
        HeadlessRig rig;
        std::string bytes;
        for (int i = 0; c.size > 0 && i < c.size; ++i)
            bytes.push_back(char(i * 7 % 256));
        // Size 0 still creates a file, which opens and then reads short; only -1 leaves nothing to
        // open.
        if (c.size >= 0)
            rig.dir.write("MAIN.SCR", bytes);
        static uint8_t buffer[SCREEN_BYTES];
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(load_screen_image(buffer, dos_path(rig.dir.file("MAIN.SCR")).c_str()), c.result);
        if (c.result == IMAGE_LOADED) {
            EXPECT_EQ(std::memcmp(buffer, bytes.data(), SCREEN_BYTES), 0);
        }
    }
}

TEST(LoadScreenImage, CloseFailureIsSaid) {
    HeadlessRig rig;
    rig.dir.write("MAIN.SCR", std::string(4000, 'x'));
    // The file has all 4000 bytes, so the read can succeed and the failing close alone decides the
    // result.
    rig.machine.inject_fault(pc::FileOp::CLOSE, 1);
    static uint8_t buffer[SCREEN_BYTES];
    EXPECT_EQ(load_screen_image(buffer, dos_path(rig.dir.file("MAIN.SCR")).c_str()), IMAGE_CLOSE_FAILED);
}

}  // namespace
