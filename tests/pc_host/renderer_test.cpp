// The renderer's bytes are read back through a terminal emulator, so the tests check what a
// user would see, and the byte counts where the point is how little is sent.
#include "pc/host/front/renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "pc/cp437.h"
#include "pc/host/front/terminal_kind.h"
#include "tests/e2e/support/vt_screen.h"

namespace {

using pc::host::Renderer;

// An 80 by 25 text screen as video memory, with the frame that describes it. A cell is two bytes,
// character then attribute, so row r, column c starts at (r * 80 + c) * 2. frame.cells points into
// the same object, so a write to cells shows in the next draw without touching frame; a copied
// Screen would still point at the cells of the first.
struct Screen {
    uint8_t cells[4000];
    pc::Frame frame;
    explicit Screen(uint8_t mode = 3) {
        // cells has no initial value, so all 2000 cells become blanks of attribute 07h here; tests
        // that write a few cells rely on the rest.
        for (int i = 0; i < 2000; ++i) {
            cells[2 * i] = ' ';
            cells[2 * i + 1] = 0x07;
        }
        frame.cells = cells;
        frame.mode = mode;
        frame.cursor_start = 0x20;    // hidden unless a test shows it
        frame.cursor_end = 0x00;
    }
    // Nothing checks the bounds: text beyond column 79 runs on into the next row. The loop ends at
    // the zero byte, so character 00h has to go through put_byte.
    void put(int row, int col, const char* text, uint8_t attr) {
        for (; *text; ++text, ++col) {
            cells[(row * 80 + col) * 2] = uint8_t(*text);
            cells[(row * 80 + col) * 2 + 1] = attr;
        }
    }
    void put_byte(int row, int col, uint8_t ch, uint8_t attr) {
        cells[(row * 80 + col) * 2] = ch;
        cells[(row * 80 + col) * 2 + 1] = attr;
    }
};

// A renderer paired with the emulator that receives its output. Later frames hold only
// differences, so vt matches the video memory only as long as every frame of this renderer is fed
// to it, in order.
struct Rig {
    Renderer renderer;
    e2e::VtScreen vt{25, 80};
    explicit Rig(bool colour = true) : renderer(colour) {}
    // Returns the bytes of this one frame, since out starts empty on each call; an empty result
    // means the frame cost nothing.
    std::string draw(const Screen& s, bool blink_shown = true) {
        std::string out;
        renderer.render(s.frame, blink_shown, out);
        vt.feed(out);
        return out;
    }
};

// Byte 00h stays out of the loop because it maps to a space, as 20h does, and the set would report
// the second one as a repeat.
TEST(Cp437, EveryByteHasItsOwnGlyph) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        const char32_t cp = pc::cp437_to_unicode(uint8_t(b));
        EXPECT_GE(cp, U' ') << "byte " << b;
        EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " repeats U+" << std::hex << unsigned(cp);
    }
    EXPECT_EQ(pc::cp437_to_unicode(0x00), U' ');
    EXPECT_EQ(pc::cp437_utf8(0xC4), "\u2500");
}

TEST(Renderer, BoxLinesArrowsAndShadeShowTheirGlyphs) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'}, {0xC4, U'─'}, {0xB3, U'│'},
        {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'}, {0xCD, U'═'}, {0xBA, U'║'},
        {0xD5, U'╒'}, {0xB8, U'╕'}, {0xD4, U'╘'}, {0xBE, U'╛'}, {0xD6, U'╓'}, {0xB7, U'╖'},
        {0xD3, U'╙'}, {0xBD, U'╜'}, {0x18, U'↑'}, {0x19, U'↓'}, {0xB1, U'▒'}, {0x01, U'☺'},
        {0x10, U'►'}, {0x7F, U'⌂'}, {0xFE, U'■'}, {0x00, U' '}, {'A', U'A'},
    };
    Screen s;
    int col = 0;
    // One case per column of row 3. The checking loop below walks the table in the same order, so
    // column and case stay in step; the 29 cases fit in the 80 columns.
    for (const Case& c : cases) s.put_byte(3, col++, c.byte, 0x07);
    Rig rig;
    rig.draw(s);
    col = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(rig.vt.cell(3, col).ch, c.glyph) << "byte " << std::hex << int(c.byte);
        ++col;
    }
}

