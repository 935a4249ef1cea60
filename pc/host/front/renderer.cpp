#include "pc/host/front/renderer.h"

#include <cstdio>

#include "pc/cp437.h"

namespace pc::host {
namespace {

void append_number(std::string& out, int n) {
    char buf[12];
    int len = std::snprintf(buf, sizeof buf, "%d", n);
    out.append(buf, size_t(len));
}

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// Cost in bytes of CSI row;col H (1-based, parameters left out where they are 1).
int cup_cost(int row, int col) {
    if (col == 0) return row == 0 ? 3 : 3 + digits(row + 1);
    return 4 + digits(row + 1) + digits(col + 1);
}

}  // namespace

void Renderer::set_colour(bool colour) {
    if (colour != colour_) {
        colour_ = colour;
        invalidate();
    }
}

void Renderer::set_truecolour(bool on) {
    if (on != truecolour_) {
        truecolour_ = on;
        invalidate();
    }
}

void Renderer::invalidate() {
    valid_ = false;
    style_known_ = false;
    cur_row_ = cur_col_ = -1;
    cursor_visible_ = -1;
    cursor_shape_ = -1;
}

Renderer::Look Renderer::look_of(uint8_t ch, uint8_t attr, bool mono, bool blink_shown) {
    Look look;
    look.glyph = ch == 0x00 ? 0x20 : ch;
    const uint8_t fg = attr & 0x07, bright = attr & 0x08, bg = (attr >> 4) & 0x07;
    const bool hidden = (attr & 0x80) && !blink_shown;
    if (!mono) {
        look.style = uint16_t(ansi_colour(fg) | (bright ? BRIGHT : 0) | (ansi_colour(bg) << 4));
        if (hidden) look.glyph = 0x20;
        return look;
    }
    look.style = MONO;
    if (fg == 0 && bg == 7) {
        look.style |= REVERSE | (bright ? BRIGHT : 0);
    } else if (fg == 0) {
        look.glyph = 0x20;    // black on black: nothing shows
        return look;
    } else {
        if (bright) look.style |= BRIGHT;
        if (fg == 1) look.style |= UNDERLINE;
    }
    if (hidden) {
        look.glyph = 0x20;
        look.style &= uint16_t(~UNDERLINE);
    }
    return look;
}

// Two looks appear the same on the terminal: a blank shows no foreground or intensity.
bool Renderer::same_look(const Look& a, const Look& b) {
    const bool blank_a = blank_glyph(a.glyph), blank_b = blank_glyph(b.glyph);
    if (blank_a != blank_b) return false;
    if (!blank_a) return a.glyph == b.glyph && a.style == b.style;
    const uint16_t keep = MONO | UNDERLINE | REVERSE | BG_MASK;
    if ((a.style & MONO) != (b.style & MONO)) return false;
    return (a.style & keep) == (b.style & keep);
}

// One colour of a style into the SGR parameters: ANSI 0-7 with bit 3 for bright (a
// foreground only); 30-37, 90-97 and 40-47, or the PC palette's 24-bit value.
void Renderer::add_colour(std::string& params, bool fg, uint8_t ansi) const {
    if (!params.empty()) params += ';';
    if (truecolour_) {
        const Rgb c = pc_rgb(uint8_t(ansi_colour(ansi & 7) | (ansi & 8)));
        params += fg ? "38;2;" : "48;2;";
        append_number(params, c.r);
        params += ';';
        append_number(params, c.g);
        params += ';';
        append_number(params, c.b);
    } else {
        append_number(params, (fg ? (ansi & 8 ? 90 : 30) : 40) + (ansi & 7));
    }
}

void Renderer::set_style(uint16_t style, std::string& out) {
    if (style_known_ && style == style_) return;
    std::string params;
    auto add = [&](int n) {
        if (!params.empty()) params += ';';
        append_number(params, n);
    };
    const bool mono = style & MONO;
    if (!style_known_ || (style_ & MONO) != (style & MONO)) {
        params = "0";
        if (mono) {
            if (style & BRIGHT) add(1);
            if (style & UNDERLINE) add(4);
            if (style & REVERSE) add(7);
        } else {
            add_colour(params, true, uint8_t(style & (FG_MASK | BRIGHT)));
            add_colour(params, false, uint8_t((style & BG_MASK) >> 4));
        }
    } else if (mono) {
        const uint16_t changed = uint16_t(style ^ style_);
        if (changed & BRIGHT) add(style & BRIGHT ? 1 : 22);
        if (changed & UNDERLINE) add(style & UNDERLINE ? 4 : 24);
        if (changed & REVERSE) add(style & REVERSE ? 7 : 27);
    } else {
        if ((style ^ style_) & (FG_MASK | BRIGHT)) add_colour(params, true, uint8_t(style & (FG_MASK | BRIGHT)));
        if ((style ^ style_) & BG_MASK) add_colour(params, false, uint8_t((style & BG_MASK) >> 4));
    }
    out += "\x1b[";
    out += params;
    out += 'm';
    style_ = style;
    style_known_ = true;
}

void Renderer::move_to(int row, int col, std::string& out) {
    if (cur_row_ == row && cur_col_ == col) return;
    int best = cup_cost(row, col);
    enum { CUP, RIGHT, REWRITE, CR, CRLF } how = CUP;
    int from_col = cur_col_;
    if (cur_row_ == row && col == 0) {
        how = CR;
        best = 1;
    } else if (cur_row_ == row && col > cur_col_) {
        const int n = col - cur_col_;
        const int right = n == 1 ? 3 : 3 + digits(n);
        if (right < best) {
            best = right;
            how = RIGHT;
        }
    } else if (cur_row_ >= 0 && row == cur_row_ + 1 && col == 0) {
        how = CRLF;
        best = 2;
    }
    // Writing the cells in between again is cheaper still when they already show the
    // current style (a gap of one or two unchanged characters in a changed field).
    if (cur_row_ == row && col > cur_col_ && style_known_) {
        int cost = 0;
        bool ok = true;
        for (int c = from_col; c < col && ok; ++c) {
            const Look& d = drawn_[row * COLS + c];
            ok = same_look(d, Look{d.glyph, style_});
            cost += int(cp437_utf8(d.glyph).size());
        }
        if (ok && cost <= best) how = REWRITE;
    }
    switch (how) {
    case CR: out += '\r'; break;
    case CRLF: out += "\r\n"; break;
    case RIGHT:
        out += "\x1b[";
        if (col - cur_col_ > 1) append_number(out, col - cur_col_);
        out += 'C';
        break;
    case REWRITE:
        for (int c = from_col; c < col; ++c) {
            const uint8_t g = drawn_[row * COLS + c].glyph;
            out += cp437_utf8(g);
            drawn_[row * COLS + c].style = style_;
        }
        break;
    case CUP:
        out += "\x1b[";
        if (row != 0 || col != 0) append_number(out, row + 1);
        if (col != 0) {
            out += ';';
            append_number(out, col + 1);
        }
        out += 'H';
        break;
    }
    cur_row_ = row;
    cur_col_ = col;
}

void Renderer::put_cell(int index, const Look& look, std::string& out) {
    const int row = index / COLS, col = index % COLS;
    move_to(row, col, out);
    // A blank needs only the background (or reverse and underline) of the current style.
    if (!(style_known_ && blank_glyph(look.glyph) && same_look(look, Look{look.glyph, style_}))) set_style(look.style, out);
    out += cp437_utf8(look.glyph);
    drawn_[index] = Look{look.glyph, style_};
    // After the last column the terminal's cursor waits to wrap (or sits past the edge on
    // a wider terminal): its place is not known.
    if (col == COLS - 1) {
        cur_row_ = cur_col_ = -1;
    } else {
        cur_col_ = col + 1;
    }
}

void Renderer::append_text_lines(const Frame& frame, std::string& out) {
    constexpr uint16_t SHOWN = BRIGHT | UNDERLINE | REVERSE;
    auto look = [&](int row, int col) {
        const int i = row * COLS + col;
        return look_of(frame.cells[2 * i], frame.cells[2 * i + 1], true, true);
    };
    int ends[ROWS] = {};
    int rows = 0;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const Look l = look(r, c);
            if (!blank_glyph(l.glyph) || (l.style & (UNDERLINE | REVERSE))) {
                ends[r] = c + 1;
                rows = r + 1;
            }
        }
    if (rows == 0) return;
    out += "\x1b[0m";
    uint16_t current = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < ends[r]; ++c) {
            const Look l = look(r, c);
            const uint16_t style = l.style & SHOWN;
            if (style != current) {
                out += "\x1b[0";
                if (style & BRIGHT) out += ";1";
                if (style & UNDERLINE) out += ";4";
                if (style & REVERSE) out += ";7";
                out += 'm';
                current = style;
            }
            out += cp437_utf8(l.glyph);
        }
        if (current) {
            out += "\x1b[0m";
            current = 0;
        }
        out += "\r\n";
    }
}

