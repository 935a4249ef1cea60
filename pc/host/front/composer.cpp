/*
 * Merges a child's screen and the parent's video memory into terminal bytes, sending only cells
 * that changed. take_child turns the child's damage into projected cells and dirty marks, settle
 * sorts out what the parent wrote, and compose redraws the dirty cells and places the cursor. The
 * projection in proj_ is the shared reference: a video cell that differs from it belongs to the
 * parent. compose draws nothing until reset_display has given it a size, and it learns of the
 * child's changes only through the marks take_child leaves.
 */
#include "pc/host/front/composer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pc/cp437.h"
#include "pc/host/front/renderer.h"

namespace pc::host {
namespace {

// The 16 colours as xterm shows them, in ANSI order, for finding the nearest one.
constexpr uint8_t ANSI_RGB[16][3] = {
    {0, 0, 0}, {205, 0, 0}, {0, 205, 0}, {205, 205, 0}, {0, 0, 238}, {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
    {127, 127, 127}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {92, 92, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};
// VGA colour numbers of the ANSI colours (the same swap both ways: blue/red, cyan/brown).
constexpr uint8_t ANSI_TO_VGA[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The xterm 256-colour layout: 16 fixed colours, a 6 x 6 x 6 cube, then 24 greys from 8 to 238.
// Index 208 gives n = 192, so levels 5, 2 and 0: 255, 135, 0.
void rgb_of_index(uint8_t i, int* r, int* g, int* b) {
    if (i < 16) {
        *r = ANSI_RGB[i][0], *g = ANSI_RGB[i][1], *b = ANSI_RGB[i][2];
    } else if (i < 232) {
        static constexpr int level[6] = {0, 95, 135, 175, 215, 255};
        int n = i - 16;
        *r = level[n / 36], *g = level[(n / 6) % 6], *b = level[n % 6];
    } else {
        *r = *g = *b = 8 + (i - 232) * 10;
    }
}

// The ANSI number (0-15) of a colour; dflt for the default colour.
int ansi16(const CellColour& c, int dflt) {
    if (c.kind == CellColour::DEFAULT) return dflt;
    if (c.kind == CellColour::INDEXED && c.index < 16) return c.index;
    int r, g, b;
    if (c.kind == CellColour::INDEXED) rgb_of_index(c.index, &r, &g, &b);
    else r = c.r, g = c.g, b = c.b;
    // Least squared distance wins, and on a tie the lower number stays. For 255, 135, 0 the
    // distance to entry 3 is 2500 + 4900 = 7400, less than to red (18225) or bright yellow
    // (14400), so the result is 3.
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = r - ANSI_RGB[i][0], dg = g - ANSI_RGB[i][1], db = b - ANSI_RGB[i][2];
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) best_d = d, best = i;
    }
    return best;
}

// Bit 3, the brightness, passes through and only the low three bits are swapped: ANSI 9 becomes
// VGA 12.
uint8_t vga_of_ansi(int a) { return uint8_t(ANSI_TO_VGA[a & 7] | (a & 8)); }

void add_colour(Sgr& sgr, const CellColour& c, bool fg) {
    switch (c.kind) {
    case CellColour::DEFAULT: sgr.default_colour(fg); return;
    case CellColour::INDEXED: sgr.indexed(fg, c.index); return;
    case CellColour::RGB: sgr.rgb(fg, c.r, c.g, c.b); return;
    }
}

// A colour of the renderer's colour style (ANSI 0-7, bit 3 bright) as a cell's colour: the
// same index, or the PC palette's 24-bit value.
CellColour parent_colour(uint8_t ansi, bool truecolour) {
    if (!truecolour) return CellColour{CellColour::INDEXED, ansi, 0, 0, 0};
    Renderer::Rgb c = Renderer::pc_rgb(uint8_t(Renderer::ansi_colour(ansi & 7) | (ansi & 8)));
    return CellColour{CellColour::RGB, 0, c.r, c.g, c.b};
}

// A parent's cell as the display shows it: the same look the terminal gives video memory.
Cell parent_cell(uint8_t ch, uint8_t attr, bool mono, bool truecolour, bool blink_shown) {
    Renderer::Look look = Renderer::look_of(ch, attr, mono, blink_shown);
    Cell c;
    c.chars[0] = look.glyph == 0x20 ? U' ' : cp437_to_unicode(look.glyph);
    if (look.style & Renderer::MONO) {
        if (look.style & Renderer::BRIGHT) c.flags |= Cell::BOLD;
        if (look.style & Renderer::UNDERLINE) c.flags |= Cell::UNDERLINE;
        if (look.style & Renderer::REVERSE) c.flags |= Cell::REVERSE;
    } else {
        // The foreground takes its brightness bit along; the background is shifted down to 0-7 and
        // has none.
        c.fg = parent_colour(uint8_t(look.style & (Renderer::FG_MASK | Renderer::BRIGHT)), truecolour);
        c.bg = parent_colour(uint8_t((look.style & Renderer::BG_MASK) >> 4), truecolour);
    }
    return c;
}

// Stands in for half of a double-width character that cannot be drawn. Colours and reverse stay so
// that the gap keeps the character's background; underline and the other flags are dropped.
Cell blank_like(const Cell& c) {
    Cell b;
    b.flags = c.flags & (Cell::REVERSE);
    b.fg = c.fg;
    b.bg = c.bg;
    return b;
}

}  // namespace

void project_cell(const Cell& cell, bool mono, uint8_t* ch, uint8_t* attr) {
    *ch = cell.width == 0 ? 0x20 : unicode_to_cp437(cell.chars[0]);
    if (mono) {
        // Reverse wins over underline, and bold counts only without reverse. Bold underlined text
        // gives 09h, blinking reversed text F0h.
        uint8_t a = 0x07;
        if (cell.flags & Cell::REVERSE) a = 0x70;
        else if (cell.flags & Cell::UNDERLINE) a = 0x01;
        if ((cell.flags & Cell::BOLD) && !(cell.flags & Cell::REVERSE)) a |= 0x08;
        if (cell.flags & Cell::BLINK) a |= 0x80;
        *attr = a;
        return;
    }
    uint8_t fg = vga_of_ansi(ansi16(cell.fg, 7));
    // Only three bits are left for the background, because bit 7 of the attribute means blinking;
    // a bright background falls to its dark partner.
    uint8_t bg = vga_of_ansi(ansi16(cell.bg, 0)) & 0x07;
    if (cell.flags & Cell::BOLD) fg |= 0x08;
    // The colours change places but the intensity stays with the foreground. Yellow 14 on blue 1
    // becomes 9 on 6, attribute 69h.
    if (cell.flags & Cell::REVERSE) {
        uint8_t f = fg;
        fg = uint8_t(bg | (f & 0x08));
        bg = f & 0x07;
    }
    *attr = uint8_t(fg | (bg << 4) | ((cell.flags & Cell::BLINK) ? 0x80 : 0));
}

Composer::Composer() {
    for (int i = 0; i < 4000; i += 2) proj_[i] = 0x20, proj_[i + 1] = 0x07;
}

// Forgets only what concerns the display. The projection, its history and parent_seen_ stay, so
// the parent's cells over the child survive a change of size.
void Composer::reset_display(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    shown_.assign(size_t(rows) * size_t(cols), Cell{});
    dirty_.assign(size_t(rows) * size_t(cols), 1);
    any_dirty_ = true;
    cleared_ = false;
    seen_valid_ = false;
    style_known_ = false;
    tty_.forget();
}

// The neighbours are marked too, because the look of a double-width character depends on whether
// the cell beside it is covered. The loop bounds clip the column, so a col just outside the
// display is harmless.
void Composer::mark(int row, int col) {
    if (row < 0 || row >= rows_) return;
    for (int c = std::max(0, col - 1); c <= std::min(cols_ - 1, col + 1); ++c)
        dirty_[size_t(row) * size_t(cols_) + size_t(c)] = 1;
    any_dirty_ = true;
}

// Cells outside a child smaller than 80 x 25 become blanks. Nothing is marked dirty and no history
// is recorded here, unlike in take_child.
void Composer::project_all(const ScreenSource& child, bool mono) {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            uint8_t* p = proj_ + (r * COLS + c) * 2;
            if (r < child.rows() && c < child.cols()) project_cell(child.cell(r, c), mono, p, p + 1);
            else p[0] = 0x20, p[1] = 0x07;
        }
}

void Composer::take_child(ScreenSource& child, uint8_t* video, bool sticky, bool mono) {
    if (!child.take_damage(&damage_)) return;
    const int rows = child.rows(), cols = child.cols();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (!damage_[size_t(r) * size_t(cols) + size_t(c)]) continue;
            // Marked before the 80 x 25 test, since compose draws the whole display while only the
            // top-left part has a projection.
            mark(r, c);
            if (r >= ROWS || c >= COLS) continue;
            const int i = r * COLS + c;
            uint8_t* p = proj_ + i * 2;
            const uint16_t before = uint16_t(p[0] | (p[1] << 8));
            project_cell(child.cell(r, c), mono, p, p + 1);
            const uint16_t now = uint16_t(p[0] | (p[1] << 8));
            // A rewrite with the same look is not recorded, so that it does not push older values
            // out of the ring. After four changes the next one overwrites the oldest.
            if (now != before) {
                history_[i][history_next_[i]] = before;
                history_next_[i] = uint8_t((history_next_[i] + 1) % HISTORY);
                if (history_count_[i] < HISTORY) ++history_count_[i];
            }
            // parent_seen_ is updated with video memory; otherwise settle would take the child's
            // own write for one of the parent's. When sticky, video memory keeps its old value and
            // a changed cell therefore counts as an overlay.
            if (!sticky) {
                video[i * 2] = p[0];
                video[i * 2 + 1] = p[1];
                parent_seen_[i * 2] = p[0];
                parent_seen_[i * 2 + 1] = p[1];
            }
        }
}

