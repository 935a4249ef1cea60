// What the kit's own files share: the text buffer as the current mode places it.
#pragma once
#include <cstdint>

namespace screen {

// Page 0 of the text buffer (B000h in mode 7, B800h otherwise), the mode byte read afresh;
// null when the machine offers no buffer at that segment.
uint8_t* screen_text_buffer();

// Stores one cell at a byte offset of the text buffer (no-op without a buffer).
void screen_put_cell(int offset, uint8_t ch, uint8_t attr);

}  // namespace screen