void Renderer::render(const Frame& frame, bool blink_shown, std::string& out) {
    const bool mono = !colour_ || frame.mode == 7;
    if (!valid_) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        // SGR 0 is exactly the plain monochrome style; in colour it leaves the terminal's
        // own default colours, which are none of ours.
        style_ = MONO;
        style_known_ = mono;
        cur_row_ = cur_col_ = 0;
    }
    blinking_ = false;
    for (int i = 0; i < CELLS; ++i) {
        const uint8_t ch = frame.cells[2 * i], attr = frame.cells[2 * i + 1];
        const Look want = look_of(ch, attr, mono, blink_shown);
        if ((attr & 0x80) && !same_look(want, look_of(ch, attr, mono, !blink_shown))) blinking_ = true;
        if (valid_ && same_look(drawn_[i], want)) continue;
        put_cell(i, want, out);
    }
    valid_ = true;

    // The cursor: bit 5 of the start line hides it, as does a place off the screen.
    const bool visible = !(frame.cursor_start & 0x20) && frame.cursor_row < ROWS && frame.cursor_col < COLS;
    if (!visible) {
        if (cursor_visible_ != 0) out += "\x1b[?25l";
        cursor_visible_ = 0;
        return;
    }
    const int cell_lines = frame.mode == 7 ? 14 : 8;
    const int start = frame.cursor_start & 0x1F, end = frame.cursor_end & 0x1F;
    const bool block = start > end || (end - start + 1) * 2 >= cell_lines;
    // DECSCUSR 1 blinking block, 3 blinking underline; the console's 6 full block, 2 underline.
    const int shape = linux_console_ ? (block ? 6 : 2) : (block ? 1 : 3);
    move_to(frame.cursor_row, frame.cursor_col, out);
    if (cursor_shape_ != shape) {
        out += linux_console_ ? "\x1b[?" : "\x1b[";
        append_number(out, shape);
        out += linux_console_ ? "c" : " q";
        cursor_shape_ = shape;
    }
    if (cursor_visible_ != 1) out += "\x1b[?25h";
    cursor_visible_ = 1;
}

}  // namespace pc::host