void Composer::settle(uint8_t* video) {
    // The first call has nothing to compare with and only records the starting point.
    if (!parent_seen_valid_) {
        std::memcpy(parent_seen_, video, 4000);
        parent_seen_valid_ = true;
        return;
    }
    for (int i = 0; i < ROWS * COLS; ++i) {
        uint8_t* v = video + i * 2;
        if (v[0] == parent_seen_[i * 2] && v[1] == parent_seen_[i * 2 + 1]) continue;
        const uint16_t value = uint16_t(v[0] | (v[1] << 8));
        const uint16_t current = uint16_t(proj_[i * 2] | (proj_[i * 2 + 1] << 8));
        // Say the child showed A (0741h), then B (0742h), and a banner covered the cell. When the
        // parent puts A back, 0741h is found in the history and B goes into video memory, so the
        // overlay ends.
        if (value != current)
            for (int k = 0; k < history_count_[i]; ++k)
                if (history_[i][k] == value) {
                    v[0] = proj_[i * 2];
                    v[1] = proj_[i * 2 + 1];
                    break;
                }
        // The outcome is recorded, not the parent's value, so that the next call does not see the
        // cell as written again.
        parent_seen_[i * 2] = v[0];
        parent_seen_[i * 2 + 1] = v[1];
    }
}