// What one attribute must look like on both kinds of display. fg and bg are read only by the
// colour test; bold, underline and reverse only by the monochrome one. A bright foreground is its
// ANSI index plus 8: for 1Eh, VGA 14 is ANSI 3 + 8 = 11, and background 1 is ANSI 4.
struct AttrCase {
    uint8_t attr;
    int fg, bg;                       // colour: palette index the terminal shows
    bool bold, underline, reverse;    // monochrome
    bool blinks;
};
// Colour: VGA 1 blue is ANSI 4, 4 red ANSI 1, 6 brown ANSI 3, 0Eh yellow bright ANSI 3 (11).
const AttrCase ATTRS[] = {
    {0x07, 7, 0, false, false, false, false},
    {0x0F, 15, 0, true, false, false, false},
    {0x09, 12, 0, true, true, false, false},
    {0x01, 4, 0, false, true, false, false},
    {0x70, 0, 7, false, false, true, false},
    {0x87, 7, 0, false, false, false, true},
    {0xF0, 0, 7, false, false, true, true},
    {0x1E, 11, 4, true, false, false, false},
    {0x4F, 15, 1, true, false, false, false},
    {0x36, 3, 6, false, false, false, false},
};

// Each attribute gets the row of its index in ATTRS. The first frame is judged by the X in column
// 0, the second, with the blink phase off, by the y in column 1.
TEST(Renderer, AttributesInColour) {
    Screen s;
    for (size_t i = 0; i < std::size(ATTRS); ++i) s.put(int(i), 0, "Xy", ATTRS[i].attr);
    Rig rig;
    rig.draw(s, true);
    for (size_t i = 0; i < std::size(ATTRS); ++i) {
        const AttrCase& a = ATTRS[i];
        SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int(a.attr));
        const e2e::CellView c = rig.vt.cell(int(i), 0);
        EXPECT_EQ(c.ch, U'X');
        EXPECT_EQ(c.fg, a.fg);
        EXPECT_EQ(c.bg, a.bg);
        // Even 87h must not use the terminal's own blinking: the renderer blinks by drawing the
        // cell blank in the other phase. Reverse video is not used either, as 70h is sent as real
        // colours.
        EXPECT_FALSE(c.reverse || c.underline || c.blink);
    }
    // The other blink phase: blinking cells show their background only.
    rig.draw(s, false);
    for (size_t i = 0; i < std::size(ATTRS); ++i) {
        const AttrCase& a = ATTRS[i];
        SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int(a.attr));
        const e2e::CellView c = rig.vt.cell(int(i), 1);
        // 87h and F0h lose their y here, yet F0h must keep background 7. Bit 7 is blink and not
        // part of the background colour, so 87h has background 0.
        EXPECT_EQ(c.ch, a.blinks ? U' ' : U'y');
        EXPECT_EQ(c.bg, a.bg);
    }
    // Must hold although the frame just drawn had the blinking cells hidden.
    EXPECT_TRUE(rig.renderer.blinking());
}

// Monochrome is reached in two ways, by a mode 7 frame or by a renderer built without colour, and
// both must give the same picture.
TEST(Renderer, AttributesInMonochrome) {
    for (bool colour_terminal : {true, false}) {
        SCOPED_TRACE(colour_terminal ? "mode 7 on a colour terminal" : "mode 3 on a terminal without colour");
        Screen s(colour_terminal ? 7 : 3);
        for (size_t i = 0; i < std::size(ATTRS); ++i) s.put(int(i), 0, "Xy", ATTRS[i].attr);
        const uint8_t invisible[] = {0x00, 0x08, 0x80, 0x88};
        // These rows follow those of ATTRS, 10 to 13. The text is in video memory, but must reach
        // the terminal as blanks without underline or reverse.
        for (size_t i = 0; i < std::size(invisible); ++i) s.put(int(std::size(ATTRS) + i), 0, "Xy", invisible[i]);
        Rig rig(colour_terminal);
        rig.draw(s, true);
        for (size_t i = 0; i < std::size(ATTRS); ++i) {
            const AttrCase& a = ATTRS[i];
            if (a.attr == 0x1E || a.attr == 0x4F || a.attr == 0x36) continue;   // colour only
            SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int(a.attr));
            const e2e::CellView c = rig.vt.cell(int(i), 0);
            EXPECT_EQ(c.ch, U'X');
            // No palette colour may be chosen in monochrome; -1 is what the emulator must report,
            // and the three style flags carry the attribute.
            EXPECT_EQ(c.fg, -1);
            EXPECT_EQ(c.bg, -1);
            EXPECT_EQ(c.bold, a.bold);
            EXPECT_EQ(c.underline, a.underline);
            EXPECT_EQ(c.reverse, a.reverse);
        }
        for (size_t i = 0; i < std::size(invisible); ++i) {
            const e2e::CellView c = rig.vt.cell(int(std::size(ATTRS) + i), 0);
            EXPECT_EQ(c.ch, U' ') << std::hex << int(invisible[i]);
            EXPECT_FALSE(c.reverse || c.underline);
        }
        rig.draw(s, false);
        // Rows 4, 5 and 6 are the places of 70h, 87h and F0h in ATTRS, so a change to the order of
        // that table must be followed here.
        EXPECT_EQ(rig.vt.cell(5, 0).ch, U' ');      // 87h hidden
        EXPECT_EQ(rig.vt.cell(6, 0).ch, U' ');      // F0h hidden, still reverse
        EXPECT_TRUE(rig.vt.cell(6, 0).reverse);
        EXPECT_EQ(rig.vt.cell(4, 0).ch, U'X');      // 70h does not blink
    }
}

