// A terminal emulator for tests: libvterm's screen, fed with the bytes a program writes, read
// back cell by cell. It answers what a terminal answers (device attributes, cursor position)
// and, when asked to, the kitty keyboard protocol's flag query, push and pop, so a program
// can be tried against a kitty-like and a legacy terminal.
//
//   VtScreen vt(25, 80);
//   vt.feed(bytes);                     // what the program wrote
//   vt.row_text(0);                     // "┌──┐ ..." (UTF-8, every cell, blanks as spaces)
//   vt.cell(3, 4).fg;                   // colour index 0-15, or -1 for the default colour
//   std::string answer = vt.take_replies();   // what the terminal sends back
#pragma once
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace e2e {

struct CellView {
    char32_t ch = U' ';          // the first code point of the cell (blank: U' ')
    std::string text;            // that code point as UTF-8
    int fg = -1, bg = -1;        // palette index 0-15, -1 the terminal's default colour
    bool bold = false, underline = false, reverse = false, blink = false;
};

class VtScreen {
public:
    VtScreen(int rows, int cols);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void feed(std::string_view bytes);
    void resize(int rows, int cols);
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    std::string row_text(int row) const;          // all cells of the row, UTF-8
    CellView cell(int row, int col) const;
    bool alt_screen() const { return alt_screen_; }
    bool cursor_visible() const { return cursor_visible_; }
    bool cursor_block() const { return cursor_shape_ == 1; }   // else underline or bar
    int cursor_row() const;
    int cursor_col() const;
    int bells() const { return bells_; }

    // Kitty keyboard protocol: answer CSI ? u and keep the stack of pushed flags.
    void set_kitty(bool on) { kitty_ = on; }
    int kitty_flags() const { return kitty_depth_ > 0 ? kitty_stack_[kitty_depth_ - 1] : 0; }
    int kitty_depth() const { return kitty_depth_; }
    int kitty_pushes() const { return kitty_pushes_; }

    // The bytes the terminal has sent back since the last call.
    std::string take_replies();

    // What the terminal sends for a key of the numeric keypad with NumLock on ('0'-'9', '.',
    // '+', '-', '*', '/', '\r' for its Enter), in the keypad mode the program has set: the
    // character in numeric mode, ESC O and a letter in application mode (ESC =).
    std::string keypad(char key);

private:
    friend struct VtCallbacks;
    bool kitty_csi(char leader, long first, bool missing);


    VTerm* vt_;
    VTermScreen* screen_;
    int rows_, cols_;
    bool alt_screen_ = false, cursor_visible_ = true;
    int cursor_shape_ = 1;
    int bells_ = 0;
    bool kitty_ = false;
    int kitty_stack_[16] = {};
    int kitty_depth_ = 0, kitty_pushes_ = 0;
    std::string replies_;
    std::string pending_;        // the start of a CSI < or CSI = sequence cut off by a feed
};

}  // namespace e2e
