/*
 * Carries out the int 10h calls directly on the machine's text buffer, its cursor arrays and the
 * BIOS data area. A call made through int10 pumps the machine, then goes by the video vector to
 * bios_video_service, which picks the service from AH and returns its results in the same
 * registers. Both window scrolling and teletype output end in scroll, which uses blank for the
 * lines it frees. A cell is two bytes, character then attribute, so a row takes 160 bytes and the
 * screen 4000.
 */
#include "pc/bios_video.h"

#include <cstring>

#include "pc/bda.h"
#include "pc/machine.h"
#include "pc/vectors.h"

namespace pc {

uint8_t* memory(uint16_t segment, uint16_t offset) {
    Machine& m = machine();
    // Only the first byte is checked: a caller that goes on from the pointer must itself stay
    // within the area.
    if (segment == SEG_BDA) return offset < sizeof(m.bda) ? m.bda + offset : nullptr;
    bool mono = m.display_mode() == 7;
    if ((segment == SEG_MONO && mono) || (segment == SEG_COLOUR && !mono))
        return offset < sizeof(m.video) ? m.video + offset : nullptr;
    return nullptr;
}

namespace {

void blank(Machine& m, int top, int left, int bottom, int right, uint8_t attr) {
    for (int r = top; r <= bottom && r < 25; ++r)
        for (int c = left; c <= right && c < 80; ++c) {
            m.video[r * 160 + c * 2] = ' ';
            m.video[r * 160 + c * 2 + 1] = attr;
        }
}

// Service 06h/07h: scroll a window up or down by a line count (0 blanks it).
void scroll(Machine& m, const Regs& r, bool up) {
    int top = r.ch(), left = r.cl(), bottom = r.dh(), right = r.dl();
    // Only the far edges are clamped; a window that starts off the screen then fails the next
    // test, as top 30 with bottom 40 cut to 24 does.
    if (bottom > 24) bottom = 24;
    if (right > 79) right = 79;
    if (top > bottom || left > right) return;
    int lines = r.al();
    int height = bottom - top + 1;
    if (lines == 0 || lines >= height) { blank(m, top, left, bottom, right, r.bh()); return; }
    int width = (right - left + 1) * 2;
    if (up) {
        // Runs downwards so that each row is read before it is overwritten; with rows 0 to 24 and
        // one line, rows 1 to 24 move to 0 to 23 and row 24 is blanked. Scrolling down needs the
        // opposite order.
        for (int row = top; row + lines <= bottom; ++row)
            std::memmove(m.video + row * 160 + left * 2, m.video + (row + lines) * 160 + left * 2, width);
        blank(m, bottom - lines + 1, left, bottom, right, r.bh());
    } else {
        for (int row = bottom; row - lines >= top; --row)
            std::memmove(m.video + row * 160 + left * 2, m.video + (row - lines) * 160 + left * 2, width);
        blank(m, top, left, top + lines - 1, right, r.bh());
    }
}

}  // namespace

void bios_video_service(Regs& r) {
    Machine& m = machine();
    switch (r.ah()) {
    case 0x00: {   // set mode: one adapter serves every mode; the screen is blanked
        uint8_t mode = r.al() & 0x7F;
        m.bda[BDA_VIDEO_MODE] = mode;
        m.set_bda_word(BDA_COLUMNS, (mode == 0 || mode == 1) ? 40 : 80);
        m.active_page = 0;
        m.mode_was_set = true;
        // Bit 7 of AL keeps the screen contents: 83h sets mode 3 without blanking.
        if (!(r.al() & 0x80)) blank(m, 0, 0, 24, 79, 0x07);
        for (int p = 0; p < 8; ++p) m.cursor_row[p] = m.cursor_col[p] = 0;
        break;
    }
    case 0x01:     // cursor shape
        m.cursor_start = r.ch();
        m.cursor_end = r.cl();
        break;
    case 0x02:     // cursor position
        // The mask keeps the page inside the eight entries, but the position is stored unchecked,
        // so a cursor may be parked off the screen and the services that draw test for it.
        m.cursor_row[r.bh() & 7] = r.dh();
        m.cursor_col[r.bh() & 7] = r.dl();
        break;
    case 0x03:     // read cursor position and shape
        r.set_dh(m.cursor_row[r.bh() & 7]);
        r.set_dl(m.cursor_col[r.bh() & 7]);
        r.set_ch(m.cursor_start);
        r.set_cl(m.cursor_end);
        break;
    case 0x05:     // select page
        m.active_page = r.al() & 7;
        break;
    case 0x06: scroll(m, r, true); break;
    case 0x07: scroll(m, r, false); break;
    case 0x08: {   // read character and attribute at the cursor (page 0 only)
        int off = m.cursor_row[0] * 160 + m.cursor_col[0] * 2;
        if (off < 4000) r.ax = uint16_t(m.video[off] | (m.video[off + 1] << 8));
        break;
    }
    case 0x09:     // write character and attribute at the cursor, CX times
    case 0x0A: {   // write character only
        int off = m.cursor_row[0] * 160 + m.cursor_col[0] * 2;
        // The run continues onto the following rows and stops at the end of the screen: from row
        // 24, column 78, a count of 5 writes two cells. The cursor does not move.
        for (int i = 0; i < r.cx && off < 4000; ++i, off += 2) {
            m.video[off] = r.al();
            if (r.ah() == 0x09) m.video[off + 1] = r.bl();
        }
        break;
    }
    case 0x0E: {   // teletype output
        int row = m.cursor_row[0], col = m.cursor_col[0];
        switch (r.al()) {
        case 7:
            // The bell only sounds: the cursor stays, even parked off the screen.
            m.front_end().bell();
            // Leaving the inner switch instead would reach the row check below, which scrolls the
            // screen and pulls a cursor parked on row 25 back to row 24.
            return;
        case 8: if (col > 0) --col; break;
        case 10: ++row; break;
        case 13: col = 0; break;
        default:
            if (row < 25 && col < 80) m.video[row * 160 + col * 2] = r.al();
            if (++col >= 80) { col = 0; ++row; }
        }
        if (row > 24) {
            Regs s;
            s.ax = 0x0601;
            // The new bottom line takes the attribute of the old bottom row's first cell, passed
            // in BH.
            s.bx = uint16_t(m.video[24 * 160 + 1] << 8);
            s.cx = 0;
            s.dx = 0x184F;
            scroll(m, s, true);
            row = 24;
        }
        m.cursor_row[0] = uint8_t(row);
        m.cursor_col[0] = uint8_t(col);
        break;
    }
    case 0x0F:     // video state
        r.set_al(m.bda[BDA_VIDEO_MODE]);
        r.set_ah(uint8_t(m.bda_word(BDA_COLUMNS)));
        r.set_bh(m.active_page);
        break;
    default: break;
    }
}

void int10(Regs& r) {
    machine().pump(Machine::Pump::SERVICE);
    raise_interrupt(VEC_VIDEO, r);
}

}  // namespace pc