// The expected strings depend on where the draw before left the terminal's cursor and attribute,
// so the steps cannot be reordered. The hidden cursor of Screen keeps cursor placement out of the
// bytes.
TEST(Renderer, SecondFrameSendsOnlyTheChangedCell) {
    Screen s;
    s.put(0, 0, "Elapsed 00:00:09", 0x07);
    s.put(1, 0, "Reverse", 0x70);
    Rig rig;
    rig.draw(s);
    EXPECT_EQ(rig.draw(s), "");                     // nothing changed: nothing sent

    s.put(0, 15, "8", 0x07);                        // one digit, same attribute
    // Terminal positions count from 1, so row 0, column 15 is sent as 1;16.
    EXPECT_EQ(rig.draw(s), "\x1b[1;16H8");
    s.put(0, 14, "1", 0x07);                        // the cursor is known: no move at all...
    s.put(0, 15, "9", 0x07);
    EXPECT_EQ(rig.draw(s), "\x1b[1;15H19");
    s.put(0, 11, "2", 0x07);                        // ...and a short gap is written over
    s.put(0, 14, "3", 0x07);
    // Columns 12 and 13 did not change, but sending their 0 and : again takes two bytes, less than
    // another cursor move.
    EXPECT_EQ(rig.draw(s), "\x1b[1;12H20:3");
    s.put(24, 0, "A", 0x0F);                        // another attribute: SGR for that cell only
    // The column is left out because it defaults to 1. 07h and 0Fh differ only in the foreground,
    // so 97 alone is enough.
    EXPECT_EQ(rig.draw(s), "\x1b[25H\x1b[97mA");
    EXPECT_EQ(rig.vt.row_text(0).substr(0, 16), "Elapsed 00:20:39");
}

TEST(Renderer, CursorShapeAndVisibility) {
    Screen s;
    Rig rig;
    rig.draw(s);
    EXPECT_FALSE(rig.vt.cursor_visible());
    s.frame.cursor_row = 5;
    s.frame.cursor_col = 10;
    s.frame.cursor_start = 6;
    s.frame.cursor_end = 7;
    rig.draw(s);
    EXPECT_TRUE(rig.vt.cursor_visible());
    EXPECT_FALSE(rig.vt.cursor_block());
    EXPECT_EQ(rig.vt.cursor_row(), 5);
    EXPECT_EQ(rig.vt.cursor_col(), 10);
    // Only the first scan line changes: 6 to 7 is an underline, 0 to 7 fills the cell and must
    // become a block.
    s.frame.cursor_start = 0;
    rig.draw(s);
    EXPECT_TRUE(rig.vt.cursor_block());
    // The position off the screen that hide_cursor uses hides it as well.
    s.frame.cursor_row = 25;
    // Row 25 and column 80 are one past the last ones, 24 and 79. The scan lines still describe a
    // visible block, so the position alone has to hide it.
    s.frame.cursor_col = 80;
    rig.draw(s);
    EXPECT_FALSE(rig.vt.cursor_visible());
    // Monochrome scan lines 11-12 of a 14-line cell: underline.
    Screen m(7);
    m.frame.cursor_start = 11;
    m.frame.cursor_end = 12;
    rig.draw(m);
    EXPECT_TRUE(rig.vt.cursor_visible());
    EXPECT_FALSE(rig.vt.cursor_block());

    // The Linux console shapes its cursor with CSI ? n c; DECSCUSR would print a 'q' there.
    Renderer console;
    console.set_linux_console(true);
    std::string out;
    s.frame.cursor_row = 1;
    s.frame.cursor_col = 1;
    s.frame.cursor_start = 0;
    s.frame.cursor_end = 7;
    console.render(s.frame, true, out);
    EXPECT_NE(out.find("\x1b[?6c"), std::string::npos);
    // The screen is all blanks, so a space followed by q could only come from DECSCUSR.
    EXPECT_EQ(out.find(" q"), std::string::npos);
}

