// The one writer of terminal sequences: every byte the renderer (video memory) and the
// composer (a child's screen) send to the display is made here, so the two cannot drift
// apart on what a terminal takes.
//
// The writer knows the terminal's cursor as far as it moved it: its place, whether it is
// shown, and its shape, and sends a sequence only when that changes. Attributes and colours
// go through an SGR parameter list (Sgr); the callers keep their own idea of the current
// look, because a cell's look is theirs to tell. Glyphs go out as UTF-8: a code page 437
// byte, or a code point of a child's cell.
//
// The Linux console does not know DECSCUSR (CSI n SP q prints a 'q' there): its cursor is
// shaped with its own CSI ? n c, and only with the sizes it has (full block, underline).
#pragma once
#include <cstdint>
#include <string>

namespace pc::host {

// The cursor's look as DECSCUSR numbers it.
enum class CursorShape : uint8_t {
    BLINKING_BLOCK = 1,
    STEADY_BLOCK = 2,
    BLINKING_UNDERLINE = 3,
    STEADY_UNDERLINE = 4,
    BLINKING_BAR = 5,
    STEADY_BAR = 6,
};

// SGR parameters gathered for one CSI ... m.
class Sgr {
public:
    Sgr& reset() { return add(0); }
    Sgr& bold(bool on) { return add(on ? 1 : 22); }
    Sgr& italic(bool on) { return add(on ? 3 : 23); }
    Sgr& underline(bool on) { return add(on ? 4 : 24); }
    Sgr& blink(bool on) { return add(on ? 5 : 25); }
    Sgr& reverse(bool on) { return add(on ? 7 : 27); }
    Sgr& strike(bool on) { return add(on ? 9 : 29); }
    // ANSI colour 0-15 (8-15 the bright ones: 90-97, 100-107).
    Sgr& ansi(bool fg, int n);
    // One of the 256 indexed colours (0-15 as ansi()).
    Sgr& indexed(bool fg, int n);
    Sgr& rgb(bool fg, uint8_t r, uint8_t g, uint8_t b);
    Sgr& default_colour(bool fg) { return add(fg ? 39 : 49); }
    bool empty() const { return params_.empty(); }
    // Appends CSI params m; nothing when no parameter was given.
    void append_to(std::string& out) const;

private:
    Sgr& add(int n);
    std::string params_;
};

class TtyWriter {
public:
    void set_linux_console(bool on);
    bool linux_console() const { return linux_console_; }

    // Forget what the terminal's cursor is like (a resize, a resume, a start): the next
    // moves and cursor settings are sent whatever they were.
    void forget();

    // Clears the screen in the plain look, the cursor at the top left.
    void clear_screen(std::string& out);
    static void append_clear_screen(std::string& out);
    // The terminal's own state again, as the program found it: the plain look, the cursor
    // shown in its own shape.
    static void append_terminal_defaults(bool linux_console, std::string& out);

    // --- the cursor's place (0-based) ---------------------------------------------------
    bool place_known() const { return row_ >= 0; }
    int row() const { return row_; }
    int col() const { return col_; }
    bool at(int row, int col) const { return row_ == row && col_ == col; }
    // Cost in bytes of the cheapest move move_to() makes (0 when already there).
    int move_cost(int row, int col) const;
    // The cheapest of CUP, CR, CR LF and CUF to the cell; nothing when the cursor is there.
    void move_to(int row, int col, std::string& out);
    // Always an absolute CUP (unless the cursor is known to be there).
    void cursor_to(int row, int col, std::string& out);
    // What the caller wrote (glyphs of this many columns) moved the cursor along a row of
    // cols cells; at the row's end the terminal waits to wrap, and the place is unknown.
    void advanced(int columns, int cols);
    // The cursor's place is unknown (the caller wrote something whose end it cannot tell).
    void place_unknown() { row_ = col_ = -1; }

    // --- the cursor's look --------------------------------------------------------------
    void cursor_visible(bool on, std::string& out);
    void cursor_shape(CursorShape shape, std::string& out);
    static void append_cursor_visible(bool on, std::string& out);

    // --- text ---------------------------------------------------------------------------
    // A code page 437 byte as its glyph.
    static void glyph(uint8_t cp437, std::string& out);
    static int glyph_bytes(uint8_t cp437);
    // A code point as UTF-8.
    static void code_point(char32_t cp, std::string& out);
    // The end of a line of text written in the terminal's own flow (CR LF).
    static void line_end(std::string& out) { out += "\r\n"; }

private:
    bool linux_console_ = false;
    int row_ = -1, col_ = -1;       // -1: not known
    int visible_ = -1;              // -1 unknown, 0 hidden, 1 shown
    int shape_ = -1;                // -1 unknown, else the number last sent
};

}  // namespace pc::host
