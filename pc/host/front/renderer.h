// Video memory to escape sequences, with nothing else to know: a frame goes in, the bytes
// that turn the terminal's screen from the previous frame into this one come out.
//
// The renderer remembers what it last drew in every cell and sends only the cells that look
// different now, choosing the cheapest cursor move and sending SGR only when the look changes.
// The cell's look comes from its attribute:
//  - colour: foreground in bits 0-3 (bit 3 bright), background in bits 4-6, in the VGA
//    order (1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey), sent as the
//    ANSI colours of those names (30-37, bright 90-97, background 40-47), or on a terminal
//    of 24-bit colour as the PC's own palette (38;2;r;g;b), so that the screen looks the
//    same whatever the terminal's theme makes of the sixteen colours;
//  - monochrome (mode 7, or a terminal without colour): the MDA meanings — 01h underline,
//    09h bright underline, 70h reverse, 0Fh bright, 07h normal, foreground 0 on background 0
//    (00h, 08h, 80h, 88h) invisible;
//  - bit 7 blinks: the renderer draws blinking cells shown or blank by the blink phase it is
//    given, because terminals ignore or disagree about SGR 5.
// The cursor is shown, hidden and shaped (block or underline, from the scan lines). Every
// sequence is made by the terminal writer (tty_writer.h), which knows the Linux console's.
#pragma once
#include <cstdint>
#include <string>

#include "pc/front_end.h"
#include "pc/host/front/tty_writer.h"

namespace pc::host {

class Renderer {
public:
    static constexpr int ROWS = 25, COLS = 80, CELLS = ROWS * COLS;

    // colour = false: the terminal shows no colour; every frame gets the monochrome meanings.
    explicit Renderer(bool colour = true) : colour_(colour) {}

    void set_colour(bool colour);
    bool colour() const { return colour_; }
    // Colours as 24-bit values of the PC palette instead of the terminal's sixteen.
    void set_truecolour(bool on);
    void set_linux_console(bool on) { tty_.set_linux_console(on); }

    // Forget what the terminal shows (resize, resume, start): the next render clears the
    // screen and draws every cell, the cursor and its shape.
    void invalidate();

    // Appends to out what brings the terminal to this frame. blink_shown: the phase of
    // blinking cells (true: their characters are shown, false: they are blank).
    void render(const Frame& frame, bool blink_shown, std::string& out);

    // The frame's text as lines for the terminal's own screen (after the program, where the
    // cursor is): every row down to the last one that shows anything, each without its
    // trailing blanks and followed by a line end, in the monochrome looks (bright, underline,
    // reverse; blinking cells shown), the plain look again at every line end. Nothing for a
    // blank screen.
    static void append_text_lines(const Frame& frame, std::string& out);

    // The last frame rendered has a blinking cell whose look depends on the phase, so the
    // caller has to render again when the phase changes.
    bool blinking() const { return blinking_; }

    // The style of a cell on the terminal, as this renderer encodes it; public for tests.
    // Colour: bits 0-2 ANSI foreground, bit 3 bright, bits 4-6 ANSI background.
    // Monochrome: bit 3 bold, bit 7 underline, bit 8 reverse.
    enum : uint16_t { FG_MASK = 0x0007, BRIGHT = 0x0008, BG_MASK = 0x0070, UNDERLINE = 0x0080, REVERSE = 0x0100,
                      MONO = 0x0200 };
    struct Look {
        uint8_t glyph = 0;      // the code page 437 byte drawn (20h when shown blank)
        uint16_t style = 0;
    };
    // The look of one cell: character and attribute, monochrome meanings or colour, phase.
    static Look look_of(uint8_t ch, uint8_t attr, bool mono, bool blink_shown);
    // ANSI colour number (0-7) of a VGA colour number (0-7), and the other way round (the
    // same swap of blue and red, cyan and brown).
    static uint8_t ansi_colour(uint8_t vga) { return VGA_TO_ANSI[vga & 7]; }
    // The PC's text-mode colour (0-15, VGA order) as 24-bit red, green and blue.
    struct Rgb { uint8_t r, g, b; };
    static Rgb pc_rgb(uint8_t vga) { return PC_PALETTE[vga & 15]; }

private:
    static constexpr uint8_t VGA_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // CGA and VGA text colours: two-thirds intensity, brown with its green halved, and the
    // bright half a third brighter.
    static constexpr Rgb PC_PALETTE[16] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
    };

    static bool same_look(const Look& a, const Look& b);
    static bool blank_glyph(uint8_t g) { return g == 0x20 || g == 0x00 || g == 0xFF; }
    void move_to(int row, int col, std::string& out);
    void set_style(uint16_t style, std::string& out);
    void put_cell(int index, const Look& look, std::string& out);
    void add_colour(Sgr& sgr, bool fg, uint8_t ansi) const;

    bool colour_;
    bool truecolour_ = false;
    bool valid_ = false;          // drawn_ tells what the terminal shows
    Look drawn_[CELLS];
    bool style_known_ = false;
    uint16_t style_ = 0;          // the SGR state of the terminal
    TtyWriter tty_;               // the terminal's cursor, and every sequence
    bool blinking_ = false;
};

}  // namespace pc::host
