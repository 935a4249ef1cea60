// Taking the screen over at start (or at a pop-up) and giving it back exactly at exit.
#include "screen/screen.h"

namespace screen {

screen_kit_state screen_kit = {0, 0, 6, 7, {3, 80, 0}, {}, -1};
uint8_t saved_screen[SCREEN_BYTES];

void begin_screen() {
    get_cursor_pos(&screen_kit.saved_row, &screen_kit.saved_column, 0);
    get_cursor_shape(&screen_kit.saved_start_line, &screen_kit.saved_end_line);
    get_video_state(&screen_kit.saved_video);

    // Monochrome adapters (modes 7 and 15) work in mode 7, everything else in 80 x 25
    // colour text. The mode is set even when it is already the one chosen, so the screen
    // starts blank.
    video_state work = screen_kit.saved_video;
    work.mode = (work.mode == 7 || work.mode == 15) ? 7 : 3;
    work.page = 0;
    set_video_state(&work);
    hide_cursor();
}

void end_screen() {
    set_video_state(&screen_kit.saved_video);
    set_cursor_pos(screen_kit.saved_row, screen_kit.saved_column, 0);
    set_cursor_shape(screen_kit.saved_start_line, screen_kit.saved_end_line);
    move_screen_block(saved_screen, SCREEN_BYTES, 0, 0, 1);
}

}  // namespace screen
