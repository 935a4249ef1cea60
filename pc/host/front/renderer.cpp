#include "pc/host/front/renderer.h"


namespace pc::host {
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
    tty_.forget();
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
// foreground only), or the PC palette's 24-bit value.
void Renderer::add_colour(Sgr& sgr, bool fg, uint8_t ansi) const {
    if (truecolour_) {
        const Rgb c = pc_rgb(uint8_t(ansi_colour(ansi & 7) | (ansi & 8)));
        sgr.rgb(fg, c.r, c.g, c.b);
    } else {
        sgr.ansi(fg, fg ? ansi & 15 : ansi & 7);
    }
}

void Renderer::set_style(uint16_t style, std::string& out) {
    if (style_known_ && style == style_) return;
    Sgr sgr;
    const bool mono = style & MONO;
    if (!style_known_ || (style_ & MONO) != (style & MONO)) {
        sgr.reset();
        if (mono) {
            if (style & BRIGHT) sgr.bold(true);
            if (style & UNDERLINE) sgr.underline(true);
            if (style & REVERSE) sgr.reverse(true);
        } else {
            add_colour(sgr, true, uint8_t(style & (FG_MASK | BRIGHT)));
            add_colour(sgr, false, uint8_t((style & BG_MASK) >> 4));
        }
    } else if (mono) {
        const uint16_t changed = uint16_t(style ^ style_);
        if (changed & BRIGHT) sgr.bold(style & BRIGHT);
        if (changed & UNDERLINE) sgr.underline(style & UNDERLINE);
        if (changed & REVERSE) sgr.reverse(style & REVERSE);
    } else {
        if ((style ^ style_) & (FG_MASK | BRIGHT)) add_colour(sgr, true, uint8_t(style & (FG_MASK | BRIGHT)));
        if ((style ^ style_) & BG_MASK) add_colour(sgr, false, uint8_t((style & BG_MASK) >> 4));
    }
    sgr.append_to(out);
    style_ = style;
    style_known_ = true;
}

void Renderer::move_to(int row, int col, std::string& out) {
    if (tty_.at(row, col)) return;
    // Writing the cells in between again is cheaper still when they already show the
    // current style (a gap of one or two unchanged characters in a changed field).
    const int from_col = tty_.col();
    if (tty_.row() == row && col > from_col && style_known_) {
        int cost = 0;
        bool ok = true;
        for (int c = from_col; c < col && ok; ++c) {
            const Look& d = drawn_[row * COLS + c];
            ok = same_look(d, Look{d.glyph, style_});
            cost += TtyWriter::glyph_bytes(d.glyph);
        }
        if (ok && cost <= tty_.move_cost(row, col)) {
            for (int c = from_col; c < col; ++c) {
                TtyWriter::glyph(drawn_[row * COLS + c].glyph, out);
                drawn_[row * COLS + c].style = style_;
            }
            tty_.advanced(col - from_col, COLS);
            return;
        }
    }
    tty_.move_to(row, col, out);
}

void Renderer::put_cell(int index, const Look& look, std::string& out) {
    const int row = index / COLS, col = index % COLS;
    move_to(row, col, out);
    // A blank needs only the background (or reverse and underline) of the current style.
    if (!(style_known_ && blank_glyph(look.glyph) && same_look(look, Look{look.glyph, style_}))) set_style(look.style, out);
    TtyWriter::glyph(look.glyph, out);
    drawn_[index] = Look{look.glyph, style_};
    // After the last column the terminal's cursor waits to wrap (or sits past the edge on
    // a wider terminal): its place is not known.
    tty_.advanced(1, COLS);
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
    Sgr().reset().append_to(out);
    uint16_t current = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < ends[r]; ++c) {
            const Look l = look(r, c);
            const uint16_t style = l.style & SHOWN;
            if (style != current) {
                Sgr sgr;
                sgr.reset();
                if (style & BRIGHT) sgr.bold(true);
                if (style & UNDERLINE) sgr.underline(true);
                if (style & REVERSE) sgr.reverse(true);
                sgr.append_to(out);
                current = style;
            }
            TtyWriter::glyph(l.glyph, out);
        }
        if (current) {
            Sgr().reset().append_to(out);
            current = 0;
        }
        TtyWriter::line_end(out);
    }
}

void Renderer::render(const Frame& frame, bool blink_shown, std::string& out) {
    const bool mono = !colour_ || frame.mode == 7;
    if (!valid_) {
        tty_.clear_screen(out);
        // SGR 0 is exactly the plain monochrome style; in colour it leaves the terminal's
        // own default colours, which are none of ours.
        style_ = MONO;
        style_known_ = mono;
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
        tty_.cursor_visible(false, out);
        return;
    }
    const int cell_lines = frame.mode == 7 ? 14 : 8;
    const int start = frame.cursor_start & 0x1F, end = frame.cursor_end & 0x1F;
    const bool block = start > end || (end - start + 1) * 2 >= cell_lines;
    move_to(frame.cursor_row, frame.cursor_col, out);
    tty_.cursor_shape(block ? CursorShape::BLINKING_BLOCK : CursorShape::BLINKING_UNDERLINE, out);
    tty_.cursor_visible(true, out);
}

}  // namespace pc::host
