// The BIOS data area (segment 0040h, Machine::bda): where each field the BIOS services and
// the programs share is kept. Every reader and writer of the area names its fields here.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t SEG_BDA = 0x0040;

constexpr uint16_t BDA_SHIFT_STATE = 0x17;   // word: shift-state bits (pc/bios_keyboard.h)
constexpr uint16_t BDA_VIDEO_MODE = 0x49;    // byte: the video mode (3 colour text, 7 monochrome)
constexpr uint16_t BDA_COLUMNS = 0x4A;       // word: columns of the text screen
constexpr uint16_t BDA_TICK_COUNT = 0x6C;    // dword: timer ticks since midnight
constexpr uint16_t BDA_MIDNIGHT = 0x70;      // byte: 1 once the tick count passed midnight

}  // namespace pc
