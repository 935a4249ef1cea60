// The main screen as it stands after start-up: every row as text and as attributes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/clock/clock_rig.h"

namespace clock_test {
namespace {

// An 80-column row of texts at their columns.
std::string line(const std::vector<std::pair<int, std::string>>& parts) {
    // Later parts overwrite earlier ones, which row 22 uses to lay its title over the border. A
    // text must end by column 79: replace() past the end would lengthen the string and the row
    // comparison would fail.
    std::string s(80, ' ');
    for (const auto& [col, t] : parts) s.replace(size_t(col), t.size(), t);
    return s;
}
// An 80-column row of attributes: `base` everywhere, then runs (from, to, attr).
std::vector<uint8_t> attrs(uint8_t base, const std::vector<std::tuple<int, int, uint8_t>>& runs = {}) {
    std::vector<uint8_t> a(80, base);
    // Both ends of a run are inclusive, so {6, 6, 0x09} colours one cell. Where runs overlap, the
    // later one wins.
    for (const auto& [from, to, v] : runs)
        for (int c = from; c <= to; ++c) a[size_t(c)] = v;
    return a;
}
// The width counts both corners: a box of 33 starting at column 47 ends at column 79. A width
// below 2 would wrap around in the size_t cast.
std::string box(char left, char mid, char right, int width) {
    return std::string(1, left) + std::string(size_t(width - 2), mid) + std::string(1, right);
}

// The horizontal and vertical line-drawing characters of code page 437. The rows are compared as
// raw bytes, not as UTF-8.
const char H = '\xC4', V = '\xB3';

TEST(MainScreen, GoldenRowsAfterStartUp) {
    ClockRig c;
    c.fe().advance_ms(1000);
    ASSERT_EQ(c.run(), -1);   // still at the main menu when the script ends

    std::string blanks53(53, ' ');
    // Rows 3, 14 and 21 are not filled in below, so they are expected to be blank with attribute
    // 0x07.
    std::vector<std::string> text(25, std::string(80, ' '));
    std::vector<std::vector<uint8_t>> attr(25, attrs(0x07));
    text[0] = line({{1, "Version 1.10"}, {30, "CHRONOTAB PERSONAL"}});
    attr[0] = attrs(0x70);
    text[1] = line({{0, "Current Time"}, {13, "09:00:01"}, {35, "12/22/26"}, {59, "Elapsed Time"}, {72, "00:00:01"}});
    attr[1] = attrs(0x0F);
    text[2] = line({{0, "Function"}, {11, "Time"}, {20, "Note"}, {74, "Code"}});
    attr[2] = attrs(0x70);
    for (int i = 0; i < 9; ++i) {
        text[4 + i] = line({{0, "Clock " + std::to_string(i + 1)}, {11, "OFF     "}, {74, "NONE  "}});
        attr[4 + i] = attrs(0x07, {{6, 6, 0x09}});
    }
    // Replaces the whole attribute row set in the loop: under the highlight the digit at column 6
    // must show 0x70, not 0x09.
    attr[4] = attrs(0x07, {{0, 9, 0x70}});   // the highlight on Clock 1
    text[13] = line({{0, "Alarm"}, {11, "OFF     "}, {74, std::string(6, '\xB1')}});
    attr[13] = attrs(0x07, {{0, 0, 0x09}, {74, 79, 0x0F}});
    text[15] = line({{0, "Globals"}, {11, "Manage status of all active clocks"}, {51, " UTILITY OPTION SETTINGS "}});
    attr[15] = attrs(0x07, {{0, 0, 0x09}, {51, 75, 0x70}});
    text[16] = line({{0, "Data Base"}, {11, "Run CTLOG Data Base Manager"}, {47, box('\xDA', H, '\xBF', 33)}});
    attr[16] = attrs(0x07, {{0, 0, 0x09}, {47, 79, 0x0F}});
    text[17] = line({{0, "Utilities"}, {11, "Change system time and set Options"}, {47, std::string(1, V)},
                     {49, "COM: Reentry:"}, {63, "Restricted  "}, {79, std::string(1, V)}});
    attr[17] = attrs(0x07, {{0, 0, 0x09}, {47, 47, 0x0F}, {63, 74, 0x0F}, {79, 79, 0x0F}});
    text[18] = line({{0, "OS Gateway"}, {11, "Run external command"}, {47, box('\xC3', H, '\xB4', 33)}});
    attr[18] = attrs(0x07, {{0, 0, 0x09}, {47, 79, 0x0F}});
    text[19] = line({{0, "TSR"}, {11, "EXIT, program retained in memory"}, {47, std::string(1, V)},
                     {49, "Hotkey:"}, {57, "Ctrl+LShift"}, {79, std::string(1, V)}});
    attr[19] = attrs(0x07, {{0, 0, 0x09}, {47, 47, 0x0F}, {57, 67, 0x0F}, {79, 79, 0x0F}});
    text[20] = line({{0, "Quit"}, {11, "EXIT"}, {47, box('\xC0', H, '\xD9', 33)}});
    attr[20] = attrs(0x07, {{0, 0, 0x09}, {47, 79, 0x0F}});
    text[22] = line({{0, box('\xDA', H, '\xBF', 80)}, {34, " DIALOGUE "}});
    attr[22] = attrs(0x0F);
    text[23] = line({{0, std::string(1, V)}, {2, "Select FUNCTION with"}, {23, " \x18 "}, {26, "/"}, {27, " \x19 "},
                     {30, " and press "}, {41, " ENTER "}, {48, ", or use "}, {57, "underscored"},
                     {68, " character "}, {79, std::string(1, V)}});
    // Columns 30 to 40, the words " and press ", are in no run and so keep the base 0x07, unlike
    // the 0x0F text around them.
    attr[23] = attrs(0x07, {{0, 0, 0x0F}, {2, 21, 0x0F}, {23, 25, 0x70}, {26, 26, 0x0F}, {27, 29, 0x70},
                            {41, 47, 0x70}, {48, 56, 0x0F}, {57, 67, 0x09}, {68, 78, 0x0F}, {79, 79, 0x0F}});
    text[24] = line({{0, box('\xC0', H, '\xD9', 80)}});
    attr[24] = attrs(0x0F);

    for (int r = 0; r < 25; ++r) {
        EXPECT_EQ(c.row(r), text[r]) << "row " << r;
        // Stops at the first wrong column of a row, so one shifted run gives one failure and not
        // dozens.
        for (int col = 0; col < 80; ++col)
            if (c.rig.attr(r, col) != attr[r][col]) {
                ADD_FAILURE() << "row " << r << " column " << col << ": attribute " << std::hex
                              << int(c.rig.attr(r, col)) << ", expected " << int(attr[r][col]);
                break;
            }
    }
    // The cursor is hidden while the menu waits.
    EXPECT_TRUE(c.rig.machine.cursor_start & 0x20);
}

TEST(MainScreen, MenuMovesWrapAndSkipTheBlankRow) {
    struct Case { std::vector<uint16_t> keys; int row; };
    // The third case traces the blank row: END goes to 20, then six times UP gives 19, 18, 17, 16,
    // 15 and 13. The last case wraps from 4 to 20, climbs to 13 with the remaining six, and DOWN
    // crosses row 14 again to 15.
    const Case cases[] = {
        {{pc::KEY_UP}, 20},                       // Clock 1 -> Quit
        {{pc::KEY_END, pc::KEY_DOWN}, 4},         // Quit -> Clock 1
        {{pc::KEY_END, pc::KEY_UP, pc::KEY_UP, pc::KEY_UP, pc::KEY_UP, pc::KEY_UP, pc::KEY_UP}, 13},
        {{pc::KEY_PGDN, pc::KEY_PGUP, pc::KEY_SPACE}, 5},
        {{pc::KEY_HOME, pc::KEY_UP, pc::KEY_UP, pc::KEY_UP, pc::KEY_UP, pc::KEY_UP, pc::KEY_UP, pc::KEY_UP,
          pc::KEY_DOWN}, 15},                     // Alarm -> Globals
    };
    for (const Case& t : cases) {
        ClockRig c;
        for (uint16_t key : t.keys) c.fe().key(key);
        ASSERT_EQ(c.run(), -1);
        for (int r = 4; r <= 20; ++r) {
            if (r == 14) continue;
            // Comparing two truth values checks both directions at once: the wanted row is
            // highlighted and the others are not. Columns 0 and 9 are the two ends of the bar.
            EXPECT_EQ(c.rig.attr(r, 0) == 0x70, r == t.row) << "row " << r;
            EXPECT_EQ(c.rig.attr(r, 9) == 0x70, r == t.row) << "row " << r;
        }
        // The underscored characters come back where the highlight left.
        if (t.row != 15) {
            EXPECT_EQ(c.rig.attr(15, 0), 0x09);
        }
        // Clock 2 has its underscored digit at column 6. The row is left out when the bar stands
        // on it, as the cell is then 0x70.
        if (t.row != 5) {
            EXPECT_EQ(c.rig.attr(5, 6), 0x09);
        }
        EXPECT_EQ(c.beeps(), 0);
    }
}

TEST(MainScreen, DigitsOfTheMainKeyboardOpenTheirClockAndOthersBeep) {
    ClockRig c;
    c.fe().key(k('3'));
    c.fe().call([&] {
        EXPECT_EQ(c.rig.attr(6, 0), 0x70);
        EXPECT_EQ(c.text(23, 2, 63), "  Select: AGAIN  UNIQUE FILE   START  PAUSE  RESET  NOTE   CODE");
    });
    // ESC closes the sub-menu first. 0x5133 carries the same character '3' as the key above but
    // scan code 51h of the keypad, so the menu has to look at more than the character. These two
    // keys account for the two beeps expected below.
    c.fe().key(pc::KEY_ESC).key(0x5133).key(0x2C5A);   // keypad 3, Z
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(c.beeps(), 2);
    EXPECT_EQ(c.text(23, 2, 20), "Select FUNCTION with");   // the hint line came back
}

TEST(MainScreen, SubmenuDefaultsAndTheSharedChoice) {
    ClockRig c;
    // Also looks at the cell on either side, so the width must match exactly: a bar that is too
    // long fails as well as one that is too short.
    auto highlighted = [&](int col, int width) {
        for (int i = 0; i < width; ++i)
            if (c.rig.attr(23, col + i) != 0x70) return false;
        return c.rig.attr(23, col + width) != 0x70 && c.rig.attr(23, col - 1) != 0x70;
    };
    c.fe().key(k('1')).call([&] { EXPECT_TRUE(highlighted(33, 6)) << "START on entry"; });
    c.fe().key(pc::KEY_ESC).key(k('g')).call([&] { EXPECT_TRUE(highlighted(33, 5)) << "START kept"; });
    // The choice carried between sub-menus behaves as a column. Two steps right go from 33 over 40
    // to 47; Utilities has no item starting at 47, so it opens on its default at column 5.
    c.fe().key(pc::KEY_RIGHT).key(pc::KEY_RIGHT).key(pc::KEY_ESC);   // RESET (47)
    c.fe().key(k('u')).call([&] { EXPECT_TRUE(highlighted(5, 12)) << "SYSTEM TIME"; });
    c.fe().key(pc::KEY_END).key(pc::KEY_ESC);   // HOTKEY (33)
    c.fe().key(k('2')).call([&] { EXPECT_TRUE(highlighted(33, 6)) << "HOTKEY opens START"; });
    c.fe().key(pc::KEY_HOME).key(pc::KEY_LEFT).call([&] { EXPECT_TRUE(highlighted(61, 6)) << "wraps to CODE"; });
    c.fe().key(pc::KEY_RIGHT).call([&] { EXPECT_TRUE(highlighted(12, 6)) << "wraps to AGAIN"; });
    // The choice left behind is column 12, which starts no Utilities item, so that menu opens at 5
    // again and one step right reaches 19.
    c.fe().key(pc::KEY_ESC).key(k('u')).key(pc::KEY_RIGHT).key(pc::KEY_ESC);   // COM: REENTRY (19)
    c.fe().key(k('4')).call([&] {
        EXPECT_TRUE(highlighted(19, 6)) << "COM: REENTRY opens UNIQUE";
        for (int col : {12, 19, 26, 33, 40, 47, 54, 61})
            if (col != 19) {
                EXPECT_EQ(c.rig.attr(23, col), 0x09) << col;
            }
    });
    // Gives the single beep counted at the end and leaves the choice at 19. Globals has no item
    // there, so it falls back to PAUSE at 40.
    c.fe().key(k('g'));   // not an item of the clock sub-menu
    c.fe().key(pc::KEY_ESC).key(k('g')).call([&] { EXPECT_TRUE(highlighted(40, 5)) << "PAUSE when not one of its own"; });
    ASSERT_EQ(c.run(), -1);
    EXPECT_EQ(c.beeps(), 1);
}

}  // namespace
}  // namespace clock_test
