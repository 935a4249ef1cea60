/*
 * Builds the escape sequences that move the cursor, set colours and show or reshape the cursor,
 * appending them to the caller's string and sending nothing itself. TtyWriter remembers the row,
 * column, visibility and shape its output leads to, and drops or shortens what would repeat them.
 * That holds only if the bytes reach the terminal in order and advanced() is told of printed
 * glyphs, since glyph() and code_point() leave the tracked position alone. forget() marks it all
 * unknown, so the next calls send full sequences.
 */
#include "pc/host/front/tty_writer.h"

#include <algorithm>
#include <cstdio>

#include "pc/cp437.h"

namespace pc::host {
namespace {

void append_number(std::string& out, int n) {
    char buf[12];
    const int len = std::snprintf(buf, sizeof buf, "%d", n);
    out.append(buf, size_t(len));
}

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// Cost in bytes of CSI row;col H (1-based, parameters left out where they are 1).
int cup_cost(int row, int col) {
    if (col == 0) return row == 0 ? 3 : 3 + digits(row + 1);
    // Row 4, column 9 is ESC [5;10H: 4 + 1 + 2 = 7 bytes.
    return 4 + digits(row + 1) + digits(col + 1);
}

void append_cup(int row, int col, std::string& out) {
    out += "\x1b[";
    if (row != 0 || col != 0) append_number(out, row + 1);
    if (col != 0) {
        out += ';';
        append_number(out, col + 1);
    }
    out += 'H';
}

bool is_block(CursorShape shape) { return shape == CursorShape::BLINKING_BLOCK || shape == CursorShape::STEADY_BLOCK; }

// The Linux console's cursor sizes (CSI ? n c): 6 a full block, 2 an underline, the
// thinnest it has, which stands for a bar as well.
constexpr int CONSOLE_BLOCK = 6, CONSOLE_UNDERLINE = 2, CONSOLE_DEFAULT = 0;

}  // namespace

Sgr& Sgr::add(int n) {
    if (!params_.empty()) params_ += ';';
    append_number(params_, n);
    return *this;
}

Sgr& Sgr::ansi(bool fg, int n) {
    if (n < 8) return add((fg ? 30 : 40) + n);
    return add((fg ? 90 : 100) + (n & 7));
}

Sgr& Sgr::indexed(bool fg, int n) {
    // The first 16 take the short forms: 12 as foreground is 94, not 38;5;12.
    if (n < 16) return ansi(fg, n);
    add(fg ? 38 : 48);
    add(5);
    return add(n);
}

Sgr& Sgr::rgb(bool fg, uint8_t r, uint8_t g, uint8_t b) {
    add(fg ? 38 : 48);
    add(2);
    add(r);
    add(g);
    return add(b);
}

void Sgr::append_to(std::string& out) const {
    // An empty list would give ESC [m, which resets every attribute, so nothing is sent.
    if (params_.empty()) return;
    out += "\x1b[";
    out += params_;
    out += 'm';
}

void TtyWriter::set_linux_console(bool on) {
    if (on == linux_console_) return;
    linux_console_ = on;
    // The shape numbers differ between the two kinds (2 is an underline on the console, a steady
    // block elsewhere), so a remembered one would be misread.
    forget();
}

void TtyWriter::forget() {
    row_ = col_ = -1;
    visible_ = -1;
    shape_ = -1;
}

void TtyWriter::append_clear_screen(std::string& out) { out += "\x1b[0m\x1b[H\x1b[2J"; }

void TtyWriter::clear_screen(std::string& out) {
    append_clear_screen(out);
    row_ = col_ = 0;
}

void TtyWriter::append_terminal_defaults(bool linux_console, std::string& out) {
    Sgr().reset().append_to(out);
    append_cursor_visible(true, out);
    if (linux_console) {
        out += "\x1b[?";
        append_number(out, CONSOLE_DEFAULT);
        out += 'c';
    } else {
        out += "\x1b[0 q";
    }
}

int TtyWriter::move_cost(int row, int col) const {
    if (at(row, col)) return 0;
    int best = cup_cost(row, col);
    if (row_ == row && col == 0) return 1;                            // CR
    if (row_ == row && col > col_) {
        const int n = col - col_;
        // From column 10 to 22, n is 12: ESC [12C takes 5 bytes.
        best = std::min(best, n == 1 ? 3 : 3 + digits(n));            // CUF
    } else if (row_ >= 0 && row == row_ + 1 && col == 0) {
        best = std::min(best, 2);                                     // CR LF
    }
    return best;
}

void TtyWriter::move_to(int row, int col, std::string& out) {
    if (at(row, col)) return;
    const int cost = move_cost(row, col);
    if (row_ == row && col == 0) {
        out += '\r';
    } else if (row_ >= 0 && row == row_ + 1 && col == 0) {
        // Without the row_ >= 0 test an unknown row, -1, would pass for the one above row 0.
        out += "\r\n";
    } else if (row_ == row && col > col_ && cost < cup_cost(row, col)) {
        out += "\x1b[";
        if (col - col_ > 1) append_number(out, col - col_);
        out += 'C';
    } else {
        append_cup(row, col, out);
    }
    row_ = row;
    col_ = col;
}

void TtyWriter::cursor_to(int row, int col, std::string& out) {
    if (at(row, col)) return;
    append_cup(row, col, out);
    row_ = row;
    col_ = col;
}

void TtyWriter::advanced(int columns, int cols) {
    if (row_ < 0) return;
    col_ += columns;
    // At the right edge terminals differ on whether the cursor has wrapped, so the tracked
    // position is given up rather than guessed.
    if (col_ >= cols) place_unknown();
}

void TtyWriter::append_cursor_visible(bool on, std::string& out) { out += on ? "\x1b[?25h" : "\x1b[?25l"; }

void TtyWriter::cursor_visible(bool on, std::string& out) {
    if (visible_ == (on ? 1 : 0)) return;
    append_cursor_visible(on, out);
    visible_ = on ? 1 : 0;
}

void TtyWriter::cursor_shape(CursorShape shape, std::string& out) {
    const int n = linux_console_ ? (is_block(shape) ? CONSOLE_BLOCK : CONSOLE_UNDERLINE) : int(shape);
    // On the Linux console both blocks map to 6, so going from blinking to steady sends nothing.
    if (n == shape_) return;
    out += linux_console_ ? "\x1b[?" : "\x1b[";
    append_number(out, n);
    out += linux_console_ ? "c" : " q";
    shape_ = n;
}

void TtyWriter::glyph(uint8_t cp437, std::string& out) { out += cp437_utf8(cp437); }

int TtyWriter::glyph_bytes(uint8_t cp437) { return int(cp437_utf8(cp437).size()); }

void TtyWriter::code_point(char32_t cp, std::string& out) {
    char buf[4];
    out.append(buf, size_t(utf8_encode(cp, buf)));
}

}  // namespace pc::host