// Many frames of random changes drawn one on the other must always leave the terminal
// showing exactly the current frame: the cursor tracking and the skipped cells never drift.
TEST(Renderer, IncrementalFramesMatchTheVideoMemory) {
    for (int mode : {3, 7}) {
        SCOPED_TRACE(mode);
        std::mt19937 rng(1234 + mode);
        Screen s{uint8_t(mode)};
        Rig rig;
        rig.draw(s);
        const uint8_t attrs[] = {0x07, 0x0F, 0x09, 0x70, 0x87, 0xF0, 0x1E, 0x00, 0x01, 0x4F};
        for (int round = 0; round < 60; ++round) {
            // May be 0, so a frame without changed cells occurs too.
            const int changes = int(rng() % 40);
            for (int k = 0; k < changes; ++k) {
                const int cell = int(rng() % 2000);
                const uint32_t r = uint32_t(rng());
                // A quarter of the values give a space; otherwise bits 8 to 15 are the character.
                // Any byte can occur, control codes included.
                s.cells[2 * cell] = (r & 3) == 0 ? ' ' : uint8_t(r >> 8);
                s.cells[2 * cell + 1] = attrs[(r >> 16) % std::size(attrs)];
            }
            if (round == 30) rig.renderer.invalidate();
            // The phase flips every three rounds, so blinking cells must be redrawn even where
            // video memory did not change.
            const bool phase = (round / 3) % 2 == 0;
            rig.draw(s, phase);
            for (int cell = 0; cell < 2000; ++cell) {
                // The expected look comes from the renderer's own look_of, so this test checks
                // what reaches the terminal; the attribute tests check the looks themselves.
                const Renderer::Look want = Renderer::look_of(s.cells[2 * cell], s.cells[2 * cell + 1], mode == 7, phase);
                const e2e::CellView got = rig.vt.cell(cell / 80, cell % 80);
                // FFh is a no-break space: any blank may stand for it.
                const char32_t want_ch = want.glyph == 0xFF ? U' ' : pc::cp437_to_unicode(want.glyph);
                ASSERT_EQ(got.ch == 0xA0 ? U' ' : got.ch, want_ch) << "round " << round << " cell " << cell;
                if (mode == 3) {
                    // The shift leaves the blink bit in place, and ansi_colour must ignore it: F0h
                    // gives 15 and still background 7.
                    ASSERT_EQ(got.bg, Renderer::ansi_colour(s.cells[2 * cell + 1] >> 4)) << "round " << round << " cell " << cell;
                    // The foreground of a blank cannot be seen, so it is not compared.
                    if (want.glyph != ' ' && want.glyph != 0xFF) {
                        const uint8_t fg = s.cells[2 * cell + 1] & 0x0F;
                        ASSERT_EQ(got.fg, Renderer::ansi_colour(fg) + (fg & 8)) << "round " << round << " cell " << cell;
                    }
                } else {
                    ASSERT_EQ(got.reverse, bool(want.style & Renderer::REVERSE)) << "round " << round << " cell " << cell;
                    ASSERT_EQ(got.underline, bool(want.style & Renderer::UNDERLINE)) << "round " << round << " cell " << cell;
                    if (want.glyph != ' ' && want.glyph != 0xFF) {
                        ASSERT_EQ(got.bold, bool(want.style & Renderer::BRIGHT)) << "round " << round << " cell " << cell;
                    }
                }
            }
        }
    }
}

