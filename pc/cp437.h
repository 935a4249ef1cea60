// Code page 437, the PC's character set: every byte of a text cell has one Unicode glyph.
// The control range 01h-1Fh and 7Fh show the PC's graphic symbols (faces, suits, arrows),
// as the display adapter's character generator drew them; 00h shows as a blank.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The Unicode code point drawn for a cell byte.
char32_t cp437_to_unicode(uint8_t byte);

// The same glyph as UTF-8 (1 to 3 bytes, no terminator); the view stays valid for good.
std::string_view cp437_utf8(uint8_t byte);

// The code page 437 byte that shows a code point (20h for an empty cell, '?' when none does).
uint8_t unicode_to_cp437(char32_t cp);

// UTF-8 text as code page 437 bytes, one a character: what no byte shows becomes '?', and so
// does a byte that is not part of a well-formed UTF-8 sequence.
std::string utf8_to_cp437(std::string_view text);

// Appends the UTF-8 encoding of a code point to out (at most 4 bytes); returns the length.
int utf8_encode(char32_t cp, char* out);

}  // namespace pc