bool Composer::overlay(const uint8_t* video, int row, int col) const {
    // Outside 80 x 25 there is no video memory, so those cells are always the child's.
    if (row < 0 || col < 0 || row >= ROWS || col >= COLS) return false;
    int i = (row * COLS + col) * 2;
    return video[i] != proj_[i] || video[i + 1] != proj_[i + 1];
}

Cell Composer::want(const ScreenSource& child, const uint8_t* video, bool mono, bool blink_shown, int row,
                    int col) const {
    // The parent's cell comes first. Everything below decides what the child may show beside it.
    if (overlay(video, row, col)) {
        int i = (row * COLS + col) * 2;
        return parent_cell(video[i], video[i + 1], mono, truecolour_, blink_shown);
    }
    if (row >= child.rows() || col >= child.cols()) return Cell{};
    Cell c = child.cell(row, col);
    if (c.width == 0) {
        // The right half of a double-width character shows with it, unless its left half
        // is covered (then a blank stands here).
        if (col == 0 || overlay(video, row, col - 1)) return blank_like(c);
        return c;
    }
    // Drawing this character would spill over the parent's cell or past the display's edge.
    if (c.width == 2 && (col + 1 >= cols_ || overlay(video, row, col + 1))) return blank_like(c);
    return c;
}

void Composer::set_style(const Cell& c, std::string& out) {
    if (style_known_ && style_.flags == c.flags && style_.fg == c.fg && style_.bg == c.bg) return;
    Sgr sgr;
    // Each change starts from a reset, so no attribute of the previous cell lingers and default
    // colours need no code of their own.
    sgr.reset();
    if (c.flags & Cell::BOLD) sgr.bold(true);
    if (c.flags & Cell::ITALIC) sgr.italic(true);
    if (c.flags & Cell::UNDERLINE) sgr.underline(true);
    if (c.flags & Cell::BLINK) sgr.blink(true);
    if (c.flags & Cell::REVERSE) sgr.reverse(true);
    if (c.flags & Cell::STRIKE) sgr.strike(true);
    if (c.fg.kind != CellColour::DEFAULT) add_colour(sgr, c.fg, true);
    if (c.bg.kind != CellColour::DEFAULT) add_colour(sgr, c.bg, false);
    sgr.append_to(out);
    style_known_ = true;
    style_.flags = c.flags;
    style_.fg = c.fg;
    style_.bg = c.bg;
}

