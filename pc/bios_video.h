// int 10h: video mode, page, cursor, window blanking and character output, over the
// machine's one text buffer. The buffer sits at B800h, or at B000h while the mode byte of
// the BIOS data area (0040h:0049h) is 7.
#pragma once
#include <cstdint>

#include "pc/regs.h"

namespace pc {

constexpr uint16_t SEG_MONO = 0xB000;
constexpr uint16_t SEG_COLOUR = 0xB800;

// Memory the programs address directly: the BIOS data area (its fields in pc/bda.h) and the
// text buffer. Returns
// null for any other segment, or for the text buffer's segment that the mode does not use.
uint8_t* memory(uint16_t segment, uint16_t offset);

// The dispatcher behind vector 10h.
void bios_video_service(Regs& r);

// Convenience calls of int 10h.
void int10(Regs& r);

}  // namespace pc
