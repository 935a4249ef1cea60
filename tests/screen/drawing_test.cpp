/*
 * Checks the drawing calls of the screen kit by comparing raw bytes of a simulated 80 by 25 text
 * screen. Many tests fill the screen with a known pattern, take a copy, make one call and compare
 * the list of altered offsets with the list they expect, so a store outside the target fails just
 * as a missing one does. A cell is two bytes, character first: row r, column c starts at r * 160 +
 * c * 2 and its attribute is one byte further. No rig is shared between tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screen/screen.h"
#include "tests/support/headless_run.h"

using namespace screen;

namespace {

using testing_support::HeadlessRig;

// A screen whose every byte differs from its neighbours, so a stray store shows.
void fill_pattern(HeadlessRig& rig) {
    // The values run from 0x40 to 0x56 and are never zero. changed() cannot see a store that
    // equals the byte already there, so tests that count changes must write values outside this
    // range, such as 0xF0 or 0x11.
    for (int i = 0; i < SCREEN_BYTES; ++i)
        rig.machine.video[i] = uint8_t(0x40 + i % 23);
}

// A copy, not a view, so later drawing leaves it alone. Take it after fill_pattern and before the
// call under test.
std::vector<uint8_t> snapshot(const HeadlessRig& rig) {
    return std::vector<uint8_t>(rig.machine.video, rig.machine.video + SCREEN_BYTES);
}

// Offsets where the screen differs from the snapshot.
std::vector<int> changed(const HeadlessRig& rig, const std::vector<uint8_t>& before) {
    // Offsets come out in ascending order, so an expected list must be built row by row, left to
    // right, to compare equal.
    std::vector<int> out;
    for (int i = 0; i < SCREEN_BYTES; ++i)
        if (rig.machine.video[i] != before[size_t(i)])
            out.push_back(i);
    return out;
}

TEST(PutText, WritesCharacterAttributePairsWithoutWrapCheck) {
    HeadlessRig rig;
    fill_pattern(rig);
    put_text("ABC", 0x70, 0, 78);   // runs on into row 1
    // Column 78 starts at byte 156, so A and B land at 156 and 158, and C at 160, which is row 1,
    // column 0.
    EXPECT_EQ(rig.text(0, 78, 2), "AB");
    EXPECT_EQ(rig.ch(1, 0), 'C');
    EXPECT_EQ(rig.attr(0, 78), 0x70);
    EXPECT_EQ(rig.attr(0, 79), 0x70);
    EXPECT_EQ(rig.attr(1, 0), 0x70);
    EXPECT_NE(rig.ch(1, 1), 0) << "the terminating zero must not be written";
}

TEST(PutText, EmptyTextWritesNothing) {
    HeadlessRig rig;
    fill_pattern(rig);
    auto before = snapshot(rig);
    put_text("", 0x70, 5, 5);
    EXPECT_TRUE(changed(rig, before).empty());
}

TEST(PaintAttr, SingleCellChangesExactlyOneAttributeByte) {
    HeadlessRig rig;
    fill_pattern(rig);
    auto before = snapshot(rig);
    // The corners are top, left, bottom, right and are inclusive, so equal corners mean one cell
    // rather than none.
    paint_attr(0xF0, 12, 40, 12, 40);
    // This is offset 2001, the odd byte of the pair; the character at 2000 must stay.
    EXPECT_EQ(changed(rig, before), std::vector<int>{12 * 160 + 40 * 2 + 1});
    EXPECT_EQ(rig.attr(12, 40), 0xF0);
}

TEST(PaintAttr, RectangleChangesOnlyItsAttributes) {
    HeadlessRig rig;
    fill_pattern(rig);
    auto before = snapshot(rig);
    paint_attr(0xFF, 3, 77, 4, 79);   // up to the right edge
    // The offsets are 635, 637, 639 and 795, 797, 799. A rectangle one column too wide would also
    // touch 641, the attribute of the next row's first cell.
    std::vector<int> expect;
    for (int r = 3; r <= 4; ++r)
        for (int c = 77; c <= 79; ++c)
            expect.push_back(r * 160 + c * 2 + 1);
    EXPECT_EQ(changed(rig, before), expect);
}

TEST(ShowImageRegion, WholeTemplateAndAreaCopies) {
    HeadlessRig rig;
    static uint8_t image[SCREEN_BYTES];
    // The period 251 does not divide the 160-byte row, so the same column in neighbouring rows
    // holds different bytes and a copy shifted by one row fails the comparison.
    for (int i = 0; i < SCREEN_BYTES; ++i)
        image[i] = uint8_t(i % 251);

    show_image_region(image, 0, 0, 24, 79, 0, 0);
    EXPECT_EQ(std::memcmp(rig.machine.video, image, SCREEN_BYTES), 0);

    // One area of the template back over what was drawn there.
    put_text("XXXXXXXX", 0x07, 10, 20);
    put_text("XXXXXXXX", 0x07, 11, 20);
    // Only columns 21 to 25 come back: five cells, 10 bytes from byte 42 of each row. The X
    // characters at columns 20 and 26 lie just outside and must survive.
    show_image_region(image, 10, 21, 11, 25, 10, 21);
    EXPECT_EQ(rig.ch(10, 20), 'X');
    EXPECT_EQ(rig.ch(11, 26), 'X');
    EXPECT_EQ(std::memcmp(rig.machine.video + 10 * 160 + 42, image + 10 * 160 + 42, 10), 0);
    EXPECT_EQ(std::memcmp(rig.machine.video + 11 * 160 + 42, image + 11 * 160 + 42, 10), 0);
}

TEST(ShowImageRegion, TakesSourceFromSameCoordinatesOfImage) {
    HeadlessRig rig;
    fill_pattern(rig);
    auto before = snapshot(rig);
    static uint8_t image[SCREEN_BYTES];
    // Image bytes start at 0x80 and the pattern ends at 0x56, so every copied byte counts as
    // changed.
    for (int i = 0; i < SCREEN_BYTES; ++i)
        image[i] = uint8_t(0x80 + i % 97);
    show_image_region(image, 2, 5, 3, 6, 20, 70);   // 2 x 2 cells to (20, 70)
    std::vector<int> expect;
    for (int r = 0; r < 2; ++r)
        for (int b = 0; b < 4; ++b) {
            // For r = 0 and b = 0 the target is 3340 and the source 330: column 70 gives the 140
            // and column 5 the 10. Two cells make four bytes per row.
            int to = (20 + r) * 160 + 140 + b;
            expect.push_back(to);
            EXPECT_EQ(rig.machine.video[to], image[(2 + r) * 160 + 10 + b]);
        }
    EXPECT_EQ(changed(rig, before), expect);
}

// A block is accepted when count is not negative, row is 0 to 24, column is 0 to 79 and row * 160
// + column * 2 + count is at most 4000. {2, 24, 79} ends at 3998 + 2 = 4000 and passes; {161, 24,
// 0} reaches 4001 and is refused.
struct BlockCase {
    int count, row, column;
    bool accepted;
};

TEST(MoveScreenBlock, LimitsBothDirections) {
    const BlockCase cases[] = {
        {4000, 0, 0, true},    // the whole screen
        {4001, 0, 0, false},
        {160, 24, 0, true},    // ends exactly at 4000
        {161, 24, 0, false},
        {2, 24, 79, true},
        {3, 24, 79, false},
        {2, 25, 0, false},
        {2, -1, 0, false},
        {2, 0, 80, false},
        {2, 0, -1, false},
        {0, 0, 0, true},
        {0, 25, 0, false},     // refused by the row alone
        {0, 0, 80, false},     // refused by the column alone
        {-1, 0, 0, false},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " bytes at " << c.row << "," << c.column);
        HeadlessRig rig;
        fill_pattern(rig);
        const auto screen = snapshot(rig);
        // Can be negative or past the end in refused cases, so it is used only where the case is
        // accepted.
        int offset = c.row * 160 + c.column * 2;

        // Larger than the biggest count, 4001, so bytes copied beyond the request still land
        // inside the buffer, where the 0xEE filler reveals them.
        static uint8_t buffer[4100];
        std::memset(buffer, 0xEE, sizeof buffer);
        // A last argument of 0 copies screen to buffer, 1 copies buffer to screen.
        void* got = move_screen_block(buffer, c.count, c.row, c.column, 0);
        if (c.accepted) {
            EXPECT_EQ(got, buffer);
            if (c.count > 0) {
                EXPECT_EQ(std::memcmp(buffer, screen.data() + offset, size_t(c.count)), 0);
            }
            // The byte right after the copied ones must keep its filler; with a count of 0 that is
            // byte 0.
            EXPECT_EQ(buffer[c.count > 0 ? c.count : 0], 0xEE);
        } else {
            EXPECT_EQ(got, nullptr);
            for (uint8_t b : buffer)
                ASSERT_EQ(b, 0xEE) << "a refused read copied something";
        }

        // 0x11 does not occur in the pattern, so each byte stored on the screen shows as a
        // difference.
        std::memset(buffer, 0x11, sizeof buffer);
        got = move_screen_block(buffer, c.count, c.row, c.column, 1);
        auto diff = changed(rig, screen);
        if (c.accepted) {
            EXPECT_EQ(got, buffer);
            // With exactly count differences, the first at offset and the last at offset + count -
            // 1, there is no room for a gap: the block is one contiguous run.
            EXPECT_EQ(int(diff.size()), c.count);
            if (!diff.empty()) {
                EXPECT_EQ(diff.front(), offset);
                EXPECT_EQ(diff.back(), offset + c.count - 1);
            }
        } else {
            EXPECT_EQ(got, nullptr);
            EXPECT_TRUE(diff.empty()) << "a refused write copied something";
        }
    }
}

// Count and position are valid here, so only the null pointer can cause the refusal, in either
// direction.
TEST(MoveScreenBlock, NullBufferIsRefused) {
    HeadlessRig rig;
    EXPECT_EQ(move_screen_block(nullptr, 160, 0, 0, 0), nullptr);
    EXPECT_EQ(move_screen_block(nullptr, 160, 0, 0, 1), nullptr);
}

TEST(DrawBox, EachStyleFramesTheBorderAndKeepsAttributes) {
    // Style 2 pairs the horizontal of style 1 with the vertical of style 0, and style 3 does the
    // reverse.
    struct StyleCase {
        int style;
        uint8_t tl, tr, bl, br, h, v;
    };
    const StyleCase styles[] = {
        {0, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
        {1, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
        {2, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
        {3, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
    };
    for (const StyleCase& s : styles) {
        SCOPED_TRACE(s.style);
        HeadlessRig rig;
        fill_pattern(rig);
        auto before = snapshot(rig);
        draw_box(2, 10, 5, 14, s.style);
        EXPECT_EQ(rig.ch(2, 10), s.tl);
        EXPECT_EQ(rig.ch(2, 14), s.tr);
        EXPECT_EQ(rig.ch(5, 10), s.bl);
        EXPECT_EQ(rig.ch(5, 14), s.br);
        // Rows 2 and 5 give five border cells each, rows 3 and 4 two each, 14 in all. Listing only
        // even offsets is what holds the attributes and the six inner cells to their old values.
        std::vector<int> expect;
        for (int r = 2; r <= 5; ++r)
            for (int c = 10; c <= 14; ++c) {
                bool edge_row = r == 2 || r == 5, edge_col = c == 10 || c == 14;
                if (!edge_row && !edge_col)
                    continue;
                expect.push_back(r * 160 + c * 2);
                if (edge_row && !edge_col) {
                    EXPECT_EQ(rig.ch(r, c), s.h) << r << "," << c;
                }
                if (edge_col && !edge_row) {
                    EXPECT_EQ(rig.ch(r, c), s.v) << r << "," << c;
                }
            }
        // Only character bytes of the border changed.
        EXPECT_EQ(changed(rig, before), expect);
    }
}

TEST(DrawBox, DegenerateSizes) {
    {
        SCOPED_TRACE("right = left + 1: corners only, no horizontal run");
        HeadlessRig rig;
        fill_pattern(rig);
        auto before = snapshot(rig);
        draw_box(0, 78, 3, 79, BOX_SINGLE);
        EXPECT_EQ(rig.ch(0, 78), 0xDA);
        EXPECT_EQ(rig.ch(0, 79), 0xBF);
        EXPECT_EQ(rig.ch(3, 78), 0xC0);
        EXPECT_EQ(rig.ch(3, 79), 0xD9);
        EXPECT_EQ(rig.ch(1, 78), 0xB3);
        EXPECT_EQ(rig.ch(2, 79), 0xB3);
        // Four rows by two columns make 8 cells, all border: four corners and two verticals on
        // each side.
        EXPECT_EQ(changed(rig, before).size(), 8u);
    }
    {
        SCOPED_TRACE("bottom = top + 1: no vertical characters");
        HeadlessRig rig;
        fill_pattern(rig);
        auto before = snapshot(rig);
        draw_box(23, 0, 24, 3, BOX_DOUBLE);
        EXPECT_EQ(rig.text(23, 0, 4), "\xC9\xCD\xCD\xBB");
        EXPECT_EQ(rig.text(24, 0, 4), "\xC8\xCD\xCD\xBC");
        EXPECT_EQ(changed(rig, before).size(), 8u);
    }
}

// The text buffer segment follows the mode byte at every call: B000h in mode 7, B800h in
// every other mode. The machine offers only the segment its mode byte names, so a kit that
// picked the wrong one would draw nothing.
TEST(TextBuffer, SegmentChosenByModeByteAtEachCall) {
    HeadlessRig rig;
    rig.fe.set_monochrome(true);
    const int modes[] = {7, 3, 15, 7, 2};
    // Each round draws on this row and the next, then moves down two, so no check can be satisfied
    // by an earlier round's output.
    int row = 0;
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        // Stored directly, with no mode set, so the byte alone has to steer the calls below.
        rig.machine.bda[pc::BDA_VIDEO_MODE] = uint8_t(mode);
        put_text("seg", 0x07, row, 0);
        EXPECT_EQ(rig.text(row, 0, 3), "seg");
        paint_attr(0x70, row, 1, row, 1);
        EXPECT_EQ(rig.attr(row, 1), 0x70);
        draw_box(row, 10, row + 1, 11, BOX_SINGLE);
        EXPECT_EQ(rig.ch(row, 10), 0xDA);
        uint8_t block[2] = {0, 0};
        EXPECT_NE(move_screen_block(block, 2, row, 0, 0), nullptr);
        EXPECT_EQ(block[0], 's');
        row += 2;
    }
}

TEST(ClearWindow, BlanksInclusiveRectangleInLightGrey) {
    HeadlessRig rig;
    fill_pattern(rig);
    auto before = snapshot(rig);
    clear_window(1, 2, 2, 4);
    // Both bytes of each cell belong here: offsets 164 to 169 in row 1 and 324 to 329 in row 2.
    std::vector<int> expect;
    for (int r = 1; r <= 2; ++r)
        for (int c = 2; c <= 4; ++c) {
            EXPECT_EQ(rig.ch(r, c), ' ');
            EXPECT_EQ(rig.attr(r, c), 0x07);
            expect.push_back(r * 160 + c * 2);
            expect.push_back(r * 160 + c * 2 + 1);
        }
    EXPECT_EQ(changed(rig, before), expect);
}

}  // namespace
