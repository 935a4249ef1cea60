// Video mode and page, cursor position and shape, and window blanking through int 10h.
#include "pc/bios_video.h"
#include "screen/screen.h"

namespace screen {

namespace {

pc::Regs video_call(uint8_t service) {
    pc::Regs r;
    r.set_ah(service);
    return r;
}

}  // namespace

void get_video_state(video_state* state) {
    pc::Regs r = video_call(0x0F);
    pc::int10(r);
    state->mode = int16_t(r.al());
    state->columns = int16_t(r.ah());
    state->page = int16_t(r.bh());
}

void set_video_state(const video_state* state) {
    pc::Regs r = video_call(0x00);
    r.set_al(uint8_t(state->mode));
    pc::int10(r);

    r = video_call(0x05);
    r.set_al(uint8_t(state->page));
    pc::int10(r);
}

void get_cursor_pos(int* row, int* column, int page) {
    pc::Regs r = video_call(0x03);
    r.set_bh(uint8_t(page));
    pc::int10(r);
    *row = r.dh();
    *column = r.dl();
}

void set_cursor_pos(int row, int column, int page) {
    pc::Regs r = video_call(0x02);
    r.set_bh(uint8_t(page));
    r.set_dh(uint8_t(row));
    r.set_dl(uint8_t(column));
    pc::int10(r);
}

void get_cursor_shape(int* start_line, int* end_line) {
    pc::Regs r = video_call(0x03);
    r.set_bh(0);
    pc::int10(r);
    *start_line = r.ch();
    *end_line = r.cl();
}

void set_cursor_shape(int start_line, int end_line) {
    pc::Regs r = video_call(0x01);
    r.set_ch(uint8_t(start_line));
    r.set_cl(uint8_t(end_line));
    pc::int10(r);
}

void clear_window(int top, int left, int bottom, int right) {
    pc::Regs r = video_call(0x06);
    r.set_al(0);   // a line count of 0 blanks the whole window
    r.set_bh(ATTR_NORMAL);
    r.set_ch(uint8_t(top));
    r.set_cl(uint8_t(left));
    r.set_dh(uint8_t(bottom));
    r.set_dl(uint8_t(right));
    pc::int10(r);
}

void hide_cursor() {
    // Off the screen, and bit 5 of the start line switches the cursor off.
    set_cursor_pos(SCREEN_ROWS, SCREEN_COLUMNS, 0);
    set_cursor_shape(0x20, 0x20);
}

void show_cursor() {
    // A cursor that was already hidden when the screen was taken over comes back as scan
    // lines 0 to 7 rather than staying invisible.
    if (screen_kit.saved_start_line >= 0x20 || screen_kit.saved_end_line >= 0x20)
        set_cursor_shape(0, 7);
    else
        set_cursor_shape(screen_kit.saved_start_line, screen_kit.saved_end_line);
}

}  // namespace screen