// Which terminals get the monochrome display. Null: the variable is not set.
TEST(TerminalColour, NoColorAndTerminalTypes) {
    struct Case {
        const char *no_color, *term, *colorterm;
        bool mono;
    };
    // An empty NO_COLOR counts as not set, while a set one wins even over COLORTERM. COLORTERM in
    // turn outweighs a TERM without colour, as with vt100.
    const Case cases[] = {
        {nullptr, "xterm-256color", nullptr, false}, {"", "xterm-256color", nullptr, false},
        {"1", "xterm-256color", nullptr, true},      {"1", "xterm-256color", "truecolor", true},
        {nullptr, "dumb", nullptr, true},            {nullptr, nullptr, nullptr, true},
        {nullptr, "", nullptr, true},                {nullptr, "vt100", nullptr, true},
        {nullptr, "vt220", nullptr, true},           {nullptr, "xterm-mono", nullptr, true},
        {nullptr, "linux", nullptr, false},          {nullptr, "screen", nullptr, false},
        {nullptr, "vt100", "truecolor", false},      {nullptr, "xterm-kitty", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::host::terminal_lacks_colour(c.no_color, c.term, c.colorterm), c.mono)
            << (c.no_color ? c.no_color : "-") << " " << (c.term ? c.term : "-") << " " << (c.colorterm ? c.colorterm : "-");
}

}  // namespace

// On a terminal of 24-bit colour every attribute is drawn in the PC's own text colours, in
// whole frames and in frames that change a few cells (only the changed colour is sent).
TEST(Renderer, TrueColourDrawsThePcPalette) {
    // The CGA/VGA text palette in VGA order, as 0xRRGGBB; the emulator reports an RGB colour
    // as 1000 + that value.
    const int PC[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    Screen s;
    // Sixteen attributes to a row, in every second column: 2Ah lands in row 2, column 20. The 07h
    // blanks between them force a colour change at nearly every cell.
    for (int attr = 0; attr < 0x80; ++attr) s.put_byte(attr / 16, (attr % 16) * 2, 'X', uint8_t(attr));
    Rig rig;
    rig.renderer.set_truecolour(true);
    // Expects what video memory holds at the moment of the call. For 1Eh the background is 1000 +
    // 0000AAh = 1170. A failed ASSERT leaves only this lambda, so the loops calling it go on to
    // the next cell.
    auto check = [&](int row, int col) {
        const uint8_t attr = s.cells[(row * 80 + col) * 2 + 1];
        const e2e::CellView c = rig.vt.cell(row, col);
        ASSERT_EQ(c.bg, 1000 + PC[(attr >> 4) & 7]) << std::hex << "attribute " << int(attr) << " at " << row << "," << col;
        if (s.cells[(row * 80 + col) * 2] != ' ') {
            ASSERT_EQ(c.fg, 1000 + PC[attr & 15]) << std::hex << "attribute " << int(attr) << " at " << row << "," << col;
        }
    };
    rig.draw(s);
    for (int attr = 0; attr < 0x80; ++attr) check(attr / 16, (attr % 16) * 2);

    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
        for (int k = 0; k < 30; ++k) {
            const int cell = int(rng() % 2000);
            const uint32_t r = uint32_t(rng());
            s.cells[2 * cell] = uint8_t((r & 3) == 0 ? ' ' : 'a' + int(r % 26));
            // Bit 7 stays clear, so no cell blinks and the character in memory is the one on show.
            s.cells[2 * cell + 1] = uint8_t((r >> 8) & 0x7F);
        }
        rig.draw(s);
        // Unchanged cells are checked too, since a colour wrongly taken as still set could spoil
        // any cell drawn after it.
        for (int cell = 0; cell < 2000; ++cell) check(cell / 80, cell % 80);
    }
}

// Which terminals take 24-bit colour: COLORTERM says so; NO_COLOR outweighs it.
TEST(TerminalColour, TrueColourFromColorterm) {
    struct Case {
        const char *no_color, *colorterm;
        bool truecolour;
    };
    // TrueColor must pass as well as truecolor, but being set is not enough: yes and 256 are
    // refused.
    const Case cases[] = {
        {nullptr, "truecolor", true}, {nullptr, "24bit", true},   {nullptr, "TrueColor", true},
        {"", "truecolor", true},      {"1", "truecolor", false},  {nullptr, nullptr, false},
        {nullptr, "", false},         {nullptr, "yes", false},    {nullptr, "256", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::host::terminal_has_truecolour(c.no_color, c.colorterm), c.truecolour)
            << (c.no_color ? c.no_color : "-") << " " << (c.colorterm ? c.colorterm : "-");
}