void Composer::put(int row, int col, const Cell& c, std::string& out) {
    tty_.cursor_to(row, col, out);
    set_style(c, out);
    // An empty cell still has to be written as a space, to erase what stood there and show its
    // background.
    if (c.chars[0] == 0) {
        TtyWriter::glyph(0x20, out);
    } else {
        for (char32_t ch : c.chars) {
            if (!ch) break;
            TtyWriter::code_point(ch, out);
        }
    }
    tty_.advanced(c.width == 2 ? 2 : 1, cols_);   // at the row's end, the pending wrap: place it anew
}

void Composer::compose(const ScreenSource& child, const uint8_t* video, bool mono, bool blink_shown, std::string& out) {
    if (rows_ == 0 || cols_ == 0) return;
    if (!cleared_) {
        tty_.clear_screen(out);
        // The cleared display now equals default cells, so blank cells compare equal below and
        // cost no bytes.
        std::fill(shown_.begin(), shown_.end(), Cell{});
        std::fill(dirty_.begin(), dirty_.end(), 1);
        any_dirty_ = true;
        cleared_ = true;
        style_known_ = true;
        style_ = Cell{};
    }
    // Cells whose parent side changed, and blinking parent cells at a new phase.
    for (int r = 0; r < ROWS && r < rows_; ++r)
        for (int c = 0; c < COLS && c < cols_; ++c) {
            int i = (r * COLS + c) * 2;
            bool changed = !seen_valid_ || video[i] != seen_video_[i] || video[i + 1] != seen_video_[i + 1];
            // Only the parent's cells are redrawn for a new phase; a child's blinking cell is sent
            // with the terminal's own blink attribute.
            bool blinks = blink_shown != blink_phase_ && (video[i + 1] & 0x80) && overlay(video, r, c);
            if (changed || blinks) mark(r, c);
        }
    std::memcpy(seen_video_, video, 4000);
    seen_valid_ = true;
    blink_phase_ = blink_shown;

    if (any_dirty_) {
        blinking_ = false;
        for (int r = 0; r < rows_; ++r)
            for (int c = 0; c < cols_; ++c) {
                size_t k = size_t(r) * size_t(cols_) + size_t(c);
                if (!dirty_[k]) continue;
                dirty_[k] = 0;
                Cell w = want(child, video, mono, blink_shown, r, c);
                // A dirty mark only means the cell may look different; this comparison decides
                // whether bytes are sent.
                if (w == shown_[k]) continue;
                shown_[k] = w;
                if (w.width == 0) continue;   // drawn with its left half
                put(r, c, w, out);
                if (w.width == 2 && c + 1 < cols_) {
                    // The terminal now shows the right half here; remember it as such.
                    Cell half = child.cell(r, c + 1);
                    // The put above covered both columns. Clearing the mark stops this
                    // left-to-right loop from visiting the right half next.
                    shown_[k + 1] = half;
                    dirty_[k + 1] = 0;
                }
            }
        any_dirty_ = false;
    }
    // Whether some parent cell blinks (a cheap pass over the 2000 cells).
    blinking_ = false;
    for (int r = 0; r < ROWS && r < rows_ && !blinking_; ++r)
        for (int c = 0; c < COLS && c < cols_; ++c)
            if ((video[(r * COLS + c) * 2 + 1] & 0x80) && overlay(video, r, c)) { blinking_ = true; break; }

    // The child's cursor, its visibility and shape (on the Linux console as near as it has).
    const int shape = child.cursor_shape();
    // A shape outside the known range is ignored and the cursor keeps the one it has.
    if (shape >= int(CursorShape::BLINKING_BLOCK) && shape <= int(CursorShape::STEADY_BAR))
        tty_.cursor_shape(CursorShape(shape), out);
    // The child's size can differ from the display's, so the position is clamped. This comes last
    // because drawing cells moved the cursor.
    const int row = std::clamp(child.cursor_row(), 0, rows_ - 1), col = std::clamp(child.cursor_col(), 0, cols_ - 1);
    tty_.cursor_to(row, col, out);
    tty_.cursor_visible(child.cursor_visible(), out);
}

}  // namespace pc::host
