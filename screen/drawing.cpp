// Direct drawing: text, attributes, image regions, block moves and frames, all straight
// into page 0 of the text buffer.
#include <cstring>

#include "pc/bda.h"
#include "pc/bios_video.h"
#include "screen/kit_internal.h"
#include "screen/screen.h"

namespace screen {

namespace {

constexpr int cell_offset(int row, int column) { return row * SCREEN_ROW_BYTES + column * 2; }

// The four frame styles: top left, top right, bottom left, bottom right, horizontal,
// vertical (code page 437).
struct box_chars {
    uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr box_chars BOX_STYLES[4] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},   // single line
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},   // double line
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},   // double horizontal, single vertical
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},   // single horizontal, double vertical
};

}  // namespace

uint8_t* screen_text_buffer() {
    const uint8_t* mode = pc::memory(pc::SEG_BDA, pc::BDA_VIDEO_MODE);
    uint16_t segment = (mode && *mode == 7) ? pc::SEG_MONO : pc::SEG_COLOUR;
    return pc::memory(segment, 0);
}

void screen_put_cell(int offset, uint8_t ch, uint8_t attr) {
    uint8_t* screen = screen_text_buffer();
    if (!screen)
        return;
    screen[offset] = ch;
    screen[offset + 1] = attr;
}

void put_text(const char* text, int attr, int row, int column) {
    uint8_t* screen = screen_text_buffer();
    if (!screen)
        return;
    uint8_t* cell = screen + cell_offset(row, column);
    for (; *text; ++text) {
        *cell++ = uint8_t(*text);
        *cell++ = uint8_t(attr);
    }
}

void paint_attr(int attr, int top, int left, int bottom, int right) {
    uint8_t* screen = screen_text_buffer();
    if (!screen)
        return;
    int offset = cell_offset(top, left) + 1;
    int cells = right - left + 1;
    for (int r = top; r <= bottom; ++r) {
        for (int c = 0; c < cells; ++c) {
            screen[offset] = uint8_t(attr);
            offset += 2;
        }
        offset += SCREEN_ROW_BYTES - cells * 2;
    }
}

void show_image_region(const uint8_t* image, int top, int left, int bottom, int right,
                       int dest_row, int dest_column) {
    uint8_t* screen = screen_text_buffer();
    if (!screen)
        return;
    int from = cell_offset(top, left);
    int to = cell_offset(dest_row, dest_column);
    int length = (right - left + 1) * 2;
    for (int r = top; r <= bottom; ++r) {
        std::memcpy(screen + to, image + from, size_t(length));
        from += SCREEN_ROW_BYTES;
        to += SCREEN_ROW_BYTES;
    }
}

void* move_screen_block(void* buffer, int count, int row, int column, int direction) {
    int offset = cell_offset(row, column);
    // A negative count is refused too: taken as the unsigned count it stands for, it would
    // run far past the screen.
    if (count < 0 || count + offset > SCREEN_BYTES || !buffer || row < 0 || row > 24 ||
        column < 0 || column > 79)
        return nullptr;
    uint8_t* screen = screen_text_buffer();
    if (!screen)
        return nullptr;
    if (direction == 0)
        std::memcpy(buffer, screen + offset, size_t(count));
    else
        std::memcpy(screen + offset, buffer, size_t(count));
    return buffer;
}

void draw_box(int top, int left, int bottom, int right, int style) {
    if (style < 0 || style > 3)
        return;
    uint8_t* screen = screen_text_buffer();
    if (!screen)
        return;
    const box_chars& box = BOX_STYLES[style];
    int inner = right - left - 1;

    // Characters only: each store steps over the attribute byte. The top and bottom rows are
    // written as one run from the left corner on, as the frame is drawn cell by cell.
    uint8_t* cell = screen + cell_offset(top, left);
    *cell = box.top_left;
    for (int i = 0; i < inner; ++i)
        *(cell += 2) = box.horizontal;
    *(cell += 2) = box.top_right;

    for (int r = top + 1; r < bottom; ++r) {
        screen[cell_offset(r, left)] = box.vertical;
        screen[cell_offset(r, right)] = box.vertical;
    }

    cell = screen + cell_offset(bottom, left);
    *cell = box.bottom_left;
    for (int i = 0; i < inner; ++i)
        *(cell += 2) = box.horizontal;
    *(cell += 2) = box.bottom_right;
}

}  // namespace screen
